#!/usr/bin/env bash
# The test suite under load, as a busy machine or a shared CI runner gives it: every CTest entry
# of a build, with twice as many entries at once as the machine has cores and a CPU hog on every
# core beside them, repeated a number of rounds. A test that passes alone but fails here waits
# for a quiet machine somewhere, or the program has a race that load shows. Not part of .ci/run.
#
#   tools/stress-tests.sh [-n ROUNDS] [-j ENTRIES_AT_ONCE] [-b BUILD_FOLDER] [-R REGEX] [--no-hog]
#
# Defaults: 5 rounds, 2 x cores entries at once, ./build, every entry, one hog per core. Each
# round's time and failed entries are printed and its whole output kept in BUILD_FOLDER/stress/;
# the last line sums up every round ("N passed, N failed" in entries). Exits 1 when any entry
# failed in any round.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

rounds=5
cores=$(nproc)
jobs=$((2 * cores))
build=build
regex=""
hog=1
while (($#)); do
  case "$1" in
    -n) rounds="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    -R) regex="$2"; shift 2 ;;
    --no-hog) hog=0; shift ;;
    *) echo "stress-tests.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "stress-tests.sh: no tests in '$build' (./zendri.sh build first)" >&2
  exit 2
fi

# The hogs: one busy process per core, at the normal priority, ended with the script.
hogs=()
stop_hogs() {
  local pid
  for pid in "${hogs[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${hogs[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  hogs=()
}
trap stop_hogs EXIT
if ((hog)); then
  for ((i = 0; i < cores; ++i)); do
    (while :; do :; done) &
    hogs+=($!)
  done
fi

mkdir -p "$build/stress"
total_passed=0
total_failed=0
failed_rounds=0
declare -A failures=()
for ((round = 1; round <= rounds; ++round)); do
  log="$build/stress/round-$round.log"
  start=$SECONDS
  args=(--test-dir "$build" --output-on-failure -j "$jobs")
  if [ -n "$regex" ]; then
    args+=(-R "$regex")
  fi
  ctest "${args[@]}" >"$log" 2>&1
  status=$?
  seconds=$((SECONDS - start))
  passed=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+)$/\2 \1/p' "$log" | tail -n 1)
  all=${passed% *}
  failed=${passed#* }
  if [ -z "$passed" ]; then
    all=0
    failed=1
  fi
  total_passed=$((total_passed + all - failed))
  total_failed=$((total_failed + failed))
  echo "stress-tests.sh: round $round of $rounds: ${seconds}s, $((all - failed)) of $all entries passed (ctest exit $status, load $(cut -d' ' -f1 /proc/loadavg))"
  if ((failed || status)); then
    failed_rounds=$((failed_rounds + 1))
    while read -r name; do
      echo "  failed: $name"
      failures["$name"]=$((${failures["$name"]:-0} + 1))
    done < <(sed -nE 's/^[[:space:]]+[0-9]+ - (.*) \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Child aborted|Not Run)[^)]*\).*$/\1 (\2)/p' "$log")
  fi
done
stop_hogs
if ((${#failures[@]})); then
  echo "stress-tests.sh: entries that failed, with the rounds they failed in:"
  for name in "${!failures[@]}"; do
    echo "  ${failures[$name]} x $name"
  done
fi
echo "stress-tests.sh: ${total_passed} passed, ${total_failed} failed"
((failed_rounds == 0))
