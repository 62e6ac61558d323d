#!/usr/bin/env bash
# Fails when a *.cpp under src/ is built by no target: a file that no library, program or test
# binary lists would be compiled by nothing and, if a test, never run. BUILT_LIST holds one path
# a line, each a file a target builds or a pattern (with *) of files left out of this
# configuration on purpose; the build writes it (cmake/folders.cmake).
# Usage: check-targets.sh SOURCE_ROOT BUILT_LIST
set -euo pipefail
src=$1
list=$2

declare -A built
patterns=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  case "$line" in *'*'*) patterns+=("$line") ;; *) built[$line]=1 ;; esac
done < "$list"

status=0
while IFS= read -r -d '' file; do
  [ -n "${built[$file]+x}" ] && continue
  left_out=0
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053  # the pattern is meant as a glob
    if [[ $file == $pattern ]]; then left_out=1; break; fi
  done
  [ $left_out -eq 1 ] && continue
  echo "$file: error: no target builds this file: name it in its program's target (src/app/)" \
       "or give its folder a library with qor_add_folder_library (cmake/folders.cmake)" >&2
  status=1
done < <(find "$src" -name '*.cpp' -print0)

[ $status -eq 0 ] && echo "targets: every source under $src is built"
exit $status
