#!/usr/bin/env bash
# Builds the two programs alone (build/release/popcount_upto/popcount_upto and
# build/release/power_base_sum/power_base_sum) and runs an example. Installs g++, CMake and
# Ninja first when run as root and they are missing; otherwise names them and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset programs
echo "\$ echo 1F 3 | build/release/popcount_upto/popcount_upto"
echo 1F 3 | build/release/popcount_upto/popcount_upto
