#!/usr/bin/env bash
# One typeset by zendri-open on TeX Live's route, with the intermediate files shown (beside the
# root, where the run writes through an overlay and its results are brought back) and hidden
# (in .zendritmp), whole processes. Each run starts from a fresh copy of the root's folder and a
# fresh home whose settings file sets "hide_intermediate_typeset_files"; the rows take turns.
# Prints, per program and row, the median wall time, the engine passes and whether the PDF's
# text is the first row's. Given more than one zendri-open (another build's), each gets its rows.
#
#   bench/core/texlive-intermediates.sh ROOT_FILE [RUNS] [ZENDRI_OPEN...]
#                                       (defaults: 5 runs, build/zendri-open)
#
# Typical figures (the 65-page generated article with its bibliography: four passes and bibtex;
# a shared 15-core machine under load, medians of 9, the noise about 0.1 s): shown 2.46 s,
# hidden 2.47 s; before the overlay (the folder bound writable) shown 2.39 s, hidden 2.36 s. One
# start of bubblewrap costs about 7 ms with a bind, 38 ms with an overlay whose upper folder is
# on ext4 (the unmount flushes that file system) and 9 ms with one on tmpfs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 ROOT_FILE [RUNS] [ZENDRI_OPEN...]" >&2; exit 2; }
source_root="$(realpath "$1")"
runs="${2:-5}"
shift $(($# >= 2 ? 2 : 1))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$root/build/zendri-open")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
folder_name="$(basename "$(dirname "$source_root")")"
root_name="$(basename "$source_root")"

# measure row program hide: one run; appends its milliseconds to $work/<row>.times.
measure() {
  local row="$1" program="$2" hide="$3"
  local run="$work/run-$row"
  rm -rf "$run"; mkdir -p "$run/home/.local/share/Zendri"
  cp -r "$(dirname "$source_root")" "$run/$folder_name"
  for name in .zendri.settings.json zendri.settings.json; do
    echo "{\"hide_intermediate_typeset_files\": $hide}" >"$run/home/.local/share/Zendri/$name"
  done
  local start end
  start="$(date +%s%N)"
  (cd "$run" && HOME="$run/home" XDG_DATA_HOME="$run/home/.local/share" XDG_CACHE_HOME="$run/home/.cache" \
    "$program" --texlive "$folder_name/$root_name" >"$work/$row.out" 2>&1) || true
  end="$(date +%s%N)"
  echo "$(((end - start) / 1000000))" >>"$work/$row.times"
  pdftotext "$run/$folder_name/${root_name%.*}.pdf" "$work/$row.txt" 2>/dev/null || echo missing >"$work/$row.txt"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

rows=()
for ((p = 0; p < ${#programs[@]}; p++)); do
  rows+=("$p-shown" "$p-hidden")
done
for ((i = 0; i < runs; i++)); do
  for ((p = 0; p < ${#programs[@]}; p++)); do
    measure "$p-shown" "${programs[$p]}" false
    measure "$p-hidden" "${programs[$p]}" true
  done
done
printf '%-8s %7s %10s %-7s %s\n' row passes "wall (ms)" text program
for row in "${rows[@]}"; do
  p="${row%%-*}"
  passes="$(sed -n 's/^Engine passes: //p' "$work/$row.out" | tail -1)"
  same="differs"; cmp -s "$work/$row.txt" "$work/${rows[0]}.txt" && same="same"
  printf '%-8s %7s %10s %-7s %s\n' "${row#*-}" "${passes:-?}" "$(median <"$work/$row.times")" "$same" "${programs[$p]}"
done
