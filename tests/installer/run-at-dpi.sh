#!/bin/sh
# Runs a Windows test program in a throwaway copy of a Wine prefix whose
# DPI is another:
#   run-at-dpi.sh DPI PREFIX PROGRAM [ARGUMENT...]
# Wine takes the DPI from the current user's LogPixels (HKCU\Control
# Panel\Desktop), else from the machine's (HKLM\System\CurrentControlSet\
# Hardware Profiles\Current\Software\Fonts), when a process starts. The
# program sees VONTARA_TEST_DPI=DPI. The copy has a wineserver of its own,
# started detached so that CTest does not wait for it, and goes afterwards.
set -eu
dpi=$1
prefix=$2
shift 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vontara-dpi.XXXXXX")
copy=$scratch/prefix
trap 'WINEPREFIX=$copy wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
cp -a "$prefix" "$copy"
export WINEPREFIX="$copy" WINEDEBUG=-all VONTARA_TEST_DPI="$dpi"
wineserver -p </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
wine "$@"
