# shellcheck shell=bash
# Sourced by tools/test and tools/bench: a throwaway private MariaDB server
# and an account of its own for the tests or benchmarks of this run.
#   start_test_server NAME [OPTION...]
# starts tools/dbserver (with the server options given) in a new folder /tmp/NAME.XXXXXX (its path in
# $dbdir), stops the server and removes the folder when the script exits,
# creates the account nubora_test with a random password and rights on the
# nbt_* databases only, and exports NUBORA_TEST_HOST, NUBORA_TEST_PORT,
# NUBORA_TEST_USER and NUBORA_TEST_PASSWORD. Run from the source root.

stop_test_server() {
  tools/dbserver stop "$dbdir" >/dev/null 2>&1 || true
  rm -rf "$dbdir"
}

start_test_server() {
  dbdir=$(mktemp -d "/tmp/$1.XXXXXX")
  trap stop_test_server EXIT
  tools/dbserver start "$dbdir" "${@:2}"

  local password
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  tools/dbserver sql "$dbdir" <<SQL
CREATE USER 'nubora_test'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`nbt\\_%\`.* TO 'nubora_test'@'127.0.0.1';
SQL

  export NUBORA_TEST_HOST=127.0.0.1
  export NUBORA_TEST_PORT
  NUBORA_TEST_PORT=$(cat "$dbdir/port")
  export NUBORA_TEST_USER=nubora_test
  export NUBORA_TEST_PASSWORD=$password
  # The server's certificate, for a client that asks for TLS only when given one.
  export NUBORA_TEST_CA=
  if [ -s "$dbdir/server-cert.pem" ]; then NUBORA_TEST_CA=$dbdir/server-cert.pem; fi
}
