#!/usr/bin/env bash
# testserver_test.sh SOURCE_DIR
# tools/lib/testserver.sh from a script that changes directory after
# starting its server: the exit still stops the server, then removes its
# folder.
set -euo pipefail
source=$1
fail() { echo "testserver_test: $*" >&2; exit 1; }

out=$(mktemp /tmp/nubora-testserver-test.XXXXXX)
trap 'rm -f "$out"' EXIT
(cd "$source"
 . tools/lib/testserver.sh
 start_test_server nubora-testserver-test >/dev/null
 echo "$dbdir $(cat "$dbdir/mariadbd.pid")" >"$out"
 cd /) || fail "the server did not start"
read -r dbdir pid <"$out"
[ -n "$pid" ] || fail "no server process noted"
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid" 2>/dev/null || true
  fail "the server $pid was still running after the script ended"
fi
[ ! -e "$dbdir" ] || fail "the server's folder $dbdir was left behind"
echo "testserver_test: the server stopped and its folder went"
