# Shared by the commands (scripts/setup, test, run, try-browser, benchmark,
# windows-kit): on top of scripts/base.sh's folders and prefix calls, one
# command at a time per build folder, the Wine environment they export,
# configuring and building both trees, a private X display when needed, and
# one wineserver per prefix for the command.
source "$(dirname "${BASH_SOURCE[0]}")/base.sh"

# One command at a time per build folder. The build trees, the prefixes and
# their wineservers are all shared, so a second command waits for the first
# rather than killing its wineserver or building under its tests (a copy of
# the prefix per command would still leave the build trees shared). The
# command runs again under flock, which alone holds the lock (-o): a
# wineserver or Xvfb left behind by an interrupted command cannot keep it.
if [ "${VONTARA_COMMAND_LOCK:-}" != "$build" ]; then
  mkdir -p "$build"
  lock=$build/.command.lock
  flock -n "$lock" true || echo "waiting for another command on $build to finish" >&2
  exec env VONTARA_COMMAND_LOCK="$build" flock -o "$lock" "$BASH" "$0" "$@"
fi

# The 32-bit prefix is what anything started without naming one gets (CTest
# names each test's own).
export WINEPREFIX=$prefix32 WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='   # no Mono or Gecko installer prompts

# Every command configures both trees with the same arguments, so a command
# after another builds only what changed. Warnings become errors when CI is
# true and stay warnings when CI is set otherwise; with CI unset a tree keeps
# the choice it was configured with (none for a new tree), so that
# scripts/run after `CI=true scripts/test` rebuilds nothing.
configure_and_build() {
  local werror=()
  if [ -n "${CI+set}" ]; then
    if [ "$CI" = true ]; then werror=(-DVONTARA_WERROR=ON); else werror=(-DVONTARA_WERROR=OFF); fi
  fi
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release "${werror[@]}" -DVONTARA_WINEPREFIX64="$prefix64" \
    -DVONTARA_X64_BUILD_DIR="$build64" >/dev/null
  cmake --build "$build" --parallel "$(nproc)" -- --no-print-directory
  # The 64-bit hook and its tests; its DLL is also delivered into bin/.
  cmake -S "$root" -B "$build64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release "${werror[@]}" -DVONTARA_WINEPREFIX="$prefix64" \
    -DVONTARA_DELIVERY_DIR="$build/bin" >/dev/null
  cmake --build "$build64" --parallel "$(nproc)" -- --no-print-directory
}

# Starts Xvfb on a free display number; sets DISPLAY and xvfb_pid.
start_xvfb() {
  local n
  for n in $(seq 90 130); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && return 0
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
  done
  echo "cannot start Xvfb" >&2
  return 1
}

# Stops the prefixes' servers and waits for them, so that each prefix on disk
# holds all that was written. Under the lock no other command uses these
# prefixes: a server still running was left by an interrupted command.
stop_wineservers() {
  stop_wineserver_in "$prefix64" win64
  stop_wineserver_in "$prefix32" win32
}

# Each prefix's server for the command's programs and tests.
start_wineserver() {
  stop_wineservers
  if [ -d "$prefix32" ]; then start_wineserver_in "$prefix32" win32; fi
  if [ -d "$prefix64" ]; then start_wineserver_in "$prefix64" win64; fi
}

stop_all() {
  stop_wineservers
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
