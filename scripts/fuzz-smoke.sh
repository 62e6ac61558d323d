#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (build/fuzz) and runs each one for a bounded time from its seed corpus, side by side on the
# cores there are. Fails on any crash, sanitizer report, leak, out-of-memory or timeout; the input
# that caused it is kept in build/fuzz/artifacts/. FUZZ_SECONDS sets the time per target (default
# 60, bounded so that the targets' time added up stays within about nine minutes); FUZZ_TARGETS
# limits the run to some targets; FUZZ_JOBS sets how many run at once (default: one per core, no
# more than the memory holds at each one's RSS limit).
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
rss_mb=2048
jobs=${FUZZ_JOBS:-$(nproc)}
available_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || echo 0)
if [ -z "${FUZZ_JOBS:-}" ] && [ "$available_mb" -gt 0 ] && [ $((available_mb / rss_mb)) -lt "$jobs" ]; then
  jobs=$((available_mb / rss_mb))
fi
[ "$jobs" -ge 1 ] || jobs=1

# Runs one target; its exit status says whether it passed. Output goes to its own log only.
run_target() {
  local t=$1
  # New inputs go to a scratch corpus; the seeds in the repository are only read.
  local scratch="$build/corpus/$t"
  mkdir -p "$scratch"
  local dict=()
  [ -f "fuzz/$t.dict" ] && dict=("-dict=fuzz/$t.dict")
  "$build/fuzz/${t}_fuzzer" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb="$rss_mb" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "$scratch" "fuzz/corpus/$t" >"$build/$t.log" 2>&1
}

echo "== fuzz $count targets for ${seconds}s each, $jobs at a time"
declare -A running=()  # pid -> target
failed=()
# Waits for one running target and reports it; reports in the order they end.
reap_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local t=${running[$pid]}
  unset "running[$pid]"
  if [ "$status" -ne 0 ]; then
    echo "== fuzz $t failed"
    tail -n 60 "$build/$t.log"
    failed+=("$t")
  else
    echo "== fuzz $t passed"
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$build/$t.log" || true
  fi
}
for t in $targets; do
  while [ ${#running[@]} -ge "$jobs" ]; do reap_one; done
  run_target "$t" &
  running[$!]=$t
done
while [ ${#running[@]} -gt 0 ]; do reap_one; done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz smoke run failed: ${failed[*]} (inputs in $build/artifacts/)"
  exit 1
fi
echo "fuzz smoke run passed"
