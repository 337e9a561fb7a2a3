// Tests of hxt::coretext::parseGlyphToUnicodeList: which lines of the distribution's glyph list
// (glyphtounicode.tex) give entries, and the real list read through a named file as the
// command-line tool names it.
#include "platform/coretext/DistributionGlyphList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

TEST(DistributionGlyphListParse, CommentsAndMalformedEntriesGiveNothing) {
  std::string const text =
      "% glyphtounicode.tex: a comment line \\pdfglyphtounicode{commented}{0041}\n"
      "\\pdfglyphtounicode{A}{0041}\n"
      "\\pdfglyphtounicode{SS}{0053 0053}% a comment after the command\n"
      "\\pdfglyphtounicode{ff}{0066 0066} % \\pdfglyphtounicode{afterComment}{0042}\n"
      "\\pdfglyphtounicode{tfm:ecrm1000/SS}{00530053}\n"
      "\\pdfglyphtounicode{bad}{00G1}\n"
      "\\pdfglyphtounicode{short}{041}\n"
      "\\pdfglyphtounicode{unclosed}{0041\n"
      "  \\pdfglyphtounicode{indented}{00E9}\n"
      "no comment sign here, then \\pdfglyphtounicode{Euro}{20AC}\n";
  auto const entries = hxt::coretext::parseGlyphToUnicodeList(text);
  std::map<std::string, std::string, std::less<>> const expected{
      {"A", "0041"},     {"SS", "00530053"},     {"ff", "00660066"},      {"tfm:ecrm1000/SS", "00530053"},
      {"indented", "00e9"}, {"Euro", "20ac"}};
  // "unclosed" runs on to the next closing brace and is not hexadecimal digits then.
  EXPECT_EQ(entries, expected);
}

// The process reads the list once: the other tests of the binary that look entries up read the
// same installed list, which kpsewhich finds.
TEST(DistributionGlyphListParse, ReadsTheListTheToolNames) {
  std::string path;
  if (FILE* pipe = ::popen("kpsewhich glyphtounicode.tex 2>/dev/null", "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      path += buffer;
    }
    ::pclose(pipe);
  }
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
    path.pop_back();
  }
  if (path.empty()) {
    GTEST_SKIP() << "the distribution's glyph list is not installed";
  }
  hxt::coretext::useDistributionGlyphListAt(path);
  EXPECT_EQ(hxt::coretext::distributionGlyphListHex("SS"), "00530053");
  EXPECT_EQ(hxt::coretext::distributionGlyphListHex("coproduct"), "2a3f");
  EXPECT_EQ(hxt::coretext::distributionGlyphListHex("no-such-glyph-name"), "");
  // Every entry of the list is looked up as the parse of its text gives it (the first of a name).
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  auto const entries = hxt::coretext::parseGlyphToUnicodeList(text.str());
  EXPECT_GT(entries.size(), 4000u);
  for (auto const& [name, digits] : entries) {
    size_t const slash = name.find('/');
    if (name.compare(0, 4, "tfm:") == 0 && slash != std::string::npos) {
      EXPECT_EQ(hxt::coretext::distributionGlyphListHex(name.substr(slash + 1), name.substr(4, slash - 4)), digits)
          << name;
    } else {
      EXPECT_EQ(hxt::coretext::distributionGlyphListHex(name), digits) << name;
    }
  }
}

} // namespace
