#!/usr/bin/env python3
"""The speed guard: our command-line engine beside TeX Live on two generated documents.

    bench/tex/speed/speed-check.py [BUILD_DIR] [--baseline OTHER_BUILD_DIR] [--rounds N]

Run it before calling a change done. The LaTeX article (65 pages, T1 + lmodern, a bibliography,
a contents) is typeset with BUILD_DIR/hxt-tex --fmt latex and with pdflatex; the plain document
(668 pages) with BUILD_DIR/hxt-tex and with pdftex. Whole processes, in turn (ABAB...), after the
auxiliary files have settled; the figure is the median of the rounds' ratios of wall time (below
1.0 we are faster), which holds up on a busy machine far better than either time alone.

With --baseline the other build's hxt-tex (the same change without the edit, say) runs in the
same rounds (ABCABC...), and each document's line shows both ratios: a change that makes either
worse by more than the rounds' spread is not done. Without it the ratios are held against the
marks below (measured on a quiet machine: 0.62 and 0.83). The exit status is 1 when a ratio is
above its mark or, with --baseline, more than 5% above the baseline's; 0 otherwise, and when
hxt-tex or a TeX Live program is missing (nothing to compare). It takes 30-60 s.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
MARKS = {"article": 0.75, "plain": 0.95}
BASELINE_SLACK = 1.05


def run(cmd, cwd):
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def rounds_of(commands, rounds):
    """Each (command, folder) once as a warm-up, then `rounds` times in turn; the times by round."""
    for cmd, cwd in commands:
        run(cmd, cwd)
    return [[run(cmd, cwd) for cmd, cwd in commands] for _ in range(rounds)]


def ratios(times, ours, peer):
    values = sorted(t[ours] / t[peer] for t in times)
    return statistics.median(values), values[0], values[-1]


def settle(cmd, folder):
    run(cmd, folder)
    run(["bibtex", "article"], folder)
    run(cmd, folder)
    run(cmd, folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(root, "build"))
    parser.add_argument("--baseline", help="another build whose hxt-tex runs in the same rounds")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    builds = [os.path.abspath(args.build)] + ([os.path.abspath(args.baseline)] if args.baseline else [])
    tools = [os.path.join(b, "hxt-tex") for b in builds]
    for tool in tools + [shutil.which(p) for p in ("pdflatex", "pdftex", "bibtex")]:
        if not tool or not os.path.exists(tool):
            print(f"speed check skipped: {tool or 'a TeX Live program'} is missing")
            return 0
    work = tempfile.mkdtemp(prefix="zendri-speed-")
    try:
        art = os.path.join(work, "art")
        subprocess.run([sys.executable, os.path.join(here, "gen_latex.py"), art], check=True)
        src = open(os.path.join(art, "article.tex")).read().split("\n")
        # pdflatex's branch of the generator's iftex switch, as plain lines
        src = src[:2] + [r"\usepackage[T1]{fontenc}", r"\usepackage{lmodern}"] + src[9:]
        open(os.path.join(art, "article.tex"), "w").write("\n".join(src))
        article = []
        for k, tool in enumerate(tools + [None]):
            folder = os.path.join(work, f"article{k}")
            shutil.copytree(art, folder)
            cmd = ([tool, "--fmt", "latex", "--interaction", "batchmode", "article"] if tool else
                   ["pdflatex", "-interaction=batchmode", "article"])
            settle(cmd, folder)
            article.append((cmd, folder))
        subprocess.run([sys.executable, os.path.join(here, "gen_plain.py"), os.path.join(work, "plain.tex"), "128"],
                       check=True)
        plain = [([tool, "--interaction", "batchmode", "plain"], work) for tool in tools]
        plain.append((["pdftex", "-interaction=batchmode", "plain"], work))
        results = {"article": rounds_of(article, args.rounds), "plain": rounds_of(plain, args.rounds)}
    finally:
        shutil.rmtree(work, ignore_errors=True)
    failed = False
    peer_names = {"article": "pdflatex", "plain": "pdftex"}
    peer = len(tools)
    for name, times in results.items():
        median, low, high = ratios(times, 0, peer)
        line = f"speed: {name}: hxt-tex / {peer_names[name]} = {median:.2f} (rounds {low:.2f}-{high:.2f})"
        if args.baseline:
            base, base_low, base_high = ratios(times, 1, peer)
            line += f"; baseline {base:.2f} (rounds {base_low:.2f}-{base_high:.2f})"
            if median > base * BASELINE_SLACK:
                line += "   <-- slower than the baseline: find what made the engine slower"
                failed = True
        elif median > MARKS[name]:
            line += f"   <-- above {MARKS[name]}: find what made the engine slower"
            failed = True
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
