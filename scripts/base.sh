# Shared by every script here, and taking nothing, exporting nothing: the
# folders (the build tree, the 64-bit hook's tree in x64/, the private Wine
# prefixes: win32, and win64 where 32-bit programs run under WoW64) and the
# calls on one Wine prefix and its server. scripts/env.sh builds the
# commands' environment on it; scripts/fuzz and scripts/in-prefix-copy, which
# CTest runs inside a command, take this part alone.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
build64=$build/x64
prefix32=$build/wineprefix
prefix64=$build/wineprefix64

# Every wine and wineserver call names its prefix and that prefix's
# architecture: a WINEARCH=win32 that the caller exported would make each
# call on a win64 prefix fail. Variables that choose another Wine than the
# system's go.
unset WINESERVER WINELOADER WINEDLLPATH
in_prefix() {  # PREFIX ARCH COMMAND...
  local prefix=$1 arch=$2
  shift 2
  WINEPREFIX=$prefix WINEARCH=$arch "$@"
}
in_prefix32() { in_prefix "$prefix32" win32 "$@"; }
in_prefix64() { in_prefix "$prefix64" win64 "$@"; }

# start_wineserver_in PREFIX ARCH. The wineserver must not inherit CTest's
# pipes, or CTest waits for it: it starts persistent and detached, and the
# prefix is warmed up once.
start_wineserver_in() {
  in_prefix "$1" "$2" wineserver -p </dev/null >/dev/null 2>&1
  in_prefix "$1" "$2" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# stop_wineserver_in PREFIX ARCH: stops the prefix's server and waits for it,
# so that the prefix on disk holds all that was written.
stop_wineserver_in() {
  in_prefix "$1" "$2" wineserver -k >/dev/null 2>&1 || true
  in_prefix "$1" "$2" wineserver -w 2>/dev/null || true
}
