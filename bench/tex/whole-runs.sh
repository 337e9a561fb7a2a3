#!/usr/bin/env bash
# Whole processes side by side: our command-line engine against pdftex and pdflatex, our BibTeX
# against bibtex, over the same generated inputs, alternating ours and the peer; prints the median
# wall time and peak resident memory of each, and their ratio.
#
#   bench/tex/whole-runs.sh [BUILD_DIR] [RUNS]      (defaults: build, 9)
#
# Pin it to a quiet core for figures worth comparing: taskset -c 3 bench/tex/whole-runs.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-9}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/ours" "$work/peer"

# ---- Inputs ----
paragraph='The quick brown fox jumps over the lazy dog, and then, having thought better of it,
jumps back again; typesetting such sentences over and over exercises the paragraph builder, the
hyphenation of words like \emph{characteristically} and \emph{incomprehensibilities}, and the
shipping of pages full of glyphs of several fonts, with a formula $a^2+b^2=c^2$ now and then.'
plain_book() { # chapters
  {
    echo '\def\emph#1{{\it #1}}\parskip=2pt plus 1pt'
    for ((c = 1; c <= $1; c++)); do
      echo "\\bigskip\\centerline{\\bf Chapter $c}\\medskip"
      for ((p = 1; p <= 24; p++)); do echo "$paragraph"; echo; done
    done
    echo '\bye'
  }
}
latex_article() { # sections
  {
    echo '\documentclass{article}\usepackage{amsmath}\begin{document}'
    echo '\title{A Long Article}\author{Someone}\maketitle\tableofcontents'
    for ((s = 1; s <= $1; s++)); do
      echo "\\section{Section $s}\\label{s$s}"
      for ((p = 1; p <= 12; p++)); do echo "$paragraph See Section~\\ref{s$s}."; echo; done
      echo '\begin{equation}\int_0^1 f(x)\,dx = \sum_{k=1}^{n} \frac{1}{k^2}\end{equation}'
      echo '\begin{itemize}\item One\item Two\item Three\end{itemize}'
    done
    echo '\end{document}'
  }
}
plain_book 2 >"$work/book2.tex"
plain_book 8 >"$work/book8.tex"
plain_book 32 >"$work/book32.tex"
latex_article 40 >"$work/article.tex"
latex_article 1 >"$work/one.tex"
{
  echo '\relax\bibstyle{plain}'
  for ((k = 1; k <= 400; k++)); do echo "\\citation{key$k}"; done
  echo '\bibdata{refs}'
} >"$work/cites.aux"
for ((k = 1; k <= 400; k++)); do
  printf '@article{key%d, author={Author %d and Other Person}, title={On the Subject Number %d},\n journal={Journal}, year={%d}, volume={%d}, pages={1--%d}}\n' \
    "$k" "$k" "$k" $((1900 + k % 120)) $((k % 40)) $((k + 10))
done >"$work/refs.bib"
for side in ours peer; do
  cp "$work"/*.tex "$work"/cites.aux "$work"/refs.bib "$work/$side/"
done

fmt="$build/resources/formats"
# ---- Measuring ----
measure() { # side command...: one run, appends "seconds kib" to $work/<label>.<side>
  local out="$work/$label.$1"; shift
  (cd "$work/${side_dir}" && /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1) || true
  # A command that exits with a failure status gets a line of its own before the figures.
  tail -n 1 "$work/time" >>"$out"
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
row() { # label ours-command -- peer-command
  label="$1"; shift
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
  local ot pt om pm
  ot="$(cut -d' ' -f1 "$work/$label.ours" | median)"; pt="$(cut -d' ' -f1 "$work/$label.peer" | median)"
  om="$(cut -d' ' -f2 "$work/$label.ours" | median)"; pm="$(cut -d' ' -f2 "$work/$label.peer" | median)"
  awk -v l="$label" -v ot="$ot" -v pt="$pt" -v om="$om" -v pm="$pm" 'BEGIN {
    printf "%-14s ours %6.3f s %6.1f MiB   peer %6.3f s %6.1f MiB   time %.2f x  memory %.2f x\n",
      l, ot, om / 1024, pt, pm / 1024, (pt > 0 ? ot / pt : 0), (pm > 0 ? om / pm : 0) }'
}

tex="$build/hxt-tex"
row plain-2ch "$tex" --fmt "$fmt/plain.dgst" book2.tex -- pdftex -interaction=batchmode book2.tex
row plain-8ch "$tex" --fmt "$fmt/plain.dgst" book8.tex -- pdftex -interaction=batchmode book8.tex
row plain-32ch "$tex" --fmt "$fmt/plain.dgst" book32.tex -- pdftex -interaction=batchmode book32.tex
row article "$tex" --fmt "$fmt/latex.dgst" article.tex -- pdflatex -interaction=batchmode article.tex
row one-page "$tex" --fmt "$fmt/latex.dgst" one.tex -- pdflatex -interaction=batchmode one.tex
row bibtex "$build/hxt-bibtex" cites -- bibtex cites
for f in book2 book8 book32; do
  printf '%-14s pages: ours %s, peer %s\n' "$f" \
    "$(pdfinfo "$work/ours/$f.pdf" 2>/dev/null | awk '/^Pages/ { print $2 }')" \
    "$(pdfinfo "$work/peer/$f.pdf" 2>/dev/null | awk '/^Pages/ { print $2 }')"
done
