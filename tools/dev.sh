#!/usr/bin/env bash
# One entry for people and CI:
#   tools/dev.sh run       install what is missing, build, start the program
#   tools/dev.sh test      install what is missing, build, run every test
#   tools/dev.sh sanitize  the same test suite built with address and undefined-behaviour sanitizers
#   tools/dev.sh bench     build and run the benchmarks (figures only, never a verdict)
#   tools/dev.sh style     the style gates: clang-format, clang-tidy and the front end's lint
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# CMake builds the front end into each build folder; only its packages are installed here, again
# whenever the lock file is newer than what npm last installed.
frontend_install() {
  [ -f frontend/package.json ] || return 0
  if [ ! -f frontend/node_modules/.package-lock.json ] ||
     [ frontend/package-lock.json -nt frontend/node_modules/.package-lock.json ]; then
    (cd frontend && npm ci --no-audit --no-fund)
  fi
}

frontend_tests() {
  if [ -f frontend/package.json ] && grep -q '"test"' frontend/package.json; then
    (cd frontend && npm test)
  fi
}

case "${1:-}" in
  run)
    bash tools/install-deps.sh
    frontend_install
    configure_and_build build
    exec ./build/zorvell
    ;;
  test)
    bash tools/install-deps.sh
    frontend_install
    configure_and_build build
    frontend_tests
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
  sanitize)
    bash tools/install-deps.sh
    frontend_install
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE e2e
    ;;
  bench)
    bash tools/install-deps.sh
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  style)
    bash tools/install-deps.sh
    frontend_install
    configure_and_build build
    exec bash tools/style-check.sh build
    ;;
  *)
    echo "usage: tools/dev.sh run|test|sanitize|bench|style" >&2
    exit 2
    ;;
esac
