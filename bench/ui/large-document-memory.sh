#!/usr/bin/env bash
# The program's memory with a large document: the zendri program (offscreen, a fresh home each
# time) first with nothing open, then opening a generated 2 MB LaTeX article of about 28,000 lines
# (about 670 pages), which it parses, colours and typesets live as it opens. Prints the resident
# memory once each settles (no change for SETTLE seconds), the peak, and what the document adds
# over the empty window. With KIND "database": a one-line project, then the same project whose
# \bibliography names a 16 MB database of 100,000 entries that nothing cites; what the database
# adds is measured over the one-line project.
#
#   bench/ui/large-document-memory.sh [BUILD_DIR] [RUNS] [SETTLE] [KIND]
#   (defaults: build, 3, 10, article)
#
# Pin it for figures worth comparing: taskset -c 3-5 bench/ui/large-document-memory.sh
#
# Figures (December 2026, a shared machine at load 16-25): the empty window 77-117 MiB; the
# document adds 742-752 MiB settled and 1046-1058 MiB at its peak (792 and 1455 while an earlier
# pass's saved states were held through the next pass). Most of what stayed was the live context's
# saved states: sixteen spread over the file, about 30 MB each for this document. Since the states
# share their unchanged chunks (tex/host/SavedImage.*): the document adds 361-369 MiB settled and
# at its peak (three runs, load 12; the same build without sharing: +741-744 settled, +1048 peak).
# With KIND database (December 2026): the one-line project 163-182 MiB; the database added 1162
# MiB settled and 1167 at its peak while every entry was kept parsed with its fields, its text's
# highlight states made though no editor showed it; held as its index, +311 settled, +317 peak.
# Once the outline's closed groups made no rows, a document kept the text it read in its file
# alone, the citations' completion items waited to be listed and the markers were lighter
# (medians of 3 pinned to three cores, load 3-4): +359 settled and +414 at the peak before on
# that machine, +194 and +231 after (one run of three +147). With the text held one byte a
# character as well (its 64.5 MiB as UTF-32 then 16): +100 settled, +134 at the peak (medians of
# 3, pinned to three cores); what is left is the text, the database's 100,000 markers (20.6),
# completion entries (9.2) and keys (6.9), a few lists of the markers (about 8) and the
# allocator's room between them. Later (three runs each, pinned to three cores, load 3-5):
# +144 settled and +227-252 at the peak, of which the engine's own copy of the database's bytes
# (16.9 MB, kept while the project was open), a scope for each entry (with three lists of
# them) and a UTF-8 copy of the text while the file was read; once the engine read the text's
# own storage, the entries made no scopes and an ASCII file was held straight from its bytes:
# +129-132 settled, +193-198 at the peak; once an entry's marker was its completion entry too, a
# one-byte text read from bytes was sized once and the reading kept its keys as bytes: +117-122
# settled, +174-179 at the peak; once a full run's engine gave its pass memory back after each
# pass: +118 settled, +159-161 at the peak.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-3}"
settle="${3:-10}"
kind="${4:-article}"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- The document: sections of eight paragraphs of six lines, a formula and a cross reference ----
mkdir -p "$work/doc"
awk 'BEGIN {
  srand(7)
  n = split("the quick brown fox jumps over lazy dog typesetting paragraph builder hyphenation characteristically incomprehensibilities shipping pages glyphs several fonts formula theorem lemma proof section equation reference citation", w, " ")
  print "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}"
  print "\\title{A Long Document}\\author{Someone}\\maketitle\n\\tableofcontents"
  bytes = 0
  for (s = 1; bytes < 2000000; s++) {
    line = sprintf("\\section{Section %d}\\label{s%d}", s, s); print line; bytes += length(line) + 1
    for (p = 1; p <= 8; p++) {
      for (l = 1; l <= 6; l++) {
        line = ""
        for (k = 1; k <= 10; k++) line = line (k > 1 ? " " : "") w[int(rand() * n) + 1]
        if (l == 4) line = line " $a_{" l "}^2+b^2=c^2$"
        print line; bytes += length(line) + 1
      }
      print ""; bytes += 1
    }
    print "\\begin{equation}\\int_0^1 f(x)\\,dx = \\sum_{k=1}^{n} \\frac{1}{k^2}\\end{equation}"
    print "See Section~\\ref{s" s "}.\n"; bytes += 90
  }
  print "\\end{document}"
}' > "$work/doc/large.tex"
echo "document: $(wc -c < "$work/doc/large.tex") bytes, $(wc -l < "$work/doc/large.tex") lines"
if [[ "$kind" == database ]]; then
  mkdir -p "$work/one" "$work/db"
  printf '%s\n' '\documentclass{article}' '\begin{document}' 'Word.' '\end{document}' >"$work/one/main.tex"
  printf '%s\n' '\documentclass{article}' '\begin{document}' 'Word.' '\bibliographystyle{plain}' '\bibliography{d}' \
    '\end{document}' >"$work/db/main.tex"
  "$root/bench/core/make-database.sh" "$work/db/d.bib"
  echo "database: $(wc -c < "$work/db/d.bib") bytes"
