#!/usr/bin/env bash
# The style gates: C++ layout (clang-format), the include layers (tools/layer-check.sh), C++ naming,
# braces and bug patterns (clang-tidy over the compile database of build/), the front end's lint
# (ESLint) and its layout (Prettier, over TypeScript and CSS).
# Every gate runs; the exit status is non-zero when any of them found something.
#   tools/style-check.sh [--no-tidy] [build-folder]
# --no-tidy leaves clang-tidy out (it reads every source again, which takes minutes).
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

echo "== include layers"
if ! tools/layer-check.sh; then
  status=1
fi

# clang-tidy reads what the build compiles, once: the unity batches of build/ (each includes a dozen
# sources, so the heavy headers are read a dozen times less often) and any source compiled alone.
# clang-tidy 16 reads the compile database written for GCC 12: the sources are read as C++2b and
# GCC's own warning flags are ignored. libstdc++ 12 offers <expected> only to compilers that
# announce C++20 concepts in full; clang 16 implements what it needs (conditionally trivial special
# members) but still announces the older value, so the announcement is raised.
tidy_args=(-extra-arg=-std=c++2b -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-builtin-macro-redefined
           -extra-arg=-U__cpp_concepts -extra-arg=-D__cpp_concepts=202002L)
echo "== clang-tidy"
if [ "$run_tidy" -eq 0 ]; then
  echo "left out (--no-tidy)"
elif [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: configure the build first" >&2
  status=1
elif ! run-clang-tidy-16 -p "$build" -j "$jobs" -quiet "${tidy_args[@]}" \
       "^$root/(src|tests|bench|tools)/|^$(cd "$build" && pwd)/.*/Unity/unity_" >"$build/clang-tidy.log" 2>&1; then
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u >&2
  status=1
fi

echo "== eslint"
if ! (cd frontend && npm run --silent lint); then
  status=1
fi

echo "== prettier"
if ! (cd frontend && npm run --silent format:check); then
  status=1
fi

exit "$status"
