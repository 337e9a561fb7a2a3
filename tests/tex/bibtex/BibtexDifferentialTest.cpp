// Differential runs of the engine's BibTeX against Debian's bibtex: fifteen styles over
// xampl.bib with every entry, over chosen keys with cross references, and over
// biblatex-examples.bib; the .bbl must be byte-equal and the transcript equal after the filter.
#include <gtest/gtest.h>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

struct Dataset {
  char const* name;
  char const* database;
  char const* citations;
};

// Chosen keys: one cited in other capitals than the database writes it, a key that no
// database holds, two children of one parent (which then stays), and children whose parent
// only one entry refers to (which is then dropped and its cross reference removed).
constexpr Dataset kDatasets[] = {
    {"every xampl entry", "xampl", "\\citation{*}\n"},
    {"chosen xampl keys", "xampl",
     "\\citation{Article-Full,inbook-crossref,book-crossref}\n"
     "\\citation{article-crossref,incollection-crossref,missing-key}\n"
     "\\citation{inproceedings-crossref,misc-full}\n"},
    {"every biblatex example", "biblatex-examples", "\\citation{*}\n"},
};

class BibtexStyles : public ::testing::TestWithParam<char const*> {};

TEST_P(BibtexStyles, OutputAndTranscriptMatchDebianBibtex) {
  if (!referenceAvailable()) {
    GTEST_SKIP() << "Debian's bibtex is not installed";
  }
  std::string const style = GetParam();
  if (treeFile(style + ".bst").empty()) {
    GTEST_SKIP() << style << ".bst is not installed";
  }
  for (Dataset const& dataset : kDatasets) {
    SCOPED_TRACE(dataset.name);
    std::string const database = dataset.database;
    Files const files = {
        {"j.aux", std::string(dataset.citations) + "\\bibstyle{" + style + "}\n\\bibdata{" + database + "}\n"},
        {style + ".bst", "tree:" + style + ".bst"},
        {database + ".bib", "tree:" + database + ".bib"},
    };
    Comparison const run = compareWithReference(files);
    ASSERT_FALSE(run.reference.bbl.empty());
    EXPECT_EQ(run.ours.bbl, run.reference.bbl);
    EXPECT_EQ(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg));
    EXPECT_EQ(run.ours.result->code(), BibtexResult::Code::Finished);
  }
}

INSTANTIATE_TEST_SUITE_P(Debian, BibtexStyles,
                         ::testing::Values("plain", "alpha", "abbrv", "unsrt", "apalike", "ieeetr", "siam",
                                           "acm", "plainnat", "abbrvnat", "unsrtnat", "chicago", "agsm",
                                           "amsplain", "amsalpha"),
                         [](::testing::TestParamInfo<char const*> const& info) { return std::string(info.param); });

} // namespace
} // namespace hxt::bibtest
