#!/usr/bin/env bash
# The run command without a display: the program starts in the live world with the demo server's
# address stored, the gallery loads, the window reads "Tessera — <host>", a screenshot is saved.
set -euo pipefail
root=$1
build=$2
run="$build/tests/live/run"
shot="$build/live-smoke.png"
rm -f "$shot"
fail() {
  echo "live smoke: $*" >&2
  [ -f "$run/tessera.log" ] && sed 's/^/  /' "$run/tessera.log" >&2
  exit 1
}

start=$(date +%s.%N)
env -u DISPLAY -u WAYLAND_DISPLAY TESSERA_BUILD_DIR="$build" TESSERA_RUN_DIR="$run" \
  TESSERA_SCREENSHOT="$shot" TESSERA_START_AVAHI=0 "$root/scripts/run.sh" >"$build/tests/live/run.out"

url=$(cat "$run/demo/url")
host=${url#https://}
host=${host%:*}
log="$run/tessera.log"
grep -qxF "tessera: title: Tessera — $host" "$log" || fail "the window was never titled for $host"
grep -qxF "tessera: page loaded: $url/" "$log" || fail "the gallery $url/ never finished loading"
grep -q "^tessera: provisional failure" "$log" && fail "a load failed"
# The title as the X server has it, not only as the program set it.
[ "$(cat "$run/window-title")" = "\"Tessera — $host\"" ] ||
  fail "the X window is titled $(cat "$run/window-title")"
# The server saw the gallery asked for, over TLS with its own certificate trusted.
python3 -c 'import json, sys
sys.exit(not any(r["method"] == "GET" and r["path"] == "/" and r["status"] == 200
                 for r in map(json.loads, open(sys.argv[1]))))' "$run/demo/requests.jsonl" ||
  fail "the demo server never served the gallery"
[ -s "$shot" ] || fail "no screenshot"
colours=$(/usr/bin/identify -format %k "$shot")
[ "$colours" -gt 16 ] || fail "the screenshot has only $colours colours: nothing was drawn"
echo "live smoke: gallery shown, screenshot $shot, $(awk "BEGIN { print $(date +%s.%N) - $start }") s in all"
cat "$run/memory"
