#!/usr/bin/env bash
# Fresh machine to test results in one command: installs dependencies, builds
# and runs every test.
#   scripts/test.sh [BUILD_DIR] [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
shift || true
bash scripts/install-deps.sh
bash scripts/build.sh "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" "$@"
