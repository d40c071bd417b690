#!/usr/bin/env bash
# The style gates: C++ layout (clang-format), C++ naming, braces and bug patterns (clang-tidy over
# the compile database of build/), and the front end's lint. Every gate runs; the exit status is
# non-zero when any of them found something.
#   tools/style-check.sh [--no-tidy] [build-folder]
# --no-tidy leaves clang-tidy out: clang-tidy 14 and 16 cannot parse libstdc++ 12's <expected>, on
# which most of the core is built, so its findings are a report, not yet a gate CI can hold.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
run_tidy=1
if [ "${1:-}" = --no-tidy ]; then
  run_tidy=0
  shift
fi
build=${1:-build}
jobs=$(nproc 2>/dev/null || echo 2)
status=0

cpp_files() {
  git ls-files -z -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
    'bench/*.cpp' 'bench/*.hpp' 'tools/*.cpp' 'tools/*.hpp' 'fuzz/*.cpp' 'fuzz/*.hpp'
}

echo "== clang-format"
if ! cpp_files | xargs -0 -r -n 16 -P "$jobs" clang-format --dry-run --Werror; then
  status=1
fi

# clang-tidy 14 reads the compile database written for GCC 12: the sources are read as C++2b, GCC's
# own warning flags are ignored, and libstdc++ is kept off `if consteval`, on which the braces
# check of clang-tidy 14 crashes (the library falls back to std::is_constant_evaluated()).
tidy_args=(-extra-arg=-std=c++2b -extra-arg=-Wno-unknown-warning-option
           -extra-arg=-U__cpp_if_consteval -extra-arg=-Wno-builtin-macro-redefined)
echo "== clang-tidy"
if [ "$run_tidy" -eq 0 ]; then
  echo "left out (--no-tidy)"
elif [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: configure the build first" >&2
  status=1
elif ! run-clang-tidy -p "$build" -j "$jobs" -quiet "${tidy_args[@]}" \
       "$root/(src|tests|bench|tools)/" >"$build/clang-tidy.log" 2>&1; then
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u >&2
  status=1
fi

echo "== eslint"
if ! (cd frontend && npm run --silent lint); then
  status=1
fi

exit "$status"
