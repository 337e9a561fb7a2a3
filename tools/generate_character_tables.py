#!/usr/bin/env python3
"""Generates common/core/generated/CharacterTables.cpp from the Unicode Character Database.

The letter set and the seven equivalency tables of hxc::CharacterSet and
hxc::CharacterCompareOptions are data, not code: this script derives them once from Debian's
`unicode-data` package (/usr/share/unicode) and the output is kept as source, so builds need
neither Python nor the package.

Usage (from the repository root):
    python3 tools/generate_character_tables.py [UCD folder] > common/core/generated/CharacterTables.cpp

The letter set is every code point assigned by Unicode 5.2 (DerivedAge.txt) whose general
category is Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nl or No. Categories come from the installed
UnicodeData.txt; the few code points whose category crossed the set's boundary after 5.2 are
corrected from the 5.2 category (KNOWN_5_2_CATEGORIES below).

Equivalency tables hold ordered pairs (first, second) of distinct BMP code points that are both
letters or combining marks. Every table starts from the canonical decomposition, so canonically
equivalent characters (U+212A and U+004B, U+F900 and U+8C48) match under any option. Then:
  case       simple case folding (CaseFolding.txt statuses C and S) of each code point;
  diacritic  the combining marks are dropped (a decomposition made of marks only keeps them,
             so U+0340 matches U+0300);
  width      a <wide>/<narrow> form matches its target, directly or after full compatibility
             decomposition (U+FFA1 matches U+3131 and U+1100);
  combined   the foldings above applied in the order diacritic, width, case.
Two code points are paired when their folded forms meet. The single-option tables are
symmetric. The combined tables that ignore diacritics leave out the pairs whose first code
point is plain and whose second carries a diacritic (a combining mark in its canonical
decomposition): when more than diacritics differ, a decorated letter searched for does not
match a plain letter of the text. So (U+00E1, U+FF41) and (U+0130, U+0069) are in while
(U+FF41, U+00E1) and (U+0069, U+0130) are out. A combined table leaves out the pairs of the
narrower tables, which are looked up first, except that the all-options table repeats the
case-and-width pairs, so (U+FF41, U+0041) is in both.
"""

import sys
from collections import defaultdict

