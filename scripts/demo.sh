#!/usr/bin/env bash
# The main job on a fresh machine: installs dependencies, builds, and runs the
# desktop host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
./build/app/obl "$@"
