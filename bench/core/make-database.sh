#!/usr/bin/env bash
# Writes a BibTeX database of 100,000 entries (about 16 MB, the same each time) to the file named,
# for the benchmarks of a project whose bibliography is large:
#
#   bench/core/make-database.sh OUT.bib
set -euo pipefail
awk 'BEGIN {
  split("alpha beta gamma delta epsilon zeta theta kappa lambda sigma omega typesetting document engine paragraph page font glyph", w, " ")
  srand(7)
  for (i = 0; i < 100000; i++) {
    t = ""; for (k = 0; k < 5; k++) t = t (k ? " " : "") w[1 + int(rand() * 18)]
    printf "@article{key%d,\n  author = {%s, A. and %s, B.},\n  title = {%s},\n  journal = {J. %s},\n  year = {%d},\n  pages = {%d--%d}\n}\n",
      i, w[1 + int(rand() * 18)], w[1 + int(rand() * 18)], t, w[1 + int(rand() * 18)], 1950 + i % 70, i % 300, i % 300 + 9
  }
}' >"$1"
