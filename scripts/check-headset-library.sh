#!/usr/bin/env bash
# Fails when the headset library needs a desktop-only library: its NEEDED
# entries (readelf -d) may name none of SDL2, libmicrohttpd, libpq, SQLite,
# GoogleTest, cpp-httplib or Google Benchmark, and it exports only its C entry.
#   scripts/check-headset-library.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
lib="$BUILD_DIR/headset/libobl_headset.so"
[ -f "$lib" ] || { echo "check-headset-library: no $lib" >&2; exit 1; }
READELF="${READELF:-readelf}"
needed="$("$READELF" -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
faults=0
for forbidden in SDL2 microhttpd libpq sqlite3 gtest gmock httplib benchmark; do
    if grep -qi "$forbidden" <<< "$needed"; then
        echo "check-headset-library: $lib needs $(grep -i "$forbidden" <<< "$needed" | tr '\n' ' ')" >&2
        faults=1
    fi
done
exports="$("$READELF" --dyn-syms -W "$lib" | awk '$4 == "FUNC" && $5 == "GLOBAL" && $7 != "UND" {print $8}' | sed 's/@.*//' | sort -u)"
if grep -qv '^obl_headset_' <<< "$exports"; then
    echo "check-headset-library: $lib exports more than its C entry:" >&2
    grep -v '^obl_headset_' <<< "$exports" | head -n 10 >&2
    faults=1
fi
[ "$faults" -eq 0 ] || exit 1
echo "check-headset-library: $(wc -l <<< "$needed") NEEDED entries, none of them desktop-only; exports: $(tr '\n' ' ' <<< "$exports")"
