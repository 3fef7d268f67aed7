#!/usr/bin/env bash
# accounts_test.sh SOURCE_DIR
# tools/accounts on a throwaway server of its own: the mode "cuentas del
# servidor" on and off for a demo database, what each account may then do,
# the profile account's password taken over and kept, and the input refused
# before any statement runs.
set -euo pipefail
source=$1
accounts=$source/tools/accounts
scratch=$(mktemp -d /tmp/nubora-accounts-test.XXXXXX)
server=$scratch/server
cleanup() {
  "$source/tools/dbserver" stop "$server" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "accounts_test: $*" >&2; exit 1; }

admin() { "$source/tools/dbserver" sql "$server" "$@"; }
# The tool on this server through the mariadb options, and as the demo's.
as_admin=(-- --no-defaults "--socket=$server/mariadbd.sock" "--user=$(id -un)")
export NUBORA_DEMO_DIR=$scratch
on_demo() { "$accounts" "$@"; }
# A client over TCP and TLS as ACCOUNT with PASSWORD.
as() { local who=$1 password=$2; shift 2
       mariadb --no-defaults -h 127.0.0.1 -P "$(cat "$server/port")" --ssl -u "$who" "-p$password" -N -B nubora "$@"; }
mode() { on_demo status | sed -n 1p; }
roles() { admin -N -e "SELECT COUNT(*) FROM mysql.user WHERE User IN ('Sesion','Vendedor','Contador','Admin','nubora_cuentas')"; }
# The profile account's grants, but the line of its credentials (the mode
# turns it to ed25519 for good).
profile_grants() { admin -N -e "SHOW GRANTS FOR 'caja'@'127.0.0.1'" | grep -v '^GRANT USAGE ON \*\.\*' | sort; }
profile_account() { admin -N -e "SHOW CREATE USER 'caja'@'127.0.0.1'"; }
passwords() { admin -N nubora -e "SELECT CONCAT(usuario, '=', password) FROM users ORDER BY usuario" | tr '\n' ' '; }

# A server without the plugin: enable stops before anything changes.
"$source/tools/dbserver" start "$server" --ed25519=OFF >/dev/null
admin -e "CREATE DATABASE nubora CHARACTER SET latin1"
admin --default-character-set=utf8mb4 nubora <"$source/data/schema.sql"
admin --default-character-set=utf8mb4 nubora <"$source/data/demo.sql"
profile_password=Perfil-$RANDOM$RANDOM
sed -n "s/^--   \(CREATE USER\|GRANT\) /\1 /p" "$source/data/schema.sql" |
  sed "s/'caja'@'%'/'caja'@'127.0.0.1'/; s/a-long-random-password/$profile_password/" | admin
grants_before=$(profile_grants)
passwords_before=$(passwords)
if out=$("$accounts" enable --demo-passwords "${as_admin[@]}" 2>&1); then fail "enable without the plugin succeeded"; fi
grep -q "lacks the ed25519 plugin" <<<"$out" || fail "enable without the plugin did not say why: $out"
[ "$(admin -N -e "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'nubora'
                  AND TABLE_NAME IN ('modo', 'cuentas')")" = 0 ] || fail "enable without the plugin made tables"
[ "$(roles)" = 0 ] || fail "enable without the plugin made roles"
"$source/tools/dbserver" stop "$server" >/dev/null

# A server without the event scheduler (the mode's watch): the same.
"$source/tools/dbserver" start "$server" --event-scheduler=OFF >/dev/null
if out=$("$accounts" enable --demo-passwords "${as_admin[@]}" 2>&1); then fail "enable without the event scheduler succeeded"; fi
grep -q "event scheduler is off" <<<"$out" || fail "enable without the event scheduler did not say why: $out"
[ "$(roles)" = 0 ] || fail "enable without the event scheduler made roles"
"$source/tools/dbserver" stop "$server" >/dev/null
"$source/tools/dbserver" start "$server" >/dev/null

# --sql prints the statements and changes nothing.
printed=$(on_demo enable --sql)
grep -q "^CREATE ROLE IF NOT EXISTS Sesion;" <<<"$printed" || fail "enable --sql printed no statements"
[ "$(mode)" = predeterminado ] || fail "enable --sql turned the mode on"
[ "$(roles)" = 0 ] || fail "enable --sql made roles"

# A shop's database whose users and log have no keys: enable asks for the
# upgrade first and makes nothing.
admin -e "CREATE DATABASE tienda CHARACTER SET latin1"
admin tienda <"$source/tests/support/shapes/keyless.sql"
if out=$("$accounts" enable --database tienda "${as_admin[@]}" </dev/null 2>&1); then fail "enable on a key-less database succeeded"; fi
grep -q "run tools/upgrade (nubora-upgrade) first" <<<"$out" || fail "enable on a key-less database did not say why: $out"
[ "$(admin -N -e "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'tienda'
                  AND TABLE_NAME IN ('modo', 'cuentas')")" = 0 ] || fail "enable on a key-less database made tables"
[ "$(roles)" = 0 ] || fail "enable on a key-less database made roles"

# A profile password that is not the account's: refused before anything
# changes (every workstation would be locked out).
if out=$(echo 'No-Es-La-Suya' | "$accounts" enable --demo-passwords --profile-password "${as_admin[@]}" 2>&1); then
  fail "enable took a wrong profile password"
