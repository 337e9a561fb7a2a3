#!/usr/bin/env bash
# Peak resident memory of a TeX run, whole processes side by side: zendri-open on our engine's
# route (the application's core: its start-up, the distribution's index, the bundles, the engine
# and the PDF) and hxt-tex, against pdflatex, on a one-line article and on the 65-page article of
# the shared speed check (T1 + lmodern, a bibliography, a contents; settled first, bibtex run);
# and zendri-open on a project whose \bibliography names a database of 100,000 entries that
# nothing cites, against the one-line project. Alternating ours and the peer; prints the median
# peak (maximum resident size, as /usr/bin/time reports it) and wall time of each, their ratio and
# the mark it is held to: 1.5 x pdflatex for zendri-open, 1.3 x for hxt-tex, 200 MB above the
# one-line project for the database.
#
#   bench/core/peak-memory.sh [BUILD_DIR] [RUNS] [LABELS]   (defaults: build, 5, every row)
#
# BUILD_DIR holds zendri-open, hxt-tex and resources/formats (a build of another commit gives that
# commit's figures). The article comes from ../shared/speed/gen_latex.py beside the source tree
# (ZENDRI_SHARED names another folder for ../shared); without it the article rows are left out. Each side keeps one home folder for all its runs (the
# distribution's index is made by a first run that is not counted). The installed TeX tree
# counts: pdflatex reads its file databases whole, our runs read the index they keep on the disk;
# a tree of the four largest collections (texlive-fonts-extra, -music, -publishers, -science,
# unpacked with dpkg -x) can stand in for a full TeX Live with TEXMFLOCAL=<its texmf-dist> in the
# environment, with an ls-R made there by mktexlsr.
#
# Typical figures (MiB, medians of 3 on a shared 15-core machine; Debian's TeX Live with
# texlive-latex-extra, then with the four collections as TEXMFLOCAL), at c8f9cd38 / before the
# index was kept on the disk / after:
#   one-line   zendri-open  101 / 88 / 69   (pdflatex 41: 1.70 x)   139 / 131 / 70 (pdflatex 48: 1.45 x)
#   article    zendri-open  126 / 128 / 90  (pdflatex 42: 2.13 x)   168 / 171 / 90 (pdflatex 49: 1.83 x)
#   article    hxt-tex      64 / 65 / 59    (1.40 x)                64 / 64 / 59   (1.21 x)
#   database   above the one-line project   1096 / 1120 / 213       1108 / 1125 / 212
# and at fcde7152 / with the libraries a typesetting does not call loaded on first use, our own
# digests, zendri-open linked as the tools are and the code a typesetting runs laid out together,
# the format read in smaller spans and the bundle folder's store shared and compact:
#   one-line   zendri-open  57.0 / 45.8   (pdflatex 40.8: 1.12 x)   57.2 / 46.7 (pdflatex 48.0: 0.97 x)
#   article    zendri-open  75.9 / 61.5   (pdflatex 42.0: 1.46 x)   76.3 / 62.1 (pdflatex 49.3: 1.26 x)
#   article    hxt-tex      52.8 / 51.1   (1.22 x)                  53.2 / 51.4 (1.04 x)
#   database   above the one-line project   260 / 251 (above the mark before and after)
# The database row once its completion items waited to be listed and its markers were lighter
# (Debian's TeX Live, medians of 5, load 3-4): 243-254 -> 208-211 MiB above the one-line project
# (151 MiB of heap at the peak where it was 195), 2.26 -> 1.81 s. With the engine reading the
# database's text from its own storage and no scope made for each entry (medians of 3, load 3-5):
# about 112 -> 85-89 MiB above the one-line project; with an entry's marker its completion entry
# too, 79 MiB.
# With a full run's engine giving its main memory, string pool and font parameters back after each
# pass (the article's peak was its first pass's memory with BibTeX's tables beside it, then its
# second pass's with the page output), and a finished box its unused room (medians of 3, load 6-8,
# Debian's TeX Live): one-line 46.7 -> 45.3 MiB (1.11 x); article 62.8 -> 59.3 MiB (1.49 -> 1.41 x),
# 0.691 -> 0.622 s beside pdflatex's 0.343 -> 0.325; hxt-tex 52.4 -> 52.0 (1.24 x); database
# 78.9 -> 75.1 MiB above the one-line project.
# Pin it to quiet cores for figures worth comparing: taskset -c 3-5 bench/core/peak-memory.sh
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../tex/side-by-side.sh"
start_side_by_side 5 "$@"
mkdir -p "$work/home-ours" "$work/home-peer"

