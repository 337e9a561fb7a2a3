#!/usr/bin/env python3
"""Writes resources/autocompleted_commands.txt, the built-in command list of completion.

The list starts with the hand-written entries of tools/autocomplete/handwritten.txt (identity lines,
the kernel's and the common packages' commands with descriptions and templates); then come the
entries read from the installed TeX distribution's macro files: the commands and environments that
the LaTeX kernel and the common packages define with \\newcommand, \\DeclareRobustCommand,
\\NewDocumentCommand, \\DeclareMathOperator, \\newenvironment and the like (with their argument
counts as templates), the packages and document classes found, and the bibliography styles.
A name already present is not repeated (the first entry of a name wins when the list is read).

Usage: generate-autocompleted-commands.py [TEXMF-DIST] [OUTPUT]
"""
import os
import re
import sys

TEXMF = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/texlive/texmf-dist"
HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "resources", "autocompleted_commands.txt")
LATEX = os.path.join(TEXMF, "tex", "latex")

# Packages whose document-level commands are listed: the kernel's own folders, then common ones.
PACKAGE_FOLDERS = ["base", "tools", "amsmath", "amsfonts", "amscls", "graphics", "hyperref", "natbib",
                   "cleveref", "xcolor", "geometry", "booktabs", "listings", "fancyhdr", "caption",
                   "enumitem", "url", "float", "subfig", "wrapfig", "multirow", "setspace", "titlesec",
                   "microtype", "todonotes", "csquotes", "minted", "tcolorbox", "mathtools", "siunitx",
                   "pdfpages", "placeins", "makecell", "lipsum", "xspace", "changepage", "fancyvrb",
                   "glossaries", "acronym", "algorithms", "algorithmicx", "algorithm2e", "appendix",
                   "threeparttable", "ragged2e", "hyphenat", "parskip", "tocloft", "footmisc", "comment"]
# Packages and classes offered after \usepackage and \documentclass besides the kernel's.
EXTRA_PACKAGES = ["amsmath", "amssymb", "amsthm", "amsfonts", "graphicx", "hyperref", "natbib", "biblatex",
                  "cleveref", "xcolor", "geometry", "booktabs", "listings", "fancyhdr", "caption", "subcaption",
                  "enumitem", "url", "float", "subfig", "wrapfig", "multirow", "setspace", "titlesec",
                  "microtype", "todonotes", "csquotes", "minted", "tcolorbox", "mathtools", "siunitx", "tikz",
                  "pgfplots", "babel", "polyglossia", "fontspec", "inputenc", "fontenc", "lmodern", "pdfpages",
                  "placeins", "makecell", "lipsum", "xspace", "fancyvrb", "glossaries", "acronym", "algorithm",
                  "algpseudocode", "algorithm2e", "appendix", "threeparttable", "ragged2e", "parskip",
                  "tocloft", "footmisc", "comment", "longtable", "tabularx", "array", "multicol", "verbatim",
                  "xparse", "etoolbox", "ifthen", "calc", "graphics", "color", "textcomp", "upquote"]
EXTRA_CLASSES = ["amsart", "amsbook", "amsproc", "beamer", "memoir", "scrartcl", "scrreprt", "scrbook",
                 "scrlttr2", "standalone", "moderncv", "revtex4-1", "llncs", "IEEEtran", "elsarticle"]

NAME = r"\\([A-Za-z]+)(?![A-Za-z@])"
COMMAND_DEFINITION = re.compile(
    r"\\(?:newcommand|renewcommand|providecommand|DeclareRobustCommand|newrobustcmd)\*?\s*\{?\s*" + NAME +
    r"\s*\}?\s*(?:\[(\d)\])?\s*(\[)?")
DOCUMENT_COMMAND = re.compile(
    r"\\(?:NewDocumentCommand|DeclareDocumentCommand|ProvideDocumentCommand|RenewDocumentCommand)\s*\{?\s*" +
    NAME + r"\s*\}?\s*\{([^{}]*(?:\{[^{}]*\}[^{}]*)*)\}")
MATH_OPERATOR = re.compile(r"\\DeclareMathOperator\*?\s*\{?\s*" + NAME)
ENVIRONMENT_DEFINITION = re.compile(
    r"\\(?:newenvironment|renewenvironment|NewDocumentEnvironment|DeclareDocumentEnvironment|newtheorem)"
    r"\*?\s*\{([A-Za-z]+\*?)\}")


def read_text(path):
    with open(path, "rb") as handle:
        return handle.read().decode("latin-1")


def strip_comments(text):
    return "\n".join(re.sub(r"(?<!\\)%.*", "", line) for line in text.split("\n"))


def template(name, mandatory, optional_first):
    text = "\\" + name
    if optional_first:
        text += "[]"
        mandatory -= 1
    return text + "{}" * max(mandatory, 0)


