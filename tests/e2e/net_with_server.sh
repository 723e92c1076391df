#!/usr/bin/env bash
# Runs one Wine test program against a fresh local test server:
#   net_with_server.sh SERVER WORKDIR WINE-RUN CA-INSTALLER -- PROGRAM [ARGS...]
# The server serves WORKDIR/root (emptied first), keeps its CA in WORKDIR/state, and ends
# with this script or after its own lifetime, whichever comes first. The program finds the
# root in R3_NET_ROOT (Windows form).
set -uo pipefail
server=$1 work=$2 winerun=$3 installer=$4
shift 4
[ "${1:-}" = "--" ] && shift
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# The port of the test world's endpoint table (testworld/data/endpoints.tsv): the launcher
# under test has it built in, so the server cannot move to another one.
tables=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../testworld/data" && pwd)
port=$(awk -F'\t' '!/^#/ && NF >= 3 {print $3; exit}' "$tables/endpoints.tsv")
# Who listens on a TCP port, from /proc: "PID NAME" of each process holding a listening
# socket there (nothing when the port is free or its holder is not visible to us).
port_holders() {
  local hex inode fd pid
  hex=$(printf '%04X' "$1")
  for inode in $(awk -v p=":$hex" '$2 ~ p"$" && $4 == "0A" {print $10}' /proc/net/tcp /proc/net/tcp6 2>/dev/null | sort -u); do
    for fd in $(find /proc/[0-9]*/fd -maxdepth 1 -lname "socket:\[$inode\]" 2>/dev/null); do
      pid=${fd#/proc/}; pid=${pid%%/*}
      echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
    done
  done | sort -u
}
# The test commands run the Wine tests in a network of their own where the machine allows
# it (tools/lib.sh), so no other run sees this port. Without one: another run's test server
# (another build tree's tests) frees the port when its test ends, and our server waits for
# that; anything else would hold it for good: say so at once.
if [ -n "$port" ]; then
  foreign=$(port_holders "$port" | awk '$2 != "r3netserver"')
  if [ -n "$foreign" ]; then
    echo "the network tests need TCP port $port (testworld/data/endpoints.tsv), but it is taken by:"
    printf '  pid %s\n' "$foreign"
    echo "end that program and run the tests again"
    exit 1
  fi
fi
rm -rf "$work/root" "$work/ready"
mkdir -p "$work/root/files" "$work/state"
"$server" --root "$work/root" --state "$work/state" --lifetime 900 --ready "$work/ready" &
pid=$!
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
trap stop EXIT
trap 'exit 143' TERM INT
# Up to two minutes: the server waits for a concurrent run to free the port.
for _ in $(seq 1 2400); do
  [ -s "$work/ready" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "test server did not start"; exit 1; }
  sleep 0.05
done
[ -s "$work/ready" ] || { echo "test server not ready"; exit 1; }
"$winerun" "$installer" "$(winpath "$work/state/ca.der")" || { echo "CA not installed"; exit 1; }
export R3_NET_ROOT
R3_NET_ROOT=$(winpath "$work/root")
"$winerun" "$@"
