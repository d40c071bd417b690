#!/usr/bin/env bash
# One entry for people and CI:
#   tools/dev.sh run       install what is missing, build the optimised program, start it
#   tools/dev.sh test      install what is missing, build, run every test: the suites, the browser walks
#                          and the desktop smoke test, on the one test build (build/: -O1, address and
#                          undefined-behaviour sanitizers), and the front end's lint and tests
#   tools/dev.sh sanitize  the same as test (the test build is the sanitizer build)
#   tools/dev.sh release   the optimised build (-O3) in build-release: every source of the program,
#                          the tests and the benchmarks compiled, warnings as errors; only the program
#                          and the benchmarks linked; nothing is run
#   tools/dev.sh bench     the same build, then every benchmark (figures only, never a verdict)
#   tools/dev.sh fuzz      build the fuzz targets (clang 16) and run each for ZV_FUZZ_SECONDS (30) under
#                          the sanitizers; a crash fails the run and leaves its input in build-fuzz/crashes
#   tools/dev.sh style     the style gates: clang-format, clang-tidy and the front end's lint
#   tools/dev.sh windows   the layers under the file-safety core cross-built for Windows (mingw-w64) and
#                          their suites run under Wine (tools/windows.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

configure_and_build() {
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

# The test build: the sanitizers find faults that a plain build runs past, and -O1 keeps the suite
# quick; every test runs on it, once.
test_build() {
  configure_and_build build -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF
}

run_tests() {
  frontend_tests
  # The desktop program and the browser walks run GTK, WebKit and GLib code that keeps some memory
  # until exit by design: leaks are judged in the core's suites, not in those programs.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build --output-on-failure -j "$jobs" -LE e2e
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build --output-on-failure -j "$jobs" -L e2e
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

# The front end's lint (the hook rules among them) is a gate like its tests.
frontend_tests() {
  if [ -f frontend/package.json ] && grep -q '"lint"' frontend/package.json; then
    (cd frontend && npm run --silent lint)
  fi
  if [ -f frontend/package.json ] && grep -q '"test"' frontend/package.json; then
    (cd frontend && npm test)
  fi
}

# Runs one fuzz target for a bounded time under the sanitizers; a crash prints the end of its log.
# No allocation of any reader may pass the decoders' cap (256 MiB), whatever an input claims (the
# sound reader's FFmpeg is held to the same cap by the media layer); the resident limit leaves room
# for one decode at the cap plus what the address sanitizer keeps in quarantine.
# The corpus folder keeps what earlier runs found; the seeds are read, never written.
fuzz_target() {
  local target=$1 seconds=$2
  local name=${target##*/fuzz_}
  mkdir -p "build-fuzz/corpus/$name"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
       "$target" -max_total_time="$seconds" -timeout=30 -malloc_limit_mb=257 -rss_limit_mb=1280 -print_final_stats=1 \
         -artifact_prefix="build-fuzz/crashes/$name-" "build-fuzz/corpus/$name" "build-fuzz/seeds/$name" \
         2>"build-fuzz/$name.log"; then
    echo "fuzz: $name, $(grep -E '^stat::number_of_executed_units' "build-fuzz/$name.log" | tr -s ' ')"
  else
    tail -n 60 "build-fuzz/$name.log"
    echo "fuzz: $name crashed" >&2
    return 1
  fi
}

# Short sounds in each container and codec the audio reader opens, made by ffmpeg. The first byte
# of a seed chooses the extension hint the fuzz target passes (0: none).
audio_seeds() {
  local folder=$1 made
  mkdir -p "$folder"
  made=$(mktemp -d)
  for encoding in "mp4 aac" "mov alac" "mov pcm_s16le" "mp3 libmp3lame" "adts aac"; do
    set -- $encoding
    ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=1" \
      -c:a "$2" -f "$1" "$made/sound"
    { printf '\0'; cat "$made/sound"; } > "$folder/$1-$2"
  done
  rm -rf "$made"
  # The MP4's chunk-offset table claiming 134 million entries: a gigabyte in one block if believed.
  local at
  at=$(grep -obUa stco "$folder/mp4-aac" | head -n 1 | cut -d: -f1)
  { head -c $((at + 8)) "$folder/mp4-aac"; printf '\010\0\0\0'; tail -c +$((at + 13)) "$folder/mp4-aac"; } \
    > "$folder/mp4-aac-huge-table"
}

case "${1:-}" in
  run)
    bash tools/install-deps.sh
    frontend_install
    configure build-release -DCMAKE_BUILD_TYPE=Release
    cmake --build build-release -j "$jobs" --target zorvell
    exec ./build-release/zorvell
    ;;
  test|sanitize)
    bash tools/install-deps.sh
    frontend_install
    test_build
    run_tests
    ;;
  release)
    # The optimiser sees more than the test build and warns about it (warnings are errors): every
    # object is compiled, but only what is run (the program, the benchmarks) is linked.
    bash tools/install-deps.sh
    frontend_install
    configure build-release -DCMAKE_BUILD_TYPE=Release
    objects=$(ninja -C build-release -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')
    # shellcheck disable=SC2086
    ninja -C build-release -j "$jobs" $objects zorvell zorvell-testhost
    ninja -C build-release -j "$jobs" $(ninja -C build-release -t targets all | sed -n 's/^\(bench\/bench_[a-z_]*\): .*/\1/p')
    ;;
  bench)
    bash tools/install-deps.sh
    frontend_install
    configure_and_build build-release -DCMAKE_BUILD_TYPE=Release
    for b in build-release/bench/bench_*; do
      [ -x "$b" ] || continue
      "$b" || echo "$b ended with code $?: its figures are incomplete"
    done
    ;;
  fuzz)
    bash tools/install-deps.sh fuzz
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
      -DZV_FUZZ=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs" --target fuzz_all
    seconds=${ZV_FUZZ_SECONDS:-30}
    rm -rf build-fuzz/seeds build-fuzz/crashes
    mkdir -p build-fuzz/crashes
    build-fuzz/fuzz/fuzz_seeds build-fuzz/seeds
    audio_seeds build-fuzz/seeds/audio_reader
    # One target per core at a time: each libFuzzer run is a single process.
    failed=0
    running=0
    for target in build-fuzz/fuzz/fuzz_*; do
      [ "${target##*/}" = fuzz_seeds ] && continue
      fuzz_target "$target" "$seconds" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
      fi
    done
    while [ "$running" -gt 0 ]; do
      wait -n || failed=1
      running=$((running - 1))
    done
    [ "$failed" -eq 0 ] || { echo "fuzz: a target crashed; its input is in build-fuzz/crashes/" >&2; exit 1; }
    echo "fuzz: every target ran ${seconds}s without a crash"
    ;;
  windows)
    bash tools/install-deps.sh windows
    exec bash tools/windows.sh
    ;;
  style)
    bash tools/install-deps.sh
    frontend_install
    configure_and_build build
    exec bash tools/style-check.sh build
    ;;
  *)
    echo "usage: tools/dev.sh run|test|sanitize|release|bench|fuzz|style|windows" >&2
    exit 2
    ;;
esac
