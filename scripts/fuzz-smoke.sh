#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (build/fuzz) and runs each one for a bounded time from its seed corpus. Fails on any crash,
# sanitizer report, leak, out-of-memory or timeout; the input that caused it is kept in
# build/fuzz/artifacts/. FUZZ_SECONDS sets the time per target (default 60, bounded so that the
# whole run stays within about ten minutes); FUZZ_TARGETS limits the run to some targets.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQOR_FUZZ=ON -DQOR_BUILD_TESTS=OFF >/dev/null

targets=${FUZZ_TARGETS:-$(sed -n 's/^set(QOR_FUZZ_TARGETS \(.*\))$/\1/p' fuzz/CMakeLists.txt)}
count=$(wc -w <<<"$targets")
seconds=${FUZZ_SECONDS:-60}
if [ $((seconds * count)) -gt 540 ]; then seconds=$((540 / count)); fi

ninja -C "$build" $(for t in $targets; do echo "${t}_fuzzer"; done)

mkdir -p "$build/artifacts"
# fontconfig, under the renderers, keeps its caches for the life of the process by design.
export LSAN_OPTIONS="suppressions=$PWD/src/render/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
failed=()
for t in $targets; do
  echo "== fuzz $t for ${seconds}s"
  # New inputs go to a scratch corpus; the seeds in the repository are only read.
  scratch="$build/corpus/$t"
  mkdir -p "$scratch"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=("-dict=fuzz/$t.dict")
  if ! "$build/fuzz/${t}_fuzzer" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t-" "$scratch" "fuzz/corpus/$t" \
      >"$build/$t.log" 2>&1; then
    tail -n 60 "$build/$t.log"
    failed+=("$t")
  else
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$build/$t.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz smoke run failed: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
echo "fuzz smoke run passed"
