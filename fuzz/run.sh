#!/usr/bin/env bash
# Runs every libFuzzer harness for SECONDS each (default 60) and reports, per harness, the
# executions and the crashes found. New interesting inputs collect in build-fuzz/corpus/<name>;
# crashing inputs in build-fuzz/crashes/ (copy a fixed one into fuzz/corpus/<name>/ to keep it
# as a test case). Exit status 1 when anything crashed.
#   fuzz/run.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(watch_link_request property_list wav_header audio_probe mp4_header)

cmake --preset fuzz >/dev/null
cmake --build build-fuzz -j2 --target "${harnesses[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" QT_QPA_PLATFORM=offscreen
crashed=0
printf '%-20s %12s %10s %8s\n' harness executions "exec/s" crashes
for name in "${harnesses[@]}"; do
  corpus="build-fuzz/corpus/$name"
  crashes="build-fuzz/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  log="build-fuzz/fuzz-$name.log"
  "build-fuzz/bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" "$corpus" "fuzz/corpus/$name" >"$log" 2>&1 || true
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  found=$(find "$crashes" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-20s %12s %10s %8s\n' "$name" "${executions:-?}" "${rate:-?}" "$found"
  [ "$found" -eq 0 ] || crashed=1
done
exit "$crashed"
