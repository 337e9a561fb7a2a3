#!/usr/bin/env bash
# Writes a large LaTeX article made of plain generated text: 822 sections, each with a label,
# five paragraphs of words chosen by a fixed sequence (an inline formula in one line of each),
# a displayed equation and a cross reference. About 2 MB, 35,000 lines and 700 pages with the
# article class. The same bytes on every machine (its own generator, not awk's rand).
#
#   bench/ui/large-document.sh OUT.tex [SECTIONS]   (SECTIONS defaults to 822)
set -euo pipefail
out="${1:?usage: large-document.sh OUT.tex [SECTIONS]}"
sections="${2:-822}"
awk -v sections="$sections" 'BEGIN {
  n = split("the quick brown fox jumps over lazy dog typesetting paragraph builder hyphenation " \
            "characteristically shipping pages glyphs several fonts formula theorem lemma proof section " \
            "equation reference citation garden river stone bridge market morning evening harvest library " \
            "winter village orchard meadow lantern journey harbour mountain weather letter window through " \
            "between quietly without always seldom", w, " ")
  state = 12345
  print "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}"
  print "\\title{A Long Document}\\author{Someone}\\maketitle\n\\tableofcontents"
  split("7 7 6 7 7", lines, " ")
  for (s = 1; s <= sections; s++) {
    printf "\\section{Section %d}\\label{s%d}\n", s, s
    for (p = 1; p <= 5; p++) {
      for (l = 1; l <= lines[p]; l++) {
        line = ""
        for (k = 1; k <= 9; k++) {
          state = (state * 69069 + 1) % 4294967296
          line = line (k > 1 ? " " : "") w[int(state / 65536) % n + 1]
        }
        if (l == 4) line = line " $a_{" p "}^2+b^2=c^2$"
        print line
      }
      print ""
    }
    print "\\begin{equation}\\int_0^1 f(x)\\,dx = \\sum_{k=1}^{n} \\frac{1}{k^2}\\end{equation}"
    printf "See Section~\\ref{s%d}.\n\n", (s > 1 ? s - 1 : s)
  }
  print "\\end{document}"
}' > "$out"
