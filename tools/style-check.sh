#!/usr/bin/env bash
# The style gates: C++ layout (clang-format), C++ naming, braces and bug patterns (clang-tidy over
# the compile database of build/), and the front end's lint. Every gate runs; the exit status is
# non-zero when any of them found something.
#   tools/style-check.sh [build-folder]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=${1:-build}
jobs=$(nproc 2>/dev/null || echo 2)
status=0

cpp_files() {
  git ls-files -z -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
    'bench/*.cpp' 'bench/*.hpp' 'tools/*.cpp' 'tools/*.hpp'
}

echo "== clang-format"
if ! cpp_files | xargs -0 -r -n 16 -P "$jobs" clang-format --dry-run --Werror; then
  status=1
fi

# clang-tidy 14 does not know GCC 12's C++23 flag spelling; the sources are read as C++2b.
echo "== clang-tidy"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: configure the build first" >&2
  status=1
elif ! run-clang-tidy -p "$build" -j "$jobs" -quiet -extra-arg=-std=c++2b \
       "$root/(src|tests|bench|tools)/" >"$build/clang-tidy.log" 2>&1; then
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u >&2
  status=1
fi

echo "== eslint"
if ! (cd frontend && npm run --silent lint); then
  status=1
fi

exit "$status"
