#!/usr/bin/env bash
# Whole processes side by side: our command-line engine against pdftex and pdflatex, our BibTeX
# against bibtex, over the same generated inputs, alternating ours and the peer; prints the median
# wall time and peak resident memory of each, and their ratio. The two runaway rows end on each
# engine's main memory capacity (ours is twice pdftex's 5,000,000 words).
#
#   bench/tex/whole-runs.sh [BUILD_DIR] [RUNS] [LABELS]   (defaults: build, 9, every row)
#
# Pin it to a quiet core for figures worth comparing: taskset -c 3 bench/tex/whole-runs.sh
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/side-by-side.sh"
start_side_by_side 9 "$@"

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
plain_book 6 >"$work/book6.tex"
plain_book 20 >"$work/book20.tex"
plain_book 80 >"$work/book80.tex"
latex_article 40 >"$work/article.tex"
latex_article 1 >"$work/one.tex"
{
  echo '\relax'; echo '\bibstyle{plain}'
  for ((k = 1; k <= 400; k++)); do echo "\\citation{key$k}"; done
  echo '\bibdata{refs}'
} >"$work/cites.aux"
for ((k = 1; k <= 400; k++)); do
  printf '@article{key%d, author={Author %d and Other Person}, title={On the Subject Number %d},\n journal={Journal}, year={%d}, volume={%d}, pages={1--%d}}\n' \
    "$k" "$k" "$k" $((1900 + k % 120)) $((k % 40)) $((k + 10))
done >"$work/refs.bib"
echo '\bye' >"$work/bye.tex"
# Runaways that end on main memory: a paragraph of ten megabytes with no blank line, and a box
# doubled forty times.
{
  awk 'BEGIN { for (i = 0; i < 134500; i++) print "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor" }'
  echo '\bye'
} >"$work/runaway-par.tex"
printf '%s\n' '\setbox0\hbox{x}\count1=0' '\loop\setbox0\hbox{\copy0\copy0}\advance\count1 by 1' \
  '\ifnum\count1<40 \repeat' '\bye' >"$work/runaway-box.tex"
for side in ours peer; do
  cp "$work"/*.tex "$work"/cites.aux "$work"/refs.bib "$work/$side/"
done

fmt="$build/resources/formats"
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages/ { print $2 }'; }

tex="$build/hxt-tex"
for f in book6 book20 book80; do
  row "plain-$f" "$tex" --interaction batchmode --fmt "$fmt/plain.dgst" $f.tex -- pdftex -interaction=batchmode $f.tex
done
row article "$tex" --interaction batchmode --fmt "$fmt/latex.dgst" article.tex -- pdflatex -interaction=batchmode article.tex
row one-page "$tex" --interaction batchmode --fmt "$fmt/latex.dgst" one.tex -- pdflatex -interaction=batchmode one.tex
row bibtex "$build/hxt-bibtex" cites -- bibtex cites
row bye "$tex" --interaction batchmode --fmt "$fmt/plain.dgst" bye.tex -- pdftex -interaction=batchmode bye.tex
for f in runaway-par runaway-box; do
  row "$f" "$tex" --interaction batchmode --fmt "$fmt/plain.dgst" $f.tex -- pdftex -interaction=batchmode $f.tex
done
# The LaTeX format, as the build makes ours and as fmtutil makes pdflatex's.
cp "$build/resources/tex/latex.ini" "$work/ours/"
row latex-format "$tex" --interaction batchmode --ini --etex latex.ini -- \
  pdftex -ini -etex -jobname=pdflatex -progname=pdflatex -interaction=batchmode pdflatex.ini
if [ -f "$work/plain-book80.medians" ] && [ -f "$work/plain-book20.medians" ]; then
  for f in book6 book20 book80 article; do
    printf '%-14s pages: ours %s, peer %s\n' "$f" "$(pages "$work/ours/$f.pdf")" "$(pages "$work/peer/$f.pdf")"
  done
  # What a page costs: the difference between the longest and the middle book over their pages.
  read -r o80 p80 <"$work/plain-book80.medians"
  read -r o20 p20 <"$work/plain-book20.medians"
  n="$(($(pages "$work/peer/book80.pdf") - $(pages "$work/peer/book20.pdf")))"
  awk -v o="$((o80 - o20))" -v p="$((p80 - p20))" -v n="$n" 'BEGIN {
    printf "per page       ours %.2f ms   peer %.2f ms   %.2f x\n", o / n / 1000, p / n / 1000, (p > 0 ? o / p : 0) }'
fi
