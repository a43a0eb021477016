#!/usr/bin/env bash
# CI's headset builds: the product layers and their unit tests, without the
# desktop host, obl-server or the benches (OBL_BUILD_DESKTOP=OFF).
#   scripts/ci-headset.sh libcxx   clang-16 with libc++ (the NDK's standard
#                                  library) on this machine, its tests run
#   scripts/ci-headset.sh arm64    cross-built for aarch64 with Debian's cross
#                                  toolchain, its tests run under qemu-aarch64
#   scripts/ci-headset.sh          both
# Each checks that its headset library needs no desktop library. Warnings
# fail the build, as in CI's plain build; -O2 without debug info for
# the same reason as there. BUILD_ROOT (default: the source tree) holds the
# build folders build-libcxx/ and build-arm64/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_ROOT="${BUILD_ROOT:-.}"
WHAT="${1:-all}"
JOBS="$(nproc)"

FLAGS=(-G Ninja -DOBL_BUILD_DESKTOP=OFF -DOBL_WERROR=ON
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")

libcxx() {
  echo "== headset: clang-16 and libc++ =="
  cmake -S . -B "$BUILD_ROOT/build-libcxx" -DCMAKE_TOOLCHAIN_FILE=cmake/clang-libcxx.cmake "${FLAGS[@]}" >/dev/null
  cmake --build "$BUILD_ROOT/build-libcxx" --parallel "$JOBS"
  bash scripts/check-headset-library.sh "$BUILD_ROOT/build-libcxx"
  ctest --test-dir "$BUILD_ROOT/build-libcxx" --output-on-failure --parallel "$JOBS"
}

arm64() {
  echo "== headset: arm64 under qemu-aarch64 =="
  bash scripts/install-deps.sh --arm64
  cmake -S . -B "$BUILD_ROOT/build-arm64" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake "${FLAGS[@]}" >/dev/null
  cmake --build "$BUILD_ROOT/build-arm64" --parallel "$JOBS"
  bash scripts/check-headset-library.sh "$BUILD_ROOT/build-arm64"
  # Each test program runs under the emulator (the toolchain file's
  # CMAKE_CROSSCOMPILING_EMULATOR), its test list found the same way.
  ctest --test-dir "$BUILD_ROOT/build-arm64" --output-on-failure --parallel "$JOBS"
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
