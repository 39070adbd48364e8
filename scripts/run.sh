#!/usr/bin/env bash
# Builds the program and runs it for real: the demo Tessera server, and the program in the live
# world (GTK, WebKitGTK) with the server's address stored, in a fresh home under build/run/.
# Without a display it runs under Xvfb, saves a screenshot of the window and quits.
# `scripts/run.sh <scenario>` instead plays a scripted scenario and prints what a user would see.
#
# TESSERA_BUILD_DIR: use this existing build and skip the set-up and the build (the smoke test).
# TESSERA_SCREENSHOT: where the screenshot goes (default build/screenshot.png).
# TESSERA_RUN_DIR: the demo's state, the fresh home and the log (default build/run).
# TESSERA_START_AVAHI=0: do not start an Avahi daemon where none runs.
# TESSERA_TOUCH_ID=1: this machine plays a Mac with a Touch ID sensor, so the lock can be tried.
# TESSERA_UNTRUSTED=1: the demo's certificate is not trusted in advance, as a home server's is not
# on a Mac, so the program asks about it; the demo's address and the certificate the person
# trusted are kept from one such run to the next. Remove build/run/demo/cert.pem for a new one.
# The program's updater reads the demo's update feed (TESSERA_FEED_URL), so the title bar shows the
# badge of a newer app release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSERA_BUILD_DIR:-}
if [ -z "$build" ]; then
  build="$root/build"
  "$root/scripts/setup.sh"
  export CC=clang CXX=clang++
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  # Only what runs: the program and the stand-in frameworks with the live world (the test suite is
  # scripts/test.sh's); a scenario also needs the scenarios' library.
  targets=(Tessera standin)
  [ $# -gt 0 ] && [ "$1" != "--under-xvfb" ] && targets+=(scenarios)
  cmake --build "$build" --target "${targets[@]}" >/dev/null
fi
app="$build/Tessera.app/Contents/MacOS/Tessera"

if [ $# -gt 0 ] && [ "$1" != "--under-xvfb" ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  HOME=$home TESSERA_WORLD=scripted TESSERA_SCENARIO_LIB="$build/tests/libscenarios.so" \
    TESSERA_SCENARIO=$1 LSAN_OPTIONS=detect_leaks=0 "$app"
  exit
fi

run=${TESSERA_RUN_DIR:-$build/run}
shot=${TESSERA_SCREENSHOT:-$build/screenshot.png}

# Under Xvfb: start the program, wait for the gallery, take the screenshot, quit.
if [ "${1:-}" = "--under-xvfb" ]; then
  # GTK's and GLib's criticals stop the program here, as in the live tests.
  HOME="$run/home" TESSERA_LOG=1 G_DEBUG=fatal-criticals LSAN_OPTIONS=detect_leaks=0 "$app" \
    2>"$run/tessera.log" &
  pid=$!
  for _ in $(seq 300); do
    grep -q "^tessera: page loaded: " "$run/tessera.log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  # The updater's first check comes a few seconds after start; its badge belongs in the picture.
  for _ in $(seq 100); do
    grep -q "^tessera: updater feed " "$run/tessera.log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  # The first paint after the load comes seconds later on a loaded machine: until the gallery's
  # corner of the window is no longer one colour, for at most ten seconds.
  for _ in $(seq 20); do
    sleep 0.5
    /usr/bin/import -window root "$shot"
    [ "$(convert "$shot" -crop 500x250+130+100 -format '%[fx:standard_deviation]' info: \
      2>/dev/null || echo 0)" != 0 ] && break
  done
  # What the window manager would show as the title, and the memory of the program's processes.
  xwininfo -root -tree | grep -o '"Tessera[^"]*"' | head -1 >"$run/window-title" || true
  for p in $pid $(pgrep -P $pid || true); do
    echo "$(ps -o rss= -p "$p" | tr -d ' ') KB $(ps -o comm= -p "$p")"
  done >"$run/memory"
  kill -TERM $pid 2>/dev/null || true
  status=0
  wait $pid || status=$?
  if [ $status != 0 ] || grep -q -- '-CRITICAL \*\*' "$run/tessera.log"; then
    echo "the program failed (status $status):" >&2
    grep -- '-CRITICAL \*\*' "$run/tessera.log" >&2 || tail -5 "$run/tessera.log" >&2
    exit 1
  fi
  exit 0
fi

# A fresh run, except for the demo's key and certificate: made once, so that a restarted demo is
# still the server the program trusts.
mkdir -p "$run/home" "$run/demo"
untrusted=${TESSERA_UNTRUSTED:-}
keep=()
pins=""
if [ "$untrusted" = 1 ]; then
  # The pins the person gave in an earlier untrusted run, and the demo's address they are for.
  keep=(! -name url)
  pins=$(cat "$run"/home/.local/share/tessera-standin/Preferences/*.defaults 2>/dev/null |
    grep $'^s\tTrustedCertificate:' || true)
fi
find "$run" -mindepth 1 -maxdepth 1 ! -name demo -exec rm -rf {} +
find "$run/demo" -mindepth 1 ! -name cert.pem ! -name key.pem ! -name cert.names "${keep[@]}" \
  -exec rm -rf {} +
mkdir -p "$run/home"
# Everything started here ends with it, by its pid: the demo's announcer (its child) first, so
# that no stale announcement stays behind, then the Avahi daemon, then the system bus when this
# run started them. The bus leaves its socket and pid file behind, which the next run would take
# for a running bus: they go once it has ended.
started=()
bus=
bus_socket=/run/dbus/system_bus_socket
cleanup() {
  if [ -n "${server:-}" ]; then
    for p in $(pgrep -P "$server" || true); do kill -TERM "$p" 2>/dev/null || true; done
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill -TERM "${started[i]}" 2>/dev/null || true
    wait "${started[i]}" 2>/dev/null || true
  done
  if [ -n "$bus" ]; then
    kill -TERM "$bus" 2>/dev/null || true
    # Forked, so not this shell's child: wait for it by its pid.
    for _ in $(seq 50); do
      kill -0 "$bus" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$bus" 2>/dev/null || rm -f "$bus_socket" /run/dbus/pid
  fi
}
trap cleanup EXIT

# Whether a system bus answers on its socket; a socket file alone may be a dead bus's.
bus_answers() {
  [ -S "$bus_socket" ] && timeout 5 dbus-send --system --print-reply --reply-timeout=3000 \
    --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# DNS-SD: the demo announces itself when an Avahi daemon runs; start one where none does.
if [ "${TESSERA_START_AVAHI:-1}" != 0 ] && [ "$(id -u)" -eq 0 ] && command -v avahi-daemon >/dev/null && ! avahi-daemon --check 2>/dev/null; then
  mkdir -p /run/dbus
  if ! bus_answers; then
    # A dead bus's socket and pid file keep a new one from starting.
    rm -f "$bus_socket" /run/dbus/pid
    bus=$(dbus-daemon --system --fork --print-pid) || bus=
  fi
  avahi-daemon >"$run/avahi.log" 2>&1 &
  started+=($!)
  for _ in $(seq 50); do
    avahi-daemon --check 2>/dev/null && break
    sleep 0.1
  done
  if ! avahi-daemon --check 2>/dev/null; then
    echo "Avahi did not start (see $run/avahi.log): the connect dialog lists no servers" >&2
  fi
elif [ "${TESSERA_START_AVAHI:-1}" != 0 ] && ! avahi-daemon --check 2>/dev/null; then
  echo "no Avahi daemon runs and this run cannot start one (it needs root and avahi-daemon):" \
    "the connect dialog lists no servers" >&2
fi

python3 "$root/demo/server.py" --state-dir "$run/demo" --announce >"$run/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do
  [ -s "$run/demo/url" ] && break
  sleep 0.1
done
url=$(cat "$run/demo/url")
host=${url#https://}
host=${host%:*}
host=${host#[}
host=${host%]}

# The demo's self-signed certificate, trusted for its host only; the server's address stored, and
# the first-launch question about automatic updates already answered.
prefs="$run/home/.local/share/tessera-standin/Preferences"
mkdir -p "$run/home/.config/tessera-standin/trust" "$prefs"
if [ "$untrusted" = 1 ]; then
  echo "the demo's certificate is not trusted: the program asks; compare with $url/account/settings/certificate/"
  echo "SHA-256: $(openssl x509 -in "$run/demo/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//; s/:/ /g')"
else
  cp "$run/demo/cert.pem" "$run/home/.config/tessera-standin/trust/$host.pem"
fi
bundle_id=$(grep -A1 '<key>CFBundleIdentifier</key>' "$build/Tessera.app/Contents/Info.plist" |
  sed -n 's|.*<string>\(.*\)</string>.*|\1|p')
printf 's\tInstallationURL\t%s\nb\tAskedAutomaticUpdates\t1\n' "$url" >"$prefs/$bundle_id.defaults"
[ -n "$pins" ] && printf '%s\n' "$pins" >>"$prefs/$bundle_id.defaults"
echo "demo server: $url"
# The updater reads the demo's feed, which offers a newer release of the app.
export TESSERA_FEED_URL="$url/appcast.xml"

if [ "${TESSERA_TOUCH_ID:-}" = 1 ]; then
  echo "Touch ID: on (this machine plays a Mac with a Touch ID sensor)"
elif [ "$(id -u)" -eq 0 ]; then
  echo "as root: the password lock cannot succeed where root's password is locked; see README.md"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "what happens: $run/tessera.log"
  HOME="$run/home" TESSERA_LOG=1 LSAN_OPTIONS=detect_leaks=0 "$app" 2> >(tee "$run/tessera.log" >&2)
else
  TESSERA_BUILD_DIR="$build" TESSERA_SCREENSHOT="$shot" TESSERA_RUN_DIR="$run" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$0" --under-xvfb
  echo "no display: ran under Xvfb; screenshot of the window: $shot"
  echo "what happened: $run/tessera.log"
fi
