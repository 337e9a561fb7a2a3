// Generated bibliographies of thousands of entries with realistic fields (several authors with
// particles, junior parts and accents, long titles, journals, books, proceedings, cross
// references, string macros): the .bbl must equal Debian's bibtex's. Each once ran out of the
// fixed string pool (800 entries did) and lost the whole bibliography.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

// A small deterministic generator, so that a failure names the same input every run.
class Generator {
public:
  explicit Generator(uint64_t seed) : _state(seed) {}
  // Gives a number from 0 to bound - 1, so bound must not be zero. The multiplication wraps modulo
  // 2^64, which unsigned arithmetic defines. The shift keeps the upper 31 bits of the state,
  // because the low bits of such a generator repeat after short periods.
  uint32_t next(uint32_t bound) {
    _state = _state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(_state >> 33) % bound;
  }
  // The table's length is deduced, so a table can grow without a count to update; a new length
  // does change the text that a given seed produces.
  template <std::size_t N>
  char const* pick(char const* const (&choices)[N]) {
    return choices[next(N)];
  }

private:
  uint64_t _state;
};

constexpr char const* kFirstNames[] = {"Ada", "Bernhard", "Chen", "Dorothea", "Emil", "Fran{\\c{c}}oise", "G{\\\"u}nter",
                                       "Hiroshi", "Ingrid", "J.~R.", "Kwame", "Ludwig", "Mar{\\'\\i}a", "Nils", "Olga",
                                       "P.", "Ravi", "Sigr{\\'u}n", "Tom{\\'a}s", "Wei"};
// The outer braces around the two-word surname make it one token for BibTeX, which would otherwise
// take its first word for a first name.
constexpr char const* kLastNames[] = {"Abel", "M{\\\"u}ller", "Nakamura", "{\\O}stergaard", "Smith", "Dvo{\\v{r}}{\\'a}k",
                                      "Okonkwo", "Ivanova", "{Garc{\\'\\i}a M{\\'a}rquez}", "Lef{\\`e}vre", "Zhang",
                                      "Bj{\\\"o}rk", "Kowalski", "Svensson", "{\\L}ukasiewicz", "Brown", "Rossi"};
constexpr char const* kParticles[] = {"van", "von", "de", "van der", "de la", "di"};
constexpr char const* kWords[] = {"analysis", "of", "the", "convergence", "for", "stochastic", "methods", "in", "{B}anach",
                                  "spaces", "a", "survey", "on", "graph", "colouring", "with", "applications", "to",
                                  "{TeX}", "typesetting", "quantum", "error", "correction", "and", "learning", "{F}ourier",
                                  "transforms", "revisited", "boundary", "layers", "in", "turbulent", "flows"};
// These go into the entry without added delimiters: the bare words are macros that the database
// defines, while the full titles bring their own quotes.
constexpr char const* kJournals[] = {"jacm", "cacm", "\"Journal of Applied Probability\"", "\"Annals of Mathematics\"",
                                     "\"Physical Review Letters\"", "\"SIAM Review\""};
constexpr char const* kPublishers[] = {"Springer", "Cambridge University Press", "Addison-Wesley", "Elsevier",
                                       "{O'Reilly}"};
// Bare macro names that the generated database does not define, so an article's month relies on
// the definitions in the style.
constexpr char const* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

std::string authors(Generator& g) {
  std::string text;
  // The inner draw picks the bound: one time in four it is 9, giving 1 to 9 authors, otherwise 3,
  // giving 1 to 3.
  uint32_t const count = 1 + g.next(g.next(4) == 0 ? 9 : 3);
  for (uint32_t k = 0; k < count; ++k) {
    if (k > 0) {
      text += " and ";
    }
    // Of ten forms, 0 puts a particle before the surname, 1 adds a junior part and 2 may end the
    // list with "others"; the rest are plain "First Last". Form 2 also falls through to the plain
    // form unless this is the last of at least three names, since BibTeX gives "others" its
    // special meaning only at the end.
    uint32_t const form = g.next(10);
    if (form == 0) {
      text += std::string(g.pick(kParticles)) + " " + g.pick(kLastNames) + ", " + g.pick(kFirstNames);
    } else if (form == 1) {
      text += std::string(g.pick(kLastNames)) + ", Jr., " + g.pick(kFirstNames);
    } else if (form == 2 && k + 1 == count && count > 2) {
      text += "others";
    } else {
      text += std::string(g.pick(kFirstNames)) + " " + g.pick(kLastNames);
    }
  }
  return text;
}

