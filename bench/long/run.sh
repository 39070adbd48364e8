#!/usr/bin/env bash
# The program over time: a week of virtual time in the scripted world under LeakSanitizer, an hour
# idle in the live world beside a bare window running the same probe, and server switches and
# navigations in the live world. `--quick` gives the short form (two days, five minutes, 20
# switches and 100 navigations); `week`, `hour` or `switches` runs one part alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
quick=no
parts=()
for a in "$@"; do
  case $a in
  --quick) quick=yes ;;
  week | hour | switches) parts+=("$a") ;;
  *) echo "usage: $0 [--quick] [week] [hour] [switches]" >&2 && exit 2 ;;
  esac
done
[ ${#parts[@]} -gt 0 ] || parts=(week hour switches)
"$root/scripts/setup.sh"
export CC=clang CXX=clang++
status=0
for part in "${parts[@]}"; do
  case $part in
  week)
    # The sanitized build the tests use: the scenario asks LeakSanitizer at its end.
    cmake -S "$root" -B "$root/build-test" -G Ninja -DTESSERA_SANITIZE=ON \
      -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$root/build-test" --target Tessera scenarios standin >/dev/null
    days=7
    [ $quick = yes ] && days=2
    echo "week: $days days of virtual time; load average $(cut -d' ' -f1-3 /proc/loadavg)"
    home=$(mktemp -d)
    SECONDS=0
    out=$(HOME="$home" TESSERA_WORLD=scripted TESSERA_WEEK_DAYS=$days TESSERA_WEEK_HOURS=24 \
      TESSERA_SCENARIO_LIB="$root/build-test/tests/libscenarios.so" \
      TESSERA_SCENARIO=a_week_in_the_window \
      LSAN_OPTIONS="print_suppressions=0:suppressions=$root/tests/lsan.supp" \
      "$root/build-test/Tessera.app/Contents/MacOS/Tessera" 2>&1) || status=1
    rm -rf "$home"
    echo "$out" | grep -E '^(day [0-9]+ at noon|probe calls|.*check failed|.*LeakSanitizer|SUMMARY)' || true
    echo "week: $SECONDS s of real time, exit status $status"
    ;;
  hour | switches)
    cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSERA_BENCH=ON \
      -DTESSERA_TESTS=OFF >/dev/null
    cmake --build "$root/build-bench" -j2 >/dev/null
    if [ $part = hour ]; then
      args=()
      [ $quick = yes ] && args=(--minutes 5 --every 30)
    else
      # A GTK critical on a switch is a fault: it stops the run.
      args=(--fatal-criticals)
      [ $quick = yes ] && args+=(--switches 20 --navigations 100)
    fi
    python3 "$root/bench/long/live.py" "$part" --build "$root/build-bench" "${args[@]}" || status=1
    ;;
  esac
done
exit $status
