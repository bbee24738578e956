#!/usr/bin/env bash
# Exhaustive verification of both programs' arithmetic on a release build: verify_count (about
# 15 seconds) and verify_powers, the perfect-power search and the vector reader on all 2^32
# inputs (about a minute and a half on 2 cores; its progress every 30 seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target verify_count verify_powers >/dev/null
build/release/verify/verify_count
build/release/verify/verify_powers
