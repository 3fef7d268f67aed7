#!/usr/bin/env bash
# demo_test.sh SOURCE_DIR NUBORA SAVEPROFILE
# Two workstations on one demo: tools/demo run twice on the same demo
# folder, offscreen. When the first nubora ends, its demo ends and the
# server goes on under the second; when the second ends, the server stops.
set -euo pipefail
source=$1
scratch=$(mktemp -d /tmp/nubora-demo-test.XXXXXX)
demos=()
cleanup() {
  local pid
  for pid in "${demos[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  "$source/tools/dbserver" stop "$scratch/demo/server" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "demo_test: $*" >&2
  for log in "$scratch"/demo-*.log; do echo "--- $log" >&2; tail -n 15 "$log" >&2; done
  exit 1
}

# A build tree of the demo's own, so that its server profile is written
# beside a copy of the program, not beside the build's.
build=$scratch/build
mkdir -p "$build/app" "$build/tools/saveprofile"
cp "$2" "$build/app/nubora"
cp "$(dirname "$2")/lnubora.txt" "$build/app/" 2>/dev/null || cp "$source/assets/lnubora.txt" "$build/app/"
ln -s "$3" "$build/tools/saveprofile/nubora-saveprofile"

export NUBORA_DEMO_DIR=$scratch/demo NUBORA_DEMO_BUILD=$build QT_QPA_PLATFORM=offscreen HOME=$scratch/home
mkdir -p "$HOME"
server() { "$source/tools/dbserver" status "$scratch/demo/server" >/dev/null 2>&1; }
# nubora of demo N: the child of that demo's shell running the program.
nubora_of() { pgrep -x -P "$1" nubora || true; }
# wait_for SECONDS WHAT COMMAND...: fails with WHAT when COMMAND is not
# true within SECONDS.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "$what (after $seconds s)"
    sleep 0.2
  done
}
start_demo() {
  setsid "$source/tools/demo" >"$scratch/demo-$1.log" 2>&1 &
  demos+=($!)
}
has_nubora() { [ -n "$(nubora_of "$1")" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }
not() { ! "$@"; }

start_demo 1
first=${demos[0]}
wait_for 120 "the first demo's nubora did not start" has_nubora "$first"
start_demo 2
second=${demos[1]}
wait_for 60 "the second demo's nubora did not start" has_nubora "$second"
server || fail "no server under two demos"
grep -q "joined the demo's server already running" "$scratch/demo-2.log" || fail "the second demo did not say it joined the running server"
! grep -q "joined the demo's server" "$scratch/demo-1.log" || fail "the first demo said it joined a server it started"

kill "$(nubora_of "$first")"
wait_for 30 "the first demo did not end with its nubora" gone "$first"
server || fail "the first demo to end stopped the server under the second"
has_nubora "$second" || fail "the second nubora ended with the first"
grep -q "the server goes on" "$scratch/demo-1.log" || fail "the first demo did not say the server goes on"

kill "$(nubora_of "$second")"
wait_for 30 "the second demo did not end with its nubora" gone "$second"
wait_for 30 "the last demo to end left the server running" not server
echo "demo_test: two demos on one server; the server stopped with the last"
