#!/usr/bin/env bash
# Builds the program and runs it. Until the live Linux platform exists, it plays the demonstration
# scenario in the scripted world and prints what a user would have seen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export CC=clang CXX=clang++
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home TESSERA_WORLD=scripted TESSERA_SCENARIO_LIB="$root/build/tests/libscenarios.so" \
  TESSERA_SCENARIO=${1:-demo} LSAN_OPTIONS=detect_leaks=0 \
  "$root/build/Tessera.app/Contents/MacOS/Tessera"
