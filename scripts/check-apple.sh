#!/usr/bin/env bash
# Compiles the program's Apple branch (x86_64) on Linux against Apple's runtime declarations as
# documented (tests/apple-shim). It catches faults in the code behind `#if defined(__APPLE__)`;
# it cannot prove that the real SDK headers agree, nor build for arm64, link or run anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for f in bridge/*.cpp app/*.cpp address/*.cpp; do
  clang++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -D__APPLE__ -I tests/apple-shim -I . \
    -DTESSERA_FRAMEWORKS_DIR='"/System/Library/Frameworks/"' "$f"
done
echo "Apple branch compiles (x86_64, documented declarations)"
