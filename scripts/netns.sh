#!/usr/bin/env bash
# Test bed for the mixer link: two network namespaces, NAME-pc and
# NAME-mixer, joined by a veth pair (10.77.0.1/24 on the pc side,
# 10.77.0.2/24 on the mixer side), loopback up in both, no default route.
# The pc side sees exactly one interface besides loopback, so whatever runs
# there broadcasts only to the mixer side. Needs root and iproute2.
#
#   netns.sh up NAME      create both namespaces (fails if either exists)
#   netns.sh fleet NAME K create NAME-pc (10.77.0.1/24) and K mixer namespaces
#                         NAME-m1 ... NAME-mK (10.77.0.11/24 onwards), each
#                         joined by a veth pair to one bridge that lives in a
#                         namespace of its own, NAME-br (K from 1 to 200)
#   netns.sh switch-off NAME [only]
#                         give NAME-pc (of "up" or "fleet") a switched-off
#                         adapter, 10.213.8.1/24 with its link down and its
#                         address kept, listed before the link to the mixers,
#                         which is made again after it; with "only", NAME-pc
#                         keeps nothing but the switched-off adapter
#   netns.sh receive-apart NAME
#                         let the bridge of "fleet" take what NAME-pc sends
#                         on a kernel thread of its own, as a switch does on
#                         its own processor; otherwise the kernel carries each
#                         packet through the bridge and into the mixer's
#                         socket, and wakes the mixer, within the sending
#                         program's own time (needs ethtool)
#   netns.sh routed NAME  give "up" or "fleet" a host that is routed to the pc
#                         but not on its link: NAME-far, 10.60.0.2/24, whose
#                         router is NAME-rt on the bridge of "fleet"
#                         (10.77.0.254) or NAME-mixer itself with "up"; the
#                         pc reaches 10.60.0.0/24 through that router
#   netns.sh unplug NAME  pull the cable of NAME-pc's link to the mixers: its
#                         far end (the bridge's port, or the mixer's end)
#                         goes down, so the pc's end keeps its address and
#                         stays switched on, but has no carrier
#   netns.sh plug NAME    plug that cable in again
#   netns.sh down NAME    remove all of them (quietly, whatever is left)
#
# Prints nothing on success. Run a program on a side with
#   ip netns exec NAME-pc PROGRAM ...
set -euo pipefail

