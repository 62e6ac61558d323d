#!/usr/bin/env bash
# Builds the program optimised in build/bench and runs the large-mailing benchmark: letter runs
# of 10,000 and 100,000 records and label runs of 100,000 and 1,000,000, five times each, and
# prints one table, with qorcheck timed beside the 100,000-letter run; then a second one of CSV
# imports of 100,000 and 1,000,000 rows by qorimport, and the print program's rows for the
# 100,000-letter mailing.
# Extra arguments go to the runner (for example --repetitions 9, --scale 0.1 for a quick look,
# --keep to leave the installations in build/bench/runs, --check to exit 1 when a target is
# missed).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_BUILD_TESTS=OFF \
  -DQOR_BUILD_TOOLS=ON >/dev/null
ninja -C build/bench qormerge qor_bench qor_bench_generate qorimport qorcheck qorprint \
  qor_print_bench >/dev/null
build/bench/bench/qor_bench --qormerge build/bench/qormerge --folder build/bench/runs \
  --qorimport build/bench/qorimport --qorcheck build/bench/qorcheck "$@"

# The print program's rows: the 100,000-letter mailing printed through a private CUPS scheduler
# and mailed as a dry run into the outbox, beside the merge run that wrote its spool; then, with
# postfix's smtp-sink and smtp-source there, mailings of 20,000 and 100,000 letters sent end to end
# to smtp-sink on 127.0.0.1 beside smtp-source sending the same messages.
build/bench/bench/qor_print_bench --qormerge build/bench/qormerge --qorprint build/bench/qorprint \
  --folder build/bench/runs
