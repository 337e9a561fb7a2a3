// The trace and statistics of a run: the final listing of files, entries, wizard-defined
// functions and strings, and the built-in call counts.
#include <gtest/gtest.h>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

TEST(BibtexTracing, ListingWithoutReadShowsEachCiteKeyAlone) {
  TemporaryFolder folder;
  materialise({{"j.aux", "\\citation{beta,Alpha}\n\\bibstyle{s}\n\\bibdata{d}\n"},
               {"d.bib", ""},
               {"s.bst", "ENTRY { note } {} {}\nFUNCTION {f} { #1 { skip$ } { skip$ } if$ }\n"}},
              folder.path());
  RunOutput const run = runOurs(folder.path(), "j", {.stats = false, .trace = true});
  EXPECT_NE(run.blg.find("The 1 database file is\n   d.bib\nThe style file is s.bst\n\nThe 2 entries:\nbeta\nAlpha\n"
                         "The wiz-defined functions are\n"),
            std::string::npos)
      << run.blg;
  // Inner groups are stored before the body that quotes them; a quote marker and the quoted
  // function share a line.
  EXPECT_NE(run.blg.find("5  quote_next_function    6  `'0'\n"), std::string::npos) << run.blg;
  EXPECT_NE(run.blg.find("--end-of-def--\n"), std::string::npos);
  EXPECT_NE(run.blg.find("The string pool is\n"), std::string::npos);
  EXPECT_EQ(run.blg.find("You've used"), std::string::npos);
}

TEST(BibtexTracing, StatisticsCountEveryBuiltInCall) {
  TemporaryFolder folder;
  materialise(expressionFiles("\"\" #0 'i := { i #12 < } { \"w\" write$ i #1 + 'i := } while$"), folder.path());
  RunOutput const run = runOurs(folder.path(), "j", {.stats = true, .trace = false});
  // Twelve writes in the loop and the final one of the expression files' function.
  EXPECT_NE(run.blg.find("\nwrite$ -- 13\n"), std::string::npos) << run.blg;
  EXPECT_NE(run.blg.find("\nwhile$ -- 1\n"), std::string::npos);
  EXPECT_NE(run.blg.find("You've used 0 entries,\n"), std::string::npos);
  EXPECT_EQ(run.blg.find("execute_fn"), std::string::npos);
  EXPECT_EQ(run.bbl, "wwwwwwwwwwww[]\n");
}

} // namespace
} // namespace hxt::bibtest
