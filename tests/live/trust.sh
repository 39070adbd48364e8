#!/usr/bin/env bash
# The demo server's own certificate in the live world, as a Mac meets a home server: not trusted
# in advance (no trust folder), so the program asks, with the fingerprint openssl gives the demo's
# certificate. Return refuses and nothing loads; "Доверять" pins it and the server opens; started
# again, it opens with no question; the demo with a new certificate brings the warning, where
# Return loads nothing. Keyboard driven by xdotool under Xvfb and openbox, a screenshot at each
# step (in $TESSERA_SHOTS when set). Usage: trust.sh <source root> <build dir>
set -euo pipefail
root=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
who=trust
source "$here/desk.sh"
fingerprint() {
  openssl x509 -in "$work/demo/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//; s/:/ /g'
}
home="$work/home"
store="$home/.local/share/tessera-standin/Preferences"
defaults="$store/$bundle_id.defaults"
mkdir -p "$store"
printf 'b\tAskedAutomaticUpdates\t1\ns\tInstallationURL\t%s\n' "$url" >"$defaults"
start() {
  log="$work/$1.log"
  env HOME="$home" TESSERA_LOG=1 G_DEBUG=fatal-criticals LSAN_OPTIONS=detect_leaks=0 "$app" \
    2>"$log" &
  pid=$!
}
question="alert: Не удаётся проверить сертификат сервера"
warning="alert: Сертификат сервера изменился"

case="Return refuses"
start refused
waitFor "the question never came" logged "$question"
waitFor "the question never took the keyboard" dialogUp
grep -qF "SHA-256: $(fingerprint)" "$log" || fail "the question does not show openssl's fingerprint $(fingerprint)"
shot trust-1-question
# The demo shows the same fingerprint on its settings page, for the person to compare.
curl -sk "$url/account/settings/certificate/" | grep -qF "$(fingerprint)" ||
  fail "the demo's certificate page does not show the fingerprint"
xdotool key Return
waitFor "Return was not heard" logged "pressed: Не доверять"
sleep 2
logged "page loaded: $url" && fail "the server loaded after Return"
logged "alert: Не удалось открыть Tessera" && fail "a second alert repeated the refusal"
grep -q TrustedCertificate "$defaults" && fail "a refusal stored a pin"
shot trust-2-refused
quit
echo "live trust: $case"

case="Доверять pins it"
start trusted
waitFor "the question never came" logged "$question"
waitFor "the question never took the keyboard" dialogUp
xdotool key Tab space
waitFor "the second button was not heard" logged "pressed: Доверять"
waitFor "the server never opened" logged "page loaded: $url/"
pin=$(openssl x509 -in "$work/demo/cert.pem" -outform DER | sha256sum | cut -c1-64)
waitFor "the pin was not stored" grep -qF "TrustedCertificate:$url	$pin" "$defaults"
shot trust-3-trusted
quit
echo "live trust: $case"

case="restarted: no question"
start again
waitFor "the server never opened" logged "page loaded: $url/"
[ "$(count "alert: ")" = 0 ] || fail "a question came for the pinned certificate"
quit
echo "live trust: $case"

case="a new certificate warns"
kill "${helpers[2]}"
wait "${helpers[2]}" 2>/dev/null || true
rm -f "$work/demo/cert.pem"
python3 "$root/demo/server.py" --state-dir "$work/demo" >"$work/demo2.out" 2>&1 &
helpers+=($!)
waitFor "the demo did not come back" grep -q READY "$work/demo2.out"
[ "$(cat "$work/demo/url")" = "$url" ] || fail "the demo came back at another address"
start changed
waitFor "the warning never came" logged "$warning"
waitFor "the warning never took the keyboard" dialogUp
grep -qF "Сейчас: SHA-256 $(fingerprint)" "$log" || fail "the warning does not show the new fingerprint"
shot trust-4-changed
xdotool key Return
waitFor "Return was not heard" logged "pressed: Не доверять"
sleep 2
logged "page loaded: $url" && fail "the server loaded after Return"
grep -qF "TrustedCertificate:$url	$pin" "$defaults" || fail "the old pin was replaced"
quit
echo "live trust: $case"
