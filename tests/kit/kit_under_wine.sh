#!/usr/bin/env bash
# kit_under_wine.sh BUILD PREFIX64 SOURCE: makes the Windows kit (the target
# windows_kit of the tree BUILD), unpacks it onto drive C: of a throwaway
# copy of the win64 prefix PREFIX64, runs run-tests.cmd there with Wine's
# 64-bit cmd, and checks its report (check_report.py). The copy has no
# drive Z:, so a test program that still reached the build tree by its
# baked-in path, rather than through the kit's folder, fails there.
set -euo pipefail

# The runner with programs that fail in each way it must report: one that
# is missing, one that writes no results, one that hangs (Wine's notepad,
# which waits for its window to close), beside one that passes. The report
# must hold exactly their failed lines and the passed ones, and the runner
# exit with 1.
run_faults() {
  local kit=$1 faults=$WINEPREFIX/drive_c/kit-faults
  mkdir -p "$faults/tests"
  cp "$kit/run-tests.cmd" "$faults/"
  cp "$kit"/tests/kit_{run,report,elevation}.exe "$kit/tests/kit_report_test.exe" "$faults/tests/"
  # kit_report.exe, given only the runner's --gtest_output, exits with 2.
  printf '%s\r\n' 'missing tests\absent.exe' 'silent tests\kit_report.exe' \
    'hangs ..\windows\system32\notepad.exe' 'passes tests\kit_report_test.exe' >"$faults/programs.txt"
  local status=0
  (cd "$faults" && VONTARA_KIT_TIME_LIMIT=5 timeout 120 /usr/lib/wine/wine64 cmd /c 'C:\kit-faults\run-tests.cmd' \
    </dev/null >"$faults/run.log" 2>&1) || status=$?
  local expected actual
  expected=$(printf '%s\n' 'failed missing: not started (error 2)' \
    'failed silent: wrote no results (exit code 2)' \
    'failed hangs: did not end within 5 s and was stopped')
  actual=$(tr -d '\r' <"$faults/report.txt" | grep -E '^(failed|skipped) ' || true)
  if [ "$status" -ne 1 ] || [ "$actual" != "$expected" ] ||
    ! tr -d '\r' <"$faults/report.txt" | grep -q '^passed passes KitReport\.'; then
    echo "--- the runner on failing programs exited with $status (1 expected); its failed lines:"
    echo "$actual"
    echo "--- expected:"
    echo "$expected"
    return 1
  fi
}

if [ "${1:-}" = --in-copy ]; then
  zip=$2 source=$3
  cmake -E chdir "$WINEPREFIX/drive_c" cmake -E tar xf "$zip"
  rm -f "$WINEPREFIX/dosdevices/z:"
  kit=$WINEPREFIX/drive_c/windows-kit
  cd "$kit"
  status=0
  # A program that hangs stops the runner; the time-out ends the run early
  # enough (before CTest's) to show which program it was.
  timeout --kill-after=10 420 /usr/lib/wine/wine64 cmd /c 'C:\windows-kit\run-tests.cmd' \
    </dev/null >"$kit/run.log" 2>&1 || status=$?
  checked=0
  python3 "$source/tests/kit/check_report.py" "$kit" "$source/tests/windows/WineLimits.h" || checked=$?
  faults=0
  run_faults "$kit" || faults=$?
  if [ "$checked" -ne 0 ] || [ "$status" -ne 0 ] || [ "$faults" -ne 0 ]; then
    echo "--- run-tests.cmd exited with $status; its output:"
    tr -d '\r' <"$kit/run.log" | tail -n 40
    if [ -f "$kit/report.txt" ]; then
      echo "--- report.txt (head):"
      tr -d '\r' <"$kit/report.txt" | head -n 5
    fi
    exit 1
  fi
  exit 0
fi

build=$1 prefix64=$2 source=$3
cmake --build "$build" --target windows_kit -- --no-print-directory >/dev/null
exec "$source/scripts/in-prefix-copy" "$prefix64" win64 env WINEDEBUG=-all \
  "$source/tests/kit/kit_under_wine.sh" --in-copy "$build/windows-kit.zip" "$source"
