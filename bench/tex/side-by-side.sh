# Sourced by the side-by-side benchmarks: runs a row's two commands in turn and takes the medians.
# measure (side command...: one run, appending "microseconds kib" to $work/<label>.<side>, in
# the folder $work/$side_dir) and row (which prints a row's medians) are given here; a caller
# that measures otherwise defines its own after sourcing this file.

# default-runs [BUILD_DIR [RUNS [ONLY]]]: sets root, build, runs and only (a pattern: only the
# rows whose label matches it), and a scratch folder work with ours/ and peer/, removed at exit.
start_side_by_side() {
  local default_runs="$1"; shift
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  build="$(cd "${1:-$root/build}" && pwd)"
  runs="${2:-$default_runs}"
  only="${3:-}"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/ours" "$work/peer"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# label ours-command -- peer-command: runs both $runs times in turn and leaves the medians in ot
# and pt (microseconds), om and pm (KiB); fails for a label that $only leaves out.
run_side_by_side() {
  label="$1"; shift
  if [ -n "$only" ] && [[ "$label" != $only ]]; then return 1; fi
  local ours=() peer=() seen=0
  for a in "$@"; do
    if [ "$a" = -- ]; then seen=1; continue; fi
    if ((seen)); then peer+=("$a"); else ours+=("$a"); fi
  done
  rm -f "$work/$label".*
  for ((r = 0; r < runs; r++)); do
    side_dir=ours measure ours "${ours[@]}"
    side_dir=peer measure peer "${peer[@]}"
  done
  ot="$(cut -d' ' -f1 "$work/$label.ours" | median)"; pt="$(cut -d' ' -f1 "$work/$label.peer" | median)"
  om="$(cut -d' ' -f2 "$work/$label.ours" | median)"; pm="$(cut -d' ' -f2 "$work/$label.peer" | median)"
}

# ---- Measuring ----
measure() { # side command...: one run, appends "microseconds kib" to $work/<label>.<side>
  local out="$work/$label.$1"; shift
  local start end
  start="$(date +%s%N)"
  (cd "$work/${side_dir}" && /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1) || true
  end="$(date +%s%N)"
  # The memory is the last line, after "Command exited with ..." when the command failed.
  echo "$(((end - start) / 1000)) $(tail -n 1 "$work/time")" >>"$out"
}
row() { # label ours-command -- peer-command: prints the medians, and leaves them in $work/<label>.medians
  run_side_by_side "$@" || return 0
  echo "$ot $pt" >"$work/$label.medians"
  awk -v l="$label" -v ot="$ot" -v pt="$pt" -v om="$om" -v pm="$pm" 'BEGIN {
    printf "%-14s ours %7.3f s %6.1f MiB   peer %7.3f s %6.1f MiB   time %.2f x  memory %.2f x\n",
      l, ot / 1e6, om / 1024, pt / 1e6, pm / 1024, (pt > 0 ? ot / pt : 0), (pm > 0 ? om / pm : 0) }'
}
