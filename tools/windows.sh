#!/usr/bin/env bash
# The Windows build: cross-builds the layers under the file-safety core with mingw-w64 and runs
# their suites under Wine, in a Wine prefix of its own inside the build folder.
#   tools/windows.sh            build and run every suite
#   tools/windows.sh build      build only
# ZV_WINDOWS_BUILD (build-windows) names the build folder; ZV_JOBS (4) the parallel jobs;
# ZV_SUITE_TIMEOUT (300) the seconds a suite may run before it counts as hung.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZV_WINDOWS_BUILD:-build-windows}
jobs=${ZV_JOBS:-4}
suites=(text json runtime records platform core)
suite_timeout=${ZV_SUITE_TIMEOUT:-300}

wine_program() {
  if command -v wine64 >/dev/null; then echo wine64; elif [[ -x /usr/lib/wine/wine64 ]]; then echo /usr/lib/wine/wine64;
  else echo "wine64 not found (apt-get install wine64)" >&2; exit 1; fi
}

configure_and_build() {
  if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
    export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  fi
  cmake -S cmake/windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$build" -j "$jobs" --target "${suites[@]/#/test_}"
}

# The last test that started and did not end in a suite's log.
hung_test() {
  local started
  started=$(grep -E '^\[ RUN      \] ' "$1" | tail -n 1 | sed 's/^\[ RUN      \] //')
  if [[ -n $started ]] && ! grep -qE "^\[ +(OK|FAILED|SKIPPED) +\] ${started//./\\.}( |$)" "$1"; then
    echo "$started"
  else
    echo "(no test running: start-up or exit)"
  fi
}

run_suites() {
  local wine; wine=$(wine_program)
  export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A fresh prefix per run: nothing of an earlier run or of the user's own Wine leaks in.
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
  # wineboot returns while the new prefix is still being set up; a suite started meanwhile on a
  # loaded machine can meet a half-made prefix (a missing program, a file that cannot grow).
  wineserver -w 2>/dev/null || /usr/lib/wine/wineserver -w 2>/dev/null || true
  local failed=()
  for suite in "${suites[@]}"; do
    echo "== test_${suite}.exe under Wine"
    # Each test's start and end go to a log, so that a suite that hangs names the test it hung in;
    # only failures reach the console. A hung suite fails after the cap instead of holding CI.
    # The programs end their lines with CR LF; the log keeps LF only.
    local log="$build/test_${suite}.log" status=0
    if ! timeout -k 10 "$suite_timeout" "$wine" "$build/tests/test_${suite}.exe" 2>&1 | tr -d '\r' >"$log"; then
      status=${PIPESTATUS[0]}
    fi
    grep -F '[  FAILED  ]' "$log" || true
    grep -E '^\[  (PASSED|SKIPPED) +\] [0-9]+ tests?\.$' "$log" || true
    if ((status == 124)); then
      echo "test_${suite}.exe hung: stopped after ${suite_timeout} s in $(hung_test "$log")" >&2
    fi
    if ((status != 0)); then
      echo "the whole output: $log" >&2
      failed+=("$suite")
    fi
  done
  wineserver -k 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true
  if ((${#failed[@]})); then
    echo "Windows suites failed: ${failed[*]}" >&2
    exit 1
  fi
}

configure_and_build
if [[ ${1:-} != build ]]; then
  run_suites
fi
