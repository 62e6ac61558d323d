#!/usr/bin/env bash
# The layer check itself: it passes on a tree whose includes go where its table allows and fails
# on each kind of include that does not.
set -euo pipefail
check="$(dirname "$0")/check-layers.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tree() {  # tree NAME FILE CONTENT: a one-file tree under $tmp/NAME besides a base header
  mkdir -p "$tmp/$1/base" "$tmp/$1/$(dirname "$2")"
  echo '#include "platform/host_fs.h"' > "$tmp/$1/base/text.h"
  printf '%s\n' "$3" > "$tmp/$1/$2"
}
passes() {
  if ! bash "$check" "$tmp/$1" >/dev/null 2>&1; then echo "check-layers failed on $1" >&2; exit 1; fi
}
tree good merge/x.cpp '#include "base/text.h"'; passes good
tree test_extra render/x_test.cpp '#include "merge/data_source.h"'; passes test_extra

fails() {
  if bash "$check" "$tmp/$1" 2>/dev/null; then echo "check-layers passed on $1" >&2; exit 1; fi
}
tree up base/y.cpp '#include "merge/data_source.h"'; fails up
tree side spool/y.h '#include "locale/date_format.h"'; fails side
tree support merge/y.cpp '#include "testing/installation.h"'; fails support
tree unknown merge/y.cpp '#include "tools/x.h"'; fails unknown
tree stray misc/y.cpp '#include "base/text.h"'; fails stray
tree unused check/y.cpp '#include "print/cups_job.h"'; fails unused
tree beside mail/y.h '#include "render/pdf_writer.h"'; fails beside
tree test_only render/y.cpp '#include "merge/data_source.h"'; fails test_only
echo "check-layers: catches every include the table does not allow"
