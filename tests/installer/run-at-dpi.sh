#!/bin/sh
# Runs a Windows test program in a throwaway copy of a Wine prefix whose
# DPI is another:
#   run-at-dpi.sh DPI PREFIX ARCH PROGRAM [ARGUMENT...]
# Wine takes the DPI from the current user's LogPixels (HKCU\Control
# Panel\Desktop), else from the machine's (HKLM\System\CurrentControlSet\
# Hardware Profiles\Current\Software\Fonts), when a process starts. The
# program sees VONTARA_TEST_DPI=DPI. The copy (scripts/in-prefix-copy) has a
# wineserver of its own and goes afterwards.
set -eu
dpi=$1
prefix=$2
arch=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
export VONTARA_TEST_DPI="$dpi" WINEDEBUG=-all
exec "$here/../../scripts/in-prefix-copy" "$prefix" "$arch" sh -c '
  wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$0" /f </dev/null >/dev/null 2>&1
  exec wine "$@"' "$dpi" "$@"
