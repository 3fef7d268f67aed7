#!/usr/bin/env bash
# backup_test.sh SOURCE_DIR
# tools/backup on a throwaway server of its own, on a shop's key-less
# database (money as DOUBLE) holding the values a careless copy breaks:
# saved and restored into another database, every table comes back byte for
# byte; the file is its owner's alone; a restore refuses a database with
# tables and a damaged or cut file, and names a table that differs; the
# daily run keeps its dated copies; bad names reach no statement.
set -euo pipefail
source=$1
backup=$source/tools/backup
scratch=$(mktemp -d /tmp/nubora-backup-test.XXXXXX)
server=$scratch/server
cleanup() {
  "$source/tools/dbserver" stop "$server" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "backup_test: $*" >&2; exit 1; }

admin() { "$source/tools/dbserver" sql "$server" --default-character-set=utf8mb4 "$@"; }
as_admin=(-- --no-defaults "--socket=$server/mariadbd.sock" "--user=$(id -un)")
# Every base table of database DB: its name and CHECKSUM TABLE.
checksums() {
  admin -N -B "$1" -e "SELECT TABLE_NAME FROM information_schema.TABLES
                        WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME" |
    while read -r t; do admin -N -B "$1" -e "CHECKSUM TABLE \`$t\`"; done | sed "s/^$1\.//"
}
# Every row of every table of DB as the server sends its bytes.
rows_of() {
  local t
  for t in $(admin -N -B "$1" -e "SHOW TABLES"); do
    echo "== $t"
    admin -N -B --default-character-set=binary "$1" -e "SELECT * FROM \`$t\`" | LC_ALL=C sort
  done
}

"$source/tools/dbserver" start "$server" >/dev/null
admin -e "CREATE DATABASE tienda CHARACTER SET latin1"
admin tienda <"$source/tests/support/shapes/keyless.sql"
admin tienda <"$source/data/demo.sql"
admin tienda <<'SQL'
-- A reason of several lines holding every byte of Latin-1, and NULLs.
INSERT INTO reboot (id, usuario, comentario, rb) VALUES
  (3, 'caja1', CONCAT('Inventario\r\nSe cierra a las 18:00\n',
                      UNHEX((SELECT GROUP_CONCAT(LPAD(HEX(seq), 2, '0') ORDER BY seq SEPARATOR '')
                               FROM seq_0_to_255))), NULL),
  (NULL, NULL, NULL, 'nub');
-- Money as DOUBLE that no short decimal text gives back.
UPDATE productos SET precio = precio / 3;
INSERT INTO bancos (nombre, cuenta, saldo_inicial, saldo_final) VALUES
  ('Caja chica', NULL, 0.1 + 0.2, 1e-300),
  ('Peña & Ñandú "S.A." \\ \'', '', 123456789.12345679, -1.7976931348623157e308);
-- Every kind of column, a key 0 and a table outside the snapshot.
SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';
CREATE TABLE tipos (
  n INT NOT NULL AUTO_INCREMENT PRIMARY KEY, f FLOAT, d DOUBLE, dd DECIMAL(20,6), b BIT(5), y YEAR,
  fecha DATE, hora TIME(3), momento DATETIME(6), sello TIMESTAMP(6) NULL DEFAULT NULL,
  e ENUM('sí', 'no'), s SET('a', 'b'), bin VARBINARY(16), dato BLOB, u VARCHAR(20) CHARACTER SET utf8mb4,
  doble INT AS (n * 2) VIRTUAL
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
INSERT INTO tipos (n, f, d, dd, b, y, fecha, hora, momento, sello, e, s, bin, dato, u) VALUES
  (0, 3.14159, -2.5e-310, -12345678901234.123456, b'10101', 2026, '0000-00-00', '-838:59:59.000',
   '2026-01-31 23:59:59.999999', '2026-03-29 01:30:00.5', 'sí', 'a,b', UNHEX('00FF0A0D09'), UNHEX('5C27220A'), 'año 🙂'),
  (7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '', '', '', '');
CREATE TABLE notas (texto VARCHAR(40)) ENGINE=MyISAM DEFAULT CHARSET=latin1;
INSERT INTO notas VALUES ('Cerrado el lunes'), ('');
-- History enough for progress lines.
INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado)
  SELECT CONCAT('caja', seq % 3), '2025-01-01' + INTERVAL (seq % 400) DAY, SEC_TO_TIME(seq % 86400),
         '2025-01-01' + INTERVAL (seq % 400) DAY, SEC_TO_TIME(seq % 86400), 'caja.local', '192.168.1.20', 'NO'
    FROM seq_1_to_120000;
SQL
# The workstations' account, and an account of another database.
admin <<'SQL'
CREATE USER 'caja'@'127.0.0.1' IDENTIFIED BY 'Caja-Tienda-2026';
GRANT SELECT ON tienda.* TO 'caja'@'127.0.0.1';
GRANT INSERT, UPDATE, DELETE ON tienda.users TO 'caja'@'127.0.0.1';
CREATE DATABASE otra;
CREATE USER 'ajeno'@'localhost' IDENTIFIED BY 'Ajeno-2026';
GRANT SELECT ON otra.* TO 'ajeno'@'localhost';
SQL
before=$(checksums tienda)