std::string title(Generator& g) {
  std::string text = "{T}he";
  // 4 to 17 words follow the opening one.
  uint32_t const words = 4 + g.next(14);
  for (uint32_t k = 0; k < words; ++k) {
    text += std::string(" ") + g.pick(kWords);
  }
  return text;
}

std::string database(int entries, uint64_t seed) {
  Generator g(seed);
  // Macros are expanded as a field is read, so both definitions must come before the first entry
  // that uses them.
  std::string bib = "@string{jacm = \"Journal of the ACM\"}\n@string{cacm = \"Communications of the ACM\"}\n"
                    "@preamble{\"\\newcommand{\\noopsort}[1]{}\"}\n";
  // This parent comes on top of the requested number of entries, so the test expects one more item
  // in the output.
  bib += "@proceedings{proc0, editor = {Ada Abel and Emil Smith}, title = {Proceedings of the Generated Conference},"
         " booktitle = {Proceedings of the Generated Conference}, year = 2001, publisher = {Springer}}\n";
  for (int k = 1; k <= entries; ++k) {
    // The running number keeps keys distinct; BibTeX would report a repeated key and ignore the
    // second entry.
    std::string const key = "key" + std::to_string(k);
    std::string const year = std::to_string(1950 + g.next(75));
    // Articles take two of the six values, so they are about a third of the entries and each other
    // type about a sixth.
    switch (g.next(6)) {
    case 0:
    case 1:
      // The first page is at most 500 and the last at least 501, so a range never runs backwards.
      bib += "@article{" + key + ",\n  author = {" + authors(g) + "},\n  title = {" + title(g) + "},\n  journal = " +
             g.pick(kJournals) + ",\n  volume = {" + std::to_string(1 + g.next(80)) + "},\n  number = {" +
             std::to_string(1 + g.next(12)) + "},\n  pages = {" + std::to_string(1 + g.next(500)) + "--" +
             std::to_string(501 + g.next(500)) + "},\n  month = " + g.pick(kMonths) + ",\n  year = " + year + "\n}\n\n";
      break;
    case 2:
      bib += "@book{" + key + ",\n  " + (g.next(5) == 0 ? "editor" : "author") + " = {" + authors(g) +
             "},\n  title = {" + title(g) + "},\n  publisher = {" + g.pick(kPublishers) +
             "},\n  address = {Berlin},\n  edition = {Second},\n  year = {" + year + "}\n}\n\n";
      break;
    case 3:
      // About one in eight has no booktitle of its own and must inherit it from proc0 through the
      // cross reference.
      bib += "@inproceedings{" + key + ",\n  author = {" + authors(g) + "},\n  title = {" + title(g) + "},\n  " +
             (g.next(8) == 0 ? std::string("crossref = {proc0}") : "booktitle = {Proceedings of " + title(g) + "}") +
             ",\n  pages = {" + std::to_string(1 + g.next(300)) + "--" + std::to_string(301 + g.next(300)) +
             "},\n  year = " + year + "\n}\n\n";
      break;
    case 4:
      bib += "@techreport{" + key + ",\n  author = {" + authors(g) + "},\n  title = {" + title(g) +
             "},\n  institution = {Institute of " + g.pick(kWords) + "},\n  number = {TR-" +
             std::to_string(g.next(9999)) + "},\n  year = " + year + "\n}\n\n";
      break;
    default:
      // Here the month stands inside the braces of the note, so it stays plain text such as "jan"
      // and is not expanded as a macro.
      bib += "@misc{" + key + ",\n  author = {" + authors(g) + "},\n  title = {" + title(g) +
             "},\n  howpublished = {\\url{https://example.org/" + key + "}},\n  note = {Accessed " + g.pick(kMonths) +
             " " + year + "},\n  year = " + year + "\n}\n\n";
    }
  }
  return bib;
}

