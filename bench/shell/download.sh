#!/usr/bin/env bash
# A large download by the program and by a bare WebKitGTK window: builds both (Release, in
# build-bench/) and compares them under Xvfb and a window manager against the demo server.
# Arguments go to download.py: --rounds N (default 5), --size BYTES (default 1 GiB), --rate
# BYTES_PER_S (default 0, unpaced), --disk FOLDER (default build-bench/download-bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"
"$root/scripts/setup.sh"
export CC=clang CXX=clang++
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSERA_BENCH=ON \
  -DTESSERA_TESTS=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
exec python3 "$root/bench/shell/download.py" --build "$build" "$@"
