#!/usr/bin/env bash
# The Windows build: cross-builds the layers under the file-safety core with mingw-w64 and runs
# their suites under Wine, in a Wine prefix of its own inside the build folder.
#   tools/windows.sh            build and run every suite
#   tools/windows.sh build      build only
# ZV_WINDOWS_BUILD (build-windows) names the build folder; ZV_JOBS (4) the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZV_WINDOWS_BUILD:-build-windows}
jobs=${ZV_JOBS:-4}
suites=(text json runtime records platform)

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

run_suites() {
  local wine; wine=$(wine_program)
  export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A fresh prefix per run: nothing of an earlier run or of the user's own Wine leaks in.
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
  local failed=()
  for suite in "${suites[@]}"; do
    echo "== test_${suite}.exe under Wine"
    # A suite that hangs under Wine fails after ten minutes instead of holding CI.
    if ! timeout 600 "$wine" "$build/tests/test_${suite}.exe" --gtest_brief=1; then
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
