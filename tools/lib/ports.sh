# shellcheck shell=bash
# The loopback ports that nubora's clusters hold on this machine (sourced by
# tools/cluster and tools/dbserver).
#
# A cluster's node keeps its ports from start to start: the other nodes
# know its group port, and a stopped node starts again on the same ones.
# A port merely free when picked would be free again whenever the node is
# stopped (or has not bound it yet), and the next cluster started on the
# machine could take it. So every port a node is given is claimed in a
# registry shared by every user of the machine: a symbolic link named after
# the port, pointing to the file that lists the node's ports
# (DIR/nodeN/cluster-ports). The claim holds for as long as that file lists
# the port: a node given new ports, or a cluster folder removed, lets its
# old ports go without a word. Ports are picked one picker at a time (a lock
# on the registry), so two clusters started together never pick the same.
#   NUBORA_PORTS_DIR  the registry (default: /tmp/nubora-ports)

ports_registry=${NUBORA_PORTS_DIR:-/tmp/nubora-ports}

# Whether port $1 has a claim, live or not yet swept (what a server
# picking a port of its own leaves alone).
port_has_claim() { [ -L "$ports_registry/$1" ]; }

# Whether port $1 is claimed by a file that still lists it.
port_claimed() {
  local owner
  owner=$(readlink "$ports_registry/$1" 2>/dev/null) || return 1
  [ -f "$owner" ] && [[ " $(tr '\n' ' ' <"$owner" 2>/dev/null) " == *" $1 "* ]]
}

# Whether port $2 is taken: by any socket on any address where ss(8) can
# tell (a node's full-transfer listener binds every address), else by a
# listener on address $1.
port_taken() {
  if command -v ss >/dev/null; then
    ss -Htan "sport = :$2" | grep -q .
  else
    (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null
  fi
}

# Ports for a node to listen on lie below the range the system hands out
# to the local ends of connections, so that no connection made meanwhile
# takes one.
read -r ports_ephemeral _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || ports_ephemeral=32768
[ "$ports_ephemeral" -gt 21000 ] || ports_ephemeral=60000
ports_random() { echo $((20000 + RANDOM % (ports_ephemeral - 20000))); }

# Opens the registry's lock into the variable named $1 and takes it.
ports_lock() {
  if [ ! -d "$ports_registry" ]; then
    mkdir -p "$ports_registry"
    chmod 1777 "$ports_registry" 2>/dev/null || true
  fi
  if [ ! -e "$ports_registry/.lock" ]; then
    : >>"$ports_registry/.lock"
    chmod 666 "$ports_registry/.lock" 2>/dev/null || true
  fi
  local -n fd=$1
  exec {fd}<"$ports_registry/.lock"
  flock "$fd"
}

# hold_ports FILE: claims for FILE the ports it lists that no one claims
# (a cluster made before the registry, or whose claims were removed).
hold_ports() {
  local file=$1 p lock listed=()
  read -ra listed <"$file"
  ports_lock lock
  for p in "${listed[@]}"; do
    port_claimed "$p" || ln -sfn "$file" "$ports_registry/$p"
  done
  exec {lock}<&-
}

# claim_ports FILE ADDRESS COUNT [KEPT...]: writes into FILE the ports KEPT
# followed by COUNT new ports on ADDRESS, each free, claimed by no one, and
# none of those FILE listed before; the new ones are claimed for FILE. The
# ports FILE listed before and does not list now are let go.
claim_ports() {
  local file=$1 address=$2 count=$3 p picked=() before=
  shift 3
  [ -s "$file" ] && before=$(tr '\n' ' ' <"$file")
  local lock
  ports_lock lock
  # Claims whose file is gone or no longer lists them, left by clusters
  # removed or given new ports.
  local claim
  for claim in "$ports_registry"/[0-9]*; do
    [ -L "$claim" ] || continue
    port_claimed "${claim##*/}" || rm -f "$claim"
  done
  local tries=0
  while [ ${#picked[@]} -lt "$count" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 1000 ] || { exec {lock}<&-; echo "ports: no free port found for $file" >&2; return 1; }
    p=$(ports_random)
    [[ " $before $* ${picked[*]} " == *" $p "* ]] && continue
    [ -L "$ports_registry/$p" ] && continue
    port_taken "$address" "$p" && continue
    ln -s "$file" "$ports_registry/$p" 2>/dev/null || continue
    picked+=("$p")
  done
  echo "$* ${picked[*]}" | sed 's/^ //' >"$file.new"
  mv "$file.new" "$file"
  exec {lock}<&-
}
