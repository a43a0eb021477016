# Debian's clang-16 with LLVM's libc++, the compiler and standard library of
# the Android NDK, on this machine's own architecture:
#   cmake -S . -B build-libcxx -DCMAKE_TOOLCHAIN_FILE=cmake/clang-libcxx.cmake -DOBL_BUILD_DESKTOP=OFF
# Needs clang-16, libc++-16-dev and libc++abi-16-dev (scripts/install-deps.sh).
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-stdlib=libc++")