# Saved: the owner's alone, what it is in its head, progress on the large table.
"$backup" save "$scratch/tienda.sql" --database tienda "${as_admin[@]}" 2>"$scratch/save.log" ||
  { cat "$scratch/save.log" >&2; fail "save failed"; }
[ "$(stat -c %a "$scratch/tienda.sql")" = 600 ] || fail "the file's mode is $(stat -c %a "$scratch/tienda.sql")"
[ "$(head -n 1 "$scratch/tienda.sql")" = "-- nubora backup, format 1" ] || fail "the file's head: $(head -n 1 "$scratch/tienda.sql")"
grep -q "^-- database tienda (character set latin1" "$scratch/tienda.sql" || fail "the head names no database"
grep -q "^backup: log: 100000 rows so far$" "$scratch/save.log" || fail "no progress on log: $(cat "$scratch/save.log")"
grep -q "CREATE USER IF NOT EXISTS \`caja\`@\`127.0.0.1\`" "$scratch/tienda.sql" || fail "the workstations' account is missing"
! grep -q ajeno "$scratch/tienda.sql" || fail "the file holds an account of another database"
[ ! -e "$scratch/.nubora-backup."* ] 2>/dev/null || fail "a temporary file was left"

# Restored into another database: equal, byte for byte, the account's rights there.
"$backup" restore "$scratch/tienda.sql" --database copia "${as_admin[@]}" 2>"$scratch/restore.log" ||
  { cat "$scratch/restore.log" >&2; fail "restore failed"; }
grep -q "^backup: equal: 11 tables of database copia," "$scratch/restore.log" ||
  fail "restore did not say equal: $(tail -n 3 "$scratch/restore.log")"
[ "$(checksums copia)" = "$before" ] || fail "checksums of the copy: $(diff <(echo "$before") <(checksums copia))"
diff <(rows_of tienda) <(rows_of copia) >"$scratch/rows.diff" || fail "rows differ: $(head -c 2000 "$scratch/rows.diff")"
[ "$(admin -N tienda -e "SELECT COUNT(*) FROM copia.tipos t WHERE t.n = 0 AND t.doble = 0")" = 1 ] ||
  fail "the row of key 0 did not come back as 0"
mariadb --no-defaults -h 127.0.0.1 -P "$(cat "$server/port")" -u caja -pCaja-Tienda-2026 -N copia \
  -e "SELECT COUNT(*) FROM users" >/dev/null || fail "the workstations' account has no rights on the copy"

# Compressed: also the owner's alone, also equal.
"$backup" save "$scratch/tienda.sql.gz" --database tienda "${as_admin[@]}" 2>/dev/null
[ "$(stat -c %a "$scratch/tienda.sql.gz")" = 600 ] || fail "the .gz file's mode is $(stat -c %a "$scratch/tienda.sql.gz")"
gzip -t "$scratch/tienda.sql.gz" || fail "the .gz file is no gzip file"
"$backup" restore "$scratch/tienda.sql.gz" --database copia_gz "${as_admin[@]}" 2>/dev/null ||
  fail "restore of the .gz file failed"
[ "$(checksums copia_gz)" = "$before" ] || fail "checksums of the copy of the .gz file"

# Refused, and nothing changed: a database with tables, a cut file, a
# damaged one. A file changed with its seal remade is loaded and reported.
copy_before=$(checksums copia)
refused() { # NAME FILE DATABASE EXPECTED-MESSAGE
  if "$backup" restore "$2" --database "$3" "${as_admin[@]}" >"$scratch/out" 2>&1; then fail "$1: restored"; fi
  grep -q "$4" "$scratch/out" || fail "$1: not refused as expected: $(cat "$scratch/out")"
  ! grep -q "equal" "$scratch/out" || fail "$1: taken as equal"
}
refused "a database with tables" "$scratch/tienda.sql" copia "database copia is not empty"
[ "$(checksums copia)" = "$copy_before" ] || fail "a refused restore changed the database"
head -c -300 "$scratch/tienda.sql" >"$scratch/cut.sql"
refused "a cut file" "$scratch/cut.sql" cortada "is incomplete"
head -c -100 "$scratch/tienda.sql.gz" >"$scratch/cut.sql.gz"
refused "a cut .gz file" "$scratch/cut.sql.gz" cortada "is damaged"
cp "$scratch/tienda.sql" "$scratch/bad.sql"
offset=$(grep -b -m 1 "^INSERT INTO \`bancos\`" "$scratch/bad.sql" | cut -d: -f1)
printf '9' | dd of="$scratch/bad.sql" bs=1 seek=$((offset + 120)) conv=notrunc status=none
refused "a damaged file" "$scratch/bad.sql" danada "is damaged"
[ "$(admin -N -e "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME IN ('cortada', 'danada')")" = 0 ] ||
  fail "a refused file made its database"
