#!/usr/bin/env bash
# Included pictures side by side: our command-line engine against pdflatex on one-page LaTeX
# documents that include a 10,000 x 10,000 uniform PNG (a few hundred kilobytes, 300 MB of
# samples) and a small JPEG holding 200,000 APP1 markers, each \includegraphics[width=5cm]; and
# large files at their own size, whose bytes pass through to the PDF as they are: a 27 MB
# incompressible PNG (3,000 x 3,000 random samples), a 10 MB JPEG of the same noise (quality 95)
# and that JPEG with 3 MB of APP1 and COM segments after its JFIF header (13 MB); prints the
# median wall time and peak resident memory of each, and their ratio.
#
#   bench/tex/included-images.sh [BUILD_DIR] [RUNS] [LABELS]   (defaults: build, 5, every row)
#
# Figures on an 8-core VM shared with other builds (RelWithDebInfo, medians of 5): large-png
# ours 0.07 s 51 MiB, pdflatex 0.16 s 41 MiB (before our engine embedded the PNG's own data it
# decoded the picture whole: 4.8 s, 1,004 MiB); app1-markers ours 0.14 s 55 MiB, pdflatex
# 0.19 s 41 MiB (before, its header reader kept every marker: 182 s, 76 MiB, one run).
# Large files (15-core VM under a load of 18, taskset -c 12-14, medians of 5): noise-png ours
# 0.39 s 70.1 MiB, pdflatex 0.22 s 40.9 MiB; noise-jpeg 0.20 s 52.5 MiB, pdflatex 0.24 s
# 40.9 MiB; segments-jpeg 0.27 s 55.8 MiB, pdflatex 0.27 s 40.8 MiB. Before, each file was read
# whole twice (to measure it, to draw it), copied into the PDF being written, the PDF copied
# again to be written out, and the bytes digested twice: 0.54 s 178.8 MiB, 0.56 s 95.0 MiB and
# 0.61 s 110.9 MiB.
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
# Large files: incompressible PNG data, a JPEG of the same noise drawn by pdftoppm from pdflatex's
# page of it, and that JPEG with 25 APP1 and 25 COM segments of 64 KiB after its JFIF header.
python3 - "$work" <<'EOF'
import random, struct, sys, zlib
work = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
side = 3000
generator = random.Random(1)
raw = b''.join(b'\x00' + generator.randbytes(side * 3) for _ in range(side))
data = zlib.compress(raw, 1)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 2, 0, 0, 0))
png += b''.join(chunk(b'IDAT', data[i:i + 65536]) for i in range(0, len(data), 65536)) + chunk(b'IEND', b'')
open(work + '/noise.png', 'wb').write(png)
EOF
printf '%s\n' '\documentclass{article}\usepackage[paperwidth=10in,paperheight=10in,margin=0pt]{geometry}' \
  '\usepackage{graphicx}\pagestyle{empty}\begin{document}\noindent\includegraphics[width=10in,height=10in]{noise.png}' \
  '\end{document}' >"$work/noisepage.tex"
(cd "$work" && pdflatex -interaction=batchmode noisepage.tex >/dev/null 2>&1 &&
  pdftoppm -jpeg -jpegopt quality=95 -r 300 -singlefile noisepage.pdf noise)
python3 - "$work" <<'EOF'
import random, struct, sys
work = sys.argv[1]
jpeg = open(work + '/noise.jpg', 'rb').read()
header = 4 + struct.unpack('>H', jpeg[4:6])[0]  # SOI, then the JFIF header
generator = random.Random(2)
segments = b''.join(b'\xff\xe1\xff\xff' + generator.randbytes(65533) for _ in range(25))
segments += b''.join(b'\xff\xfe\xff\xff' + bytes(65 + k % 26 for k in range(65533)) for _ in range(25))
open(work + '/segments.jpg', 'wb').write(jpeg[:header] + segments + jpeg[header:])
EOF
for name in noise.png noise.jpg segments.jpg; do
  printf '\\documentclass{article}\\usepackage{graphicx}\\begin{document}\\includegraphics{%s}\\end{document}\n' \
    "$name" >"$work/whole-${name%.*}-${name#*.}.tex"
done
for side in ours peer; do
  cp "$work"/large.* "$work"/markers.* "$work"/noise.png "$work"/noise.jpg "$work"/segments.jpg "$work"/whole-* \
    "$work/$side/"
done

tex="$build/hxt-tex"
fmt="$build/resources/formats"
row large-png "$tex" --interaction batchmode --fmt "$fmt/latex.dgst" large.tex -- pdflatex -interaction=batchmode large.tex
row app1-markers "$tex" --interaction batchmode --fmt "$fmt/latex.dgst" markers.tex -- pdflatex -interaction=batchmode markers.tex
for job in noise-png noise-jpg segments-jpg; do
  row "${job/-jpg/-jpeg}" "$tex" --interaction batchmode --fmt "$fmt/latex.dgst" "whole-$job.tex" -- \
    pdflatex -interaction=batchmode "whole-$job.tex"
done
