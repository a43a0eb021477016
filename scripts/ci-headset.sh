#!/usr/bin/env bash
# CI's headset builds: the product layers and their unit tests, without the
# desktop host, obl-server or the benches (OBL_BUILD_DESKTOP=OFF).
#   scripts/ci-headset.sh libcxx   clang-16 with libc++ (the NDK's standard
#                                  library) on this machine, its tests run
#   scripts/ci-headset.sh arm64    cross-built for aarch64 with Debian's cross
#                                  toolchain, its tests run under qemu-aarch64
#   scripts/ci-headset.sh          both
# Each configures the CMake preset of the same profile (CMakePresets.json:
# headset, headset-arm64; build-headset/ and build-headset-arm64/) and checks
# that its headset library needs no desktop library. Warnings fail the
# build, as in CI's plain build; -O2 without debug info for the same reason
# as there.
set -euo pipefail
cd "$(dirname "$0")/.."
WHAT="${1:-all}"
JOBS="$(nproc)"

FLAGS=(-DOBL_WERROR=ON
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")

libcxx() {
  echo "== headset: clang-16 and libc++ =="
  cmake --preset headset "${FLAGS[@]}" >/dev/null
  cmake --build --preset headset --parallel "$JOBS"
  bash scripts/check-headset-library.sh build-headset
  ctest --preset headset --parallel "$JOBS"
}

arm64() {
  echo "== headset: arm64 under qemu-aarch64 =="
  bash scripts/install-deps.sh --arm64
  cmake --preset headset-arm64 "${FLAGS[@]}" >/dev/null
  cmake --build --preset headset-arm64 --parallel "$JOBS"
  READELF=aarch64-linux-gnu-readelf bash scripts/check-headset-library.sh build-headset-arm64
  # Each test program runs under the emulator (the toolchain file's
  # CMAKE_CROSSCOMPILING_EMULATOR), its test list found the same way.
  ctest --preset headset-arm64 --parallel "$JOBS"
}

case "$WHAT" in
  libcxx) libcxx ;;
  arm64) arm64 ;;
  all) libcxx && arm64 ;;
  *)
    echo "usage: scripts/ci-headset.sh [libcxx|arm64|all]" >&2
    exit 2
    ;;
esac
