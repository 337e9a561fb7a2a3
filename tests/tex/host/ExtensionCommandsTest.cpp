// The engine's built-in extension primitives, called directly and from a run.
#include <gtest/gtest.h>

#include <string>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/ExtensionCommands.h"
#include "tex/host/PdfMetadataCache.h"

namespace hxt {
namespace {

// A PDF with the given number of empty pages, with a correct cross-reference table.
std::string tinyPdf(int pages) {
  std::vector<std::string> objects;
  // The object at index i is written as object i + 1: the catalog is 1, the page tree 2 and the
  // pages start at 3. The references in the strings rely on this order. With three pages the kids
  // are "3 0 R 4 0 R 5 0 R ".
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
  }
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's number. The
    // first is 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // Taken before the table is appended, as startxref must give the byte where the word xref
  // begins.
  size_t const xref = pdf.size();
  // The count is one more than the objects, because entry 0, the head of the free list, is written
  // too: three pages make five objects and six entries.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, n,
    // and a two-byte line end, here a space and a newline. Dropping that last space would shift
    // the entries after it.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(ExtensionCommands, StrcmpComparesCodePoints) {
  struct Case {
    char const* a;
    char const* b;
    char const* answer;
  };
  // A string that is a prefix of the other sorts first. The last case also tells code points from
  // signed bytes: as a signed char 0xC3 is -61, below z at 122, and the answer would be -1.
  Case const cases[] = {
      {"", "", "0"},      {"a", "b", "-1"},    {"b", "a", "1"},        {"ab", "abc", "-1"},
      {"abc", "ab", "1"}, {"abc", "abc", "0"}, {"\xC3\xA9", "z", "1"}, // é (U+00E9) after z
  };
  StrcmpCommand command;
  for (Case const& c : cases) {
    EXPECT_EQ(command.execute({c.a, c.b}).getStdString(), c.answer) << c.a << " / " << c.b;
  }
}

TEST(ExtensionCommands, FileCommandsAnswerFromTheSearchPaths) {
  test::EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  runner.layer->addTextFile("12345", "data.txt");
  auto paths = runner.fileAccessSet->searchPaths();
  PdfFileSizeCommand size;
  PdfFileModDateCommand date;
  // Both commands get the search paths before their first execute, and through them find the file
  // added to the runner's layer.
  ASSERT_EQ(size.safeInit(paths), nullptr);
  ASSERT_EQ(date.safeInit(paths), nullptr);

  EXPECT_EQ(size.execute({"data.txt"}).getStdString(), "5");
  std::string const stamp = date.execute({"data.txt"}).getStdString();
  // The 17 characters are "D:", 14 digits from the year down to the seconds, and the Z of UTC. The
  // digits are not compared, since they depend on when the file was made.
  EXPECT_EQ(stamp.size(), 17u) << stamp;
  EXPECT_EQ(stamp.substr(0, 2), "D:");
  EXPECT_EQ(stamp.back(), 'Z');

  // A missing file expands to nothing, without a diagnostic.
  hxc::test::CerrCapture cerr;
  EXPECT_EQ(size.execute({"missing.txt"}).getStdString(), "");
  EXPECT_EQ(date.execute({"missing.txt"}).getStdString(), "");
  EXPECT_EQ(cerr.text(), "");
}

TEST(ExtensionCommands, PageCountIsRememberedOnlyWhenFound) {
  test::EngineRunner runner;
  runner.layer->addTextFile(hxc::String(tinyPdf(3)), "three.pdf");
  // This file exists but holds no PDF, so it takes another path to the answer 0 than the missing
  // file does.
  runner.layer->addTextFile("not a pdf", "text.pdf");
  auto cache = std::make_shared<PdfMetadataCache>();
  ASSERT_EQ(cache->safeInit(runner.fileAccessSet->searchPaths()), nullptr);
  PdfPageCountCommand command;
  ASSERT_EQ(command.safeInit(cache), nullptr);

  EXPECT_EQ(command.execute({"three.pdf"}).getStdString(), "3");
  EXPECT_EQ(command.execute({"text.pdf"}).getStdString(), "0");
  EXPECT_EQ(command.execute({"missing.pdf"}).getStdString(), "0");
  // The two answers of 0 left no entry, so a file that turns up or becomes readable later can
  // still be counted.
  EXPECT_EQ(cache->pageCounts, (std::map<hxc::String, uint64_t>{{"three.pdf", 3}}));
  // The count is kept for the argument even when the file changes.
  runner.layer->addTextFile(hxc::String(tinyPdf(1)), "three.pdf");
  // A fresh count would give 1 here, so the 3 can only come from the cache.
  EXPECT_EQ(command.execute({"three.pdf"}).getStdString(), "3");
}

TEST(ExtensionCommands, InspectIntWithoutPrefixExpandsToNothing) {
  InspectHXIntCommand command;
  // The capture has to be in place before execute, which writes its diagnostic to cerr while it
  // runs.
  hxc::test::CerrCapture cerr;
  EXPECT_EQ(command.execute({"position"}).getStdString(), "");
  EXPECT_NE(cerr.text().find("InspectHXIntCommand::execute unknown int: 'position'"),
            std::string::npos);
}

// The primitives exist in a run under their names, with their values.
TEST(ExtensionCommands, PrimitivesExpandInARun) {
  auto outcome = test::runInitexJob("\\catcode`\\{=1 \\catcode`\\}=2 "
                                    "\\message{[\\pdfstrcmp{ab}{abc}][\\pdfstrcmp{b}{a}]}"
                                    "\n\\showthe\\pdfshellescape\n\\showthe\\synctex\n\\end\n");
  // \message prints what its argument expands to, so finding the answers there shows that
  // \pdfstrcmp is expandable; otherwise its name would be printed.
  EXPECT_NE(outcome.log.find("[-1][1]"), std::string::npos) << outcome.log;
  // \pdfshellescape is always 0; a fresh run sets \synctex.
  EXPECT_NE(outcome.log.find("> 0.\nl.2 \\showthe\\pdfshellescape"), std::string::npos)
      << outcome.log;
  EXPECT_NE(outcome.log.find("> 1.\nl.3 \\showthe\\synctex"), std::string::npos) << outcome.log;
}

// \ZendriTeXMode is 1 exactly in the engine where \ZendriTeXUnicodeMode is defined.
TEST(ExtensionCommands, ModeCommandsFollowTheCharacterMode) {
  for (bool const unicode : {false, true}) {
    // Each mode gets a runner of its own, as the character mode is fixed when the runner is made.
    test::EngineRunner runner(unicode);
    auto outcome =
        runner.run("\\catcode`\\{=1 \\catcode`\\}=2 "
                   "\\message{[\\number\\ZendriTeXMode]"
                   "[\\ifdefined\\ZendriTeXUnicodeMode defined\\else undefined\\fi]}\\end\n");
    // Both answers are looked for as one string, so a mode number that disagrees with the defined
    // name fails in either engine.
    std::string const expected = unicode ? "[1][defined]" : "[0][undefined]";
    EXPECT_NE(outcome.log.find(expected), std::string::npos) << outcome.log;
  }
}

} // namespace
} // namespace hxt
