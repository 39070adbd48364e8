# The desk a person sits at in the live tests, sourced by them: a display of its own under Xvfb,
# a window manager (openbox), the demo server, and the helpers the tests share. Needs $root,
# $build and $who (the test's name in its failures); gives $app, $work, $url, $host, $bundle_id.
app="$build/Tessera.app/Contents/MacOS/Tessera"
work=$(mktemp -d)
helpers=()
pid=
cleanup() {
  [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
  for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "live $who, $case: $*" >&2
  [ -f "${log:-}" ] && sed 's/^/  /' "$log" >&2
  if [ "$case" = setup ] && [ -f "$work/openbox.log" ]; then
    sed 's/^/  openbox: /' "$work/openbox.log" >&2
  fi
  [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
  exit 1
}
# Polls until the command succeeds; a freeze shows as the 30 s running out.
waitFor() {
  local what=$1
  shift
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
logged() { grep -qF "tessera: $1" "$log"; }
count() { grep -cF "tessera: $1" "$log" || true; }
# A screenshot of the whole display at each step, in $TESSERA_SHOTS when set.
shots=${TESSERA_SHOTS:-$work/shots}
mkdir -p "$shots"
shot() { sleep 0.5; import -window root "$shots/$1.png"; }
dialogUp() {
  local w
  w=$(xdotool getactivewindow 2>/dev/null) || return 1
  xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG
}

case=setup
# A display of its own: Xvfb picks a free number and tells it. Without -noreset the server resets
# when its last client leaves, and a client connecting meanwhile is turned away: the first poll
# below could end before openbox connected, and openbox then never started.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
  2>"$work/xvfb.log" &
helpers+=($!)
waitFor "Xvfb never started" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY
openbox >"$work/openbox.log" 2>&1 &
helpers+=($!)
python3 "$root/demo/server.py" --state-dir "$work/demo" >"$work/demo.out" 2>&1 &
helpers+=($!)
# xprop succeeds whether or not the property is there: the manager is up once it names its window.
wmUp() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
waitFor "the window manager never started" wmUp
waitFor "the demo server never started" test -s "$work/demo/url"
url=$(cat "$work/demo/url")
host=${url#https://}
host=${host%:*}
bundle_id=$(grep -A1 '<key>CFBundleIdentifier</key>' "$build/Tessera.app/Contents/Info.plist" |
  sed -n 's|.*<string>\(.*\)</string>.*|\1|p')
# The program ($pid, logging to $log) ends as a person quits it, with no critical on the way.
quit() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ $status = 0 ] || fail "the program ended with status $status"
  ! grep -q CRITICAL "$log" || fail "GTK or GLib reported a critical"
}
