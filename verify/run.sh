#!/usr/bin/env bash
# Exhaustive verification of both programs' arithmetic on a release build. The perfect-power
# search over all 2^32 inputs took 24 minutes on 2 cores here.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target verify_count verify_powers >/dev/null
build/release/verify/verify_count
build/release/verify/verify_powers
