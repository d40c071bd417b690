#!/usr/bin/env bash
# The style gates: clang-format (no change allowed) over the C++ sources of src, tests, bench and
# tools; clang-tidy over the compile database of a build folder; ESLint over the front end's sources.
# Usage: tools/style-check.sh [build folder, default build]. Exits non-zero when any gate finds something.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cd "$root"

status=0
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp' \
  'tools/*.cpp' 'tools/*.hpp')

echo "== clang-format"
clang-format --dry-run --Werror "${sources[@]}" || status=1

echo "== clang-tidy"
# clang-tidy must be built on a clang that reads the standard library's <expected> (the tree's error
# type): Debian 12's clang 14 and 16 do not, and every unit that uses it fails to parse. clang-tidy
# 14 also crashes in the braces check on the standard library headers in C++23 mode; with it only
# the naming check runs.
tidy_checks=()
tidy_major=$(clang-tidy --version | sed -n 's/.*version \([0-9]*\).*/\1/p' | head -n 1)
if [ "${tidy_major:-0}" -lt 15 ]; then
  echo "clang-tidy ${tidy_major}: braces check skipped (needs clang-tidy 15 or later)"
  tidy_checks=(-checks=-readability-braces-around-statements)
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "no compile database in $build: configure the build first" >&2
  status=1
else
  run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${tidy_checks[@]}" "^$root/(src|tests|bench|tools)/" || status=1
fi

echo "== eslint"
(cd frontend && npx --no-install eslint src) || status=1

exit "$status"
