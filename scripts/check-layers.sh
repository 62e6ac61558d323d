#!/usr/bin/env bash
# Fails when an #include under src/ climbs: a folder may include its own headers and those of the
# folders below it, never one above. The order, bottom to top:
#   platform  host paths, files, processes, locks
#   base      text and number helpers, the line reader, byte scanning, pipeline, save stack
#   settings  profiles, session, options, letterhead
#   spool     the spool writer and reader
#   locale    dates and amounts in words
#   merge     data source, templates, letters, labels, merge.tmp
#   render    spool pages as PDF and text, the preview's files
#   mail      MIME messages, the outbox, SMTP sending
#   print     the print run: printing, mailing and archiving a spool
#   check     the installation check
#   convert   CSV and template conversions
#   app       the programs' entry points and top-level flow
# testing/ (test support) may include any folder but app/; only tests (*_test.cpp), testing/
# itself, fuzz/ and bench/ include testing/.
# Usage: check-layers.sh [SOURCE_ROOT]   (default: the checkout's src/)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

layers=(platform base settings spool locale merge render mail print check convert app)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
rank[testing]=${rank[app]}  # any folder below app

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  from=${rel%%/*}
  if [ -z "${rank[$from]+x}" ]; then
    echo "$file: error: folder '$from' is not a layer; add it to scripts/check-layers.sh" >&2
    status=1
    continue
  fi
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^/\"]+)/[^\"]*\" ]] || continue
    to=${BASH_REMATCH[1]}
    if [ -z "${rank[$to]+x}" ]; then
      echo "$file:$n: error: includes from unknown folder '$to'" >&2
      status=1
    elif [ "$to" = testing ]; then
      case "$rel" in *_test.cpp|testing/*) ;; *)
        echo "$file:$n: error: only tests include test support ('$line')" >&2
        status=1 ;;
      esac
    elif [ "$from" != "$to" ] && [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
      echo "$file:$n: error: $from/ includes $to/, a layer above it ('$line')" >&2
      status=1
    fi
  done < "$file"
done < <(find "$src" -name '*.h' -print0 -o -name '*.cpp' -print0)

[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
