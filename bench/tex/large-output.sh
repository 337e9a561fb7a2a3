#!/usr/bin/env bash
# Documents that write a great deal, our command-line engine (and the application's engine,
# through zendri-open) side by side with pdftex (pdflatex): a gigabyte \openout, transcripts of a
# hundred megabytes and of a gigabyte, leaders of a box a scaled point wide across a line (and
# across the largest width TeX has), five thousand \openout files, a hundred thousand
# \hyphenation words. Alternating ours and the peer; prints the median wall time and peak
# resident memory of each, and their ratios.
#
#   bench/tex/large-output.sh [BUILD_DIR] [RUNS] [LABELS]   (defaults: build, 3, every row)
#
# BUILD_DIR holds hxt-tex, zendri-open and resources/formats (a build of another commit gives
# that commit's figures). The rows write gigabytes: the work folder (TMPDIR) needs about 3 GB
# free. A build whose runs do not end, or take all the memory, is held in with
# LARGE_OUTPUT_SECONDS (each run is stopped after that long) and LARGE_OUTPUT_KIB (the most
# memory a run may take); a row with a run ended by a signal says so. The peak of a run stopped
# by the time bound is not known (the figure is the bound's own process).
# Pin it to a quiet core for figures worth comparing: taskset -c 3 bench/tex/large-output.sh
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/side-by-side.sh"
start_side_by_side 3 "$@"

# ---- Inputs ----
# Lines of 40,020 characters written fast: ten control words of 4,000 letters, each written as
# its name and a space. \w is the line.
long_lines='\def\a{AAAAAAAAAA}\edef\b{\a\a\a\a\a\a\a\a\a\a}\edef\c{\b\b\b\b\b\b\b\b\b\b}\edef\d{\c\c\c\c}
\expandafter\let\csname\d\endcsname\relax
\edef\w{\expandafter\noexpand\csname\d\endcsname}\edef\w{\w\w\w\w\w\w\w\w\w\w}'
# Lines of 1,000 digits, written a token at a time. \c is the line.
digit_lines='\def\a{0123456789}\edef\b{\a\a\a\a\a\a\a\a\a\a}\edef\c{\b\b\b\b\b\b\b\b\b\b}'
repeat_lines() { # count text: \loop of the text, count times
  echo "\\count1=0 \\loop $2\\advance\\count1 1 \\ifnum\\count1<$1 \\repeat"
}
{
  echo "$long_lines"; echo '\newwrite\out \immediate\openout\out=big.out'
  repeat_lines 25000 '\immediate\write\out{\w}'; echo '\immediate\closeout\out\bye'
} >"$work/openout-1g.tex"
{
  echo "$digit_lines"; echo '\newwrite\out \immediate\openout\out=big.out'
  repeat_lines 100000 '\immediate\write\out{\c}'; echo '\immediate\closeout\out\bye'
} >"$work/openout-100m.tex"
{ echo "$digit_lines"; repeat_lines 100000 '\immediate\write-1{\c}'; echo '\bye'; } >"$work/transcript-100m.tex"
{ echo "$long_lines"; repeat_lines 25000 '\immediate\write-1{\w}'; echo '\bye'; } >"$work/transcript-1g.tex"
# 6.5 million copies of an empty box a scaled point wide; 2^30 of them, across \maxdimen; a
# vertical list of 2^30; a million visible copies (a dot and the overfull rule of its box).
printf '%s\n' '\setbox1\hbox to 1sp{}' '\shipout\hbox to 100pt{\leaders\copy1\hskip100pt}' '\bye' >"$work/leaders-6m.tex"
printf '%s\n' '\setbox1\hbox to 1sp{}' '\shipout\hbox to \maxdimen{\leaders\copy1\hskip\maxdimen}' '\bye' \
  >"$work/leaders-1g.tex"
printf '%s\n' '\setbox1\vbox to 1sp{}' '\shipout\vbox to \maxdimen{\leaders\copy1\vskip\maxdimen}' '\bye' \
  >"$work/leaders-v1g.tex"
printf '%s\n' '\setbox1\hbox to 0.01pt{.}' '\shipout\hbox to 10000pt{\leaders\copy1\hskip 10000pt}' '\bye' \
  >"$work/leaders-dots.tex"
{
  echo '\newwrite\f'
  repeat_lines 5000 '\immediate\openout\f=f\the\count1.out \immediate\write\f{file \the\count1}\immediate\closeout\f'
  echo '\bye'
} >"$work/files-5000.tex"
# 100,000 different words (both engines stop when their exception table is full), and 100,000
# sayings of 5,000 words (every engine takes them: a word said again replaces its entry).
awk 'BEGIN { srand(1); n = 0
  while (n < 100000) { w = ""; len = 6 + int(rand() * 7); for (i = 0; i < len; i++) w = w sprintf("%c", 97 + int(rand() * 26))
    if (!(w in seen)) { seen[w] = 1; words[n++] = w } }
  for (i = 0; i < n; i += 10) { line = "\\hyphenation{"; for (j = i; j < i + 10; j++) line = line substr(words[j], 1, 3) "-" substr(words[j], 4) " "
    print line "}" }
  print "\\bye" }' >"$work/hyphenation-100k.tex"
