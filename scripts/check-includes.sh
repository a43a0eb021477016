#!/usr/bin/env bash
# Fails when an `#include "folder/…"` crosses the layering of cmake/layers.txt
# ("hosts/openxr  host  scenes view" …): a folder may include from itself, from
# the folders its line names and from whatever those may include. A folder is
# a top-level one or a path such as hosts/openxr.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 - <<'PY'
import os, re, sys

LAYERS = "cmake/layers.txt"
KINDS = {"product", "host", "program"}
rules = {}
for number, line in enumerate(open(LAYERS, encoding="utf-8"), 1):
    fields = line.split("#", 1)[0].split()
    if not fields:
        continue
    if len(fields) < 2 or fields[1] not in KINDS:
        sys.exit(f"check-includes: {LAYERS}:{number}: expected 'folder kind [folders…]', kind one of {sorted(KINDS)}")
    rules[fields[0]] = fields[2:]
for folder, deps in rules.items():
    if not os.path.isdir(folder):
        sys.exit(f"check-includes: {LAYERS} names '{folder}', which is no folder")
    for dep in deps:
        if dep not in rules:
            sys.exit(f"check-includes: {LAYERS} names '{dep}' below '{folder}' without a line of its own")

def reachable(folder):
    seen, todo = set(), list(rules.get(folder, []))
    while todo:
        dep = todo.pop()
        if dep not in seen:
            seen.add(dep)
            todo.extend(rules.get(dep, []))
    return seen

top_folders = {d for d in os.listdir(".") if os.path.isdir(d) and not d.startswith(".")}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

def folder_of(path):
    """The dependency line's folder a path lies in: the longest one that holds it."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in rules:
            return candidate
    return parts[0] if len(parts) > 1 and parts[0] in top_folders else None

faults = []
for folder in sorted(rules):
    allowed = reachable(folder) | {folder}
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                for number, text in enumerate(f, 1):
                    m = include.match(text)
                    target = folder_of(m.group(1)) if m else None
                    if target and target not in allowed:
                        faults.append(f"{path}:{number}: {folder}/ includes from {target}/, "
                                      f"which its line in {LAYERS} does not reach")
for fault in faults:
    print(fault)
if faults:
    sys.exit(f"check-includes: {len(faults)} include(s) cross the dependency lines")
print(f"check-includes: {len(rules)} folders keep to their dependency lines")
PY
