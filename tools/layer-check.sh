#!/usr/bin/env bash
# The include layers, checked rather than remembered: a source of a layer includes headers of its
# own layer and of the layers it rests on (cmake/layers.txt, from which the build takes each
# library's links), never of a layer above it nor of a sibling. Each finding is printed as
# "file:line: <layer> includes <other layer>"; the exit status is non-zero when there is one.
#   tools/layer-check.sh
# Sources are src/<layer>/…; src/main.cpp and src/testhost_main.cpp are the programs, above every
# layer. A suite tests/<layer>/… follows its layer's rule, except for the test fixtures it includes
# (a header that exists under tests/) and the folders that are no layer's suite: tests/support
# (the fixtures every suite shares), tests/e2e (which drives the built programs) and tests/mounts
# (whose program enters a mount namespace of its own and drives the commands in it).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Each layer and the layers right under it, lowest first, as the build links them.
rests_on=$(sed 's/#.*//' cmake/layers.txt)

# Known upward includes, one a line: "including file | included header | why it is sound".
exceptions='
src/app/host_bridge.hpp | host/application.hpp | header-only on purpose, included by the two host programs alone: no library of the program depends on a host
tests/commands/* | app/command_table.hpp | the commands suite runs the bodies through the command table, as the hosts do (it links zv_app)
'

git ls-files -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' |
  awk -v rests_on="$rests_on" -v exceptions="$exceptions" '
    function layer_of(file,    parts, n) {
      n = split(file, parts, "/")
      if (parts[1] == "src" && n == 2) return "program"
      if (parts[1] == "tests" && (n == 2 || parts[2] == "support" || parts[2] == "e2e" || parts[2] == "mounts")) return "program"
      return parts[2]
    }
    function exists(path,    line, found) {
      found = (getline line < path) >= 0
      close(path)
      return found
    }
    function excepted(file, header,    i) {
      for (i = 1; i <= exception_count; i++) {
        if (header == exception_header[i] && (file == exception_file[i] ||
            (exception_file[i] ~ /\*$/ && index(file, substr(exception_file[i], 1, length(exception_file[i]) - 1)) == 1)))
          return 1
      }
      return 0
    }
    # Everything a layer may include: itself and, through the layers under it, all it rests on.
    function allow(layer, below,    names, n, i) {
      may_include[layer, below] = 1
      n = split(under[below], names, " ")
      for (i = 1; i <= n; i++) allow(layer, names[i])
    }
    BEGIN {
      n = split(rests_on, rows, "\n")
      for (i = 1; i <= n; i++) {
        if (rows[i] !~ /:/) continue
        split(rows[i], sides, ":")
        gsub(/[ \t]/, "", sides[1])
        known[sides[1]] = 1
        under[sides[1]] = sides[2]
      }
      for (layer in known) allow(layer, layer)
      n = split(exceptions, rows, "\n")
      for (i = 1; i <= n; i++) {
        if (rows[i] == "") continue
        split(rows[i], fields, / *\| */)
        exception_count++
        exception_file[exception_count] = fields[1]
        exception_header[exception_count] = fields[2]
      }
      status = 0
    }
    {
      file = $0
      layer = layer_of(file)
      if (layer != "program" && !(layer in known)) {
        print file ": folder of no known layer (name it in cmake/layers.txt)"
        status = 1
        next
      }
      number = 0
      while ((getline line < file) > 0) {
        number++
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        header = line
        sub(/^[^"]*"/, "", header)
        sub(/".*$/, "", header)
        split(header, parts, "/")
        target = parts[1]
        if (!(target in known) || layer == "program" || may_include[layer, target]) continue
        if (file ~ /^tests\// && exists("tests/" header)) continue
        if (excepted(file, header)) continue
        print file ":" number ": " layer " includes " target
        status = 1
      }
      close(file)
    }
    END { exit status }
  '
