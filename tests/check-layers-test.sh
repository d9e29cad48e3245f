#!/usr/bin/env bash
# check-layers.sh on small trees of its own: each case is one file that
# includes one header, and the check must accept or refuse it. Arguments: the
# check and a scratch folder.
set -euo pipefail
check=${1:?check-layers.sh}
work=${2:?scratch folder}

# file, the header it includes, and whether the check accepts it
cases=(
  "capture/Rule.cpp common/Client.h accepted"
  "capture/Rule.cpp capture/Other.h accepted"
  "capture/Rule.cpp hook/Object.h refused"
  "capture/Rule.cpp bridge/Port.h refused"
  "hook/Object.cpp capture/Rule.h accepted"
  "bridge/Port.cpp capture/Rule.h accepted"
  "hook/com/Factory.cpp capture/Rule.h refused"
  "hook/registration/Script.cpp capture/Rule.h refused"
  "installer/Entry.cpp capture/Rule.h refused"
  "common/Client.cpp capture/Rule.h refused"
  "bridge/Port.cpp hook/Object.h refused"
)

failed=0
for entry in "${cases[@]}"; do
  read -r file header expected <<<"$entry"
  tree=$work/case
  rm -rf "$tree"
  mkdir -p "$tree"
  git -C "$tree" init -q
  for path in "$file" "$header"; do
    mkdir -p "$tree/$(dirname "$path")"
    touch "$tree/$path"
  done
  printf '#include "%s"\n' "$header" >"$tree/$file"
  if output=$("$check" "$tree" 2>&1); then actual=accepted; else actual=refused; fi
  if [ "$actual" != "$expected" ]; then
    echo "FAILED: $file including $header: $actual, expected $expected: $output"
    failed=1
  elif [ "$actual" = refused ] && ! grep -qF "$file:1: \"$header\" lies above this layer" <<<"$output"; then
    echo "FAILED: $file including $header: refused without naming the line: $output"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "every case of ${#cases[@]} accepted or refused as it should be"
exit $failed
