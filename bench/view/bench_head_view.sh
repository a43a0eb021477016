#!/usr/bin/env bash
# Both renderers side by side, both eyes of the head view with a 3840×1920
# video picture in its planes, at 2 × 1280×720 and 2 × 1832×1920, on 1, 2
# and 4 threads: the software renderer's own threads, and lavapipe's
# (LP_NUM_THREADS) for the Vulkan renderer, which waits for the device every
# frame. "Same picture": the video has not advanced; "new picture": a new one
# every frame. Then the Vulkan renderer's counters per frame, and the main
# thread's share per frame with the preview window's renderers running.
#
#   bench/view/bench_head_view.sh [BUILD_DIR]
#
# No validation layers: they are the tests' business and cost time. Not run
# by CI; run it alone (the machine's other benches under the same lock).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
BENCH="$BUILD/bench/bench_head_view"
[[ -x "$BENCH" ]] || { echo "missing $BENCH (build first: scripts/build.sh $BUILD)" >&2; exit 2; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export VK_INSTANCE_LAYERS=
unset OBL_VULKAN_VALIDATION

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BENCH" --benchmark_filter='^SoftwareTwoEyes' --benchmark_format=json > "$WORK/software.json"
for threads in 1 2 4; do
    LP_NUM_THREADS=$threads "$BENCH" --benchmark_filter='^VulkanTwoEyes' --benchmark_format=json \
        > "$WORK/vulkan-$threads.json"
done
"$BENCH" --benchmark_filter='^PacedFrames' --benchmark_format=json > "$WORK/paced.json"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$WORK" <<'PY'
import json, os, sys

work = sys.argv[1]

def load(name):
    return json.load(open(os.path.join(work, name)))["benchmarks"]

def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale

software = {}
for b in load("software.json"):
    # SoftwareTwoEyes/SamePicture/1280/720/1/real_time
    _, case, w, h, t = b["name"].split("/")[:5]
    software[(case, f"{w}×{h}", t)] = ms(b)
vulkan, counters = {}, {}
for threads in ("1", "2", "4"):
    for b in load(f"vulkan-{threads}.json"):
        if "error_message" in b:
            sys.exit("bench_head_view: " + b["error_message"])
        _, case, w, h = b["name"].split("/")[:4]
        vulkan[(case, f"{w}×{h}", threads)] = ms(b)
        counters[case] = b

print("| Both eyes | Threads | Software, same picture | Vulkan (lavapipe), same picture | Software, new picture | Vulkan (lavapipe), new picture |")
print("|---|---|---|---|---|---|")
for size in ("1280×720", "1832×1920"):
    for t in ("1", "2", "4"):
        cells = [software[("SamePicture", size, t)], vulkan[("SamePicture", size, t)],
                 software[("NewPicture", size, t)], vulkan[("NewPicture", size, t)]]
        print(f"| 2 × {size} | {t} | " + " | ".join(f"{c:.1f} ms" for c in cells) + " |")
print()
print("| Vulkan frame | Bytes uploaded | Render passes | Draw calls | Pipeline switches |")
print("|---|---|---|---|---|")
for case, label in (("SamePicture", "video not advanced"), ("NewPicture", "new video picture")):
    b = counters[case]
    print(f"| {label} | {b['uploadMB']:.2f} MB | {b['passes']:.0f} | {b['draws']:.0f} | {b['switches']:.0f} |")
print()
print("| Main thread per frame (72 fps, a new 3840×1920 picture every frame) | Mean |")
print("|---|---|")
for b in load("paced.json"):
    print(f"| {b['name'].split('/')[1]} | {ms(b) * 1000:.1f} µs |")
PY
