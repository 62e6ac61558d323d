#!/usr/bin/env bash
# The layer check itself: it passes on a tree whose includes point down and fails on each kind of
# climbing include.
set -euo pipefail
check="$(dirname "$0")/check-layers.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tree() {  # tree NAME FILE CONTENT: a one-file tree under $tmp/NAME besides a base header
  mkdir -p "$tmp/$1/base" "$tmp/$1/$(dirname "$2")"
  echo '#include "platform/host_fs.h"' > "$tmp/$1/base/text.h"
  printf '%s\n' "$3" > "$tmp/$1/$2"
}
tree good merge/x.cpp '#include "base/text.h"'
bash "$check" "$tmp/good" >/dev/null

fails() {
  if bash "$check" "$tmp/$1" 2>/dev/null; then echo "check-layers passed on $1" >&2; exit 1; fi
}
tree up base/y.cpp '#include "merge/data_source.h"'; fails up
tree side spool/y.h '#include "locale/date_format.h"'; fails side
tree support merge/y.cpp '#include "testing/installation.h"'; fails support
tree unknown merge/y.cpp '#include "tools/x.h"'; fails unknown
tree stray misc/y.cpp '#include "base/text.h"'; fails stray
echo "check-layers: catches every climbing include"