LETTER_CATEGORIES = {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nl", "No"}

# General categories in Unicode 5.2 of code points that changed category across the letter
# set's boundary in later versions: U+19DA was a decimal digit until Unicode 6.0, and the two
# Kannada signs were symbols until 6.1. With them the set has the 507 ranges of Unicode 5.2.
KNOWN_5_2_CATEGORIES = {
    0x0CF1: "So",
    0x0CF2: "So",
    0x19DA: "Nd",
}

TABLE_ORDER = [
    ("kCharacterCaseDiacriticEquivalencyTable", "CD"),
    ("kCharacterCaseDiacriticWidthEquivalencyTable", "CDW"),
    ("kCharacterCaseWidthEquivalencyTable", "CW"),
    ("kCharacterDiacriticWidthEquivalencyTable", "DW"),
    ("kCharacterCaseEquivalencyTable", "C"),
    ("kCharacterDiacriticEquivalencyTable", "D"),
    ("kCharacterWidthEquivalencyTable", "W"),
]


def read_lines(path):
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def load_unicode_data(folder):
    """Returns (category by code point, decomposition by code point) with ranges expanded."""
    categories = {}
    decompositions = {}
    range_start = None
    for fields in read_lines(folder + "/UnicodeData.txt"):
        code = int(fields[0], 16)
        name, category, decomposition = fields[1], fields[2], fields[5]
        if name.endswith(", First>"):
            range_start = code
            continue
        if name.endswith(", Last>"):
            for c in range(range_start, code + 1):
                categories[c] = category
            range_start = None
            continue
        categories[code] = category
        if decomposition:
            parts = decomposition.split()
            tag = parts[0] if parts[0].startswith("<") else None
            values = tuple(int(p, 16) for p in (parts[1:] if tag else parts))
            decompositions[code] = (tag, values)
    return categories, decompositions


def load_ages(folder):
    ages = {}
    for fields in read_lines(folder + "/DerivedAge.txt"):
        first, _, last = fields[0].partition("..")
        major, minor = (int(x) for x in fields[1].split("."))
        for c in range(int(first, 16), int(last or first, 16) + 1):
            ages[c] = (major, minor)
    return ages


def load_simple_case_folding(folder):
    folding = {}
    for fields in read_lines(folder + "/CaseFolding.txt"):
        if fields[1] in ("C", "S"):
            folding[int(fields[0], 16)] = int(fields[2], 16)
    return folding


def letter_ranges(categories, ages):
    members = []
    for c in sorted(categories):
        if ages.get(c, (99, 0)) > (5, 2):
            continue
        category = KNOWN_5_2_CATEGORIES.get(c, categories[c])
        if category in LETTER_CATEGORIES:
            members.append(c)
    ranges = []
    for c in members:
        if ranges and ranges[-1][0] + ranges[-1][1] == c:
            ranges[-1][1] += 1
        else:
            ranges.append([c, 1])
    return ranges


class Folding:
    def __init__(self, categories, decompositions, case_folding):
        self.categories = categories
        self.decompositions = decompositions
        self.case_folding = case_folding

    def is_mark(self, c):
        return self.categories.get(c, "Cn").startswith("M")

    def canonical(self, c):
        entry = self.decompositions.get(c)
        if entry is None or entry[0] is not None:
            return (c,)
        return tuple(x for part in entry[1] for x in self.canonical(part))

    def compatibility(self, c):
        entry = self.decompositions.get(c)
        if entry is None:
            return (c,)
        return tuple(x for part in entry[1] for x in self.compatibility(part))

    def has_diacritic(self, c):
        return any(self.is_mark(x) for x in self.canonical(c))

    def without_marks(self, key):
        base = tuple(x for x in key if not self.is_mark(x))
        return base if base else key

    def width_forms(self, c):
        forms = {c}
        entry = self.decompositions.get(c)
        if entry is not None and entry[0] in ("<wide>", "<narrow>") and len(entry[1]) == 1:
            forms.add(entry[1][0])
            full = self.compatibility(c)
            if len(full) == 1:
                forms.add(full[0])
        return forms

    def keys(self, c, options):
        keys = {self.canonical(c)}
        if "D" in options:
            keys = {self.without_marks(k) for k in keys}
        if "W" in options:
            widened = set()
            for key in keys:
                partial = [()]
                for x in key:
                    partial = [p + (w,) for p in partial for w in sorted(self.width_forms(x))]
                widened.update(partial)
            keys = widened
        if "C" in options:
            keys = {tuple(self.case_folding.get(x, x) for x in key) for key in keys}
        return keys


def equivalency_pairs(folding, candidates, options):
    by_key = defaultdict(set)
    for c in candidates:
        for key in folding.keys(c, options):
            by_key[key].add(c)
    pairs = set()
    for group in by_key.values():
        for first in group:
            for second in group:
                if first == second:
                    continue
                if (len(options) > 1 and "D" in options and folding.has_diacritic(second)
                        and not folding.has_diacritic(first)):
                    continue
                pairs.add((first, second))
    return sorted(pairs)


def emit(out, ranges, tables, source_version):
    out.write("// Character data of hxc::CharacterSet and hxc::CharacterCompareOptions, generated from\n")
    out.write(f"// the Unicode Character Database {source_version} (Debian package unicode-data).\n")
    out.write("// Do not edit: regenerate with\n")
    out.write("//   python3 tools/generate_character_tables.py > common/core/generated/CharacterTables.cpp\n")
    out.write("// Read-only constant data; safe to read from any thread.\n")
    out.write('#include "common/core/generated/CharacterTables.h"\n\n')
    out.write("namespace hxc::generated {\n\n")
    out.write(f"// {len(ranges)} ranges, closed by a negative entry.\n")
    out.write("CharacterSetRange const kLetterCharacterRanges[] = {\n")
    for first, count in ranges:
        out.write(f"    {{0x{first:X}, {count}}},\n")
    out.write("    {-1, -1},\n};\n\n")
    total = sum(len(pairs) for _, pairs in tables)
    out.write("// Pairs (first, second), table after table in the order of kEquivalencyTableSizes.\n")
    out.write(f"char16_t const kEquivalencyPairs[{2 * total}] = {{\n")
    for name, pairs in tables:
        out.write(f"    // {name}: {len(pairs)} pairs\n")
        for i in range(0, len(pairs), 8):
            row = ",".join(f"{a},{b}" for a, b in pairs[i:i + 8])
            out.write(f"    {row},\n")
    out.write("};\n\n")
    sizes = ", ".join(str(len(pairs)) for _, pairs in tables)
    out.write(f"std::size_t const kEquivalencyTableSizes[kEquivalencyTableCount] = {{{sizes}}};\n\n")
    out.write("} // namespace hxc::generated\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    with open(folder + "/DerivedAge.txt", encoding="utf-8") as handle:
        source_version = handle.readline().strip("# \n").replace("DerivedAge-", "").replace(".txt", "")
    categories, decompositions = load_unicode_data(folder)
    ages = load_ages(folder)
    folding = Folding(categories, decompositions, load_simple_case_folding(folder))
    candidates = [c for c in range(0x10000)
                  if categories.get(c, "Cn")[0] in "LM"]
    computed = {options: set(equivalency_pairs(folding, candidates, options))
                for _, options in TABLE_ORDER}
    tables = []
    for name, options in TABLE_ORDER:
        pairs = sorted(computed[options])
        if len(options) > 1:
            # A narrower table is consulted before any combined table that includes its options,
            # so the combined table need not repeat its pairs; the case-and-width pairs stay in
            # the all-options table, which keeps (U+FF41, U+0041) there too.
            narrower = [o for o in computed if o != options and set(o) < set(options) and o != "CW"]
            pairs = [p for p in pairs if not any(p in computed[o] for o in narrower)]
        tables.append((name, pairs))
    emit(sys.stdout, letter_ranges(categories, ages), tables, source_version)


if __name__ == "__main__":
    main()
