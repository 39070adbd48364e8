#!/usr/bin/env bash
# The whole test suite on a fresh machine: packages, the macOS build's checks, a sanitized build
# with clang and every test, a plain build with the distribution's GCC and every test, a bounded
# fuzz run of the address gate.
#
# The stages share the machine's cores: the Apple check, the GCC build and the fuzz target's build
# run beside the clang build, the GCC build goes on beside the clang suite, and the fuzz minute
# runs beside the GCC suite. The clang build, which the longer suite waits for, comes first; the
# GCC build takes most of what is left but stays below the clang suite; the fuzz build takes the
# rest. The two suites never run at once. So the live tests keep the timing of an unloaded desk.
# Each stage's output is shown whole when it ends, with its time; the first stage that fails stops
# the rest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

logs=$(mktemp -d)
declare -A pids
started=$SECONDS
cleanup() {
  for pid in "${pids[@]}"; do
    kill -- -"$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$logs"
}
trap cleanup EXIT

# A stage in the background, in a process group of its own (so a failure elsewhere can stop it
# whole), its output kept for when it ends.
stage() { # name, then the command
  local name=$1
  shift
  set -m
  (
    begun=$SECONDS
    rc=0
    "$@" >"$logs/$name.log" 2>&1 || rc=$?
    echo "$rc $((SECONDS - begun))" >"$logs/$name.end"
    exit "$rc"
  ) &
  pids[$name]=$!
  set +m
}
# Waits for a stage, shows what it printed and how long it took; stops everything if it failed.
finish() { # name
  local name=$1 rc seconds
  wait "${pids[$name]}" || true
  unset "pids[$name]"
  read -r rc seconds <"$logs/$name.end"
  cat "$logs/$name.log"
  if [ "$rc" != 0 ]; then
    echo "== $name FAILED (exit $rc) after $seconds s" >&2
    exit "$rc"
  fi
  echo "== $name passed in $seconds s (at $((SECONDS - started)) s)"
}

configure() { # build folder, then CMake's settings
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSERA_QUICK_BUILD=ON "$@" >/dev/null
}
clang_build() {
  CC=clang CXX=clang++ configure "$root/build-test" -DTESSERA_SANITIZE=ON
  cmake --build "$root/build-test"
}
# README promises that GCC builds and passes the tests too.
gcc_build() {
  CC=gcc CXX=g++ configure "$root/build-gcc"
  nice -n 10 cmake --build "$root/build-gcc" -- -j2
}
# Three tests at a time: the live ones spend most of their time waiting on the engine and the
# person, and the costliest start first.
suite() { # build folder
  cd "$1" && ctest --output-on-failure -j3
}

stage apple "$root/scripts/check-apple.sh"
stage clang-build clang_build
stage gcc-build gcc_build
stage fuzz-build nice -n 19 "$root/fuzz/run.sh" build
finish clang-build
stage clang-suite suite "$root/build-test"
finish apple
finish clang-suite
finish gcc-build
stage gcc-suite suite "$root/build-gcc"
finish fuzz-build
stage fuzz "$root/fuzz/run.sh" "${TESSERA_FUZZ_SECONDS:-60}"
finish gcc-suite
finish fuzz
echo "== all passed in $((SECONDS - started)) s"
