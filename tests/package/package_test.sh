#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR
# package_test.sh --deb DEB SOURCE_DIR
# Makes the Debian package from the build tree (CPack), or takes the one
# given, unpacks it into a scratch root (dpkg-deb -x), checks that what the
# desktop and nubora look for is in it, and starts the unpacked nubora,
# offscreen, through its launcher: it must reach its server window, which
# reads the installation's notes. Then it ends it.
set -euo pipefail
deb=
if [ "$1" = --deb ]; then
  deb=$(readlink -f "$2")
  shift 2
  set -- "" "$@"
fi
build=$1
source=$2
scratch=$(mktemp -d /tmp/nubora-package.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

if [ -z "$deb" ]; then
  if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack made no package"
  fi
  debs=("$scratch"/out/nubora_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, found: ${debs[*]}"
  deb=${debs[0]}
fi
[ -f "$deb" ] || fail "no package $deb"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"

# nubora in its folder, its server list beside it (the link postinst's file
# is reached through), the notes as a conffile, the schema.
[ -x "$root/usr/lib/nubora/nubora" ] || fail "no /usr/lib/nubora/nubora"
[ "$(readlink "$root/usr/lib/nubora/hosts.sfl")" = /etc/nubora/hosts.sfl ] ||
  fail "/usr/lib/nubora/hosts.sfl is no link to /etc/nubora/hosts.sfl"
cmp -s "$root/etc/nubora/lnubora.txt" "$source/assets/lnubora.txt" || fail "the sample notes are not in /etc/nubora"
grep -qx /etc/nubora/lnubora.txt "$scratch/control/conffiles" || fail "the notes are no conffile"
grep -q hosts.sfl "$scratch/control/postinst" || fail "postinst does not make the server list"
cmp -s "$root/usr/share/nubora/schema.sql" "$source/data/schema.sql" || fail "no schema in /usr/share/nubora"
# The server-accounts tool finds its statements beside it.
[ -x "$root/usr/share/nubora/nubora-accounts" ] || fail "no /usr/share/nubora/nubora-accounts"
"$root/usr/share/nubora/nubora-accounts" enable --sql --profile 'caja@192.168.1.%' -- --user=root \
  >"$scratch/accounts.sql" || fail "nubora-accounts --sql failed"
grep -q "CREATE ROLE IF NOT EXISTS Vendedor" "$scratch/accounts.sql" || fail "nubora-accounts printed no statements"
# The upgrade tool on the PATH, with its manual page; it finds its steps
# before it asks the server anything (here none answers).
[ -x "$root/usr/bin/nubora-upgrade" ] || fail "no /usr/bin/nubora-upgrade"
[ -s "$root/usr/share/man/man1/nubora-upgrade.1.gz" ] || fail "no manual page of nubora-upgrade"
cmp -s "$root/usr/share/nubora/upgrade.sql" "$source/data/upgrade.sql" || fail "no upgrade steps in /usr/share/nubora"
out=$("$root/usr/bin/nubora-upgrade" --dry-run -- --no-defaults "--socket=$scratch/no-server" 2>&1) &&
  fail "nubora-upgrade without a server succeeded: $out"
grep -q "could not read database nubora" <<<"$out" || fail "nubora-upgrade did not reach its server: $out"
# With the tests' server: a dry run on a database of nubora's second schema.
if [ -n "${NUBORA_TEST_ADMIN_CNF:-}" ]; then
  as_admin=(--defaults-extra-file="$NUBORA_TEST_ADMIN_CNF")
  mariadb "${as_admin[@]}" -e "DROP DATABASE IF EXISTS nbt_package_upgrade;
                               CREATE DATABASE nbt_package_upgrade CHARACTER SET latin1"
  mariadb "${as_admin[@]}" nbt_package_upgrade <"$source/tests/support/shapes/nubora2.sql"
  out=$("$root/usr/bin/nubora-upgrade" --database nbt_package_upgrade --dry-run -- "${as_admin[@]}" 2>&1) ||
    fail "nubora-upgrade --dry-run failed: $out"
  mariadb "${as_admin[@]}" -e "DROP DATABASE nbt_package_upgrade"
  grep -q "ADD UNIQUE INDEX IF NOT EXISTS users_usuario" <<<"$out" || fail "nubora-upgrade printed no steps: $out"
fi
# The backup tool in /usr/bin, its daily timer and service, its settings a conffile.
[ -x "$root/usr/bin/nubora-backup" ] || fail "no /usr/bin/nubora-backup"
"$root/usr/bin/nubora-backup" --help | grep -q "restore FILE" || fail "nubora-backup --help tells nothing"
for unit in nubora-backup.service nubora-backup.timer; do
  [ -f "$root/lib/systemd/system/$unit" ] || fail "no /lib/systemd/system/$unit"
done
grep -qx 'ExecStart=/usr/bin/nubora-backup daily' "$root/lib/systemd/system/nubora-backup.service" ||
  fail "the service does not run nubora-backup daily"
grep -qx 'WantedBy=timers.target' "$root/lib/systemd/system/nubora-backup.timer" || fail "the timer cannot be enabled"
grep -qx /etc/nubora/backup.conf "$scratch/control/conffiles" || fail "the backup settings are no conffile"
[ -f "$root/usr/share/man/man1/nubora-backup.1.gz" ] || fail "no manual page of nubora-backup"

# The desktop entry: its program, every icon it names in every size of the
# icon theme (a picture of that size), and the metainfo that launches it.
desktops=("$root"/usr/share/applications/*.desktop)
[ ${#desktops[@]} -eq 1 ] && [ -f "${desktops[0]}" ] || fail "expected one desktop entry"
desktop=${desktops[0]}
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -n "$program" ] && [ -x "$root/usr/bin/$program" ] || fail "the desktop entry starts '$program', not in /usr/bin"
icons=$(sed -n 's/^Icon\(\[[^]]*\]\)\{0,1\}=//p' "$desktop" | sort -u)
[ -n "$icons" ] || fail "the desktop entry names no icon"
for icon in $icons; do
  for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "icon $icon: no ${png#"$root"}"
    file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "${png#"$root"} is not a $size x $size PNG"
  done
done
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
  "$root"/usr/share/metainfo/*.metainfo.xml)
[ "$launchable" = "$(basename "$desktop")" ] || fail "the metainfo launches '$launchable', not $(basename "$desktop")"

# Started as from the menu, offscreen: the launcher runs nubora in ~/nubora,
# where it links the installation's notes. The notes are made a FIFO here:
# the moment nubora opens them, past the splash, as its server window
# shows, the write below gets through.
home=$scratch/home
mkdir -p "$home"
notes=$root/etc/nubora/lnubora.txt
rm "$notes"
mkfifo "$notes"
HOME=$home QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" >"$scratch/nubora.log" 2>&1 &
pid=$!
if ! timeout 60 sh -c 'trap "" PIPE; exec 3>"$1"; printf "notas\n" >&3 || true' sh "$notes"; then
  cat "$scratch/nubora.log" >&2
  fail "nubora did not reach its server window within 60 s"
fi
[ "$(readlink "$home/nubora/lnubora.txt")" = "$notes" ] ||
  fail "nubora/lnubora.txt in the home folder is no link to the installation's notes"
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$scratch/nubora.log" >&2; fail "nubora ended by itself"; }
kill "$pid"
wait "$pid" || true
pid=
echo "package_test: ${deb##*/} unpacked, its nubora reached the server window"
