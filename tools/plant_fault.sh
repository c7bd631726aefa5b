#!/usr/bin/env bash
# Plants one fault and shows which tests notice it.
#
#   tools/plant_fault.sh FILE LINE REPLACEMENT
#
# Copies the working tree (tracked and untracked files, not build/) into a
# scratch tree, replaces line LINE of FILE there with REPLACEMENT, builds
# the scratch tree and runs the whole suite in it, then lists the tests that
# failed. The working tree is never changed. A plant no test catches is a
# guarantee the suite does not hold yet.
#
# The scratch tree is kept between runs (PLANT_SCRATCH, default under
# ${TMPDIR:-/tmp}), so only what differs from the last run is rebuilt: files
# are copied only when their contents differ, and a copied file gets a new
# time stamp, so the planted file of the previous run is rebuilt as well.
# PLANT_CTEST_ARGS adds arguments to ctest (for example "-R Flash").
#
# Exit status: 0 when at least one test failed (the plant was caught), 1 when
# every test passed, 2 when the plant did not build or the arguments were
# wrong. A developer's tool: nothing runs it automatically.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 FILE LINE REPLACEMENT" >&2
  exit 2
fi
file=$1
line=$2
replacement=$3

root=$(cd "$(dirname "$0")/.." && pwd)
case $file in
  /*) file=${file#"$root"/} ;;
esac
if [ ! -f "$root/$file" ]; then
  echo "no such file: $file" >&2
  exit 2
fi
lines=$(wc -l < "$root/$file")
if ! [[ $line =~ ^[0-9]+$ ]] || [ "$line" -lt 1 ] || [ "$line" -gt "$lines" ]; then
  echo "line must be 1..$lines of $file" >&2
  exit 2
fi

scratch=${PLANT_SCRATCH:-${TMPDIR:-/tmp}/vrx-plant-$(id -u)-$(printf '%s' "$root" | cksum | cut -d' ' -f1)}
mkdir -p "$scratch"

# Bring the scratch tree to the working tree's contents.
list_files() {
  if git -C "$root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git -C "$root" ls-files -co --exclude-standard
  else
    (cd "$root" && find . -type f -not -path './build/*' -not -path './.git/*' | sed 's|^\./||')
  fi
}
list_files | sort > "$scratch/.files"
while IFS= read -r f; do
  [ -f "$root/$f" ] || continue
  if ! cmp -s "$root/$f" "$scratch/$f" 2>/dev/null; then
    mkdir -p "$scratch/$(dirname "$f")"
    cp "$root/$f" "$scratch/$f"
  fi
done < "$scratch/.files"
(cd "$scratch" && find . -type f -not -path './build/*' -not -name .files | sed 's|^\./||' | sort) |
  comm -23 - "$scratch/.files" | while IFS= read -r stale; do rm -f "$scratch/$stale"; done

original=$(sed -n "${line}p" "$root/$file")
REPLACEMENT=$replacement awk -v n="$line" 'NR == n { print ENVIRON["REPLACEMENT"]; next } { print }' \
  "$root/$file" > "$scratch/$file"
echo "plant: $file:$line"
echo "  was: $original"
echo "  now: $replacement"

build_log=$scratch/build.log
if ! { cmake -S "$scratch" -B "$scratch/build" -G Ninja > "$build_log" 2>&1 &&
       cmake --build "$scratch/build" -j8 >> "$build_log" 2>&1; }; then
  echo "result: the plant does not build"
  grep -m 5 -E 'error' "$build_log" | sed 's/^/  /'
  exit 2
fi

test_log=$scratch/test.log
# shellcheck disable=SC2086
ctest --test-dir "$scratch/build" -j8 --timeout 300 ${PLANT_CTEST_ARGS:-} > "$test_log" 2>&1
failed=$(sed -n '/The following tests FAILED:/,$p' "$test_log" | grep -E '^[[:space:]]+[0-9]+ - ' |
         sed -E 's/^[[:space:]]+[0-9]+ - //')
summary=$(grep -E 'tests passed, [0-9]+ tests failed' "$test_log")
echo "suite: ${summary:-no summary (see $test_log)}"
if [ -z "$failed" ]; then
  echo "result: NOT CAUGHT, every test passed"
  exit 1
fi
echo "result: caught by"
printf '%s\n' "$failed" | sed 's/^/  /'
exit 0
