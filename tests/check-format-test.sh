#!/usr/bin/env bash
# scripts/format on scratch repositories: --check names each tracked source
# that the tree's .clang-format would change and fails, passes what it would
# not (includes out of order among them: they keep their order), and ignores
# untracked files; without --check it rewrites the sources that differ.
#   check-format-test.sh REPOSITORY WORK-FOLDER
set -euo pipefail
source_root=$1 work=$2

formatted='#include "lib/Answer.h"

#include <windows.h>

#include <string>

namespace {

// Writes the answer.
int answer(int* out) {
    if (out == nullptr) return 0;
    *out = 42;
    return 1;
}

}  // namespace
'
long_comment=$(printf '%0110d' 0)
failures=0
fail() {
  echo "FAILED: $title: $*" >&2
  failures=$((failures + 1))
}

# A scratch repository with the tree's formatter and its configuration, a
# formatted source and the case's source (in a folder, with blanks in its
# name), both tracked unless TRACKED is no; deleted: tracked, then deleted.
make_repository() {  # CASE-TEXT TRACKED
  repo=$work/repo
  rm -rf "$repo"
  mkdir -p "$repo/scripts" "$repo/lib/sub dir"
  cp "$source_root/scripts/format" "$source_root/scripts/base.sh" "$repo/scripts/"
  cp "$source_root/.clang-format" "$repo/"
  printf '%s' "$formatted" >"$repo/lib/Answer.h"
  printf '%s' "$1" >"$repo/lib/sub dir/Case file.cpp"
  git -C "$repo" init -q
  git -C "$repo" add scripts .clang-format lib/Answer.h
  if [ "$2" != no ]; then git -C "$repo" add "lib/sub dir/Case file.cpp"; fi
  if [ "$2" = deleted ]; then rm "$repo/lib/sub dir/Case file.cpp"; fi
}

# check_case TITLE FROM TO EXPECTED [TRACKED]: the formatted text with FROM
# replaced by TO; EXPECTED is "listed" (the check fails naming the case's
# source alone) or "passes".
check_case() {
  title=$1
  local text=${formatted/"$2"/"$3"} expected=$4 tracked=${5:-yes} output status=0
  if [ "$2" != "$3" ] && [ "$text" = "$formatted" ]; then fail "\"$2\" is not in the text"; return; fi
  make_repository "$text" "$tracked"
  output=$("$repo/scripts/format" --check 2>/dev/null) || status=$?
  case $expected in
  listed)
    [ "$status" -eq 1 ] || fail "the check exited with $status"
    [ "$output" = "lib/sub dir/Case file.cpp" ] || fail "the check named: $output"
    ;;
  passes)
    [ "$status" -eq 0 ] || fail "the check exited with $status, naming: $output"
    ;;
  esac
  echo "$title: $expected"
}

check_case "formatted" "" "" passes
check_case "indented by two" "    *out = 42;" "  *out = 42;" listed
check_case "indented by a tab" "    *out = 42;" $'\t*out = 42;' listed
check_case "the pointer beside the name" "int* out" "int *out" listed
check_case "a line past 120 columns" "*out = 42;" "*out = 42;  // $long_comment" listed
check_case "the brace on its own line" "int answer(int* out) {" $'int answer(int* out)\n{' listed
check_case "includes out of order keep it" "#include <string>" $'#include <vector>\n#include <string>' passes
check_case "untracked" "    *out = 42;" "  *out = 42;" passes no
check_case "deleted, not yet committed" "    *out = 42;" "  *out = 42;" passes deleted

# Without --check the source that differs is rewritten and named, the
# formatted one is left as it was, and the check then passes.
title="rewritten"
make_repository "${formatted/"    *out = 42;"/"  *out = 42;"}" yes
output=$("$repo/scripts/format" 2>/dev/null) || fail "scripts/format exited with $?"
[ "$output" = "lib/sub dir/Case file.cpp" ] || fail "scripts/format named: $output"
[ "$(cat "$repo/lib/sub dir/Case file.cpp")" = "${formatted%$'\n'}" ] || fail "the source is not as formatted"
[ "$(cat "$repo/lib/Answer.h")" = "${formatted%$'\n'}" ] || fail "the formatted source changed"
"$repo/scripts/format" --check >/dev/null 2>&1 || fail "the check fails after formatting"
echo "$title: done"

# Anything but --check is refused.
title="unknown argument"
status=0
"$repo/scripts/format" --chek >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "exited with $status"
echo "$title: refused"

if [ "$failures" -gt 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