usage()
{
    echo "usage: $0 up|down|routed|receive-apart|unplug|plug NAME, $0 fleet NAME K, or $0 switch-off NAME [only]" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1
name=$2
count=${3:-}
if [ "$action" = fleet ]; then
    if ! [[ $count =~ ^[0-9]+$ ]] || [ "$count" -lt 1 ] || [ "$count" -gt 200 ]; then
        usage
    fi
elif [ "$action" = switch-off ]; then
    [ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$count" = only ]; } || usage
else
    [ $# -eq 2 ] || usage
fi
[[ $name =~ ^[A-Za-z0-9_.-]+$ ]] || { echo "$0: bad namespace name: $name" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root" >&2; exit 1; }
command -v ip >/dev/null || { echo "$0: needs ip (iproute2)" >&2; exit 1; }

pc=$name-pc
mixer=$name-mixer

down()
{
    local namespace
    ip netns del "$pc" 2>/dev/null || true
    ip netns del "$mixer" 2>/dev/null || true
    ip netns del "$name-br" 2>/dev/null || true
    ip netns del "$name-rt" 2>/dev/null || true
    ip netns del "$name-far" 2>/dev/null || true
    for namespace in $(ip netns list | awk '{ print $1 }' | grep -E "^$name-m[0-9]+\$" || true); do
        ip netns del "$namespace" 2>/dev/null || true
    done
}

# Every veth pair is created inside the namespace it starts from and its other
# end moved straight into the bridge's: nothing touches the host's namespace.
fleet()
{
    local bridge=$name-br i
    ip netns add "$bridge"
    trap down ERR
    ip netns add "$pc"
    ip -n "$bridge" link set lo up
    ip -n "$bridge" link add br0 type bridge
    # The bridge stands for a switch, which filters nothing: where the
    # bridge's netfilter hooks are loaded, they are left out of its path.
    if [ -e /proc/sys/net/bridge ]; then
        ip netns exec "$bridge" sh -c 'for hook in /proc/sys/net/bridge/bridge-nf-call-*; do echo 0 >"$hook"; done'
    fi
    ip -n "$bridge" link set br0 up

    join_bridge "$pc" pc 10.77.0.1
    for (( i = 1; i <= count; i++ )); do
        ip netns add "$name-m$i"
        join_bridge "$name-m$i" "m$i" "10.77.0.$(( 10 + i ))"
    done
}

join_bridge() # NAMESPACE PORT_NAME ADDRESS
{
    local namespace=$1 port=$2 address=$3 bridge=$name-br
    ip -n "$namespace" link set lo up
    ip -n "$namespace" link add veth0 type veth peer name "$port" netns "$bridge"
    ip -n "$namespace" addr add "$address/24" broadcast 10.77.0.255 dev veth0
    ip -n "$namespace" link set veth0 up
    ip -n "$bridge" link set "$port" master br0
    ip -n "$bridge" link set "$port" up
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

# The pc's link to the mixers goes and comes back after the switched-off
# adapter, so that the adapter lists first; a second call keeps the adapter.
# The link comes back with its old hardware address, as a real adapter
# would: the mixers' neighbour caches still hold it, and with a new one their
# connections would go nowhere until those entries expire (up to a minute).
switch_off()
{
    local only=$1 hardware
    hardware=$(ip -n "$pc" -o link show veth0 2>/dev/null | sed -n 's|.*link/ether \([0-9a-f:]*\).*|\1|p')
    ip -n "$pc" link del veth0 2>/dev/null || true
    if ! ip -n "$pc" link show off0 >/dev/null 2>&1; then
        # Its peer end stays unconfigured and both ends down: no carrier.
        ip -n "$pc" link add off0 type veth peer name off1
        ip -n "$pc" addr add 10.213.8.1/24 broadcast 10.213.8.255 dev off0
    fi
    [ "$only" = only ] && return
    local bridged=""
    ip netns list | grep -qE "^$name-br( |\$)" && bridged=yes
    if [ -n "$bridged" ]; then
        ip -n "$pc" link add veth0 type veth peer name pc netns "$name-br"
    else
        ip -n "$pc" link add veth0 type veth peer name veth0 netns "$mixer"
        ip -n "$mixer" addr add 10.77.0.2/24 broadcast 10.77.0.255 dev veth0
        ip -n "$mixer" link set veth0 up
    fi
    [ -n "$hardware" ] && ip -n "$pc" link set veth0 address "$hardware"
    ip -n "$pc" addr add 10.77.0.1/24 broadcast 10.77.0.255 dev veth0
    ip -n "$pc" link set veth0 up
    if [ -n "$bridged" ]; then
        ip -n "$name-br" link set pc master br0
        ip -n "$name-br" link set pc up
    fi
}

# The far host hangs off a router on the pc's link; neither announcement nor
# anything else of the link's reaches it, only routed packets.
routed()
{
    local router=$mixer gateway=10.77.0.2 far=$name-far
    if ip netns list | grep -qE "^$name-br( |\$)"; then
        router=$name-rt gateway=10.77.0.254
        ip netns add "$router"
        join_bridge "$router" rt "$gateway"
    fi
    ip netns add "$far"
    ip -n "$far" link set lo up
    ip -n "$router" link add far0 type veth peer name veth0 netns "$far"
    ip -n "$router" addr add 10.60.0.1/24 dev far0
    ip -n "$far" addr add 10.60.0.2/24 dev veth0
    ip -n "$router" link set far0 up
    ip -n "$far" link set veth0 up
    ip -n "$far" route add default via 10.60.0.1
    ip netns exec "$router" sh -c 'echo 1 >/proc/sys/net/ipv4/ip_forward'
    ip -n "$pc" route add 10.60.0.0/24 via "$gateway"
}

# A veth end hands its packets to a receive thread only when it gathers them
# (GRO), and a TCP packet qualifies only from a sender without segmentation
# offload; the pc's packets are all smaller than one segment anyway.
receive_apart()
{
    command -v ethtool >/dev/null || { echo "$0: needs ethtool" >&2; exit 1; }
    ip netns exec "$pc" ethtool -K veth0 tso off
    ip netns exec "$name-br" ethtool -K pc gro on
    ip netns exec "$name-br" sh -c 'echo 1 >/sys/class/net/pc/threaded'
}

# The cable of the pc's link to the mixers, pulled or plugged in at its far
# end.
cable() # down|up
{
    if ip netns list | grep -qE "^$name-br( |\$)"; then
        ip -n "$name-br" link set pc "$1"
    else
        ip -n "$mixer" link set veth0 "$1"
    fi
}

case $action in
    up) up ;;
    unplug) cable down ;;
    plug) cable up ;;
    receive-apart) receive_apart ;;
    routed) routed ;;
    fleet) fleet ;;
    switch-off) switch_off "$count" ;;
    down) down ;;
    *) usage ;;
esac
