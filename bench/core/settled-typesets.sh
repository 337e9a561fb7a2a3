#!/usr/bin/env bash
# A full typeset run to a settled result, whole processes side by side: a generated book whose
# contents take two pages (every page number moves once the list is set) and which has an index,
# typeset by zendri-open on our engine's route and on TeX Live's, against pdflatex and makeindex
# run by hand until nothing they read changes (and latexmk as a second yardstick). Each run starts
# from a fresh copy of the project and a fresh home folder (no hashes of an earlier run, so every
# step of the chain is judged anew). Prints, per row, the engine passes made, the median wall
# time and peak resident memory, and the ratios to the by-hand run and to latexmk; and whether
# each PDF's text equals the by-hand one.
#
#   bench/core/settled-typesets.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
#
# Typical figures (a shared 15-core machine under load, medians of 5): ours 3 passes 0.87-0.99 s
# (0.61-0.72 of latexmk), TeX Live 3 passes 1.65 s, by hand 3 passes and 2 makeindex runs 1.1-1.2 s,
# latexmk 3 passes 1.4 s; every PDF's text the same. A row's new home takes the distribution index
# the user's other homes made (no kpsewhich run, no scan of the TeX tree).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ---- The book ----
{
  echo '\documentclass[openany]{book}\usepackage{makeidx}\makeindex\begin{document}\tableofcontents'
  for ((c = 1; c <= 8; c++)); do
    echo "\\chapter{Chapter $c}\\label{c$c}"
    for ((s = 1; s <= 7; s++)); do
      echo "\\section{Section $c.$s}\\label{s$c.$s}"
      echo "A paragraph on topic $s\\index{topic $s} of chapter $c\\index{chapter $c!section $s}, see" \
        "page~\\pageref{s$c.$s} and Chapter~\\ref{c$((c % 8 + 1))}."
      echo "More words about typesetting\\index{typesetting} and indexes\\index{indexes} fill the section so" \
        "that it takes some room on the page, as a real section would, with a few more words."
      echo
    done
  done
  echo '\printindex\end{document}'
} >"$work/book.tex"

# pdflatex and makeindex by hand: makeindex after a pass that changed the index entries, another
# pass while the aux file or the index changed. Prints the passes.
cat >"$work/by-hand.sh" <<'EOF'
passes=0
while :; do
  passes=$((passes + 1))
  cp book.aux aux.before 2>/dev/null || true
  cp book.idx idx.before 2>/dev/null || true
  pdflatex -interaction=nonstopmode book.tex >/dev/null 2>&1 || true
  indexed=0
  if ! cmp -s book.idx idx.before; then makeindex -q book; indexed=1; fi
  if cmp -s book.aux aux.before && [ "$indexed" = 0 ]; then break; fi
  [ "$passes" -ge 8 ] && break
done
echo "Engine passes: $passes"
EOF

# ---- Measuring ----
# row command...: one run in a fresh folder; appends "seconds kib" to $work/<row>.times and keeps
# the run's output and the PDF's text.
measure() {
  local row="$1"; shift
  local folder="$work/run-$row"
  rm -rf "$folder"; mkdir -p "$folder/home"
  cp "$work/book.tex" "$work/by-hand.sh" "$folder/"
  local start end
  start="$(date +%s%N)"
  (cd "$folder" && HOME="$folder/home" XDG_DATA_HOME="$folder/home/.local/share" \
    /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/$row.out" 2>&1) || true
  end="$(date +%s%N)"
  echo "$(((end - start) / 1000000)) $(tail -1 "$work/time")" >>"$work/$row.times"
  pdftotext "$folder/book.pdf" "$work/$row.txt" 2>/dev/null || echo missing >"$work/$row.txt"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

rows=(ours texlive by-hand latexmk)
for ((i = 0; i < runs; i++)); do
  measure ours "$build/zendri-open" book.tex
  measure texlive "$build/zendri-open" --texlive book.tex
  measure by-hand bash by-hand.sh
  measure latexmk latexmk -pdf -interaction=nonstopmode book.tex
done
hand_ms="$(cut -d' ' -f1 "$work/by-hand.times" | median)"
latexmk_ms="$(cut -d' ' -f1 "$work/latexmk.times" | median)"
printf '%-10s %7s %10s %9s %9s %9s %s\n' row passes "wall (ms)" "peak MiB" "/by hand" "/latexmk" "text"
for row in "${rows[@]}"; do
  ms="$(cut -d' ' -f1 "$work/$row.times" | median)"
  kib="$(cut -d' ' -f2 "$work/$row.times" | median)"
  passes="$(sed -n 's/^Engine passes: //p' "$work/$row.out" | tail -1)"
  if [ "$row" = latexmk ]; then
    passes="$(grep -c "^Run number .* of rule 'pdflatex'" "$work/$row.out" || true)"
  fi
  same="differs"; cmp -s "$work/$row.txt" "$work/by-hand.txt" && same="same"
  printf '%-10s %7s %10s %9.1f %9.2f %9.2f %s\n' "$row" "${passes:-?}" "$ms" "$(echo "$kib / 1024" | bc -l)" \
    "$(echo "$ms / $hand_ms" | bc -l)" "$(echo "$ms / $latexmk_ms" | bc -l)" "$same"
done
