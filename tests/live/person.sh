#!/usr/bin/env bash
# A person at the live world, under Xvfb with a window manager (openbox), keyboard and mouse driven
# by xdotool, a screenshot at each step (in $TESSERA_SHOTS when set):
# - Command keys (Ctrl here) go to the page first: a page that prevents their keydown keeps them
#   from the menu, and a key it does not take reaches the menu.
# - Leaving during a download: the window's close button and Command-Q (Ctrl here) ask first; the
#   default answer keeps the window and the download, "Прервать и выйти" stops it, its part goes,
#   and the program ends by itself.
# - Touch ID, with the world's switch on (TESSERA_TOUCH_ID=1): the lock is switched on through
#   "Настройки Touch ID…", the program starts again, a finger the sensor does not know is refused,
#   so is the password the prompt then offers (Touch ID alone was asked for), and a known finger
#   opens the server.
# - The update item: greyed while the updater's own check runs; once pressed, the updater's one
#   window, which a second and a third press bring forward instead of opening another.
# GTK's criticals are fatal here.
# Usage: person.sh <source root> <build dir>
set -euo pipefail
root=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
who=person
source "$here/desk.sh"
activeTitled() {
  local w
  w=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]
}
# A page whose script takes Ctrl-R and Ctrl-Q (the Command keys of a Mac) for itself.
cat >"$work/demo/config.json" <<'EOF'
{"override": {"/keys": {"body":
 "<!doctype html><meta charset=utf-8><title>Клавиши</title><p>Страница берёт себе Ctrl-R и Ctrl-Q.<script>addEventListener('keydown', e => { if ((e.ctrlKey || e.metaKey) && (e.key == 'r' || e.key == 'q')) e.preventDefault() })</script>"}}}
EOF
home="$work/home"
store="$home/.local/share/tessera-standin/Preferences"
defaults="$store/$bundle_id.defaults"
mkdir -p "$home/.config/tessera-standin/trust" "$store"
cp "$work/demo/cert.pem" "$home/.config/tessera-standin/trust/$host.pem"

# start <log name> <stored address> [environment]: the program with that address stored.
start() {
  log="$work/$1.log"
  printf 'b\tAskedAutomaticUpdates\t1\n' >"$defaults"
  [ -n "$2" ] && printf 's\tInstallationURL\t%s\n' "$2" >>"$defaults"
  [ -n "${protect:-}" ] && printf 'b\tProtectApplication\t1\n' >>"$defaults"
  shift 2
  env HOME="$home" TESSERA_LOG=1 G_DEBUG=fatal-criticals LSAN_OPTIONS=detect_leaks=0 "$@" "$app" \
    2>"$log" &
  pid=$!
}
# The page gets the keyboard as a person's click gives it.
clickPage() {
  local w
  w=$(xdotool search --name "^Tessera — " | head -1)
  xdotool windowactivate --sync "$w" mousemove --window "$w" 500 400 click 1
  sleep 0.5
}

case="Command keys"
start keys "$url/keys"
waitFor "the page never loaded" logged "page loaded: $url/keys"
clickPage
shot keys-1-page
xdotool key ctrl+r ctrl+q
sleep 2
shot keys-2-taken
[ "$(count "menu: Перезагрузить страницу")" = 0 ] || fail "Ctrl-R reached the menu past the page"
kill -0 "$pid" 2>/dev/null || fail "Ctrl-Q quit past the page"
[ "$(count "page loaded: ")" = 1 ] || fail "the page was loaded again"
# A key the page does not take reaches the menu: Ctrl-comma opens the connect dialog.
xdotool key ctrl+comma
waitFor "Ctrl-comma never reached the menu" logged "alert: Подключить Tessera"
shot keys-3-connect
xdotool key Escape
waitFor "the connect dialog stayed" logged "pressed: Отмена"
quit
echo "live person: $case: the page kept Ctrl-R and Ctrl-Q, Ctrl-comma reached the menu"

