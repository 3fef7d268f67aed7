#!/usr/bin/env bash
# install_test.sh DEB
# Installs nubora's Debian package as a shop's administrator would
# (dpkg -i, its maintainer scripts included), into a throwaway root: an
# overlay on this machine's own system, in a mount namespace of its own, so
# that nothing of the install reaches the machine. There it checks what
# postinst made and that the daily copy's timer is installed off, starts
# the installed nubora offscreen from its menu entry as a member of the
# group nubora until its server window shows, then purges the package and
# checks what postrm removed.
# Needs root for the mounts: a user who is not runs it through sudo, as
# tools/setup installs packages.
set -euo pipefail
deb=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "install_test: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package $1"

if [ "${NUBORA_INSTALL_ROOT:-}" = "" ]; then
  scratch=$(mktemp -d /tmp/nubora-install.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch"/{upper,work,merged}
  # The package, where the throwaway root sees it.
  mkdir -p "$scratch/upper/tmp/nubora-install"
  cp "$deb" "$scratch/upper/tmp/nubora-install/"
  cp "$here/install_test.sh" "$scratch/upper/tmp/nubora-install/"
  asroot=()
  [ "$(id -u)" = 0 ] || asroot=(sudo)
  # The overlay, /dev, /proc and the chroot live as long as this namespace:
  # when the command below ends, they go with it.
  "${asroot[@]}" unshare --mount --pid --fork --kill-child sh -c '
    set -e
    s=$1
    mount -t overlay overlay -o "lowerdir=/,upperdir=$s/upper,workdir=$s/work" "$s/merged"
    mount --rbind /dev "$s/merged/dev"
    mount -t proc proc "$s/merged/proc"
    mount -t tmpfs tmpfs "$s/merged/run"
    exec chroot "$s/merged" env NUBORA_INSTALL_ROOT=1 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      bash "/tmp/nubora-install/install_test.sh" "/tmp/nubora-install/$2"
  ' sh "$scratch" "$(basename "$deb")"
  exit $?
fi

# From here on, inside the throwaway root.
export DEBIAN_FRONTEND=noninteractive
if ! dpkg -i "$deb" >/tmp/nubora-install/dpkg.log 2>&1; then
  cat /tmp/nubora-install/dpkg.log >&2
  fail "dpkg -i failed (a dependency the package names is missing, or a maintainer script failed)"
fi
[ "$(dpkg-query -W -f '${Status}' nubora)" = "install ok installed" ] || fail "nubora is not installed"

# What postinst made: the group, the shared server list for root and that
# group only, reached through the link beside the program.
getent group nubora >/dev/null || fail "postinst made no group nubora"
[ "$(stat -c '%a %U %G' /etc/nubora/hosts.sfl)" = "660 root nubora" ] ||
  fail "/etc/nubora/hosts.sfl is $(stat -c '%a %U %G' /etc/nubora/hosts.sfl), not 660 root nubora"
[ "$(readlink -f /usr/lib/nubora/hosts.sfl)" = /etc/nubora/hosts.sfl ] || fail "no link to the server list"
# The upgrade tool is on the administrator's PATH.
command -v nubora-upgrade >/dev/null || fail "nubora-upgrade is not on PATH"
# The daily copy: its units installed and off, its client options root's alone.
for unit in nubora-backup.service nubora-backup.timer; do
  [ -f "/lib/systemd/system/$unit" ] || fail "no /lib/systemd/system/$unit"
done
[ ! -e /etc/systemd/system/timers.target.wants/nubora-backup.timer ] || fail "the install enabled the backup timer"
if command -v systemctl >/dev/null; then
  enabled=$(systemctl --root=/ is-enabled nubora-backup.timer 2>&1 || true)
  [ "$enabled" = disabled ] || fail "the backup timer is '$enabled', not disabled"
fi
[ "$(stat -c '%a %U %G' /etc/nubora/backup.cnf)" = "600 root root" ] ||
  fail "/etc/nubora/backup.cnf is $(stat -c '%a %U %G' /etc/nubora/backup.cnf), not 600 root root"
[ -f /etc/nubora/backup.conf ] || fail "no /etc/nubora/backup.conf"
nubora-backup --help >/dev/null || fail "nubora-backup is not on PATH"
# As the administrator turns it on (purging below removes the link).
if command -v systemctl >/dev/null; then
  systemctl --root=/ enable nubora-backup.timer >/dev/null 2>&1 || fail "the backup timer cannot be enabled"
  [ -L /etc/systemd/system/timers.target.wants/nubora-backup.timer ] || fail "enabling made no link"
fi
# The installed program finds every library it links.
if ldd /usr/lib/nubora/nubora | grep -q 'not found'; then
  ldd /usr/lib/nubora/nubora >&2
  fail "the installed program misses a library"
fi

# Started as from the menu by a cashier of the group nubora, made for the
# test in the throwaway root. The notes are made
# a FIFO: the moment nubora opens them, past the splash, as its server
# window shows, the write below gets through.
desktop=$(dpkg -L nubora | grep '^/usr/share/applications/.*\.desktop$')
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
command -v "$program" >/dev/null || fail "the desktop entry starts '$program', which is not on PATH"
home=/tmp/nubora-install/home
useradd --create-home --home-dir "$home" --groups nubora cajero || fail "could not make the user cajero"
runas=(runuser -u cajero --)
notes=/etc/nubora/lnubora.txt
mv "$notes" "$notes.kept"
mkfifo -m 0644 "$notes"
"${runas[@]}" env HOME="$home" QT_QPA_PLATFORM=offscreen "$program" >/tmp/nubora-install/nubora.log 2>&1 &
pid=$!
if ! timeout 60 sh -c 'trap "" PIPE; exec 3>"$1"; printf "notas\n" >&3 || true' sh "$notes"; then
  kill "$pid" 2>/dev/null || true
  cat /tmp/nubora-install/nubora.log >&2
  fail "the installed nubora did not reach its server window within 60 s"
fi
sleep 1
kill -0 "$pid" 2>/dev/null || { cat /tmp/nubora-install/nubora.log >&2; fail "the installed nubora ended by itself"; }
# The cashier may write the shared server list (the server window saves
# profiles there).
"${runas[@]}" sh -c ': >>/etc/nubora/hosts.sfl' || fail "a member of nubora cannot write the server list"
kill "$pid"
wait "$pid" 2>/dev/null || true
rm "$notes"
mv "$notes.kept" "$notes"

# Removal keeps the shop's server list; purging removes it and the notes.
dpkg --remove nubora >/tmp/nubora-install/dpkg.log 2>&1 || { cat /tmp/nubora-install/dpkg.log >&2; fail "dpkg --remove failed"; }
[ -e /etc/nubora/hosts.sfl ] || fail "removing the package removed the shop's server list"
[ ! -e /usr/lib/nubora/nubora ] || fail "the program is still there after dpkg --remove"
dpkg --purge nubora >/tmp/nubora-install/dpkg.log 2>&1 || { cat /tmp/nubora-install/dpkg.log >&2; fail "dpkg --purge failed"; }
[ ! -e /etc/nubora/hosts.sfl ] || fail "purging the package left /etc/nubora/hosts.sfl"
[ ! -e /etc/nubora/lnubora.txt ] || fail "purging the package left the notes"
[ ! -e /etc/nubora/backup.cnf ] || fail "purging the package left /etc/nubora/backup.cnf"
[ ! -e /etc/systemd/system/timers.target.wants/nubora-backup.timer ] && \
  [ ! -L /etc/systemd/system/timers.target.wants/nubora-backup.timer ] || fail "purging left the timer enabled"
echo "install_test: $(basename "$deb") installed with dpkg, its nubora reached the server window, purged"
