#!/usr/bin/env bash
# Fails when an #include under src/ goes where the table below does not allow: a folder may
# include its own headers and those of the folders its row names, never one above it nor one
# beside it that it has no use for. The folders, bottom to top:
#   platform  host paths, files, processes, locks
#   base      text and number helpers, code page 850, the line reader, byte scanning, pipeline,
#             save stack
#   settings  profiles, session, options, letterhead, page and date settings
#   spool     the spool writer and reader
#   locale    dates and amounts in words
#   merge     data source, templates, letters, labels, merge.tmp
#   paper     the spool's grid on a device's paper: page setup, label stocks, layout
#   render    spool pages as PDF and text, the preview's files
#   mail      MIME messages, the outbox, SMTP sending
#   print     the print run: printing, mailing and archiving a spool
#   check     the installation check
#   convert   CSV and template conversions
#   app       the programs' entry points
# testing/ (test support) may include any folder but app/; only tests (*_test.cpp), testing/
# itself, fuzz/ and bench/ include testing/.
# Usage: check-layers.sh [SOURCE_ROOT]   (default: the checkout's src/)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

declare -A may=(
  [platform]=""
  [base]="platform"
  [settings]="platform base"
  [spool]="platform base"
  [locale]="platform base settings"
  [merge]="platform base settings spool locale"
  [paper]="platform base settings"
  [render]="platform base settings spool paper"
  [mail]="platform base"
  [print]="platform base settings spool paper render mail"
  [check]="platform base settings spool locale merge paper"
  [convert]="platform base settings spool locale merge"
  [app]="platform base settings spool locale merge paper render mail print check convert"
  [testing]="platform base settings spool locale merge paper render mail print check convert"
)
# What a folder's tests may include besides its row: layers they build their cases with.
declare -A tests_may=(
  [render]="merge"
  [check]="render"
)

# The table itself has no cycle: the folders can be taken away one at a time, each once every
# folder it may include is gone.
declare -A gone=()
left=${#may[@]}
while [ "$left" -gt 0 ]; do
  progress=0
  for folder in "${!may[@]}"; do
    [ -n "${gone[$folder]+x}" ] && continue
    ready=1
    for to in ${may[$folder]}; do [ -n "${gone[$to]+x}" ] || ready=0; done
    if [ $ready -eq 1 ]; then gone[$folder]=1; left=$((left - 1)); progress=1; fi
  done
  if [ $progress -eq 0 ]; then
    echo "$0: error: the table of layers has a cycle among the folders left; correct it" >&2
    exit 1
  fi
done

allowed() {  # allowed FROM TO IS_TEST
  [ "$1" = "$2" ] && return 0
  local to
  for to in ${may[$1]} ${3:+${tests_may[$1]:-}}; do [ "$to" = "$2" ] && return 0; done
  return 1
}

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  from=${rel%%/*}
  if [ -z "${may[$from]+x}" ]; then
    echo "$file: error: folder '$from' is not a layer; add it to scripts/check-layers.sh" >&2
    status=1
    continue
  fi
  is_test=""
  case "$rel" in *_test.cpp) is_test=1 ;; esac
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/[^\"]*\" ]] || continue
    to=${BASH_REMATCH[1]}
    if [ -z "${may[$to]+x}" ]; then
      echo "$file:$n: error: includes from unknown folder '$to'" >&2
      status=1
    elif [ "$to" = testing ]; then
      case "$rel" in *_test.cpp|testing/*) ;; *)
        echo "$file:$n: error: only tests include test support ('$line')" >&2
        status=1 ;;
      esac
    elif ! allowed "$from" "$to" "$is_test"; then
      echo "$file:$n: error: $from/ may not include $to/ ('$line'); the table in" \
           "scripts/check-layers.sh says which folders it may" >&2
      status=1
    fi
  done < "$file"
done < <(find "$src" -name '*.h' -print0 -o -name '*.cpp' -print0)

[ $status -eq 0 ] && echo "layers: every include goes where the table allows"
exit $status
