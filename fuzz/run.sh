#!/usr/bin/env bash
# Builds fuzz_endpoint in build-fuzz/ and fuzzes it for the given seconds
# (default 60) from a copy of the committed seed corpus, so new inputs found
# during the run do not end up in the repository.
#   fuzz/run.sh          # a minute, as CI does
#   fuzz/run.sh 3600     # an hour
#   fuzz/run.sh build    # only the build, for a run to come
# Extra arguments go to libFuzzer, e.g. fuzz/run.sh 600 -jobs=2 -workers=2
set -euo pipefail

seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

export CC=${CC:-clang} CXX=${CXX:-clang++}
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_endpoint
[ "$seconds" != build ] || exit 0

rm -rf "$build/corpus-run"
mkdir -p "$build/corpus-run"
cp "$root"/fuzz/corpus/* "$build/corpus-run/"
cd "$build"
./fuzz_endpoint -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
  -dict="$root/fuzz/endpoint.dict" "$@" corpus-run
