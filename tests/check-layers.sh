#!/usr/bin/env bash
# Each layer includes only what lies below it. Every project include is written
# from the repository root ("hook/com/ComObject.h"), and every target has that
# one include folder, so the compiler alone would accept an include from a
# layer above; this check refuses it. Arguments: the repository root.
set -euo pipefail
cd "${1:?repository root}"

# What a file may include, by where it lives (the first matching row wins).
# capture/ is the capture rule and the client's side of it, which both the
# hook and the browsers' host link: it stands on common/ alone.
allowed_for() {
  case "$1" in
    common/*) echo '^common/' ;;
    capture/*) echo '^(common|capture)/' ;;
    hook/com/*) echo '^(common|hook/com)/' ;;
    hook/registration/*) echo '^(common/|hook/(com|registration|res)/|hook/HookIdentifiers\.h$)' ;;
    hook/*) echo '^(common|capture|hook)/' ;;
    installer/*) echo '^(common|installer)/' ;;
    bridge/*) echo '^(common|capture|bridge)/' ;;
    *) echo '' ;;  # tests and benchmarks may reach every layer
  esac
}

status=0
checked=0
while IFS= read -r file; do
  rule=$(allowed_for "$file")
  [ -n "$rule" ] || continue
  checked=$((checked + 1))
  while IFS= read -r line; do
    number=${line%%:*}
    header=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"${line#*:}")
    [ -n "$header" ] || continue
    if [ ! -f "$header" ]; then
      echo "$file:$number: \"$header\" is not written from the repository root"
      status=1
    elif ! grep -qE "$rule" <<<"$header"; then
      echo "$file:$number: \"$header\" lies above this layer"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files -co --exclude-standard -- common capture hook installer bridge | grep -E '\.(h|cpp|c|rc)$')

[ "$checked" -gt 0 ] || { echo "no source files found under $PWD"; exit 1; }
[ $status -eq 0 ] && echo "every include of $checked files names its layer and lies below it"
exit $status
