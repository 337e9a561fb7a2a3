#!/usr/bin/env python3
"""Whether two builds' hxt-tex write the same files for the speed guard's two documents.

    bench/tex/speed/same-output.py BUILD_DIR OTHER_BUILD_DIR [--corpus]

The LaTeX article and the plain document of speed-check.py are typeset by each build's hxt-tex
in a folder of its own (the article as it settles: a run, bibtex, two more runs), with the
document dates fixed (SOURCE_DATE_EPOCH, FORCE_SOURCE_DATE), and the PDF, the transcript and the
.aux/.toc of each are compared byte for byte. Prints one line per file; the exit status is 1 when
any differs or is missing, 0 otherwise (and when a TeX Live program is missing: nothing to run).
The PDF's /Creator holds the build number of the build's Info.json: give both builds the same one.
With --corpus the engine tests' documents are compared too: tests/engine/latex-documents (the
8-bit ones, with the LaTeX format, run twice) and tests/engine/documents and plain-inputs (with
plain's), each folder copied whole for each build.
"""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))


def run(cmd, cwd, env):
    subprocess.run(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def typeset(hxt, folder, env):
    art = os.path.join(folder, "art")
    subprocess.run([sys.executable, os.path.join(here, "gen_latex.py"), art], check=True)
    src = open(os.path.join(art, "article.tex")).read().split("\n")
    # the generator's pdfTeX branch, as speed-check.py typesets it
    src = src[:2] + [r"\usepackage[T1]{fontenc}", r"\usepackage{lmodern}"] + src[9:]
    open(os.path.join(art, "article.tex"), "w").write("\n".join(src))
    latex = [hxt, "--fmt", "latex", "--interaction", "batchmode", "article"]
    run(latex, art, env)
    run(["bibtex", "article"], art, env)
    run(latex, art, env)
    run(latex, art, env)
    subprocess.run([sys.executable, os.path.join(here, "gen_plain.py"),
                    os.path.join(folder, "plain.tex"), "128"], check=True)
    run([hxt, "--interaction", "batchmode", "plain"], folder, env)
    return [os.path.join("art", "article." + ext) for ext in ("pdf", "log", "aux", "toc")] + \
        ["plain.pdf", "plain.log"]


CORPORA = (("latex-documents", ["--fmt", "latex"], 2), ("documents", [], 1), ("plain-inputs", [], 1))


def typeset_corpus(hxt, folder, env):
    """The engine tests' documents, typeset in copies of their folders; their files' names."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
    names = []
    for corpus, options, runs in CORPORA:
        source = os.path.join(root, "tests", "engine", corpus)
        copy = os.path.join(folder, corpus)
        shutil.copytree(source, copy)
        for entry in sorted(os.listdir(source)):
            if not entry.endswith(".tex"):
                continue
            with open(os.path.join(source, entry), errors="replace") as text:
                if "engine: unicode" in text.readline():
                    continue
            job = entry[:-4]
            for _ in range(runs):
                run([hxt] + options + ["--interaction", "batchmode", job], copy, env)
            names += [os.path.join(corpus, job + ext) for ext in (".pdf", ".log")]
    return names


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--corpus"]
    corpus = len(arguments) != len(sys.argv) - 1
    if len(arguments) != 2:
        print(__doc__.strip().split("\n")[2].strip())
        return 2
    if not shutil.which("bibtex"):
        print("same output: skipped, bibtex is missing")
        return 0
    env = dict(os.environ, SOURCE_DATE_EPOCH="1767225600", FORCE_SOURCE_DATE="1")
    work = tempfile.mkdtemp(prefix="zendri-same-output-")
    differ = False
    try:
        names = None
        optional = set()  # the corpus's files: a document may write no PDF with either build
        for index, build in enumerate(arguments):
            folder = os.path.join(work, str(index))
            os.makedirs(folder)
            hxt = os.path.join(os.path.abspath(build), "hxt-tex")
            names = typeset(hxt, folder, env)
            if corpus:
                optional = set(typeset_corpus(hxt, folder, env))
                names += sorted(optional)
        for name in names:
            paths = [os.path.join(work, str(index), name) for index in (0, 1)]
            present = [os.path.exists(path) for path in paths]
            if not any(present) and name in optional:
                continue
            if not all(present):
                print(f"same output: {name}: missing")
                differ = True
                continue
            contents = [open(path, "rb").read() for path in paths]
            same = contents[0] == contents[1]
            differ = differ or not same
            print(f"same output: {name}: {'same' if same else 'DIFFERENT'} ({len(contents[0])} bytes)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
