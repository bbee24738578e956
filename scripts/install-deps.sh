#!/usr/bin/env bash
# Installs, from Debian's packages, what the machine lacks:
#   bash scripts/install-deps.sh build   what building, installing and packaging the two
#                                        programs needs
#   bash scripts/install-deps.sh test    what the whole suite needs (the default)
#   bash scripts/install-deps.sh build PACKAGE...   that, and the packages named
# Run as root it installs them; otherwise it names the missing packages and exits 1.
set -euo pipefail

# shellcheck source=scripts/llvm.sh
source "$(dirname "$0")/llvm.sh"
build=(g++ cmake ninja-build gzip dpkg-dev file)
test=("${build[@]}" clang "libclang-rt-$llvm-dev" "llvm-$llvm" python3 googletest libgtest-dev
      clang-format clang-tidy cppcheck shellcheck valgrind hyperfine man-db groff-base unzip lintian devscripts
      g++-mingw-w64-x86-64-posix wine wine64 qemu-user-static g++-aarch64-linux-gnu
      g++-s390x-linux-gnu g++-riscv64-linux-gnu "libc++-$llvm-dev" "libc++abi-$llvm-dev")
case ${1:-test} in
build) packages=("${build[@]}") ;;
test) packages=("${test[@]}") ;;
*) echo "usage: install-deps.sh [build | test] [PACKAGE]..." >&2; exit 2 ;;
esac
(($# == 0)) || shift
packages+=("$@")

command -v dpkg-query >/dev/null || {
    echo "install-deps: not a Debian system; install the equivalents of: ${packages[*]}"
    exit 0
}
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0
if ((EUID != 0)); then
    echo "install-deps: missing Debian packages: ${missing[*]}" >&2
    echo "install-deps: as root, run: apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