awk 'BEGIN { for (r = 0; r < 20; r++) for (i = 0; i < 5000; i += 10) { line = "\\hyphenation{"
    for (j = i; j < i + 10; j++) { w = sprintf("zz%c%c%ccab", 97 + j % 26, 97 + int(j / 26) % 26, 97 + int(j / 676) % 26)
      cut = 3 + r % 3; line = line substr(w, 1, cut) "-" substr(w, cut + 1) " " }
    print line "}" }
  print "\\bye" }' >"$work/hyphenation-repeated.tex"
# The same as LaTeX documents, for the application.
latex_document() { # body-file: the lines of the file between \documentclass and \begin{document}
  { echo '\documentclass{article}'; grep -v '^\\bye' "$1" | sed 's/\\bye$//'; echo '\begin{document}Hello.\end{document}'; }
}
latex_document "$work/openout-1g.tex" >"$work/app-openout-1g.tex"
latex_document "$work/transcript-100m.tex" >"$work/app-transcript-100m.tex"
{
  echo '\documentclass{article}\begin{document}'
  echo '\noindent\hbox to 100pt{\leaders\hbox to 1sp{}\hskip100pt}'
  echo '\end{document}'
} >"$work/app-leaders-6m.tex"
for side in ours peer; do
  cp "$work"/*.tex "$work/$side/"
done

fmt="$build/resources/formats"
# ---- Measuring ----
measure() { # side command...: one run, appends "microseconds kib" to $work/<label>.<side>
  local who="$1" out="$work/$label.$1"; shift
  local start end
  # What a run leaves that the next would replace (or that fills the disk) is removed first.
  (cd "$work/$side_dir" && rm -rf big.out f[0-9]*.out .zendritmp ./*.log ./*.pdf)
  local bound=()
  if [ -n "${LARGE_OUTPUT_SECONDS:-}" ]; then
    bound=(timeout -s KILL "$LARGE_OUTPUT_SECONDS")
  fi
  start="$(date +%s%N)"
  (cd "$work/${side_dir}" && if [ -n "${LARGE_OUTPUT_KIB:-}" ]; then ulimit -v "$LARGE_OUTPUT_KIB"; fi &&
    /usr/bin/time -f '%x %M' -o "$work/time" "${bound[@]}" "$@" >/dev/null 2>&1 </dev/null) || true
  end="$(date +%s%N)"
  # The status and memory are the last line, after "Command exited with ..." or "Command
  # terminated by signal ..." when the command failed. A run ended by a signal (stopped by the
  # bound, or ended by the memory bound's refusal) is noted.
  local status kib
  read -r status kib < <(tail -n 1 "$work/time")
  if grep -q "terminated by signal" "$work/time"; then
    grep "terminated by signal" "$work/time" | sed "s/Command terminated by/$who ended by/" >>"$work/$label.stopped"
  fi
  echo "$(((end - start) / 1000)) $kib" >>"$out"
  (cd "$work/$side_dir" && rm -rf big.out)
}
row() { # label ours-command -- peer-command
  run_side_by_side "$@" || return 0
  local note=""
  if [ -f "$work/$label.stopped" ]; then
    note="  ($(sort -u "$work/$label.stopped" | paste -sd ';' -): the figures are as far as it got)"
  fi
  awk -v l="$label" -v ot="$ot" -v pt="$pt" -v om="$om" -v pm="$pm" -v note="$note" 'BEGIN {
    printf "%-22s ours %8.3f s %7.1f MiB   peer %8.3f s %6.1f MiB   time %5.2f x  memory %5.2f x%s\n",
      l, ot / 1e6, om / 1024, pt / 1e6, pm / 1024, (pt > 0 ? ot / pt : 0), (pm > 0 ? om / pm : 0), note }'
}

tex="$build/hxt-tex"
plain() { # label file: hxt-tex and pdftex over the file
  row "$1" "$tex" --interaction batchmode --fmt "$fmt/plain.dgst" "$2" -- pdftex -interaction=batchmode "$2"
}
plain openout-1g openout-1g.tex
plain openout-100m openout-100m.tex
plain transcript-100m transcript-100m.tex
plain transcript-1g transcript-1g.tex
plain leaders-6m leaders-6m.tex
plain leaders-1g leaders-1g.tex
plain leaders-v1g leaders-v1g.tex
plain leaders-dots leaders-dots.tex
plain files-5000 files-5000.tex
plain hyphenation-100k hyphenation-100k.tex
plain hyphenation-repeated hyphenation-repeated.tex
# The application's engine, from opening the project to the typeset PDF, against pdflatex; in a
# home of its own, so that the workspace records it keeps stay out of the user's.
home="$work/home"
mkdir -p "$home/run"
app() { # label file
  row "$1" env HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" "$build/zendri-open" --builtin "$2" -- pdflatex -interaction=batchmode "$2"
}
app app-openout-1g app-openout-1g.tex
app app-transcript-100m app-transcript-100m.tex
app app-leaders-6m app-leaders-6m.tex
