#!/usr/bin/env bash
# A person at the live world: under Xvfb with a window manager (openbox), the keyboard driven by
# xdotool. Each dialog of the table meets Escape and, in a run of its own, the window manager's
# close (openbox's Alt-F4 and the WM_DELETE_WINDOW request any manager's close button sends). The
# program never freezes: the dialog either stays and still answers its buttons, as a Mac alert
# without a cancel button does, or is answered as its "Отмена"; then the next window comes. GTK's
# criticals are fatal here.
# Usage: gui.sh <source root> <build dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$1
build=$2
who=gui
source "$here/desk.sh"
# A page whose script puts up an alert as it loads.
cat >"$work/demo/config.json" <<'EOF'
{"override": {"/alert-on-load": {"body":
 "<!doctype html><meta charset=utf-8><script>alert('Привет от Tessera')</script>"},
 "/other": {"body": "<!doctype html><meta charset=utf-8><title>Другой</title><p>Другой сервер"}}}
EOF

# Starts the program in a fresh home with the demo's certificate trusted and these preferences
# ("kind key value" by commas), its log in $2; GTK's and GLib's criticals stop it.
start() {
  home="$work/home"
  rm -rf "$home"
  local store="$home/.local/share/tessera-standin/Preferences" entries e kind key value
  mkdir -p "$home/.config/tessera-standin/trust" "$store"
  cp "$work/demo/cert.pem" "$home/.config/tessera-standin/trust/$host.pem"
  IFS=, read -ra entries <<<"$1"
  for e in "${entries[@]}"; do
    read -r kind key value <<<"$e"
    [ "$kind" = b ] && value=1
    printf '%s\t%s\t%s\n' "$kind" "$key" "$value"
  done >"$store/$bundle_id.defaults"
  log=$2
  HOME="$home" TESSERA_LOG=1 G_DEBUG=fatal-criticals LSAN_OPTIONS=detect_leaks=0 "$app" \
    2>"$log" &
  pid=$!
}

# dialog | stored preferences | the alert's message | the answer that ends it after the key or
# close, when these left it open | the line that tells the next window came
table=(
  "question|s InstallationURL $url/|Устанавливать обновления Tessera для Mac автоматически?|Return:Позже|page loaded: $url/"
  "page alert|s InstallationURL $url/alert-on-load,b AskedAutomaticUpdates 1|Tessera|Return:Готово|page loaded: $url/alert-on-load"
  "connect|b AskedAutomaticUpdates 1|Подключить Tessera|Escape:Отмена|"
)

for row in "${table[@]}"; do
  IFS='|' read -r dialog prefs message answer next <<<"$row"
  for how in Escape close; do
    case="$dialog, $how"
    start "$prefs" "$work/$dialog-$how.log"
    waitFor "the dialog never showed" logged "alert: $message"
    waitFor "the dialog never took the keyboard" dialogUp
    stays=$([[ $answer == Escape:* ]] && [ "$how" = Escape ] && echo no || echo yes)
    if [ "$how" = Escape ]; then
      xdotool key Escape
    else
      xdotool key alt+F4
      python3 "$here/wmclose.py" "$(xdotool getactivewindow)"
    fi
    # A dialog the key or the close left open still answers its buttons; one gone unanswered
    # would leave the program waiting for good.
    [ $stays = yes ] && xdotool key "${answer%%:*}"
    waitFor "the dialog was never answered: the program waits for good" logged "pressed: ${answer#*:}"
    if [ $stays = yes ]; then
      heard=$([ "$how" = Escape ] && echo "key: Escape answers nothing" ||
        echo "close refused: an alert has no close button")
      logged "$heard" || fail "the dialog did not hear the $how"
    fi
    [ "$(grep -c '^tessera: pressed: ' "$log")" = 1 ] || fail "more than one answer"
    [ -z "$next" ] || waitFor "the next window never came" logged "$next"
    quit
    echo "live gui: $case: answered \"${answer#*:}\""
  done
done

# Switching servers: the old web view leaves the window and goes, the new one shows, and back
# again; the chooser is opened from the menu's key, the address typed over the old one.
case="server switch"
times() { [ "$(grep -cxF "tessera: $1" "$log")" -ge "$2" ]; }
start "s InstallationURL $url/,b AskedAutomaticUpdates 1" "$work/switch.log"
waitFor "the first server never loaded" logged "page loaded: $url/"
n=0
for to in "$url/other" "$url/"; do
  n=$((n + 1))
  xdotool key ctrl+comma
  waitFor "the chooser never showed" times "alert: Подключить Tessera — Введите адрес, по которому вы открываете свой Tessera в браузере. [Подключиться | Отмена]" $n
  waitFor "the chooser never took the keyboard" dialogUp
  xdotool key ctrl+a
  xdotool type --delay 5 "$to"
  xdotool key Return
  waitFor "the switch to $to never loaded" times "page loaded: $to" $([ "$to" = "$url/" ] && echo 2 || echo 1)
  kill -0 "$pid" 2>/dev/null || fail "the program died switching to $to"
done
quit
echo "live gui: $case: switched to $url/other and back"
