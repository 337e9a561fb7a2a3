#!/usr/bin/env bash
# Included pictures side by side: our command-line engine against pdflatex on one-page LaTeX
# documents that include a 10,000 x 10,000 uniform PNG (a few hundred kilobytes, 300 MB of
# samples) and a small JPEG holding 200,000 APP1 markers, each \includegraphics[width=5cm];
# prints the median wall time and peak resident memory of each, and their ratio.
#
#   bench/tex/included-images.sh [BUILD_DIR] [RUNS] [LABELS]   (defaults: build, 5, every row)
#
# Figures on an 8-core VM shared with other builds (RelWithDebInfo, medians of 5): large-png
# ours 0.07 s 51 MiB, pdflatex 0.16 s 41 MiB (before our engine embedded the PNG's own data it
# decoded the picture whole: 4.8 s, 1,004 MiB); app1-markers ours 0.14 s 55 MiB, pdflatex
# 0.19 s 41 MiB (before, its header reader kept every marker: 182 s, 76 MiB, one run).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/side-by-side.sh"
start_side_by_side 5 "$@"

# ---- Inputs ----
python3 - "$work" <<'EOF'
import struct, sys, zlib
work = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
side = 10000
packer = zlib.compressobj(9)
row = b'\x00' + bytes([200, 120, 40]) * side
data = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 2, 0, 0, 0))
png += b''.join(chunk(b'IDAT', data[i:i + 65536]) for i in range(0, len(data), 65536)) + chunk(b'IEND', b'')
open(work + '/large.png', 'wb').write(png)
EOF
# A small JPEG (a page drawn by pdftoppm), then 200,000 APP1 markers put after its start.
printf '%s\n' '\documentclass{article}\pagestyle{empty}\begin{document}\Huge Picture\end{document}' >"$work/page.tex"
(cd "$work" && pdflatex -interaction=batchmode page.tex >/dev/null 2>&1 && pdftoppm -jpeg -r 10 -singlefile page.pdf page)
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
jpeg = open(work + '/page.jpg', 'rb').read()
open(work + '/markers.jpg', 'wb').write(jpeg[:2] + b'\xff\xe1\x00\x04AB' * 200000 + jpeg[2:])
EOF
for name in large.png markers.jpg; do
  printf '\\documentclass{article}\\usepackage{graphicx}\\begin{document}\\includegraphics[width=5cm]{%s}\\end{document}\n' \
    "$name" >"$work/${name%.*}.tex"
done
for side in ours peer; do
  cp "$work"/large.* "$work"/markers.* "$work/$side/"
done

tex="$build/hxt-tex"
fmt="$build/resources/formats"
row large-png "$tex" --interaction batchmode --fmt "$fmt/latex.dgst" large.tex -- pdflatex -interaction=batchmode large.tex
row app1-markers "$tex" --interaction batchmode --fmt "$fmt/latex.dgst" markers.tex -- pdflatex -interaction=batchmode markers.tex