def xparse_counts(spec):
    """Mandatory and optional arguments of an xparse argument specification."""
    mandatory = optional = 0
    i = 0
    while i < len(spec):
        c = spec[i]
        if c in "mrRv":
            mandatory += 1
        elif c in "oOdD":
            optional += 1
        if i + 1 < len(spec) and spec[i + 1] == "{":
            depth = 0
            while i + 1 < len(spec):
                i += 1
                depth += spec[i] == "{"
                depth -= spec[i] == "}"
                if depth == 0:
                    break
        i += 1
    return mandatory, optional


def scan_package_folder(folder, commands, environments):
    root = os.path.join(LATEX, folder)
    if not os.path.isdir(root):
        return
    for directory, _, files in sorted(os.walk(root)):
        for file in sorted(files):
            if not file.endswith((".sty", ".cls", ".ltx")):
                continue
            # Rollback copies of older releases, and the kernel's newsletters.
            if re.search(r"-\d{4}-\d{2}-\d{2}", file) or file.startswith("ltnews"):
                continue
            package = os.path.splitext(file)[0]
            text = strip_comments(read_text(os.path.join(directory, file)))
            for match in COMMAND_DEFINITION.finditer(text):
                name, count, optional = match.group(1), int(match.group(2) or 0), bool(match.group(3))
                commands.setdefault(name, (package, template(name, count, optional and count > 0)))
            for match in DOCUMENT_COMMAND.finditer(text):
                name = match.group(1)
                mandatory, optional = xparse_counts(match.group(2))
                text_template = "\\" + name + "[]" * min(optional, 1) + "{}" * mandatory
                commands.setdefault(name, (package, text_template))
            for match in MATH_OPERATOR.finditer(text):
                commands.setdefault(match.group(1), (package, "\\" + match.group(1)))
            for match in ENVIRONMENT_DEFINITION.finditer(text):
                environments.setdefault(match.group(1), package)


def find_file(name, extension):
    for directory, _, files in os.walk(LATEX):
        if name + extension in files:
            return True
    return False


def main():
    with open(os.path.join(HERE, "autocomplete", "handwritten.txt"), encoding="utf-8") as handle:
        handwritten = handle.read()
    known = set()
    for line in handwritten.split("\n"):
        line = line.strip(" \t")
        if not line or line[0] in "%=":
            continue
        head = re.split(r"[|@]", line)[0].strip(" \t")
        first, _, name = head.rpartition(":")
        known.add((first, name.lstrip("*")))

    commands, environments = {}, {}
    for folder in PACKAGE_FOLDERS:
        scan_package_folder(folder, commands, environments)

    lines = ["% Built-in command list of completion, written by tools/generate-autocompleted-commands.py",
             "% from tools/autocomplete/handwritten.txt and the macro files of the installed TeX",
             "% distribution; edit those, not this file.", "", handwritten.rstrip("\n"), "",
             "% Commands defined by the kernel and the common packages."]
    for name in sorted(commands):
        package, text_template = commands[name]
        if ("", name) in known or len(name) < 2:
            continue
        known.add(("", name))
        description = "e.g. " + text_template if text_template != "\\" + name else ""
        lines.append(name + ("|" + description if description else "") + " @" + package)

    lines.append("% Environments defined by the kernel and the common packages.")
    for name in sorted(environments):
        if ("begin", name) in known:
            continue
        known.add(("begin", name))
        lines.append("begin:" + name + " @" + environments[name])

    lines.append("% Packages, document classes and bibliography styles found in the distribution.")
    packages = set()
    for folder in ["base", "tools", "graphics", "amsmath", "amsfonts", "amscls"]:
        root = os.path.join(LATEX, folder)
        if os.path.isdir(root):
            packages.update(os.path.splitext(f)[0] for f in os.listdir(root) if f.endswith(".sty"))
    packages.update(name for name in EXTRA_PACKAGES if find_file(name, ".sty"))
    for name in sorted(packages):
        if ("usepackage", name) not in known:
            lines.append("usepackage:" + name)
    classes = set()
    base = os.path.join(LATEX, "base")
    if os.path.isdir(base):
        classes.update(os.path.splitext(f)[0] for f in os.listdir(base) if f.endswith(".cls"))
    classes.update(name for name in EXTRA_CLASSES if find_file(name, ".cls"))
    for name in sorted(classes):
        lines.append("documentclass:" + name)
    bst = os.path.join(TEXMF, "bibtex", "bst")
    styles = set()
    for folder in ["base", "natbib"]:
        root = os.path.join(bst, folder)
        if os.path.isdir(root):
            styles.update(os.path.splitext(f)[0] for f in os.listdir(root) if f.endswith(".bst"))
    for name in sorted(styles):
        lines.append("bibliographystyle:" + name)
    for name in ["empty", "plain", "headings", "myheadings"]:
        lines.append("pagestyle:" + name)
        lines.append("thispagestyle:" + name)
    for name in ["arabic", "roman", "Roman", "alph", "Alph"]:
        lines.append("pagenumbering:" + name)

    with open(OUTPUT, "w", encoding="utf-8") as handle:
        handle.write("\n".join(lines) + "\n")
    print("wrote", OUTPUT, len(lines), "lines")


if __name__ == "__main__":
    main()
