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
