// Malformed .aux, .bib and .bst input: each case must give the transcript and the .bbl that
// Debian's bibtex gives for the same files, and the run must end through its summary.
#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

using namespace std::string_view_literals;

struct MalformedCase {
  char const* name;
  char const* aux;
  std::string_view bib; // may hold NUL bytes
  std::string_view bst; // empty: plain.bst from the tree
};

constexpr char const* kAuxAll = "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n";

// A style that names a function nobody defined, and one that uses it as a command argument.
constexpr char const* kUndefinedFunctionStyle =
    "ENTRY { title } {} {}\n"
    "FUNCTION {out} { cite$ write$ undefined.fn newline$ }\n"
    "\n"
    "READ\n"
    "ITERATE {out}\n"
    "ITERATE {no.such.function}\n"
    "\n"
    "EXECUTE {out}\n";

// One mistake of every kind a style can make in its commands and definitions; each command
// error skips to the next empty line.
constexpr char const* kStyleErrors =
    "ENTRY { title note } {} { lab }\n"
    "\n"
    "entry2\n"
    "\n"
    "INTEGERS { n title }\n"
    "\n"
    "FUNCTION {f} { #1 #-2 + #12x #- f 'nosuch nosuch.either { #3 } }\n"
    "FUNCTION {h} { \"open\n"
    "}\n"
    "\n"
    "FUNCTION {misc} { cite$ write$ note write$ newline$ }\n"
    "\n"
    "MACRO {jan} {\"January\"}\n"
    "MACRO {jan} {\"Janvier\"}\n"
    "\n"
    "MACRO {feb} {February}\n"
    "\n"
    "?odd\n"
    "\n"
    "EXECUTE {f}\n"
    "\n"
    "READ\n"
    "READ\n"
    "\n"
    "MACRO {mar} {\"March\"}\n"
    "\n"
    "ITERATE {title}\n"
    "\n"
    "ITERATE {call.type$}\n"
    "EXECUTE {f}\n"
    "SORT\n"
    "REVERSE {misc}\n"
    "strings { s1 s2 }\n"
    "FUNCTION {g} { s1 g }\n";

constexpr MalformedCase kCases[] = {
    {"unbalanced braces", kAuxAll,
     "@article{a, title = {Foo {bar}, year = 1999}\n@article{b, title = \"x}y\", year = 1}\n@book{c, title={C}}\n"sv, {}},
    {"unterminated string", kAuxAll, "@article{a, title = \"Foo, year = 1999}\n\n@book{c, title={C}}\n"sv, {}},
    {"missing comma", kAuxAll, "@article{a title = {x}}\n@article{b, title = {x} year = {1}}\n"sv, {}},
    {"missing equals sign", kAuxAll, "@article{a, title {x}}\n@misc{b, note = {n}}\n"sv, {}},
    {"duplicate keys", kAuxAll, "@article{a, title = {One}}\n@article{A, title = {Two}}\n@book{a, title={Three}}\n"sv,
     {}},
    {"cross reference to a missing entry", kAuxAll,
     "@inproceedings{a, crossref = {zz}, title = {T}, author = {A. B}, booktitle={B}, year=1}\n"sv, {}},
    {"nested cross references", "\\citation{a,b}\n\\bibstyle{s}\n\\bibdata{d}\n",
     "@inproceedings{a, crossref = {p}, title = {T}, author = {A. B}}\n"
     "@inproceedings{b, crossref = {p}, title = {U}, author = {C. D}}\n"
     "@proceedings{p, crossref = {q}, title = {P}, year = 1}\n@proceedings{q, title = {Q}, year = 2}\n"sv,
     {}},
    {"undefined macro and macro in its own definition", kAuxAll,
     "@string{me = me # \"x\"}\n@misc{a, note = nomacro # { and } # me, year = jan}\n"sv, {}},
    {"end of file inside an entry", kAuxAll, "@misc{a, note = {open\n"sv, {}},
    {"entry type and extra field", kAuxAll, "@strange{a, title = {x}}\n@misc{b, note={1}, NOTE={2}}\n"sv, {}},
    {"illegal identifier characters", kAuxAll, "@misc{a, (note) = {x}}\n@misc{b, note = {y}}\n@{c}\n"sv, {}},
    {"comment holding an entry", kAuxAll, "@comment{@misc{a, note = {in comment}}}\n@misc(b, note = {parens})\n"sv,
     {}},
    {"NUL bytes and bytes that are not UTF-8", kAuxAll,
     "@misc{a, note = {x\0y}}\n@misc{b\xff, note = {caf\xe9 \xc3\x28}}\n@misc{c\0, note = {z}}\n"sv, {}},
    {"style with an undefined function", kAuxAll, "@misc{a, title = {x}}\n"sv, kUndefinedFunctionStyle},
    {"style with NUL bytes and bytes that are not UTF-8", kAuxAll, "@misc{a, title = {x}}\n"sv,
     "ENTRY { title } {} {}\n\nFUNCTION {misc} { cite$ write$ \"\xff\xfe\" write$ \0 newline$ }\n\n\0junk\n\n"
     "READ\nITERATE {call.type$}\n"sv},
    // Each open group reports the end of the style in turn, inner first, as bibtex's levels do.
    {"style ending inside nested groups", kAuxAll, "@misc{a, title = {x}}\n"sv,
     "ENTRY { title } {} {}\nFUNCTION {f} { { { #1 'skip$ {\n"sv},
    {"style command and definition errors", kAuxAll, "@misc{a, note = jan # { } # feb}\n@misc{b, note = {n}}\n"sv,
     kStyleErrors},
    {"aux argument errors",
     "\\citation{a, b}\n\\citation{c}x\n\\citation{d,D,e}\n\\citation{*}\n\\citation{*}\n\\bibdata{d,d}\n"
     "\\bibdata{d}\n\\bibstyle{s}\n\\bibstyle{s}\n\\@input{chapter.tex}\n\\@input{missing.aux}\n\\citation{f\n",
     "@misc{a, note={1}}\n@misc{d, note={2}}\n"sv, {}},
    {"missing style and database", "\\citation{a}\n\\bibstyle{nostyle}\n\\bibdata{nodb}\n", ""sv, {}},
};

class BibtexMalformedInput : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(BibtexMalformedInput, GivesTheMessagesOfDebianBibtex) {
  if (!referenceAvailable()) {
    GTEST_SKIP() << "Debian's bibtex is not installed";
  }
  MalformedCase const& c = GetParam();
  // The byte strings hold NUL bytes: take their whole length.
  std::string const bib(c.bib);
  Files files = {{"j.aux", c.aux}, {"d.bib", bib}};
  files["s.bst"] = !c.bst.empty() ? std::string(c.bst) : std::string("tree:plain.bst");
  Comparison const run = compareWithReference(files);
  EXPECT_EQ(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg));
  EXPECT_EQ(run.ours.bbl, run.reference.bbl);
  EXPECT_EQ(run.ours.result->code(), BibtexResult::Code::Finished);
}

INSTANTIATE_TEST_SUITE_P(Cases, BibtexMalformedInput, ::testing::ValuesIn(kCases),
                         [](::testing::TestParamInfo<MalformedCase> const& info) {
                           std::string name;
                           for (char const* p = info.param.name; *p != 0; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

} // namespace
} // namespace hxt::bibtest