case="Touch ID on"
start touch-on "$url/" TESSERA_TOUCH_ID=1
waitFor "the page never loaded" logged "page loaded: $url/"
logged "title bar: Touch ID" || fail "the world's switch was not heard"
shot touch-1-window
# The menu bar by the keyboard: the first menu, its third item.
xdotool key F10
sleep 0.5
xdotool key Down Down Down
shot touch-2-menu
xdotool key Return
waitFor "the Touch ID settings never came" logged "alert: Включить Touch ID для приложения?"
waitFor "the dialog never took the keyboard" dialogUp
shot touch-3-offer
# "Включить" is left of the default "Позже".
xdotool key Left space
waitFor "the Touch ID prompt never came" logged "Touch ID prompt: Включить защиту приложения"
waitFor "the prompt never took the keyboard" activeTitled "Touch ID"
shot touch-4-prompt
xdotool key Return # a known finger on the sensor
waitFor "the lock was never switched on" logged "authentication succeeds"
waitFor "the lock was not stored" grep -q "ProtectApplication	1" "$defaults"
quit
echo "live person: $case: switched on with a touch"

case="Touch ID unlocks"
protect=1 start touch-unlock "$url/" TESSERA_TOUCH_ID=1
waitFor "the lock never came" logged "alert: Открыть Tessera"
waitFor "the lock never took the keyboard" dialogUp
shot unlock-1-lock
xdotool key Return # "Touch ID"
waitFor "the Touch ID prompt never came" logged "Touch ID prompt: Открыть Tessera на этом Mac"
waitFor "the prompt never took the keyboard" activeTitled "Touch ID"
# A finger the sensor does not know: the prompt stays and offers the password.
xdotool key Tab space
waitFor "the failed touch was not heard" logged "touch not recognised (1 in a row)"
shot unlock-2-refused
logged "page loaded:" && fail "the server was loaded before the lock opened"
# The password it offers is no answer where Touch ID alone is asked for: the lock comes back.
xdotool key Tab space
waitFor "the fallback did not end the evaluation" \
  logged "authentication fails: the person asked for the password"
waitFor "the lock never came back" test "$(count "alert: Открыть Tessera")" = 2
waitFor "the lock never took the keyboard again" dialogUp
xdotool key Return # "Touch ID" again
waitFor "the Touch ID prompt never came again" test "$(count "Touch ID prompt: ")" = 2
waitFor "the prompt never took the keyboard again" activeTitled "Touch ID"
shot unlock-3-again
xdotool key Return # a known finger
waitFor "the lock never opened" logged "page loaded: $url/"
[ "$(count "authentication succeeds")" = 1 ] || fail "not exactly one success"
sleep 1
shot unlock-4-open
quit
echo "live person: $case: a strange finger refused, the fallback refused, a known finger opened the server"

case="One update window"
# The feed answers slowly, so that the check the updater makes by itself a few seconds after the
# start still runs when the person opens the menu.
cat >"$work/demo/config.json" <<'EOF'
{"appVersion": "1.1", "appBuild": "99", "appcastDelay": 6}
EOF
updateWindows() { xdotool search --name "^Обновление программы$" 2>/dev/null | wc -l; }
# The mouse opens the first menu, "Tessera", and picks its first item, the update item; the
# window is centred at its size, so both stand at the same place in it.
mainWindow() { xdotool search --name "^Tessera — " | head -1; }
openMenu() {
  xdotool windowactivate --sync "$(mainWindow)" mousemove --window "$(mainWindow)" 35 60 click 1
  sleep 0.5
}
pickUpdateItem() { xdotool mousemove --window "$(mainWindow)" 170 85 click 1; }
start update "$url/" TESSERA_FEED_URL="$url/appcast.xml"
waitFor "the page never loaded" logged "page loaded: $url/"
waitFor "the updater never checked by itself" logged "updater checks by itself"
openMenu
shot update-1-greyed
xdotool key Escape Escape
logged "updater feed" && fail "the feed answered before the menu was looked at"
waitFor "the updater's own check never ended" logged "updater feed"
openMenu
shot update-2-enabled
pickUpdateItem
waitFor "the update item did nothing" logged "updater shows its window"
for press in 1 2; do
  sleep 1
  openMenu
  pickUpdateItem
  waitFor "press $press did not bring the window forward" \
    test "$(count "updater: its window comes to the front")" = "$press"
  [ "$(updateWindows)" = 1 ] || fail "$(updateWindows) update windows after press $press"
