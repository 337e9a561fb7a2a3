#!/usr/bin/env bash
# What each project window costs: one zendri process (offscreen, a fresh home each run, live
# typesetting as it comes) opens one small one-line project as it starts, then N-1 more, each
# handed over to the running instance by a second launch of the program, as a person opening
# files from the desktop would. Every window is waited for until its typeset page is shown (the
# viewer's page display reads "Page 1 of"), then the process until its memory settles (no change
# over 1 MiB for SETTLE seconds). Prints the settled resident memory with one window and with N,
# and what each window after the first adds, as medians over RUNS runs.
#
#   bench/ui/window-memory.sh [BUILD_DIR] [N] [RUNS] [SETTLE]
#   (defaults: build, 10, 3, 5)
#
# Pin it for figures worth comparing: taskset -c 3-5 bench/ui/window-memory.sh build
#
# Figures (December 2026, pinned to three cores, medians of 3, N 10): one window 156 MiB, ten
# 668, each window after the first 56 MiB. Where a window's 56 MiB went (one window against
# three: /proc/PID/smaps and heaptrack's memory still held): its two engines (live runs and
# catch-ups), each holding what its last run left: main memory, 12 MiB of large pages each
# (24); the equivalents, hash and extension blocks, about 7 MiB each (14); the string pool
# (3.6 for the two), the fonts' parameter tables (3.9: the format's expl3 integer arrays), the
# font map parsed by each (1.4) and the metric files read and scaled by each (1.5); then the
# window's own widgets and backing store (about 5) and the allocators' room. After an idle
# engine gave back what its next run writes again (main memory, the equivalents below the
# parameters, the hash, its extension, the pool and the parameter tables) and the engines of the
# process shared the font map, the metric files and their scaled characters: one window 109 MiB,
# ten 189, each window after the first 8 MiB.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-10}"
runs="${3:-3}"
settle="${4:-5}"
((count >= 2)) || { echo "window-memory: N must be at least 2" >&2; exit 2; }
work="$(mktemp -d)"
cleanup() {
  if [[ -n "${Z_PID:-}" ]]; then kill "$Z_PID" 2>/dev/null || true; wait "$Z_PID" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

project() { printf '%s/projects/window-%02d/window-%02d.tex' "$work" "$1" "$1"; }

environment() {
  local home="$work/home"
  echo HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen
}

# The driver's answer to one command (fields separated by tabs); fails on "fail".
ask() {
  local line
  printf '%s\n' "$1" >&"${Z[1]}"
  while read -r line <&"${Z[0]}"; do
    case "$line" in
    "zendri-driver: ok"*) return 0 ;;
    "zendri-driver: fail"*) echo "window-memory: ${line#zendri-driver: }" >&2; return 1 ;;
    esac
  done
  echo "window-memory: the program ended" >&2
  return 1
}

rss() { awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/$Z_PID/status"; }

# Waits until the resident memory stays within 1 MiB for SETTLE seconds; prints it in MiB.
settled() {
  local last=-1 same=0 now=0
  for ((t = 0; t < 300 && same < settle; t++)); do
    sleep 1
    now=$(rss)
    if (((now - last) * (now - last) <= 1)); then same=$((same + 1)); else same=0; fi
    last=$now
  done
  echo "$now"
}

shown() {
  local name
  name="$(basename "$(project "$1")")"
  ask "wait-text	$name	Page Display	Page 1 of	120"
}

# One run: sets first and all, in MiB.
measure() {
  rm -rf "$work/home" "$work/projects"
  mkdir -p "$work/home/run" "$work/home/tmp"
  chmod 700 "$work/home/run"
  for ((i = 1; i <= count; i++)); do
    mkdir -p "$(dirname "$(project "$i")")"
    printf '%s\n' '\documentclass{article}' '\begin{document}' "Window $i." '\end{document}' >"$(project "$i")"
  done
  # shellcheck disable=SC2046
  coproc Z { exec env $(environment) ZENDRI_DRIVER=1 LD_PRELOAD="$build/libzendri-driver.so" \
    "$build/zendri" "$(project 1)" 2>/dev/null; }
  shown 1
  first=$(settled)
  for ((i = 2; i <= count; i++)); do
    # shellcheck disable=SC2046
    env $(environment) "$build/zendri" "$(project "$i")" >/dev/null 2>&1
    shown "$i"
  done
  all=$(settled)
  kill "$Z_PID" 2>/dev/null || true
  wait "$Z_PID" 2>/dev/null || true
  Z_PID=""
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

firsts=() alls=() each=()
for ((r = 1; r <= runs; r++)); do
  measure
  firsts+=("$first")
  alls+=("$all")
  each+=("$(((all - first) / (count - 1)))")
  echo "run $r: one window ${first} MiB; ${count} windows ${all} MiB; each window after the first $(((all - first) / (count - 1))) MiB"
done
mf=$(printf '%s\n' "${firsts[@]}" | median)
ma=$(printf '%s\n' "${alls[@]}" | median)
me=$(printf '%s\n' "${each[@]}" | median)
echo "medians: one window ${mf} MiB; ${count} windows ${ma} MiB; each window after the first ${me} MiB"
