#!/usr/bin/env bash
# Runs a command against the OpenXR test runtime (Monado, built by
# scripts/install-xr-runtime.sh, reused when built) in a private network
# namespace with only loopback up, so the remote driver's listening socket is
# reachable from nowhere else: the null compositor, the remote driver, a
# config folder of its own, the OpenXR core validation layer and the Vulkan
# validation layers on (unless set empty).
#   tests/support/with-xr-runtime.sh COMMAND [ARGS...]
# With OBL_XR_COMPOSITOR=window (and DISPLAY on an X server, e.g. under
# with-xvfb.sh) the runtime's own compositor runs instead of the null one: it
# finds no headset display, falls back to a window and composes both eyes
# into it, side by side. The window fills the X screen, so the screen's size
# is the window's; XRT_COMPOSITOR_SCALE_PERCENTAGE (the eye size it
# recommends, 140 % of its display's by default) passes through. Its own
# pipelines ask more of lavapipe than lavapipe's limits allow, which the
# Vulkan validation layers report as the runtime's errors, so there they stay
# off unless set; the OpenXR core validation layer stays on.
# The remote driver listens on 127.0.0.1:$OBL_XR_REMOTE_PORT (4242).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${OBL_XR_NETNS:-}" ]; then
    manifest="$(bash "$here/../../scripts/install-xr-runtime.sh")"
    if [ "$(id -u)" -eq 0 ]; then userns=(); else userns=(-r); fi
    exec unshare "${userns[@]}" -n env OBL_XR_NETNS=1 XR_RUNTIME_JSON="$manifest" bash "$0" "$@"
fi
ip link set lo up
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"
if [ "${OBL_XR_COMPOSITOR:-null}" = window ]; then
    [ -n "${DISPLAY:-}" ] || { echo "with-xr-runtime: OBL_XR_COMPOSITOR=window needs DISPLAY" >&2; exit 2; }
    unset XRT_COMPOSITOR_NULL
    export XRT_COMPOSITOR_XCB_FULLSCREEN="${XRT_COMPOSITOR_XCB_FULLSCREEN-1}"
    export VK_INSTANCE_LAYERS="${VK_INSTANCE_LAYERS-}"
else
    export XRT_COMPOSITOR_NULL=1
fi
export P_OVERRIDE_ACTIVE_CONFIG=remote
export OBL_XR_REMOTE_PORT=4242
# Set empty (benchmarks) they stay off.
export XR_ENABLE_API_LAYERS="${XR_ENABLE_API_LAYERS-XR_APILAYER_LUNARG_core_validation}"
export VK_INSTANCE_LAYERS="${VK_INSTANCE_LAYERS-VK_LAYER_KHRONOS_validation}"
# Under AddressSanitizer: the loader and the runtime (neither ours) leak at
# exit, and the runtime's libraries are unloaded before the leak check, so no
# suppression could name them; the XR runs check everything else.
if [ -n "${ASAN_OPTIONS+set}" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi
# The runtime's own chatter stays at warnings.
export XRT_LOG=warning
"$@"
