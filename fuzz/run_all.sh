#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, two at a time, each on
# a scratch copy of its seed corpus. Fails when any target finds a crash, a
# sanitizer report, a leak or a timeout; prints one line per target with its
# executions, their rate, the coverage reached and the corpus size.
#   fuzz/run_all.sh BUILD_DIR [SECONDS] [PARALLEL] [CORPUS_DIR]
# With CORPUS_DIR (the long mode), each target's corpus lives in
# CORPUS_DIR/<target>, is seeded on first use and keeps what a run adds, so
# that runs of a few hours each carry on where the last one stopped.
set -uo pipefail

build="$(cd "$1" && pwd)"
seconds="${2:-60}"
parallel="${3:-2}"
kept="${4:-}"
work="$build/fuzz/runs"
rm -rf "$work"
mkdir -p "$work"
if [ -n "$kept" ]; then mkdir -p "$kept" && kept="$(cd "$kept" && pwd)"; fi

# The longest input that matters: the editing target's request fields and
# adapter answers (2240 bytes) before a whole 128 KiB image.
max_len=133312

targets=(fuzz_parse_bios_info fuzz_init_tables fuzz_table_info fuzz_config_reader
         fuzz_board_file fuzz_edit_image fuzz_integrity fuzz_file_api fuzz_recording)

corpus_of() {
  if [ -n "$kept" ]; then echo "$kept/$1"; else echo "$work/$1/corpus"; fi
}

run_one() {
  local t="$1" corpus
  corpus="$(corpus_of "$t")"
  mkdir -p "$work/$t/artifacts"
  if [ ! -d "$corpus" ]; then
    mkdir -p "$corpus"
    cp -r "$build/fuzz/seeds/$t/." "$corpus/" 2>/dev/null || true
  fi
  (cd "$work/$t" &&
   ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1" \
   UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1" \
   "$build/fuzz/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
       -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
       "$corpus" > log.txt 2>&1)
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
  log="$work/$t/log.txt"
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')"
  rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')"
  cov="$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*')"
  corpus="$(ls "$(corpus_of "$t")" | wc -l)"
  echo "$t: exit $rc, ${execs:-0} executions, ${rate:-0}/s, ${cov:-no coverage line}, corpus $corpus files"
  if [ "$rc" != "0" ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$work/$t/log.txt"; then
    echo "--- $t failed; the end of its log:"
    tail -40 "$work/$t/log.txt"
    ls "$work/$t/artifacts"
    status=1
  fi
done
exit $status
