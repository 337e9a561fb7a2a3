#!/usr/bin/env python3
"""Renders the symbol palette's pictures: every entry of symboltable.ini ("picture = LaTeX")
is typeset by pdflatex in maths mode, one cropped page per symbol, and the pages are turned into
transparent PNG files by pdftocairo under the entry's picture name in the output folder, at two scales: the
picture itself at 144 dpi (two pixels per point, for screens of scale 1) and "name@2x.png" at
288 dpi (screens of scale 2).

usage: render-symbols.py SYMBOLTABLE.INI OUTPUT-FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile


def entries(path):
    result = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.strip()
            if not line or line.startswith(";") or (line.startswith("[") and line.endswith("]")):
                continue
            if "=" not in line:
                continue
            key, value = (part.strip() for part in line.split("=", 1))
            if key and value:
                result.append((key, value))
    return result


DOCUMENT = r"""\documentclass{article}
\usepackage{amsmath,amssymb,mathrsfs}
\pagestyle{empty}
\hoffset=-1in \voffset=-1in
\newsavebox\symbolbox
\newcommand\emit[1]{\sbox\symbolbox{$\displaystyle #1$}%
  \pdfpagewidth=\dimexpr\wd\symbolbox+2pt\relax
  \pdfpageheight=\dimexpr\ht\symbolbox+\dp\symbolbox+2pt\relax
  \shipout\vbox{\kern1pt\hbox{\kern1pt\usebox\symbolbox}}}
\begin{document}
BODY
\end{document}
"""


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    table, output = sys.argv[1], sys.argv[2]
    symbols = entries(table)
    work = tempfile.mkdtemp(prefix="zd-symbols-")
    try:
        body = "\n".join(r"\emit{%s}" % latex for _, latex in symbols)
        with open(os.path.join(work, "symbols.tex"), "w", encoding="utf-8") as tex:
            tex.write(DOCUMENT.replace("BODY", body))
        subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "symbols.tex"], cwd=work,
                       check=True, stdout=subprocess.DEVNULL)
        for prefix, resolution, suffix in (("page", "144", ""), ("double", "288", "@2x")):
            # Transparent pictures, so the palette can tint them for light and dark appearances.
            subprocess.run(["pdftocairo", "-r", resolution, "-png", "-transp", "symbols.pdf", prefix], cwd=work,
                           check=True)
            pages = sorted(name for name in os.listdir(work) if name.startswith(prefix) and name.endswith(".png"))
            if len(pages) != len(symbols):
                sys.stderr.write("render-symbols: %d pages for %d symbols\n" % (len(pages), len(symbols)))
                return 1
            for (picture, _), page in zip(symbols, pages):
                base, extension = os.path.splitext(picture)
                target = os.path.join(output, base + suffix + extension)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.move(os.path.join(work, page), target + ".part")
                os.replace(target + ".part", target)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
