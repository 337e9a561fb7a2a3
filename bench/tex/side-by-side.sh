# Sourced by the side-by-side benchmarks: runs a row's two commands in turn and takes the medians.
# The caller defines measure (side command...: one run, appending "microseconds kib" to
# $work/<label>.<side>, in the folder $work/$side_dir), and sets work, runs and only.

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
