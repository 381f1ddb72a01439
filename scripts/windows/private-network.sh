#!/usr/bin/env bash
# private-network.sh COMMAND [ARGUMENTS...]: runs COMMAND in a private network namespace that
# holds only loopback, with a route for multicast (224.0.0.0/4), so that nothing it opens
# reaches a real interface; VANTREL_PRIVATE_NETWORK=1 tells the socket tests so (they check).
set -euo pipefail
if unshare -n true 2>/dev/null; then
  args=(-n)
elif unshare -rn true 2>/dev/null; then
  args=(-rn)
else
  echo "private-network: cannot make a network namespace (unshare -n needs root or user namespaces)" >&2
  exit 1
fi
# shellcheck disable=SC2016  # expanded by the shell inside the namespace
exec unshare "${args[@]}" bash -c 'set -e; ip link set lo up; ip route add 224.0.0.0/4 dev lo
  VANTREL_PRIVATE_NETWORK=1 exec "$@"' private-network "$@"
