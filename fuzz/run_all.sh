#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, two at a time, each on
# a scratch copy of its seed corpus. Fails when any target finds a crash, a
# sanitizer report, a leak or a timeout; prints one line per target with its
# executions.
#   fuzz/run_all.sh BUILD_DIR [SECONDS] [PARALLEL]
set -uo pipefail

build="$(cd "$1" && pwd)"
seconds="${2:-60}"
parallel="${3:-2}"
work="$build/fuzz/runs"
rm -rf "$work"
mkdir -p "$work"

targets=(fuzz_parse_bios_info fuzz_init_tables fuzz_table_info fuzz_config_reader
         fuzz_board_file fuzz_edit_image fuzz_integrity)

run_one() {
  local t="$1"
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp -r "$build/fuzz/seeds/$t/." "$work/$t/corpus/" 2>/dev/null || true
  (cd "$work/$t" &&
   ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1" \
   UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1" \
   "$build/fuzz/$t" -max_total_time="$seconds" -max_len=133000 -timeout=30 \
       -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
       corpus > log.txt 2>&1)
  echo $? > "$work/$t/rc"
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for t in "${targets[@]}"; do
  rc="$(cat "$work/$t/rc" 2>/dev/null || echo missing)"
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log.txt" | grep -o '[0-9]*$')"
  corpus="$(ls "$work/$t/corpus" | wc -l)"
  echo "$t: exit $rc, ${execs:-0} executions, corpus $corpus files"
  if [ "$rc" != "0" ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$work/$t/log.txt"; then
    echo "--- $t failed; the end of its log:"
    tail -40 "$work/$t/log.txt"
    ls "$work/$t/artifacts"
    status=1
  fi
done
exit $status
