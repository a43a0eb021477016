#!/usr/bin/env bash
# clang-tidy-16 with the root .clang-tidy over the project's own sources, as
# CI runs it: every folder but tests/ and bench/. --all adds those two.
#   scripts/tidy.sh [--all] [BUILD_DIR] [PATH_REGEX...]
# BUILD_DIR (default build) gives compile_commands.json and is configured
# when it has none; only the sources the build generates (the shaders'
# SPIR-V) are made first. A PATH_REGEX narrows the
# run to matching sources (e.g. 'content/'). Exits 1 on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

ALL=0
if [ "${1:-}" = "--all" ]; then
  ALL=1
  shift
fi
BUILD_DIR="${1:-build}"
shift || true

if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
fi
cmake --build "$BUILD_DIR" --target obl_view_shaders >/dev/null

# run-clang-tidy takes Python regexes on the sources' absolute paths.
if [ $# -gt 0 ]; then
  FILES=()
  for pattern in "$@"; do
    FILES+=("^$ROOT/$pattern")
  done
elif [ "$ALL" -eq 1 ]; then
  FILES=("^$ROOT/")
else
  FILES=("^$ROOT/(?!tests/|bench/)")
fi

LOG="$(mktemp)"
trap 'rm -f "$LOG"' EXIT
start=$SECONDS
status=0
run-clang-tidy-16 -clang-tidy-binary "$(command -v clang-tidy-16)" -p "$BUILD_DIR" -j "$(nproc)" -quiet \
  "${FILES[@]}" >"$LOG" 2>&1 || status=$?
elapsed=$((SECONDS - start))

# The per-file command lines and warning counts are noise; the diagnostics
# with their notes and source lines stay, each finding in a header only once.
grep -vE '^([^ ]*/)?(clang-tidy-16 |[0-9]+ (warning|error)s?( and [0-9]+ errors?)? generated\.$|Suppressed [0-9]+ warnings|Use -header-filter=|Error while processing ))' \
  "$LOG" | awk '
    /^[^ ].*:[0-9]+:[0-9]+: (warning|error): / { keep = !seen[$0]++ }
    keep' || true

findings="$(grep -E "^$ROOT/.*:[0-9]+:[0-9]+: (warning|error): " "$LOG" | sed "s|^$ROOT/||" | sort -u || true)"
count=0
if [ -n "$findings" ]; then
  count="$(printf '%s\n' "$findings" | wc -l)"
fi
sources="$(grep -cE '^([^ ]*/)?clang-tidy-16 ' "$LOG" || true)"
echo "tidy: $sources sources in $((elapsed / 60))m$((elapsed % 60))s"
if [ "$count" -gt 0 ]; then
  echo "tidy: $count findings:"
  printf '%s\n' "$findings" | sed 's/^/  /'
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "tidy: clang-tidy failed (exit $status) without a finding in the project's files; see above"
  exit 1
fi
echo "tidy: clean"
