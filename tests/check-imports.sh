#!/usr/bin/env bash
# The deliverables must run on a bare Windows: they may import system DLLs only
# (no libgcc, libstdc++ or winpthread DLLs beside them). OBJDUMP names the
# target's objdump; a file it cannot read fails the check.
set -euo pipefail
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|SHLWAPI|OLE32|OLEAUT32|COMCTL32|COMDLG32|msvcrt|VERSION|UUID)\.dll$'
status=0
for binary in "$@"; do
  [ -f "$binary" ] || { echo "missing: $binary"; status=1; continue; }
  if ! headers=$("$objdump" -p "$binary" 2>&1); then
    echo "$objdump cannot read $(basename "$binary"): $headers"
    status=1
    continue
  fi
  # An import table that lists no DLL at all means the file was not read as we think.
  if ! grep -q 'DLL Name: ' <<<"$headers"; then
    echo "no imports found in $(basename "$binary")"
    status=1
    continue
  fi
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
      echo "$(basename "$binary") imports $dll"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
done
[ $status -eq 0 ] && echo "only system DLLs imported by: $(for b in "$@"; do basename "$b"; done | tr '\n' ' ')"
exit $status
