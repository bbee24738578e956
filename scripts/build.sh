#!/usr/bin/env bash
# Builds the two programs (build/release/popcount_upto/popcount_upto and
# build/release/power_base_sum/power_base_sum), their manual pages and what their package
# holds besides, so that installing and packaging need nothing more, and runs an example.
# Installs what that needs first when run as root; otherwise names what is missing and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset programs
echo "\$ build/release/popcount_upto/popcount_upto 1F 3"
build/release/popcount_upto/popcount_upto 1F 3
