#!/usr/bin/env bash
# Test bed for the mixer link: two network namespaces, NAME-pc and
# NAME-mixer, joined by a veth pair (10.77.0.1/24 on the pc side,
# 10.77.0.2/24 on the mixer side), loopback up in both, no default route.
# The pc side sees exactly one interface besides loopback, so whatever runs
# there broadcasts only to the mixer side. Needs root and iproute2.
#
#   netns.sh up NAME      create both namespaces (fails if either exists)
#   netns.sh down NAME    remove both (quietly, whatever is left of them)
#
# Prints nothing on success. Run a program on a side with
#   ip netns exec NAME-pc PROGRAM ...
set -euo pipefail

usage()
{
    echo "usage: $0 up|down NAME" >&2
    exit 2
}

[ $# -eq 2 ] || usage
action=$1
name=$2
[[ $name =~ ^[A-Za-z0-9_.-]+$ ]] || { echo "$0: bad namespace name: $name" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root" >&2; exit 1; }
command -v ip >/dev/null || { echo "$0: needs ip (iproute2)" >&2; exit 1; }

pc=$name-pc
mixer=$name-mixer

down()
{
    ip netns del "$pc" 2>/dev/null || true
    ip netns del "$mixer" 2>/dev/null || true
}

up()
{
    ip netns add "$pc"
    if ! ip netns add "$mixer"; then
        ip netns del "$pc"
        exit 1
    fi
    trap down ERR
    ip -n "$pc" link set lo up
    ip -n "$mixer" link set lo up
    # Created inside the pc namespace, the other end moved straight into the
    # mixer's: the pair never touches the host's namespace.
    ip -n "$pc" link add veth0 type veth peer name veth0 netns "$mixer"
    ip -n "$pc" addr add 10.77.0.1/24 broadcast 10.77.0.255 dev veth0
    ip -n "$mixer" addr add 10.77.0.2/24 broadcast 10.77.0.255 dev veth0
    ip -n "$pc" link set veth0 up
    ip -n "$mixer" link set veth0 up
}

case $action in
    up) up ;;
    down) down ;;
    *) usage ;;
esac
