#!/usr/bin/env bash
# The whole test suite on a fresh machine: packages, a sanitized build, every test, a bounded fuzz
# run of the address gate.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export CC=clang CXX=clang++
"$root/scripts/check-apple.sh"
cmake -S "$root" -B "$root/build-test" -G Ninja -DTESSERA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build-test"
(cd "$root/build-test" && ctest --output-on-failure -j2)
"$root/fuzz/run.sh" "${TESSERA_FUZZ_SECONDS:-60}"
