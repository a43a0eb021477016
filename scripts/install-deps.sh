#!/usr/bin/env bash
# Installs the Debian packages that obl needs to build, test and run its demo.
# Safe to run again: only missing packages are installed.
#   scripts/install-deps.sh           the machine's own packages
#   scripts/install-deps.sh --arm64   and the arm64 cross build's (multiarch)
set -euo pipefail

ARM64=0
if [ "${1:-}" = "--arm64" ]; then ARM64=1; fi

PACKAGES=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  libcpp-httplib-dev libsqlite3-dev sqlite3 libmicrohttpd-dev
  libpq-dev postgresql
  curl openssl ffmpeg fonts-dejavu-core python3
  clang-format-14 clang-tidy-16 chromium
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libfreetype-dev libpng-dev
  libvulkan-dev mesa-vulkan-drivers glslc vulkan-validationlayers
  libsdl2-dev xvfb xauth xdotool espeak-ng
  # The sync benchmark's file server (bench/sync/bench_small_files.sh); no test needs it.
  nginx-light
  glslang-tools
  libopenxr-dev libopenxr-loader1 openxr-layer-corevalidation
  libeigen3-dev libudev-dev libxcb-randr0-dev libx11-xcb-dev iproute2 util-linux
  # The headset profile: clang and libc++ as the NDK has them, and
  # GoogleTest's source, built there against libc++.
  clang-16 libc++-16-dev libc++abi-16-dev googletest
  # The layer picture of docs/architecture.md (scripts/draw-layers.sh); no build needs it.
  graphviz
)

# The arm64 cross build of the product layers and their tests, run under
# qemu: Debian's cross toolchain and the arm64 side of every library they
# link (nlohmann-json is the same for every architecture), with arm64's
# lavapipe and validation layers for the Vulkan renderer's tests.
ARM64_PACKAGES=(
  crossbuild-essential-arm64 qemu-user-static
  libcurl4-openssl-dev:arm64 libssl-dev:arm64
  libavformat-dev:arm64 libavcodec-dev:arm64 libswscale-dev:arm64 libswresample-dev:arm64 libavutil-dev:arm64
  libfreetype-dev:arm64 libpng-dev:arm64 libvulkan-dev:arm64 libopenxr-dev:arm64
  mesa-vulkan-drivers:arm64 vulkan-validationlayers:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libcpp-httplib-dev:arm64
)
if [ "$ARM64" = 1 ]; then
  PACKAGES+=("${ARM64_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  if [ "$ARM64" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The OpenXR test runtime, built from Debian's source package into a cache
# folder (reused once built; the XR tests need it).
bash "$(dirname "$0")/install-xr-runtime.sh" >/dev/null
