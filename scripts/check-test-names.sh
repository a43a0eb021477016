#!/usr/bin/env bash
# Fails when a ctest name is one a person cannot read or rerun: longer than
# 120 characters, made of more than letters, digits and "_ . / -" (a dump of
# a parameter's bytes), a parameterised case known only by its row number,
# a name that occurs twice, or a list that differs between two discoveries
# (a heap address in a name). Needs a built tree.
#   scripts/check-test-names.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"

# The test programs are listed anew each time their generated test files are
# missing, so removing those makes ctest ask every program again.
discover() {
  find "$BUILD_DIR" -name '*\[[0-9]*\]_tests.cmake' -delete
  ctest --test-dir "$BUILD_DIR" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/ (Disabled)$//'
}

first="$(mktemp)"
second="$(mktemp)"
trap 'rm -f "$first" "$second"' EXIT
discover >"$first"
discover >"$second"

python3 - "$first" "$second" <<'PY'
import collections, re, sys

first = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
second = open(sys.argv[2], encoding="utf-8", errors="replace").read().splitlines()
if not first:
    sys.exit("check-test-names: ctest lists no tests; is the build there?")

faults = []
for name in first:
    if len(name) > 120:
        faults.append(f"{len(name)} characters, at most 120: {name[:120]}…")
    if not re.fullmatch(r"[A-Za-z0-9_./-]+", name):
        faults.append(f"more than letters, digits and '_./-': {name[:120]}")
    elif re.search(r"\.[A-Za-z0-9_]+/[0-9]+$", name):
        faults.append(f"a row number instead of the row's name: {name}")
for name, count in collections.Counter(first).items():
    if count > 1:
        faults.append(f"listed {count} times: {name}")
if first != second:
    changed = sorted(set(first) ^ set(second))
    faults.append(f"{len(changed)} name(s) differ between two discoveries, e.g. {changed[0][:120]}")

for fault in faults:
    print(f"check-test-names: {fault}")
if faults:
    sys.exit(f"check-test-names: {len(faults)} fault(s) in {len(first)} test names")
print(f"check-test-names: {len(first)} test names, each readable, unique and stable")
PY
