#!/usr/bin/env bash
# The whole test suite on a fresh machine: packages, the macOS build's checks, a sanitized build
# with clang and every test, a plain build with the distribution's GCC and every test, a bounded
# fuzz run of the address gate.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/check-apple.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-test" -G Ninja -DTESSERA_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build-test"
(cd "$root/build-test" && ctest --output-on-failure -j2)
# README promises that GCC builds and passes the tests too.
CC=gcc CXX=g++ cmake -S "$root" -B "$root/build-gcc" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build-gcc"
(cd "$root/build-gcc" && ctest --output-on-failure -j2)
"$root/fuzz/run.sh" "${TESSERA_FUZZ_SECONDS:-60}"
