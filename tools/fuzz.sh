#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan, UBSan) in build-fuzz and
# runs each for FUZZ_SECONDS (default 60), one after the other. Inputs that
# fail are kept in build-fuzz/crashes/; any crash, leak, timeout or sanitizer
# report fails the script.
#   tools/fuzz.sh [TARGET...]     default: all five
# FUZZ_SECONDS, FUZZ_NICE (default 19) and BUILD_DIR (default build-fuzz) adjust it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${BUILD_DIR:-build-fuzz}
niceness=${FUZZ_NICE:-19}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ParseObjects DecodeFilters EncryptDirectly LoadEncryptSave AuthenticateAndDecrypt)

command -v clang++ >/dev/null 2>&1 || tools/install-deps.sh test
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DLOCKQUILL_FUZZ=ON >/dev/null
fi
nice -n "$niceness" cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
  --target "${targets[@]/#/fuzz_}"

python3 tools/fuzz-seeds.py "$build/seeds"
mkdir -p "$build/crashes"
corpus=()
[ -d ../shared/corpus ] && corpus=(../shared/corpus)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  work=$build/corpus/$target
  mkdir -p "$work"
  log=$build/fuzz-$target.log
  echo "== fuzz $target for ${seconds}s"
  # The first folder collects what the run finds; the others are only read.
  if nice -n "$niceness" "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout=10 -max_len=65536 -dict=fuzz/pdf.dict -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" \
      "$work" "$build/seeds/$target" "${corpus[@]}" >"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec):' "$log" | tr '\n' ' ' || true
    echo
  else
    status=1
    echo "fuzz $target FAILED (log: $log; input kept in $build/crashes/):"
    grep -E 'ERROR: |SUMMARY: |runtime error|fuzz check failed|Test unit written' "$log" | head -n 12 || tail -n 30 "$log"
  fi
done
exit $status
