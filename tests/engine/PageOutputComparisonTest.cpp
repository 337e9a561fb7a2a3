// Whole plain TeX documents typeset by our engine and by pdftex, page for page. Each document
// runs through build/hxt-tex from our plain format (dumped once per process by `hxt-tex --ini`
// over the distribution's plain.tex) and through pdftex from its plain format (dumped the same
// way, with PDF output on an A4 page, the size our pages have), each in a folder of its own.
//
// The two runs must agree on:
// - the transcripts, whose documents trace with \tracingpages and \tracingoutput: equal after
//   LogComparison.h's normalisation, with pdftex's reports of its PDF output and each engine's
//   colour and link whatsits taken out (PageComparison.h);
// - the pages: as many, of the same sizes, and `qpdf --check` clean;
// - the text (`pdftotext -raw`) and every word's box within half a point (`pdftotext -raw
//   -bbox`), both read after our file's fonts are made to declare the ascent and descent that
//   pdftex's declare (cairo declares others; the glyphs' places do not change, only what
//   pdftotext takes as the words' heights); the reasons for the drawing order, for comparing
//   the text without blanks and for setting aside glyphs our file cannot name are given where
//   the checks are made;
// - the links (targets, pages and the stretch of the line they cover) and the named
//   destinations.
// Every page of both is also drawn at 100 dpi (`pdftoppm`) and the count of differing pixels
// per page printed ("[pixels] ..."); the check on the glyphs' places is the word boxes'.
//
// The documents: the hand-made ones under tests/engine/documents (each exercising a few
// features of the page builder, the output routine and ship-out; their colours and links come
// from documents/macros/driver.tex, which chooses each engine's own whatsits), Knuth's
// story.tex from the distribution, and a generated book of about forty pages
// (GeneratedDocument.h) whose table of contents is written with \write and read by a second
// run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/DifferentialSupport.h"
#include "tests/engine/GeneratedDocument.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"
#include "tests/tex/fonts/FontPeerSupport.h"

namespace hxt::test {
namespace {

std::filesystem::path pageOutputComparisonDocumentsFolder() {
  return hxc::test::testDataFolder().parent_path() / "engine" / "documents";
}

std::filesystem::path pageOutputComparisonHxtTexTool() {
  return builtTool("hxt-tex");
}

// Both plain formats, made once per process in a folder of their own that goes when the
// process ends: ours ("plain.dgst", e-TeX's extended mode) and pdftex's ("plain.fmt", e-TeX's
// extended mode, PDF output on A4 paper with pdftex's default origin one inch from the top
// left corner, where our pages have theirs).
class PlainFormats {
public:
  static PlainFormats const& shared() {
    static PlainFormats const formats;
    return formats;
  }
  PlainFormats(PlainFormats const&) = delete;
  PlainFormats& operator=(PlainFormats const&) = delete;

