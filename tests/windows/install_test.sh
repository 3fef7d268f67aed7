#!/usr/bin/env bash
# tests/windows/install_test.sh INSTALLER
# Installs nubora's Windows installer silently into a throwaway Wine prefix
# (and a throwaway home), checks what it laid out (the program folder, the
# empty shared hosts.sfl, the Start-menu entry, the entry of installed
# programs), starts the installed nubora as its Start-menu entry does, in
# its program folder, offscreen, until its server window shows, and
# uninstalls it, which must leave the shop's hosts.sfl as it was. Then the
# shop's notes: notes still as shipped go with the program; a line the shop
# appended to lnubora.txt survives an install over the top, an uninstall and
# a new install.
# tools/windows runs it after building the installer.
set -euo pipefail
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 INSTALLER" >&2; exit 2; }
installer=$(realpath "$1")
scratch=$(mktemp -d /tmp/nubora-install.XXXXXX)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

export HOME=$scratch/home WINEPREFIX=$scratch/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH DISPLAY
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1
wineserver -w

install() {
  timeout 180 wine "$installer" /S >/dev/null 2>&1 || fail "the installer failed${1:-}"
  wineserver -w
}
uninstall() {
  timeout 120 wine "C:\\Program Files\\nubora\\uninstall.exe" /S '_?=C:\Program Files\nubora' >/dev/null 2>&1 \
    || fail "the uninstaller failed${1:-}"
  wineserver -w
  [ ! -e "$program/nubora.exe" ] || fail "the uninstaller left nubora.exe${1:-}"
}

install
program="$WINEPREFIX/drive_c/Program Files/nubora"
for f in nubora.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libmariadb.dll libsodium-23.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll platforms/qoffscreen.dll \
    styles/qwindowsvistastyle.dll imageformats/qjpeg.dll translations/qtbase_es.qm \
    lnubora.txt hosts.sfl nubora.ico uninstall.exe; do
  [ -f "$program/$f" ] || fail "the installer left no $f in C:\\Program Files\\nubora"
done
[ ! -s "$program/hosts.sfl" ] || fail "a first install's hosts.sfl is not empty"
shipped=$(md5sum <"$program/lnubora.txt")
installed_kb=$(du -sk "$program" | cut -f1)
find "$WINEPREFIX/drive_c" -ipath '*/start menu/programs/nubora.lnk' | grep -q . || fail "no Start-menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\nubora' /v DisplayName 2>/dev/null \
  | grep -q nubora || fail "no entry among the installed programs"

# Started in its program folder, nubora works in Documents\nubora. The
# notes there are this test's, newer than the shop's (so they stay), and
# marked as never read: the server window reads them as it shows.
documents=$(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -name Documents ! -path '*/Public/*' | head -n 1)
[ -n "$documents" ] || fail "the Wine prefix has no Documents folder"
mkdir -p "$documents/nubora"
notes="$documents/nubora/lnubora.txt"
printf 'notas de la prueba\r\n' >"$notes"
touch -a -d '2000-01-01' "$notes"
read_before=$(stat -L -c %X "$notes")
(cd "$program" && exec wine ./nubora.exe -platform offscreen) >"$scratch/nubora.log" 2>&1 &
pid=$!
for _ in $(seq 120); do
  [ "$(stat -L -c %X "$notes")" = "$read_before" ] || break
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/nubora.log" >&2; fail "the installed nubora ended by itself"; }
  sleep 0.5
done
[ "$(stat -L -c %X "$notes")" != "$read_before" ] || {
  cat "$scratch/nubora.log" >&2
  fail "the installed nubora did not reach its server window (its notes in Documents\\nubora) within 60 s"
}
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$scratch/nubora.log" >&2; fail "the installed nubora ended after its server window"; }
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
wineserver -k 2>/dev/null || true
grep -q 'notas de la prueba' "$notes" || fail "the user's own notes were replaced"

# The shop's server list outlives the program; the notes as shipped do not.
printf '[Host]\r\n--10.0.0.1-caja--#=10.0.0.1\r\n' >"$program/hosts.sfl"
kept=$(md5sum <"$program/hosts.sfl")
uninstall
[ ! -e "$program/Qt6Core.dll" ] && [ ! -e "$program/platforms" ] || fail "the uninstaller left Qt"
[ "$(md5sum <"$program/hosts.sfl")" = "$kept" ] || fail "the uninstaller did not keep hosts.sfl as it was"
find "$WINEPREFIX/drive_c" -ipath '*/start menu/programs/nubora.lnk' | grep -q . && fail "the Start-menu entry stayed"
left=$(cd "$program" && ls)
[ "$left" = hosts.sfl ] || fail "the uninstaller left more than hosts.sfl: $(echo $left)"

# The shop's notes, changed, outlive an install over the top, an uninstall
# and a new install; hosts.sfl too.
install " (over the kept hosts.sfl)"
[ "$(md5sum <"$program/lnubora.txt")" = "$shipped" ] || fail "a new install's lnubora.txt is not as shipped"
printf 'Caja 2: el cajón se traba\r\n' >>"$program/lnubora.txt"
edited=$(md5sum <"$program/lnubora.txt")
install " over the top"
[ "$(md5sum <"$program/lnubora.txt")" = "$edited" ] || fail "an install over the top replaced the shop's lnubora.txt"
uninstall " (the shop's notes changed)"
[ -f "$program/lnubora.txt" ] && [ "$(md5sum <"$program/lnubora.txt")" = "$edited" ] || fail "the uninstaller did not keep the shop's lnubora.txt"
install " (over the shop's notes)"
[ -f "$program/nubora.exe" ] || fail "the install over the shop's notes left no nubora.exe"
[ "$(md5sum <"$program/lnubora.txt")" = "$edited" ] || fail "a new install replaced the shop's lnubora.txt"
[ "$(md5sum <"$program/hosts.sfl")" = "$kept" ] || fail "a new install did not keep hosts.sfl as it was"
echo "install_test: ${installer##*/} ($(du -k "$installer" | cut -f1) kB, ${installed_kb} kB installed) installed," \
  "its nubora reached the server window, uninstalled keeping hosts.sfl; the shop's changed notes kept"