struct LargeCase {
  int entries;
  char const* style;
  bool reported = false; // a damaged entry after the first block of the database
};

class BibtexLargeBibliographies : public ::testing::TestWithParam<LargeCase> {};

TEST_P(BibtexLargeBibliographies, OutputMatchesDebianBibtex) {
  LargeCase const c = GetParam();
  if (treeFile(std::string(c.style) + ".bst").empty()) {
    GTEST_SKIP() << c.style << ".bst is not installed";
  }
  // The entry count is also the seed, so the plain and alpha cases of 2000 entries read the same
  // database.
  Files files = {
      {"j.aux", std::string("\\citation{*}\n\\bibstyle{") + c.style + "}\n\\bibdata{big}\n"},
      {std::string(c.style) + ".bst", std::string("tree:") + c.style + ".bst"},
      {"big.bib", database(c.entries, static_cast<uint64_t>(c.entries))},
  };
  if (c.reported) {
    // Spaces before the first entry put a line end last in the first 64 KiB block a database is
    // read in, and a damaged entry after it is reported by its line: a line end read twice, or
    // one lost across the blocks, moves it.
    std::string& bib = files["big.bib"];
    std::size_t const block = std::size_t(1) << 16;
    // Finds the last line end at or before index 65535. If it is at 65500, 35 spaces in front move
    // it to 65535, the block's last byte. BibTeX skips text outside entries, so the spaces only
    // shift positions.
    std::size_t const lastEnd = bib.rfind('\n', block - 1);
    // The title has no value, which is an error but not a fatal one: the entry still reaches the
    // output and is counted below.
    bib = std::string(block - 1 - lastEnd, ' ') + bib + "@misc{broken, title = }\n";
    // Fails if a change to the generated text or the padding no longer puts a line end on the
    // block boundary, where the case would otherwise pass without testing it.
    ASSERT_EQ(bib[block - 1], '\n');
  }
  Comparison const run = compareWithReference(files);
  EXPECT_EQ(run.ours.result->code(), BibtexResult::Code::Finished);
  EXPECT_NE(run.ours.result->history(), BibtexResult::History::Fatal) << run.ours.blg.substr(0, 2000);
  // Every entry is in the output.
  std::size_t items = 0;
  for (std::size_t at = run.ours.bbl.find("\\bibitem"); at != std::string::npos; at = run.ours.bbl.find("\\bibitem", at + 1)) {
    ++items;
  }
  // For the damaged case this is 3000 + 1 + 1 = 3002. The count is checked even where there is no
  // reference output to compare with.
  EXPECT_EQ(items, static_cast<std::size_t>(c.entries) + 1 + (c.reported ? 1 : 0));
  if (run.hasReference) {
    ASSERT_FALSE(run.reference.bbl.empty());
    EXPECT_EQ(run.ours.bbl, run.reference.bbl);
    EXPECT_EQ(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg));
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, BibtexLargeBibliographies,
                         ::testing::Values(LargeCase{2000, "plain"}, LargeCase{2000, "alpha"}, LargeCase{10000, "plain"},
                                           LargeCase{3000, "plain", true}),
                         [](::testing::TestParamInfo<LargeCase> const& info) {
                           // GoogleTest wants unique names of letters, digits and underscores,
                           // hence "3000_plain_damaged"; a style name with a hyphen would not do.
                           return std::to_string(info.param.entries) + "_" + info.param.style +
                                  (info.param.reported ? "_damaged" : "");
                         });

} // namespace
} // namespace hxt::bibtest
