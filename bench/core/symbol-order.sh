#!/usr/bin/env bash
# Writes cmake/TypesetSymbolOrder.txt: the functions of zendri-open and hxt-tex that a
# typesetting of the 65-page article of the shared speed check runs (settled first, as
# bench/core/peak-memory.sh settles it), one symbol a line, sorted. The command-line programs are
# linked with their code in this order first (lld's --symbol-ordering-file, see CMakeLists.txt),
# so that the code a typesetting runs lies together: its pages, rather than most of the
# program's, are read in and kept at its peak (zendri-open's code at the article's peak 6.2 ->
# 3.0 MB). A list left behind by later changes costs only memory: a symbol it names that is gone
# is passed over, and a function it does not name is laid out after those it does.
#
#   bench/core/symbol-order.sh [BUILD_DIR]   (default: build; needs valgrind)
#
# Run it again after large changes to what a typesetting runs. The programs are run under
# callgrind, from copies without their debugging information (which valgrind cannot always read).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
generator="${ZENDRI_SHARED:-$root/../shared}/speed/gen_latex.py"
[ -f "$generator" ] || { echo "symbol-order.sh: no $generator" >&2; exit 1; }
work="$(mktemp -d)"
# The copies sit beside the programs, where they find the resources.
copies=("$build/.zendri-open-symbol-order" "$build/.hxt-tex-symbol-order")
trap 'rm -rf "$work" "${copies[@]}"' EXIT
mkdir -p "$work/home"
python3 "$generator" "$work/art" >/dev/null
python3 - "$work/art/article.tex" <<'PY'
import sys
path = sys.argv[1]
src = open(path).read().split("\n")
src = src[:2] + [r"\usepackage[T1]{fontenc}", r"\usepackage{lmodern}"] + src[9:]
open(path, "w").write("\n".join(src))
PY
objcopy --strip-debug "$build/zendri-open" "${copies[0]}"
objcopy --strip-debug "$build/hxt-tex" "${copies[1]}"
(cd "$work/art" && HOME="$work/home" "${copies[0]}" --builtin article.tex >/dev/null 2>&1) || true
profile() { # name command...: the command under callgrind, its profile in $work/<name>.out
  local name="$1"
  shift
  (cd "$work/art" && HOME="$work/home" valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$work/$name.out" "$@" >/dev/null 2>"$work/$name.log") ||
    { tail -5 "$work/$name.log" >&2; exit 1; }
}
profile zendri-open "${copies[0]}" --builtin article.tex
profile hxt-tex "${copies[1]}" --interaction batchmode --fmt "$build/resources/formats/latex.dgst" article.tex
# The functions callgrind saw run in the programs themselves (not in the shared libraries),
# without its marks of recursion ('2) and the unnamed ones.
python3 - "$work" "${copies[@]}" >"$root/cmake/TypesetSymbolOrder.txt" <<'PY'
import os, re, sys
ran = set()
for name, copy in (("zendri-open", sys.argv[2]), ("hxt-tex", sys.argv[3])):
    objects, functions, current = {}, {}, None
    for line in open(os.path.join(sys.argv[1], name + ".out"), errors="replace"):
        line = line.rstrip("\n")
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                objects[m.group(2)] = m.group(3)
            if m.group(1) == "ob":
                current = objects.get(m.group(2))
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                functions[m.group(2)] = m.group(3)
            if m.group(1) == "fn" and current == copy:
                ran.add(re.sub(r"'\d+$", "", functions[m.group(2)]))
names = sorted(n for n in ran if not n.startswith("0x") and not n.startswith("("))
print("\n".join(names))
PY
echo "cmake/TypesetSymbolOrder.txt: $(wc -l <"$root/cmake/TypesetSymbolOrder.txt") functions"
