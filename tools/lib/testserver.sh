# shellcheck shell=bash
# Sourced by tools/test and tools/bench: a throwaway private MariaDB server
# and an account of its own for the tests or benchmarks of this run.
#   start_test_server NAME [OPTION...]
# starts tools/dbserver (with the server options given) in a new folder /tmp/NAME.XXXXXX (its path in
# $dbdir), stops the server and removes the folder when the script exits,
# creates the account nubora_test with a random password and rights on the
# nbt_* databases only, and exports NUBORA_TEST_HOST, NUBORA_TEST_PORT,
# NUBORA_TEST_USER and NUBORA_TEST_PASSWORD. It may be run from any folder.
# For the tests that act as the server's administrator (roles and accounts
# of the "cuentas del servidor" mode, tools/accounts) it also creates
# 'nubora_admin'@'127.0.0.1', with a random password and every right on the
# server (ALL PRIVILEGES ON *.* WITH GRANT OPTION), and writes its client
# option file $dbdir/admin.cnf (mode 600; [client] host, port, user,
# password, ssl, and the server's certificate to check it with), exported as
# NUBORA_TEST_ADMIN_CNF: mariadb --defaults-extra-file="$NUBORA_TEST_ADMIN_CNF".
# The script may change directory afterwards: the server is reached by the
# absolute path of tools/dbserver, so the exit still stops it.

testserver_dbserver=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/dbserver

# Stops the server, then removes its folder; a server that would not stop
# keeps its folder (its log says why) and the script hears of it.
stop_test_server() {
  if "$testserver_dbserver" stop "$dbdir" >/dev/null 2>&1; then
    rm -rf "$dbdir"
  else
    echo "testserver: the server in $dbdir did not stop cleanly; its folder is kept" >&2
  fi
}

start_test_server() {
  dbdir=$(mktemp -d "/tmp/$1.XXXXXX")
  trap stop_test_server EXIT
  "$testserver_dbserver" start "$dbdir" "${@:2}"

  local password admin_password
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  admin_password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  "$testserver_dbserver" sql "$dbdir" <<SQL
CREATE USER 'nubora_test'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`nbt\\_%\`.* TO 'nubora_test'@'127.0.0.1';
CREATE USER 'nubora_admin'@'127.0.0.1' IDENTIFIED BY '$admin_password';
GRANT ALL PRIVILEGES ON *.* TO 'nubora_admin'@'127.0.0.1' WITH GRANT OPTION;
SQL
  (umask 077
   {
     echo "[client]"
     echo "host=127.0.0.1"
     echo "port=$(cat "$dbdir/port")"
     echo "user=nubora_admin"
     echo "password=$admin_password"
     echo "ssl"
     if [ -s "$dbdir/server-cert.pem" ]; then
       echo "ssl-ca=$dbdir/server-cert.pem"
       echo "ssl-verify-server-cert"
     fi
   } >"$dbdir/admin.cnf")
  export NUBORA_TEST_ADMIN_CNF=$dbdir/admin.cnf

  export NUBORA_TEST_HOST=127.0.0.1
  export NUBORA_TEST_PORT
  NUBORA_TEST_PORT=$(cat "$dbdir/port")
  export NUBORA_TEST_USER=nubora_test
  export NUBORA_TEST_PASSWORD=$password
  # The server's certificate, for a client that asks for TLS only when given one.
  export NUBORA_TEST_CA=
  if [ -s "$dbdir/server-cert.pem" ]; then NUBORA_TEST_CA=$dbdir/server-cert.pem; fi
}