head -n -1 "$scratch/tienda.sql" | sed "/^INSERT INTO \`bancos\`/,/;$/s/X'4361/X'4461/" >"$scratch/changed.sql"
echo "-- sha256 $(sha256sum <"$scratch/changed.sql" | cut -d' ' -f1)" >>"$scratch/changed.sql"
if "$backup" restore "$scratch/changed.sql" --database cambiada "${as_admin[@]}" >"$scratch/out" 2>&1; then
  fail "a changed file was taken as equal"
fi
grep -q "^backup: differs: bancos " "$scratch/out" || fail "the table that differs is not named: $(cat "$scratch/out")"
[ "$(grep -c "^backup: differs: " "$scratch/out")" = 1 ] || fail "more than bancos reported: $(cat "$scratch/out")"

# The daily copy: a dated file, the folder made its owner's, the oldest beyond KEEP removed.
printf '[client]\nsocket=%s\nuser=%s\n' "$server/mariadbd.sock" "$(id -un)" >"$scratch/admin.cnf"
chmod 600 "$scratch/admin.cnf"
printf '# settings\nDATABASE=tienda\nOPTIONS=%s\nFOLDER=%s\nKEEP=2\n' "$scratch/admin.cnf" "$scratch/copias" \
  >"$scratch/backup.conf"
"$backup" daily --config "$scratch/backup.conf" 2>/dev/null || fail "daily failed"
[ "$(stat -c %a "$scratch/copias")" = 700 ] || fail "the folder's mode is $(stat -c %a "$scratch/copias")"
first=$(ls "$scratch/copias")
[[ $first =~ ^tienda-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\.sql\.gz$ ]] || fail "daily wrote '$first'"
[ "$(stat -c %a "$scratch/copias/$first")" = 600 ] || fail "the daily copy's mode"
touch "$scratch/copias/tienda-2020-01-01-000000.sql.gz" "$scratch/copias/tienda-2020-01-02-000000.sql.gz" \
  "$scratch/copias/notas.txt"
sleep 1
"$backup" daily --config "$scratch/backup.conf" 2>/dev/null || fail "daily failed again"
left=$(ls "$scratch/copias" | grep -c '^tienda-20[2-9][1-9]')
[ "$left" = 2 ] && [ -e "$scratch/copias/$first" ] && [ -e "$scratch/copias/notas.txt" ] &&
  [ ! -e "$scratch/copias/tienda-2020-01-02-000000.sql.gz" ] || fail "daily kept: $(ls "$scratch/copias")"
chmod 640 "$scratch/admin.cnf"
if "$backup" daily --config "$scratch/backup.conf" >"$scratch/out" 2>&1; then fail "daily took an option file others read"; fi
grep -q "may be read by others" "$scratch/out" || fail "daily did not say why: $(cat "$scratch/out")"

# A copy that fails part way leaves no file, and no part of one.
mkdir -p "$scratch/broken"
passes() { printf '#!/bin/sh\nexec %s "$@"\n' "$(command -v "$1")" >"$scratch/broken/$1"; }
passes mariadb
passes mariadb-dump
while IFS='|' read -r what tool body; do
  printf '#!/bin/sh\n%s\n' "$body" >"$scratch/broken/$tool"
  chmod +x "$scratch/broken/"*
  if PATH=$scratch/broken:$PATH "$backup" save "$scratch/part.sql" --database tienda "${as_admin[@]}" \
       >"$scratch/out" 2>&1; then
    fail "$what: the save succeeded"
  fi
  [ -z "$(ls -A "$scratch" | grep -e '^part.sql$' -e '^\.nubora-backup')" ] || fail "$what: left $(ls -A "$scratch")"
  passes "$tool"
done <<CASES
the session ends part way|mariadb|case "\$*" in *--quick*) $(command -v mariadb) "\$@" | head -c 20000; exit 1 ;; *) exec $(command -v mariadb) "\$@" ;; esac
the routines cannot be read|mariadb-dump|exit 2
CASES

# Refused before any statement runs: no client is started.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\ntouch %s/client-ran\nexit 1\n' "$scratch" >"$scratch/bin/mariadb"
cp "$scratch/bin/mariadb" "$scratch/bin/mariadb-dump"
chmod +x "$scratch/bin/mariadb" "$scratch/bin/mariadb-dump"
sed "2s/tienda/tienda'x/" "$scratch/tienda.sql" >"$scratch/named.sql"
echo "Not a backup" >"$scratch/other.sql"
while IFS='|' read -r what args; do
  eval "set -- $args"
  if PATH=$scratch/bin:$PATH "$backup" "$@" -- --no-defaults </dev/null >/dev/null 2>&1; then
    fail "$what: accepted"
  fi
  [ ! -e "$scratch/client-ran" ] || fail "$what: the client ran"
done <<CASES
database of a save|save $scratch/x.sql --database 'x;drop'
database of a restore|restore $scratch/tienda.sql --database 'a b'
a database name in the file's head|restore $scratch/named.sql --database ok
not a backup|restore $scratch/other.sql
CASES
echo "backup_test: equal byte for byte, the owner's alone, refusals, daily copies; bad names change nothing"
