#!/usr/bin/env bash
# The Wine server that the Windows tests share: a private prefix, created on
# first use, and one persistent server for the whole run, so that no test
# waits for a server of its own to let go of its output.
#   wine_server.sh start|stop   (WINEPREFIX names the prefix)
# The server also ends by itself a minute after its last program, should the
# stop never come.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
case ${1:-} in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -p60 </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: wine_server.sh start|stop" >&2
    exit 2
    ;;
esac
