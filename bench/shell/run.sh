#!/usr/bin/env bash
# The program beside a bare WebKitGTK window: builds both (Release, in build-bench/) and compares
# them under Xvfb against the demo server. Arguments go to compare.py: --pairs N (default 15),
# --idle SECONDS (default 60), --settle SECONDS (default 5); e.g. `--pairs 3 --idle 10` while
# iterating. With `download` first, a large download by both instead (download.py): --rounds N
# (default 5), --size BYTES (default 1 GiB), --rate BYTES_PER_S (default 0, unpaced), --disk
# FOLDER (default build-bench/download-bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
"$root/scripts/setup.sh"
export CC=clang CXX=clang++
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSERA_BENCH=ON \
  -DTESSERA_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
bench=compare.py
if [ "${1:-}" = download ]; then
  bench=download.py
  shift
fi
exec python3 "$root/bench/shell/$bench" --build "$build" "$@"
