#!/usr/bin/env bash
# Installs the Debian packages that obl needs to build, test and run its demo.
# Safe to run again: only missing packages are installed.
set -euo pipefail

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
  # The layer picture of docs/architecture.md (scripts/draw-layers.sh); no build needs it.
  graphviz
)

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
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The OpenXR test runtime, built from Debian's source package into a cache
# folder (reused once built; the XR tests need it).
bash "$(dirname "$0")/install-xr-runtime.sh" >/dev/null
