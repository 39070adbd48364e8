#!/usr/bin/env bash
# The program beside a bare WebKitGTK window: builds both (Release, in build-bench/) and compares
# them under Xvfb against the demo server. Arguments go to compare.py: --pairs N (default 15),
# --idle SECONDS (default 60), --settle SECONDS (default 5); e.g. `--pairs 3 --idle 10` while
# iterating.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
"$root/scripts/setup.sh"
export CC=clang CXX=clang++
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSERA_BENCH=ON \
  -DTESSERA_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
exec python3 "$root/bench/shell/compare.py" --build "$build" "$@"