measure() { # side command...: one run, appends "microseconds kib" to $work/<label>.<side>
  local side="$1"; shift
  local out="$work/$label.$side"
  local start end
  start="$(date +%s%N)"
  (cd "$work/${side_dir}" && HOME="$work/home-$side" /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1) || true
  end="$(date +%s%N)"
  echo "$(((end - start) / 1000)) $(tail -n 1 "$work/time")" >>"$out"
}
row() { # label mark ours-command -- peer-command
  local mark="$2"
  set -- "$1" "${@:3}"
  run_side_by_side "$@" || return 0
  awk -v l="$label" -v ot="$ot" -v pt="$pt" -v om="$om" -v pm="$pm" -v mark="$mark" 'BEGIN {
    r = (pm > 0 ? om / pm : 0)
    printf "%-16s ours %6.1f MiB %6.3f s   peer %6.1f MiB %6.3f s   memory %.2f x  (mark %.1f x%s)\n",
      l, om / 1024, ot / 1e6, pm / 1024, pt / 1e6, r, mark, (r <= mark ? "" : ", above") }'
}

# ---- Inputs ----
printf '%s\n' '\documentclass{article}' '\begin{document}' 'Word.' '\end{document}' >"$work/ours/one.tex"
cp "$work/ours/one.tex" "$work/peer/one.tex"
mkdir -p "$work/ours/db" "$work/peer/db"
printf '%s\n' '\documentclass{article}' '\begin{document}' 'Word.' '\bibliographystyle{plain}' '\bibliography{d}' \
  '\end{document}' >"$work/ours/db/main.tex"
cp "$work/ours/one.tex" "$work/peer/db/main.tex"
"$root/bench/core/make-database.sh" "$work/ours/db/d.bib"
generator="${ZENDRI_SHARED:-$root/../shared}/speed/gen_latex.py"
if [ -f "$generator" ]; then
  python3 "$generator" "$work/art" >/dev/null
  # pdflatex's branch of the generator's iftex switch, as plain lines (as the speed check does)
  python3 - "$work/art/article.tex" <<'EOF'
import sys
path = sys.argv[1]
src = open(path).read().split("\n")
src = src[:2] + [r"\usepackage[T1]{fontenc}", r"\usepackage{lmodern}"] + src[9:]
open(path, "w").write("\n".join(src))
EOF
  cp "$work/art/"* "$work/ours/"; cp "$work/art/"* "$work/peer/"
  for d in ours peer; do
    (cd "$work/$d" && HOME="$work/home-$d" pdflatex -interaction=batchmode article >/dev/null 2>&1 &&
      HOME="$work/home-$d" bibtex article >/dev/null 2>&1 && HOME="$work/home-$d" pdflatex -interaction=batchmode article >/dev/null 2>&1 &&
      HOME="$work/home-$d" pdflatex -interaction=batchmode article >/dev/null 2>&1) || true
  done
fi
# The first run of each side makes the distribution's index and settles the article's files.
(cd "$work/ours" && HOME="$work/home-ours" "$build/zendri-open" --builtin one.tex >/dev/null 2>&1) || true
(cd "$work/peer" && HOME="$work/home-peer" "$build/zendri-open" --builtin db/main.tex >/dev/null 2>&1) || true
[ -f "$work/ours/article.tex" ] && { (cd "$work/ours" && HOME="$work/home-ours" "$build/zendri-open" --builtin article.tex >/dev/null 2>&1) || true; }

fmt="$build/resources/formats/latex.dgst"
row one-line 1.5 "$build/zendri-open" --builtin one.tex -- pdflatex -interaction=batchmode one.tex
if [ -f "$work/ours/article.tex" ]; then
  row article 1.5 "$build/zendri-open" --builtin article.tex -- pdflatex -interaction=batchmode article.tex
  row hxt-tex-article 1.3 "$build/hxt-tex" --interaction batchmode --fmt "$fmt" article.tex -- \
    pdflatex -interaction=batchmode article.tex
fi
# The database against the one-line project, both through zendri-open.
if run_side_by_side database "$build/zendri-open" --builtin db/main.tex -- "$build/zendri-open" --builtin db/main.tex; then
  awk -v ot="$ot" -v pt="$pt" -v om="$om" -v pm="$pm" 'BEGIN {
    d = (om - pm) / 1024
    printf "%-16s ours %6.1f MiB %6.3f s   one-line project %6.1f MiB %6.3f s   above it %.1f MiB  (mark 200 MB%s)\n",
      "database", om / 1024, ot / 1e6, pm / 1024, pt / 1e6, d, (d * 1.048576 <= 200 ? "" : ", above") }'
fi
