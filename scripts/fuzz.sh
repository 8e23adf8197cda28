#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": Clang, address and undefined
# sanitizers) and runs each for a while (default 60 seconds) from the seeds in
# fuzz/corpus/<name>. New inputs go to build-fuzz/corpus/<name>, findings to
# build-fuzz/findings/<name>; the exit status is non-zero when any target
# found something. Usage: bash scripts/fuzz.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
bash scripts/deps.sh fuzz
jobs="${ZEDRA_JOBS:-$(nproc)}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
failed=()
for t in "${targets[@]}"; do
  work="build-fuzz/corpus/$t" findings="build-fuzz/findings/$t"
  mkdir -p "$work" "$findings"
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  echo "== fuzz_$t for ${seconds}s"
  if ! "build-fuzz/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$work" "${seeds[@]}" \
       > "build-fuzz/fuzz_$t.log" 2>&1; then
    failed+=("$t")
    grep -E "ERROR|SUMMARY|Test unit written" "build-fuzz/fuzz_$t.log" | head -5 || true
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "build-fuzz/fuzz_$t.log" | tail -1 || true
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "findings in: ${failed[*]} (logs build-fuzz/fuzz_<name>.log, inputs build-fuzz/findings/<name>)"
  exit 1
fi
echo "no findings in ${#targets[@]} targets"