done
shot update-3-one-window
waitFor "the check never answered" logged "updater dialog: Доступна новая версия"
sleep 1
[ "$(updateWindows)" = 1 ] || fail "$(updateWindows) update windows with the answer"
[ "$(count "updater: check for updates")" = 1 ] || fail "more than one check"
shot update-4-answer
xdotool windowactivate --sync "$(xdotool search --name "^Обновление программы$" | head -1)" \
  key Return
waitFor "closing the window did not end the check" logged "updater window closed"
quit
echo "live person: $case: greyed during the updater's own check, one window for three presses"

case="Leaving during a download"
# A page that sends the browser on to a video that takes half a minute to arrive.
cat >"$work/demo/config.json" <<'EOF'
{"override": {"/leave": {"body":
 "<!doctype html><meta charset=utf-8><title>Видео</title><p>Видео загружается.<script>location.href = '/files/video.mp4?size=60000000&rate=2000000'</script>"}}}
EOF
mkdir -p "$home/Downloads"
printf 'XDG_DOWNLOAD_DIR="%s"\n' "$home/Downloads" >"$home/.config/user-dirs.dirs"
start leave "$url/leave"
waitFor "the save panel never came" logged "save panel: video.mp4"
waitFor "the save panel never took the keyboard" dialogUp
shot leave-1-panel
xdotool key Return
part="$home/Downloads/video.mp4.part"
waitFor "the download never started" logged "download to: $part"
sleep 2
shot leave-2-downloading
question="alert: Прервать загрузку? — Файл «video.mp4» ещё загружается. Если закрыть Tessera сейчас, загрузка прервётся. [Продолжить загрузку | Прервать и выйти]"
# The window manager's close button asks; Return, the default, keeps the window and the download.
python3 "$here/wmclose.py" "$(xdotool search --name "^Tessera — " | head -1)"
waitFor "closing did not ask" logged "$question"
waitFor "the question never took the keyboard" dialogUp
shot leave-3-close-asks
xdotool key Return
waitFor "the answer was not heard" logged "pressed: Продолжить загрузку"
logged "window stays: its delegate would not let it close" || fail "the window went"
sleep 1
shot leave-4-kept
[ -f "$part" ] || fail "the part went though the download goes on"
# Command-Q asks the same; "Прервать и выйти", left of the default, stops the download and ends.
xdotool windowactivate --sync "$(xdotool search --name "^Tessera — " | head -1)"
xdotool key ctrl+q
waitFor "quitting did not ask" test "$(count "alert: Прервать загрузку?")" = 2
waitFor "the question never took the keyboard" dialogUp
shot leave-5-quit-asks
xdotool key Left space
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end"
status=0
wait "$pid" || status=$?
pid=
[ $status = 0 ] || fail "the program ended with status $status"
shot leave-6-ended
for line in "pressed: Прервать и выйти" "download cancelled: $part" \
  "progress unpublished: $part" "application terminates"; do
  logged "$line" || fail "never logged: $line"
done
[ -z "$(ls -A "$home/Downloads")" ] || fail "left in Downloads: $(ls -A "$home/Downloads")"
! grep -q CRITICAL "$log" || fail "GTK or GLib reported a critical"
echo "live person: $case: closing kept the download, quitting stopped it, its part went, the program ended"
