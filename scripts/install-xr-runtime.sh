#!/usr/bin/env bash
# Builds the OpenXR test runtime (Monado, in-process, null compositor, remote
# and simulated drivers) from Debian's own source package into a cache folder,
# and prints the path of its runtime manifest (the value for XR_RUNTIME_JSON).
# Reuses a finished build; nothing of the runtime lands in the repository.
#   scripts/install-xr-runtime.sh            build if needed, print the manifest path
#   OBL_XR_RUNTIME_DIR=/some/dir ...         cache folder (default ~/.cache/obl/xr-runtime)
#
# The source comes through apt-get with a private configuration in a temporary
# folder (deb-src of the release that carries the package); the machine's own
# sources are left alone. apt checks the index against the release key; the
# upstream tarball is then checked against that index's SHA-256 before use.
set -euo pipefail

RELEASE=trixie
PACKAGE=monado
VERSION=25.0.0
MIRROR="${OBL_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg
CACHE="${OBL_XR_RUNTIME_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/obl/xr-runtime}"
PREFIX="$CACHE/$PACKAGE-$VERSION"
MANIFEST="$PREFIX/share/openxr/1/openxr_monado.json"
STAMP="$PREFIX/.obl-built"
JOBS="${OBL_XR_RUNTIME_JOBS:-$(nproc)}"

log() { echo "install-xr-runtime: $*" >&2; }

# Every option that decides what the runtime is; a change rebuilds it.
CMAKE_OPTIONS=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DBUILD_TESTING=OFF
  -DXRT_BUILD_SAMPLES=OFF
  -DXRT_FEATURE_SERVICE=OFF
  -DXRT_MODULE_IPC=OFF
  # The OpenXR target always links the main compositor; the null one is
  # chosen at run time (XRT_COMPOSITOR_NULL=1), so no display is needed.
  -DXRT_MODULE_COMPOSITOR_MAIN=ON
  -DXRT_MODULE_COMPOSITOR_NULL=ON
  -DXRT_MODULE_MONADO_CLI=OFF
  -DXRT_MODULE_MONADO_GUI=OFF
  -DXRT_FEATURE_STEAMVR_PLUGIN=OFF
  -DXRT_FEATURE_WINDOW_PEEK=OFF
  -DXRT_FEATURE_DEBUG_GUI=OFF
  -DXRT_HAVE_OPENGL=OFF
  -DXRT_HAVE_OPENGLES=OFF
  -DXRT_HAVE_EGL=OFF
  -DXRT_HAVE_SDL2=OFF
  -DXRT_HAVE_OPENCV=OFF
  -DXRT_HAVE_GST=OFF
  -DXRT_HAVE_DBUS=OFF
  -DXRT_HAVE_SYSTEMD=OFF
  -DXRT_HAVE_WAYLAND=OFF
  -DXRT_HAVE_LIBUSB=OFF
  -DXRT_HAVE_HIDAPI=OFF
  -DXRT_HAVE_LIBUVC=OFF
  -DXRT_HAVE_REALSENSE=OFF
  -DXRT_HAVE_OPENVR=OFF
  -DXRT_BUILD_DRIVER_REMOTE=ON
  -DXRT_BUILD_DRIVER_SIMULATED=ON
  -DXRT_BUILD_DRIVER_NS=OFF
  -DXRT_BUILD_DRIVER_TWRAP=OFF
  -DXRT_BUILD_DRIVER_WMR=OFF
  -DXRT_BUILD_DRIVER_VIVE=OFF
  -DXRT_BUILD_DRIVER_STEAMVR_LIGHTHOUSE=OFF
  -DXRT_BUILD_DRIVER_HDK=OFF
  -DXRT_BUILD_DRIVER_HYDRA=OFF
  -DXRT_BUILD_DRIVER_PSMV=OFF
  -DXRT_BUILD_DRIVER_PSSENSE=OFF
  -DXRT_BUILD_DRIVER_RIFT_S=OFF
  -DXRT_BUILD_DRIVER_ROKID=OFF
  -DXRT_BUILD_DRIVER_OHMD=OFF
  -DXRT_BUILD_DRIVER_EUROC=OFF
  -DXRT_BUILD_DRIVER_QWERTY=OFF
)
WANT="$PACKAGE $VERSION ${CMAKE_OPTIONS[*]}"

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$WANT" ] && [ -f "$MANIFEST" ]; then
  echo "$MANIFEST"
  exit 0
