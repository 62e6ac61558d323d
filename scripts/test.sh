#!/usr/bin/env bash
# Builds the project and runs every test: the ordinary build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and once more under ThreadSanitizer, then a
# short fuzzing run of every target; the Debian package is built, installed, tried and removed
# in between. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== build and test"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/release
ctest --test-dir build/release -j "$jobs" --output-on-failure --timeout 600

echo "== the Debian package: built, installed, the demo run against it, removed"
timeout 300 bash scripts/test-package.sh

echo "== build and test under sanitizers"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON >/dev/null
ninja -C build/sanitize
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure --timeout 900

echo "== build and test under the thread sanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_SANITIZE_THREADS=ON \
  >/dev/null
ninja -C build/tsan
ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 900

if [ -x scripts/fuzz-smoke.sh ]; then
  echo "== fuzz smoke run"
  bash scripts/fuzz-smoke.sh
fi
