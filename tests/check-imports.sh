#!/usr/bin/env bash
# The deliverables must run on a bare Windows: they may import system DLLs only
# (no libgcc, libstdc++ or winpthread DLLs beside them).
set -euo pipefail
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|SHLWAPI|OLE32|OLEAUT32|COMCTL32|COMDLG32|msvcrt|VERSION|UUID)\.dll$'
status=0
for binary in "$@"; do
  [ -f "$binary" ] || { echo "missing: $binary"; status=1; continue; }
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
      echo "$(basename "$binary") imports $dll"
      status=1
    fi
  done < <(i686-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done
[ $status -eq 0 ] && echo "only system DLLs imported by: $(for b in "$@"; do basename "$b"; done | tr '\n' ' ')"
exit $status