  std::filesystem::path ours;
  std::filesystem::path pdftex;
  std::string problem; // why a format is missing; empty when both were made

private:
  PlainFormats() {
    std::string folder =
        (std::filesystem::temp_directory_path() / "hxt-page-formats-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
      problem = "no temporary folder for the formats";
      return;
    }
    _folder = folder;
    std::string const plain = kpsewhich("plain.tex");
    PeerRun const made =
        runPeer(shellQuoted(pageOutputComparisonHxtTexTool().string()) + "  --interaction nonstopmode --ini --etex --output-dir " +
                shellQuoted(_folder.string()) + " " + shellQuoted(plain) + " '\\dump' </dev/null");
    ours = _folder / "plain.dgst";
    if (!std::filesystem::exists(ours)) {
      problem = "hxt-tex made no plain format:\n" + made.output;
    }
    (void)runPeer("cd " + shellQuoted(_folder.string()) +
                  " && max_print_line=2048 pdftex -ini -etex -interaction=nonstopmode "
                  "-jobname=plain '\\input plain \\pdfoutput=1 \\pdfpagewidth=210mm "
                  "\\pdfpageheight=297mm \\dump' </dev/null >/dev/null");
    pdftex = _folder / "plain.fmt";
    if (!std::filesystem::exists(pdftex)) {
      problem += "pdftex made no plain format\n";
    }
  }
  ~PlainFormats() {
    std::error_code ignored;
    if (!_folder.empty()) {
      std::filesystem::remove_all(_folder, ignored);
    }
  }
  std::filesystem::path _folder;
};

// One document: the name of its case and of its job. What goes into its folder is read or
// generated when its case runs (documentFiles), not when the cases are listed: every start of
// the test binary lists them, and most starts run none of them.
struct Document {
  enum class Source {
    handMade, // tests/engine/documents/<name>.tex, with the shared macros
    story,    // Knuth's story from the distribution
    book,     // the generated book
  };
  std::string name; // the test case's name
  std::string job;  // "<job>.tex" is the file run
  int runs = 1;     // a second run reads what the first wrote (the contents)
  Source source = Source::handMade;
};

// gtest's name for a document in its messages.
void PrintTo(Document const& document, std::ostream* out) {
  *out << document.name;
}

std::vector<Document> documents() {
  std::vector<Document> result;
  for (std::string const& name : inputNames(pageOutputComparisonDocumentsFolder())) {
    result.push_back(Document{name, name, 1, Document::Source::handMade});
  }
  result.push_back(Document{"story", "knuthstory", 1, Document::Source::story});
  result.push_back(Document{"book", "book", 2, Document::Source::book});
  return result;
}

// The files of the document's folder: (name, text); a text is empty where its source is missing.
std::vector<std::pair<std::string, std::string>> documentFiles(Document const& document) {
  std::vector<std::pair<std::string, std::string>> files;
  switch (document.source) {
  case Document::Source::handMade: {
    std::error_code error;
    for (auto const& entry :
         std::filesystem::directory_iterator(pageOutputComparisonDocumentsFolder() / "macros", error)) {
      files.emplace_back(entry.path().filename().string(), readWholeFile(entry.path()));
    }
    files.emplace_back(document.name + ".tex",
                       readWholeFile(pageOutputComparisonDocumentsFolder() / (document.name + ".tex")));
    break;
  }
  case Document::Source::story: {
    // Knuth's story, as it is in the distribution, with the tracing set before it is read and
    // the \bye that it leaves to the user after it.
    std::string const story = kpsewhich("story.tex");
    files.emplace_back("story.tex", story.empty() ? std::string() : readWholeFile(story));
    files.emplace_back("knuthstory.tex", "\\tracingpages=1 \\tracingoutput=1 \\tracingonline=0\n"
                                         "\\showboxbreadth=10000 \\showboxdepth=10000\n"
                                         "\\input story \\bye\n");
    break;
  }
  case Document::Source::book: {
    GeneratedDocument::Shape shape;
    shape.tracing = true;
    files.emplace_back("book.tex", GeneratedDocument::text(shape));
    break;
  }
  }
  return files;
}

// Documents where our output is known to differ from pdftex's; they are instantiated disabled,
// each with the reason.
bool pageOutputComparisonKnownToDiffer(std::string const& /*name*/) {
  return false;
}

std::vector<Document> documentsWhere(bool differ) {
  std::vector<Document> chosen;
  for (Document& document : documents()) {
    if (pageOutputComparisonKnownToDiffer(document.name) == differ) {
      chosen.push_back(std::move(document));
    }
  }
  return chosen;
}

std::string pageOutputComparisonDocumentTestName(testing::TestParamInfo<Document> const& info) {
  return info.param.name;
}

void writeFiles(std::filesystem::path const& folder,
                std::vector<std::pair<std::string, std::string>> const& files) {
  std::filesystem::create_directories(folder);
  for (auto const& [name, text] : files) {
    std::ofstream(folder / name, std::ios::binary) << text;
  }
}

// The transcript of the last run, brought into the compared form.
std::string comparedLog(std::filesystem::path const& folder, std::string const& job) {
  std::string const log = readWholeFile(folder / (job + ".log"));
  return normalisedLog(withoutDriverWhatsits(withoutPdftexOutputReports(log)), folder.string());
}

// Draws every page of both files at 100 dpi and prints the pixels that differ on each.
void reportPixelDifferences(std::string const& name, std::filesystem::path const& ours,
                            std::filesystem::path const& theirs,
                            std::filesystem::path const& folder) {
  std::filesystem::create_directories(folder);
  for (auto const& [pdf, prefix] : {std::pair{ours, "ours"}, std::pair{theirs, "pdftex"}}) {
    (void)runPeer("pdftoppm -r 100 " + shellQuoted(pdf.string()) + " " +
                  shellQuoted((folder / prefix).string()));
  }
  // pdftoppm numbers a file's pages with as many digits as its last page needs.
  auto picture = [&folder](std::string const& prefix, int page, int pages) {
    std::ostringstream name;
    name << prefix << "-" << std::setw(static_cast<int>(std::to_string(pages).size()))
         << std::setfill('0') << page << ".ppm";
    return readPPM((folder / name.str()).string());
  };
  int const ourPages = pageCount(ours);
  int const theirPages = pageCount(theirs);
  std::ostringstream report;
  for (int page = 1; page <= std::max(ourPages, theirPages); ++page) {
    PixelDifference const difference =
        pixelDifference(picture("ours", page, ourPages), picture("pdftex", page, theirPages));
    report << "[pixels] " << name << " page " << page << ": ";
    if (!difference.comparable) {
      report << "not comparable (missing or of different sizes)\n";
      continue;
    }
    report << difference.differing << " of " << difference.pixels << " differ (" << std::fixed
           << std::setprecision(3) << difference.percent() << "%), " << difference.strong
           << " strongly (" << difference.strongPercent() << "%)\n";
  }
  std::cout << report.str() << std::flush;
}

class PageOutputComparisonTest : public testing::TestWithParam<Document> {};

TEST_P(PageOutputComparisonTest, PagesMatchPdftex) {
  for (char const* tool : {"pdftex", "pdftotext", "pdftoppm", "pdfinfo", "qpdf"}) {
    if (!havePeer(tool)) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  if (kpsewhich("plain.tex").empty()) {
    GTEST_SKIP() << "no TeX distribution (plain.tex)";
  }
  Document const& document = GetParam();
  PlainFormats const& formats = PlainFormats::shared();
  ASSERT_TRUE(formats.problem.empty()) << formats.problem;
  std::vector<std::pair<std::string, std::string>> const files = documentFiles(document);
  for (auto const& [name, text] : files) {
    ASSERT_FALSE(text.empty()) << name << " is missing";
  }

  hxc::test::TestHomeFolder home;
  std::filesystem::path const ourFolder = home.path("ours");
  std::filesystem::path const theirFolder = home.path("pdftex");
  writeFiles(ourFolder, files);
  writeFiles(theirFolder, files);
  std::string const job = document.job + ".tex";
  PeerRun ourRun;
  for (int run = 0; run < document.runs; ++run) {
    ourRun = runPeer(shellQuoted(pageOutputComparisonHxtTexTool().string()) + "  --interaction nonstopmode --fmt " +
                     shellQuoted(formats.ours.string()) + " " +
                     shellQuoted((ourFolder / job).string()) + " </dev/null");
    (void)runPeer("cd " + shellQuoted(theirFolder.string()) +
                  " && max_print_line=2048 pdftex -fmt=" + shellQuoted(formats.pdftex.string()) +
                  " -interaction=nonstopmode " + job + " </dev/null >/dev/null");
  }
  std::filesystem::path const ourPdf = ourFolder / (document.job + ".pdf");
  std::filesystem::path const theirPdf = theirFolder / (document.job + ".pdf");
  ASSERT_TRUE(std::filesystem::exists(theirPdf)) << "pdftex wrote no PDF for " << document.name;

  std::string const theirLog = comparedLog(theirFolder, document.job);
  std::string const ourLog = comparedLog(ourFolder, document.job);
  EXPECT_TRUE(ourLog == theirLog) << firstDifference(ourLog, theirLog);

  ASSERT_TRUE(std::filesystem::exists(ourPdf))
      << "hxt-tex wrote no PDF for " << document.name << ":\n"
      << ourRun.output;
  PeerRun const ourCheck = runPeer("qpdf --check " + shellQuoted(ourPdf.string()));
  EXPECT_EQ(ourCheck.status, 0) << ourCheck.output;
  EXPECT_EQ(ourCheck.output.find("WARNING"), std::string::npos) << ourCheck.output;
  PeerRun const theirCheck = runPeer("qpdf --check " + shellQuoted(theirPdf.string()));
  EXPECT_EQ(theirCheck.status, 0) << theirCheck.output;

  int const pages = pageCount(theirPdf);
  ASSERT_GT(pages, 0);
  EXPECT_EQ(pageCount(ourPdf), pages);

  // Text and word boxes are read from a copy of our file whose fonts declare pdftex's ascent
  // and descent (PageComparison.h, withFontHeightsOf), in the order the pages draw them
  // (`pdftotext -raw`). pdftotext's reading order sorts lines whose tops are equal by other
  // criteria than lines whose tops differ by a millionth of a point, and cairo, which places
  // a line's words with relative moves written to six decimals, leaves such differences between
  // words that ship-out put on one baseline; so the reading order of two columns, or of words
  // beside a rule leader, may differ where every word stands in the same place.
  std::string const measured = (ourFolder / "measured.pdf").string();
  std::string const patching = withFontHeightsOf(ourPdf.string(), theirPdf.string(), measured);
  ASSERT_TRUE(patching.empty()) << patching;
  std::string const ourText =
      normalisedWhiteSpace(runPeer("pdftotext -raw " + shellQuoted(measured) + " -").output);
  std::string const theirText = normalisedWhiteSpace(
      runPeer("pdftotext -raw " + shellQuoted(theirPdf.string()) + " -").output);
  // Compared without blanks (PageComparison.h, withoutBlanks); the words themselves, and so
  // where they break, are compared through their boxes below.
  EXPECT_TRUE(sameTextUpToUnnamedGlyphs(withoutBlanks(ourText), withoutBlanks(theirText)))
      << firstDifference(wordLines(ourText), wordLines(theirText));
  // And line by line, in the order read (PageComparison.h, firstLineDifference).
  std::string const order =
      firstLineDifference(runPeer("pdftotext -raw " + shellQuoted(measured) + " -").output,
                          runPeer("pdftotext -raw " + shellQuoted(theirPdf.string()) + " -").output);
  EXPECT_TRUE(order.empty()) << "pdftotext -raw reads our lines otherwise than pdftex's, " << order;

  std::vector<PageSize> const ourSizes = pageSizes(ourPdf.string());
  std::vector<PageSize> const theirSizes = pageSizes(theirPdf.string());
  ASSERT_EQ(theirSizes.size(), static_cast<std::size_t>(pages));
  for (std::size_t page = 0; page < std::min(ourSizes.size(), theirSizes.size()); ++page) {
    EXPECT_NEAR(ourSizes[page].width, theirSizes[page].width, 0.01) << "page " << page + 1;
    EXPECT_NEAR(ourSizes[page].height, theirSizes[page].height, 0.01) << "page " << page + 1;
  }

  std::string const boxes =
      wordBoxDifferences(textWords(measured, true), textWords(theirPdf.string(), true), 0.5);
  EXPECT_TRUE(boxes.empty()) << "word boxes beyond 0.5pt of pdftex's:\n" << boxes;

  // Links: the same targets on the same pages, over the same stretch of the line (cairo
  // writes a link's rectangle in whole points, outwards); how far a rectangle reaches up and
  // down is each writer's choice. Destinations: pdfinfo's list, in whole points.
  std::vector<LinkAnnotation> const ourLinks = linkAnnotations(qpdfObjects(ourPdf.string()));
  std::vector<LinkAnnotation> const theirLinks = linkAnnotations(qpdfObjects(theirPdf.string()));
  ASSERT_EQ(ourLinks.size(), theirLinks.size());
  for (std::size_t k = 0; k < ourLinks.size(); ++k) {
    EXPECT_EQ(ourLinks[k].page, theirLinks[k].page) << "link " << k;
    EXPECT_EQ(ourLinks[k].destination, theirLinks[k].destination) << "link " << k;
    EXPECT_EQ(ourLinks[k].uri, theirLinks[k].uri) << "link " << k;
    EXPECT_NEAR(ourLinks[k].x1, theirLinks[k].x1, 1.0) << "link " << k;
    EXPECT_NEAR(ourLinks[k].x2, theirLinks[k].x2, 1.0) << "link " << k;
  }
  EXPECT_EQ(runPeer("pdfinfo -dests " + shellQuoted(ourPdf.string())).output,
            runPeer("pdfinfo -dests " + shellQuoted(theirPdf.string())).output);

  reportPixelDifferences(document.name, ourPdf, theirPdf, home.path("pictures"));
}

INSTANTIATE_TEST_SUITE_P(Documents, PageOutputComparisonTest,
                         testing::ValuesIn(documentsWhere(false)), pageOutputComparisonDocumentTestName);
INSTANTIATE_TEST_SUITE_P(DISABLED_KnownDifferences, PageOutputComparisonTest,
                         testing::ValuesIn(documentsWhere(true)), pageOutputComparisonDocumentTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PageOutputComparisonTest);

} // namespace
} // namespace hxt::test