fi
grep -q "not the password of the profile account" <<<"$out" || fail "a wrong profile password, and no reason: $out"
[ "$(mode)" = predeterminado ] || fail "a wrong profile password turned the mode on"
[ "$(roles)" = 0 ] || fail "a wrong profile password made roles"

# On, with the profile account's password: it turns to ed25519, over TLS,
# with its limits, and signs in with the same password.
echo "$profile_password" | "$accounts" enable --demo-passwords --profile-password "${as_admin[@]}" >/dev/null
[ "$(mode)" = "cuentas del servidor" ] || fail "status after enable: $(mode)"
[ "$(as caja1 Caja2026 -e "SELECT COUNT(*) FROM clientes")" -gt 0 ] || fail "caja1 cannot read clientes"
if as caja1 Caja2026 -e "INSERT INTO users (usuario, password) VALUES ('x', 'y')" 2>/dev/null; then
  fail "caja1 wrote users"
fi
as caja "$profile_password" -e "SELECT * FROM modo" >/dev/null || fail "the profile account cannot read modo"
if as caja "$profile_password" -e "SELECT usuario FROM users" 2>/dev/null; then fail "the profile account reads users"; fi
[ "$(profile_grants | wc -l)" = 1 ] || fail "the profile account has more than modo: $(profile_grants)"
[ "$(passwords)" = "admin= caja1= contador= " ] || fail "passwords left in users: $(passwords)"
for expected in 'IDENTIFIED VIA ed25519' 'REQUIRE SSL' 'MAX_USER_CONNECTIONS 200' 'MAX_STATEMENT_TIME 20'; do
  grep -qF "$expected" <<<"$(profile_account)" || fail "the profile account lacks $expected: $(profile_account)"
done

# The profile account's own SET PASSWORD, which nothing can refuse it: the
# server puts the password back, and status shows it.
as caja "$profile_password" -e "SET PASSWORD = PASSWORD('Robada-2026')" || fail "the profile account's SET PASSWORD failed"
for _ in $(seq 1 50); do
  as caja "$profile_password" -e "SELECT 1" >/dev/null 2>&1 && break
  sleep 0.1
done
as caja "$profile_password" -e "SELECT 1" >/dev/null 2>&1 || fail "the profile account's password was not put back"
out=$("$accounts" status "${as_admin[@]}")
grep -q "el servidor puso la de antes" <<<"$out" || fail "status does not show the profile account's change: $out"
grep -q "como la dejó tools/accounts" <<<"$out" || fail "status does not show the profile account as it is: $out"

# Again, without the demo passwords: nothing changes, a password set stays.
"$accounts" enable "${as_admin[@]}" </dev/null >/dev/null || fail "enable run again failed"
as caja1 Caja2026 -e "SELECT 1" >/dev/null || fail "enable run again changed caja1's password"
echo 'Nueva-2026' | on_demo password caja1 >/dev/null || fail "password caja1 failed"
as caja1 Nueva-2026 -e "SELECT 1" >/dev/null || fail "caja1 cannot sign in with the new password"
if as caja1 Caja2026 -e "SELECT 1" 2>/dev/null; then fail "caja1's old password still signs in"; fi

# Off, as the demo's server (the demo passwords are its default).
on_demo disable >/dev/null
[ "$(mode)" = predeterminado ] || fail "status after disable: $(mode)"
[ "$(roles)" = 0 ] || fail "roles or the definer left after disable"
[ -z "$(admin -N -e "SELECT User FROM mysql.user WHERE Host = '%'")" ] || fail "accounts left after disable"
[ "$(profile_grants)" = "$grants_before" ] || fail "the profile account's grants after disable: $(profile_grants)"
! grep -q 'REQUIRE SSL\|MAX_USER_CONNECTIONS\|MAX_STATEMENT_TIME' <<<"$(profile_account)" ||
  fail "the profile account keeps the mode's limits after disable: $(profile_account)"
as caja "$profile_password" -e "SELECT 1" >/dev/null || fail "the profile account lost its password with disable"
[ "$(passwords)" = "$passwords_before" ] || fail "users.password after disable: $(passwords)"

# Refused before any statement runs: no client is started.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\ntouch %s/client-ran\nexit 1\n' "$scratch" >"$scratch/bin/mariadb"
chmod +x "$scratch/bin/mariadb"
while IFS='|' read -r what args; do
  eval "set -- $args"
  if PATH=$scratch/bin:$PATH "$accounts" "$@" -- --no-defaults </dev/null >/dev/null 2>&1; then
    fail "$what: accepted"
  fi
  [ ! -e "$scratch/client-ran" ] || fail "$what: the client ran"
done <<'CASES'
database|status --database 'x;drop'
database with a quote|enable --database "nubora'"
profile with a quote|enable --profile "a'b@c"
profile without a host|enable --profile caja
user name|password "x'y"
administrator's name|disable --admin 'a b'
profile's connections|enable --profile-connections 0
CASES
echo "accounts_test: on (the profile account's password taken over and kept), again, a password, off; --sql, bad names, a key-less database and a server without what the mode needs change nothing"
