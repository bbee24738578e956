#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the tools need and the
# machine lacks. Does nothing when all is there.
set -euo pipefail

packages=(g++ clang libclang-rt-14-dev cmake ninja-build googletest libgtest-dev
          clang-format clang-tidy cppcheck valgrind hyperfine man-db groff-base unzip
          g++-mingw-w64-x86-64-posix wine64 qemu-user-static g++-aarch64-linux-gnu
          libc++-14-dev libc++abi-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
fi
