# Cross build for arm64 Linux with Debian's cross toolchain
# (crossbuild-essential-arm64) and the arm64 side of the multiarch -dev
# packages (scripts/install-deps.sh --arm64):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DOBL_BUILD_DESKTOP=OFF
# The tests run under qemu-aarch64 (qemu-user-static), ctest's and test
# discovery's emulator alike; the arm64 libraries come from the multiarch
# folders, where the arm64 dynamic loader looks for them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config answers for the arm64 libraries, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(OBL_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(OBL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OBL_QEMU_AARCH64})
endif()