fi

mkdir -p "$CACHE"
# Two builds at once (parallel test set-ups, two checkouts) would share the
# prefix; the second waits and then reuses the first one's result.
exec 9>"$CACHE/.lock"
flock 9
if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$WANT" ] && [ -f "$MANIFEST" ]; then
  echo "$MANIFEST"
  exit 0
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/state/lists/partial" "$WORK/cache/archives/partial" "$WORK/source"
echo "deb-src [signed-by=$KEYRING] $MIRROR $RELEASE main" >"$WORK/sources.list"
APT=(apt-get -q
  -o "Dir::Etc::SourceList=$WORK/sources.list"
  -o "Dir::Etc::SourceParts=$WORK/none"
  -o "Dir::Etc::Preferences=$WORK/none"
  -o "Dir::Etc::PreferencesParts=$WORK/none"
  -o "Dir::State=$WORK/state"
  -o "Dir::Cache=$WORK/cache"
  -o "Dir::State::Status=/var/lib/dpkg/status"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=$(id -un)")

log "fetching the $RELEASE source index"
"${APT[@]}" update >&2

# The index lines apt-get prints come from the signed Sources file:
#   'URI' NAME SIZE SHA256:HEX
uris="$("${APT[@]}" --print-uris source "$PACKAGE=${VERSION}+dfsg-2" 2>/dev/null ||
  "${APT[@]}" --print-uris source "$PACKAGE" 2>/dev/null)"
orig_line="$(grep -E "'[^']*\.orig\.tar\.[a-z]+'" <<<"$uris" | head -n 1)"
if [ -z "$orig_line" ]; then
  log "the $RELEASE index names no upstream tarball for $PACKAGE"
  exit 1
fi
read -r _ orig_name orig_size orig_hash <<<"$orig_line"
case "$orig_name" in "${PACKAGE}_${VERSION}"*) ;; *)
  log "the index offers $orig_name, not $PACKAGE $VERSION"
  exit 1
  ;;
esac
orig_hash="${orig_hash#SHA256:}"

log "downloading $orig_name ($orig_size bytes)"
# The package's .dsc and Debian packaging tarball may not arrive on every
# network; only the upstream tarball is needed, so apt-get's complaint about
# the others is not fatal here: the checksum below decides.
(cd "$WORK/source" && "${APT[@]}" source --download-only "$PACKAGE" >&2) || true
tarball="$WORK/source/$orig_name"
if [ ! -f "$tarball" ]; then
  log "apt-get could not download $orig_name"
  exit 1
fi
if [ "$(sha256sum "$tarball" | cut -d' ' -f1)" != "$orig_hash" ]; then
  log "$orig_name does not match the SHA-256 of the signed index; not building it"
  exit 1
fi

log "building $PACKAGE $VERSION into $PREFIX ($JOBS jobs)"
tar -xf "$tarball" -C "$WORK/source"
src="$(find "$WORK/source" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
rm -rf "$PREFIX"
cmake -S "$src" -B "$WORK/build" -G Ninja -DCMAKE_INSTALL_PREFIX="$PREFIX" "${CMAKE_OPTIONS[@]}" >"$WORK/configure.log" 2>&1 || {
  tail -n 40 "$WORK/configure.log" >&2
  exit 1
}
ninja -C "$WORK/build" -j "$JOBS" >"$WORK/build.log" 2>&1 || {
  tail -n 40 "$WORK/build.log" >&2
  exit 1
}
cmake --install "$WORK/build" >/dev/null
if [ ! -f "$MANIFEST" ]; then
  log "the build installed no runtime manifest at $MANIFEST"
  exit 1
fi
echo "$WANT" >"$STAMP"
log "done"
echo "$MANIFEST"
