# shellcheck shell=bash disable=SC2034,SC2154 # sourced: the including script sets root and reads the rest
# Shared by scripts/test-windows.sh and tests/windows/end-to-end.sh (sourced,
# not run): network namespaces and Wine prefixes for Windows programs under
# test. Every Wine process, the wineserver included, is started inside a
# namespace made here; the EXIT trap ends the wineservers of our prefixes and
# the processes we started (by PID), and removes our namespaces.
#
# Needs: root, iproute2, wine. Expects $root (the source tree) to be set.

wine_home=$root/build-windows/wine
runner=$root/tests/windows/run-in-wine.sh
namespaces=()
prefixes=()
started_pids=()

log() { echo "[${log_tag:-windows}] $*"; }

cleanup_wine_namespaces()
{
    local pid prefix namespace
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for prefix in "${prefixes[@]}"; do
        WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    done
    for namespace in "${namespaces[@]}"; do
        ip netns del "$namespace" 2>/dev/null || true
    done
}
trap cleanup_wine_namespaces EXIT

# make_namespace NAME ADDRESS/PREFIX... : a namespace with its loopback up and
# one veth pair whose first end carries the given addresses. Both ends stay
# inside, so the namespace has no way out.
make_namespace()
{
    local name=$1; shift
    ip netns add "$name"
    namespaces+=("$name")
    ip -n "$name" link set lo up
    ip -n "$name" link add zw0 type veth peer name zw1
    local address
    for address in "$@"; do
        ip -n "$name" addr add "$address" dev zw0
    done
    ip -n "$name" link set zw0 up
    ip -n "$name" link set zw1 up
}

# adopt_namespace NAME : a namespace made by another script, removed at exit.
adopt_namespace() { namespaces+=("$1"); }

in_namespace()
{
    local name=$1; shift
    ip netns exec "$name" "$@"
}

stop_wineserver() # PREFIX
{
    WINEPREFIX=$1 wineserver -k 2>/dev/null || true
    WINEPREFIX=$1 wineserver -w 2>/dev/null || true
}

# create_prefix NAMESPACE PREFIX : a new prefix, made inside the namespace,
# that shows every window in a virtual desktop; false when Wine could not
# make it. Its log stays in PREFIX.log.
create_prefix()
{
    local namespace=$1 prefix=$2 status=0
    rm -rf "$prefix"
    in_namespace "$namespace" env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        sh -c 'wineboot -i &&
               wine reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f &&
               wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 1024x768 /f' \
        >"$prefix.log" 2>&1 </dev/null || status=$?
    stop_wineserver "$prefix"
    [ "$status" -eq 0 ] && [ -d "$prefix/drive_c" ]
}

# start_wine NAMESPACE PREFIX : a persistent wineserver for the prefix, started
# inside the namespace (the prefix is created there on first use). Wine keeps
# its programs' sockets in the wineserver, so it must live in the program's
# namespace. A prefix serves one namespace at a time: an older wineserver of
# it is ended first. New prefixes show every window in a virtual desktop,
# where clicks and message boxes behave as on Windows.
start_wine()
{
    local namespace=$1 prefix=$2
    mkdir -p "$(dirname "$prefix")"
    stop_wineserver "$prefix"
    prefixes+=("$prefix")
    if [ ! -f "$prefix/.zrv-ready" ]; then
        log "creating the Wine prefix $(basename "$prefix") (once)"
        # wineboot has been seen to give up on its first start (a fresh
        # clone's test run, the machine otherwise idle): start again from
        # scratch before failing.
        local attempt
        for attempt in 1 2 3; do
            create_prefix "$namespace" "$prefix" && break
            log "creating the Wine prefix $(basename "$prefix") failed (try $attempt of 3); Wine said:"
            tail -n 5 "$prefix.log" | sed 's/^/    /'
            [ "$attempt" -lt 3 ] || return 1
        done
        touch "$prefix/.zrv-ready"
    fi
    in_namespace "$namespace" env WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1
}

# wine_env NAMESPACE PREFIX [VAR=VALUE...] COMMAND... : runs COMMAND inside the
# namespace with the prefix's Wine settings.
wine_env()
{
    local namespace=$1 prefix=$2; shift 2
    in_namespace "$namespace" env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}
