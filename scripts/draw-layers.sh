#!/usr/bin/env bash
# Draws the layering of cmake/layers.txt into docs/architecture-layers.svg
# (Graphviz dot): product, host and program folders in boxes of their own,
# an arrow from each folder to those it may include from directly.
#   scripts/draw-layers.sh [--check]   --check: fail when the picture is stale
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=docs/architecture-layers.svg

dot_source() {
  python3 - <<'PY'
kinds = {"product": [], "host": [], "program": []}
edges = []
for line in open("cmake/layers.txt", encoding="utf-8"):
    fields = line.split("#", 1)[0].split()
    if not fields:
        continue
    folder, kind, deps = fields[0], fields[1], fields[2:]
    kinds[kind].append(folder)
    edges += [(folder, dep) for dep in deps]

titles = {"product": "product (what a headset build needs)", "host": "hosts (run the product)",
          "program": "programs (built from them)"}
colours = {"product": "#eef4fb", "host": "#fdf3e6", "program": "#eef8ee"}
print("digraph layers {")
print('  graph [rankdir=TB, fontname="DejaVu Sans", fontsize=11, nodesep=0.25, ranksep=0.4];')
print('  node [shape=box, style="rounded,filled", fillcolor=white, fontname="DejaVu Sans", fontsize=10];')
print('  edge [color="#555555", arrowsize=0.6];')
for kind, folders in kinds.items():
    print(f'  subgraph "cluster_{kind}" {{')
    print(f'    label="{titles[kind]}"; style=filled; color="{colours[kind]}";')
    for folder in folders:
        print(f'    "{folder}" [label="{folder}/"];')
    print("  }")
for a, b in edges:
    print(f'  "{a}" -> "{b}";')
print("}")
PY
}

if [ "${1:-}" = "--check" ]; then
  fresh="$(mktemp)"
  trap 'rm -f "$fresh"' EXIT
  dot_source | dot -Tsvg -o "$fresh"
  if ! cmp -s "$fresh" "$OUT"; then
    echo "draw-layers: $OUT does not show cmake/layers.txt; run scripts/draw-layers.sh" >&2
    exit 1
  fi
  echo "draw-layers: $OUT shows cmake/layers.txt"
  exit 0
fi
dot_source | dot -Tsvg -o "$OUT"
echo "draw-layers: wrote $OUT"