fi

# ---- One run: the program for at least MIN seconds and until its memory settles; answers
# "settled peak" in MiB ----
measure() {
  local least="$1"
  shift
  local home="$work/home"
  rm -rf "$home" "$work/doc"/large.{aux,log,toc,pdf,synctex.gz} "$work"/{one,db}/main.{aux,log,bbl,blg,pdf,synctex.gz}
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" QT_QPA_PLATFORM=offscreen "$build/zendri" "$@" > "$work/out.txt" 2>&1 &
  pid=$!
  local last=-1 same=0 rss=0 peak=0
  for ((t = 0; t < 300 && (t < least || same < settle); t++)); do
    sleep 1
    rss=$(awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$pid/status" 2>/dev/null || echo 0)
    peak=$(awk '/^VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status" 2>/dev/null || echo 0)
    # Settled: the same within 1 MiB for SETTLE seconds.
    if ((rss > 0 && (rss - last) * (rss - last) <= 1)); then same=$((same + 1)); else same=0; fi
    last=$rss
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "$rss $peak"
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

empty=() settled=() peaks=()
if [[ "$kind" == database ]]; then
  for ((r = 1; r <= runs; r++)); do
    read -r e _ < <(measure 20 "$work/one/main.tex")
    empty+=("$e")
    read -r s p < <(measure 20 "$work/db/main.tex")
    settled+=("$s")
    peaks+=("$p")
    echo "run $r: one-line project ${e} MiB; with the database settled ${s} MiB, peak ${p} MiB"
  done
  me=$(printf '%s\n' "${empty[@]}" | median)
  ms=$(printf '%s\n' "${settled[@]}" | median)
  mp=$(printf '%s\n' "${peaks[@]}" | median)
  echo "medians: one-line project ${me} MiB; with the database settled ${ms} MiB (+$((ms - me))), peak ${mp} MiB (+$((mp - me)))"
  exit 0
fi
for ((r = 1; r <= runs; r++)); do
  read -r e _ < <(measure 0)
  empty+=("$e")
  # The document is read, parsed and typeset over several seconds: it is given 30 s before its
  # memory counts as settled.
  read -r s p < <(measure 30 "$work/doc/large.tex")
  settled+=("$s")
  peaks+=("$p")
  echo "run $r: empty window ${e} MiB; with the document settled ${s} MiB, peak ${p} MiB"
done
me=$(printf '%s\n' "${empty[@]}" | median)
ms=$(printf '%s\n' "${settled[@]}" | median)
mp=$(printf '%s\n' "${peaks[@]}" | median)
echo "medians: empty window ${me} MiB; document settled ${ms} MiB (+$((ms - me))), peak ${mp} MiB (+$((mp - me)))"
