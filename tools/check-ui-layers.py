#!/usr/bin/env python3
"""Lists every include in ui/ that reaches from a folder to one above it.

The interface folders stand in one order, from the application shell at the top down to the
view kit and the resources at the bottom; a folder may include its own headers and those of the
folders below it, never one above. A folder missing from the order is reported too, so that a
new folder has to be given its place.

Usage: tools/check-ui-layers.py [REPO]   (exit 1 when an include goes upwards)
"""
import os
import re
import sys

# Top first. Folders on one line are siblings: neither includes the other.
LAYERS = [
    ["shell"],
    ["projectwindow"],
    ["sidebar"],
    ["organiser", "preferences"],
    ["document"],
    ["editor", "viewer"],
    ["shared"],
    ["kit"],
    ["resources"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"ui/([^/"]+)/([^"]+)"')


def main() -> int:
    repo = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    ui = os.path.join(repo, "ui")
    level = {folder: depth for depth, row in enumerate(LAYERS) for folder in row}
    problems = []
    for folder in sorted(os.listdir(ui)):
        if os.path.isdir(os.path.join(ui, folder)) and folder not in level:
            problems.append(f"ui/{folder}: a folder with no place in the order")
    for root, _, files in os.walk(ui):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            source = os.path.relpath(path, ui).split(os.sep)[0]
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    found = INCLUDE.match(line)
                    if not found or found.group(1) == source:
                        continue
                    target = found.group(1)
                    if source in level and target in level and level[target] > level[source]:
                        continue
                    shown = os.path.relpath(path, repo)
                    problems.append(f"{shown}:{number}: ui/{source} includes ui/{target}/{found.group(2)}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} includes against the order of the interface folders")
        return 1
    print("no include goes against the order of the interface folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
