// LaTeX documents typeset by our engine from its LaTeX format and by pdflatex, page for page: small
// but real documents written for these tests (tests/engine/latex-documents), and documents copied
// as they stand from Debian's TeX packages (tests/engine/debian-documents: samples, class and
// package documentation, PSNFSS and txfonts tests, beamer and KOMA-Script examples; each names
// its package, file and licence in its first lines). Each side runs in a folder of its own,
// holding the document and the files of its folder's assets (latex-documents/assets: a
// bibliography database, a PDF drawing, a PNG picture; debian-documents/assets: the files the
// examples load beside them), as many passes as the document needs, as a user runs them: the
// engine, then the bibliography processor when the auxiliary file names a database, then the index
// processor when an index-entry file was written, then the engine again until the auxiliary files
// (.aux, .toc, .lof, .lot, .bbl, .ind, .out) stop changing, at most four passes. Our side is
// build/hxt-tex (--fmt latex.dgst, the format made at build time), build/hxt-bibtex and
// build/hxt-indexer; the peer's pdflatex, bibtex and makeindex. Both sides run under one
// SOURCE_DATE_EPOCH, the moment the document's test began, with FORCE_SOURCE_DATE=1, so both
// print the same \today even when the runs straddle midnight.
//
// The two outputs must agree on:
// - the number of pages and their sizes; our file is also `qpdf --check` clean;
// - the text (`pdftotext -raw`) after white-space normalisation, compared without blanks as the
//   plain documents' test does (PageComparison.h), the Greek letters the glyph list names twice
//   counting as one. pdflatex reads a glyph list made from our tables first (writePeerGlyphList),
//   so it names every glyph as ours does: the texts must agree character for character and ours
//   may hold no U+FFFD. Against xelatex a glyph neither file names (U+FFFD in ours) stands for one
//   character of the peer's or none;
// - the same text's lines, in the same order and broken at the same places (firstLineDifference);
// - every word's box within a point, where both files use the same fonts (`pdffonts`), read
//   after our fonts are made to declare the peer's ascent and descent (withFontHeightsOf);
// - for documents that name a page ("% picture: N"), that page drawn at 72 dpi by `pdftoppm`,
//   which may differ in the anti-aliased edges of glyphs and lines only.
//
// A document's first comment lines may say:
//   % engine: unicode   (the first line) it runs in Unicode mode, `hxt-tex --unicode --fmt
//                       ulatex.dgst`, against xelatex;
//   % needs: FILE       it needs our driver file FILE among our macros (build/resources/tex),
//                       and is skipped without it;
//   % picture: N        page N is compared as a picture.
// Documents where our output is known to differ are instantiated disabled, each with the
// reason (knownToDiffer). Every program of both sides must exit with 0. The format loads in a
// fraction of a second even in the sanitizers' Debug build, where a document's passes take two or
// three seconds, so the whole corpus runs in every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/coretext/GlyphNameText.h"
#include "platform/coretext/SymbolGlyphTexts.h"
#include "platform/coretext/TexGlyphNames.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/engine/DifferentialSupport.h"
#include "tests/engine/LogComparison.h"
#include "tests/engine/PageComparison.h"

namespace hxt::test {
namespace {

// The passes of one side at most.
constexpr int kMaximumPasses = 4;
// A program that runs longer than this is stopped.
constexpr char const* kTimeLimit = "timeout 900 ";

std::filesystem::path corpusFolder(char const* corpus) {
  return hxc::test::testDataFolder().parent_path() / "engine" / corpus;
}

struct LatexDocument {
  std::filesystem::path folder; // the corpus folder holding it
  std::string name;          // the job: "<name>.tex"
  bool unicode = false;      // Unicode mode, against xelatex
  std::string needs;         // a driver file our macros must hold, or empty
  int picturePage = 0;       // the page compared as a picture, or 0
};

void PrintTo(LatexDocument const& document, std::ostream* out) {
  *out << document.name;
}

// The document's settings, from the comment lines at its top.
LatexDocument readDocument(std::filesystem::path const& folder, std::string const& name) {
  LatexDocument document;
  document.folder = folder;
  document.name = name;
  std::ifstream in(folder / (name + ".tex"));
  std::string line;
  for (bool first = true; std::getline(in, line) && line.rfind('%', 0) == 0; first = false) {
    auto value = [&line](std::string const& key) -> std::optional<std::string> {
      std::string const prefix = "% " + key + ": ";
      if (line.rfind(prefix, 0) != 0) {
        return std::nullopt;
      }
      std::string text = line.substr(prefix.size());
      while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.pop_back();
      }
      return text;
    };
    if (first && value("engine") == "unicode") {
      document.unicode = true;
    } else if (auto const needs = value("needs")) {
      document.needs = *needs;
    } else if (auto const page = value("picture")) {
      document.picturePage = std::atoi(page->c_str());
    }
  }
  return document;
}

std::vector<LatexDocument> corpus(std::filesystem::path const& folder) {
  std::vector<LatexDocument> documents;
  for (std::string const& name : inputNames(folder)) {
    documents.push_back(readDocument(folder, name));
  }
  return documents;
}

// Documents where our output is known to differ from the peer's, each with the reason; they
// are instantiated disabled.
std::map<std::string, std::string> const& knownDifferences() {
  static std::map<std::string, std::string> const differences = {
      // ltnews.cls loads hyperref, which sets the PDF page to the paper's size (letter), only
      // where \pdfoutput is defined, that is under pdfTeX: our engine is not pdfTeX, so the page
      // stays the distribution's A4 and the title's logo is set without hyperref's fonts.
      {"ltnews01", "ltnews.cls sets up the PDF only where \\pdfoutput is defined"},
      // microtype makes pdflatex protrude characters into the margin and stretch fonts; our
      // engine has neither, so its lines break elsewhere.
      {"sepnum-doc", "microtype's protrusion and font expansion"},
  };
  return differences;
}

bool knownToDiffer(std::string const& name) {
  return knownDifferences().count(name) != 0;
}

// The documents of the given corpora that are (or are not) known to differ.
std::vector<LatexDocument> corpusWhere(std::vector<char const*> const& corpora, bool differ) {
  std::vector<LatexDocument> chosen;
  for (char const* name : corpora) {
    for (LatexDocument& document : corpus(corpusFolder(name))) {
      if (knownToDiffer(document.name) == differ) {
        chosen.push_back(std::move(document));
      }
    }
  }
  return chosen;
}

std::string documentTestName(testing::TestParamInfo<LatexDocument> const& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name;
}

// The programs of one side.
struct Toolchain {
  std::string engine;       // the command a pass runs, before the file's name
  std::string bibliography; // before the job's name
  std::string index;        // before the .idx file's name
};

Toolchain ourTools(LatexDocument const& document) {
  std::filesystem::path const formats = builtTool("resources") / "formats";
  std::string const format = (formats / (document.unicode ? "ulatex.dgst" : "latex.dgst")).string();
  return Toolchain{shellQuoted(builtTool("hxt-tex").string()) + " --interaction nonstopmode" +
                       (document.unicode ? " --unicode" : "") + " --fmt " + shellQuoted(format),
                   shellQuoted(builtTool("hxt-bibtex").string()),
                   shellQuoted(builtTool("hxt-indexer").string())};
}

// The glyph list pdflatex reads before the document, so that it names the glyphs our tables
// name as our files do: "summationtext" is U+2211 on both sides where pdflatex alone gives the
// glyph's code ("P"). pdflatex cannot map a glyph to no text, so a piece that reads as nothing
// in ours (a big delimiter's extension) maps to kNothingMark in its file, which the comparison
// takes out of its text.
constexpr char kPeerGlyphList[] = "zendri-glyph-texts.tex";
constexpr char kNothingMarkHex[] = "DB80 DC00"; // U+F0000, private use
constexpr char kNothingMark[] = "\xF3\xB0\x80\x80";

void writePeerGlyphList(std::filesystem::path const& folder) {
  std::ostringstream list;
  list << "\\pdfgentounicode=1\n";
  std::vector<std::string_view> names = coretext::texGlyphNameList();
  for (auto const& entry : coretext::symbolGlyphTexts()) {
    names.push_back(entry.first);
  }
  for (std::string_view const name : names) {
    std::string const digits = coretext::glyphNameTextHex(name, "");
    std::string groups; // "2211", "003A 2248": pdftex reads upper-case digits only
    for (std::size_t at = 0; at < digits.size(); ++at) {
      groups += std::string(at > 0 && at % 4 == 0 ? " " : "") +
                char(std::toupper(static_cast<unsigned char>(digits[at])));
    }
    if (digits != "fffd") {
      list << "\\pdfglyphtounicode{" << name << "}{" << (groups.empty() ? kNothingMarkHex : groups)
           << "}\n";
    }
  }
  std::ofstream(folder / kPeerGlyphList) << list.str();
}

// The text without the marks of the pieces that read as nothing (kNothingMark).
std::string withoutNothingMarks(std::string text) {
  for (std::size_t at; (at = text.find(kNothingMark)) != std::string::npos;) {
    text.erase(at, std::char_traits<char>::length(kNothingMark));
  }
  return text;
}

// The line without its blanks and control characters, as firstLineDifference compares lines.
std::string compactLine(std::string const& line) {
  std::string compact;
  for (char const c : line) {
    auto const byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte != 0x7F) {
      compact += c;
    }
  }
  return compact;
}

// pdflatex's raw reading, its lines without blanks (compactLine) and without the marks of
// pieces that read as nothing (kNothingMark), broken where ours (`ours`) breaks them around such
// marks. A piece standing above or below the glyphs around it (a tall bar's extension) may make
// pdftotext break a line, or go on with one, where ours, holding nothing there that reads as
// anything, does otherwise: where their lines hold or stand beside marks, and ours has the same
// text on one line that they have on two, or on two that they have on one, theirs follow ours.
// Lines without marks stay as they are, so a real difference in the order still shows.
std::string withoutNothingMarkLines(std::string const& theirs, std::string const& ours) {
  std::vector<std::string> ourLines;
  {
    std::istringstream in(ours);
    for (std::string line; std::getline(in, line);) {
      if (std::string compact = compactLine(line); !compact.empty()) {
        ourLines.push_back(std::move(compact));
      }
    }
  }
  // Their lines that hold more than marks: the text, and whether marks stood in or before it.
  std::vector<std::pair<std::string, bool>> lines;
  {
    std::istringstream in(theirs);
    bool marked = false;
    for (std::string line; std::getline(in, line);) {
      std::string const compact = compactLine(line);
      std::string const text = withoutNothingMarks(compact);
      if (text.empty()) {
        marked = marked || !compact.empty();
        continue;
      }
      lines.emplace_back(text, marked || text != compact);
      marked = false;
    }
  }
  std::string joined;
  std::size_t next = 0; // our line their current text stands against
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string text = lines[k].first;
    bool marked = lines[k].second;
    while (next < ourLines.size() && text != ourLines[next]) {
      std::string const& our = ourLines[next];
      if (marked && text.size() > our.size() && text.compare(0, our.size(), our) == 0) {
        joined += our + "\n"; // ours breaks the line here
        text.erase(0, our.size());
        ++next;
      } else if (k + 1 < lines.size() && (marked || lines[k + 1].second) &&
                 text.size() < our.size() && our.compare(0, text.size(), text) == 0) {
        text += lines[++k].first; // ours goes on with the next line
        marked = marked || lines[k].second;
      } else {
        break;
      }
    }
    joined += text + "\n";
    ++next;
  }
  return joined;
}

Toolchain peerTools(LatexDocument const& document) {
  if (document.unicode) {
    return Toolchain{"xelatex -interaction=nonstopmode", "bibtex", "makeindex"};
  }
  return Toolchain{"pdflatex -interaction=nonstopmode -jobname=" + shellQuoted(document.name) +
                       " " + shellQuoted(std::string("\\input{") + kPeerGlyphList + "}\\input"),
                   "bibtex", "makeindex"};
}

// What the passes read back: the auxiliary files' contents, joined.
std::string auxiliaryState(std::filesystem::path const& folder, std::string const& job) {
  std::string state;
  for (char const* extension : {".aux", ".toc", ".lof", ".lot", ".bbl", ".ind", ".out"}) {
    std::filesystem::path const file = folder / (job + extension);
    state += std::string(extension) + "\n" +
             (std::filesystem::exists(file) ? readWholeFile(file) : std::string()) + "\n";
  }
  return state;
}

struct Typesetting {
  int passes = 0;
  bool endedWell = true;  // every program of every pass exited with 0
  std::string transcript; // the programs' output, for failure messages
};

// Runs the document's passes in its folder with one side's programs, their clocks stopped at
// `epoch` (\time, \day, \month and \year, as TeX Live's engines read the variables).
Typesetting typeset(std::filesystem::path const& folder, std::string const& job,
                    Toolchain const& tools, std::time_t epoch) {
  Typesetting result;
  std::string const cd = "cd " + shellQuoted(folder.string()) + " && SOURCE_DATE_EPOCH=" +
                         std::to_string(static_cast<long long>(epoch)) + " FORCE_SOURCE_DATE=1 " +
                         kTimeLimit;
  std::string previous = auxiliaryState(folder, job);
  std::string citations; // the \citation and \bibdata lines bibliography last ran on
  while (result.passes < kMaximumPasses) {
    ++result.passes;
    PeerRun const pass = runPeer(cd + tools.engine + " " + job + ".tex </dev/null");
    result.transcript += "pass " + std::to_string(result.passes) + " (" +
                         std::to_string(pass.status) + "):\n" + pass.output;
    result.endedWell = result.endedWell && pass.status == 0;
    std::string bibliographyLines;
    std::istringstream aux(readWholeFile(folder / (job + ".aux")));
    for (std::string line; std::getline(aux, line);) {
      if (line.rfind("\\citation", 0) == 0 || line.rfind("\\bibdata", 0) == 0 ||
          line.rfind("\\bibstyle", 0) == 0) {
        bibliographyLines += line + "\n";
      }
    }
    if (bibliographyLines.find("\\bibdata") != std::string::npos &&
        bibliographyLines != citations) {
      citations = bibliographyLines;
      PeerRun const run = runPeer(cd + tools.bibliography + " " + job + " </dev/null");
      result.transcript += "bibliography (" + std::to_string(run.status) + "):\n" + run.output;
      result.endedWell = result.endedWell && run.status == 0;
    }
    if (std::filesystem::exists(folder / (job + ".idx"))) {
      PeerRun const run = runPeer(cd + tools.index + " " + job + ".idx </dev/null");
      result.transcript += "index (" + std::to_string(run.status) + "):\n" + run.output;
      result.endedWell = result.endedWell && run.status == 0;
    }
    std::string const state = auxiliaryState(folder, job);
    if (state == previous) {
      break;
    }
    previous = state;
  }
  return result;
}

void writeDocument(std::filesystem::path const& folder, LatexDocument const& document) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(document.folder / (document.name + ".tex"),
                             folder / (document.name + ".tex"));
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator(document.folder / "assets", error)) {
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
  }
}

std::string joined(std::vector<std::string> const& names) {
  std::string text;
  for (std::string const& name : names) {
    text += (text.empty() ? "" : " ") + name;
  }
  return text;
}

// pdflatex's marks of pieces that read as nothing move its raw reading's line breaks; its lines
// follow ours around them only (testmath: "H^{n-1}" and "S_u" on two lines of theirs, one of
// ours; txfontsdoc: the other way round), never where no mark stands.
TEST(LatexCorpusPeerLines, FollowOursAroundPiecesThatReadAsNothing) {
  std::string const mark = kNothingMark;
  struct Case {
    std::string theirs;
    std::string ours;
    std::string expected;
  } const cases[] = {
      {"a b\n" + mark + "\n" + mark + "\nc\nd\n", "ab c\nd\n", "abc\nd\n"},
      {"x " + mark + "] 1\n2\n", "x]\n1\n2\n", "x]\n1\n2\n"},
      {"( " + mark + "\n1\n2\n", "(\n1\n2\n", "(\n1\n2\n"},
      {"ab\nc\n", "abc\n", "ab\nc\n"}, // no mark: the difference stays
      {"abc\n", "ab\nc\n", "abc\n"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(withoutNothingMarkLines(c.theirs, c.ours), c.expected) << c.theirs;
  }
}

class LatexCorpusTest : public testing::TestWithParam<LatexDocument> {};

TEST_P(LatexCorpusTest, MatchesPeer) {
  LatexDocument const& document = GetParam();
  if (auto const known = knownDifferences().find(document.name); known != knownDifferences().end()) {
    std::cout << "[known difference] " << document.name << ": " << known->second << "\n";
  }
  std::string const peer = document.unicode ? "xelatex" : "pdflatex";
  for (std::string const& tool :
       {peer, std::string("bibtex"), std::string("makeindex"), std::string("pdftotext"),
        std::string("pdftoppm"), std::string("pdfinfo"), std::string("pdffonts"),
        std::string("qpdf"), std::string("timeout")}) {
    if (!havePeer(tool.c_str())) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  if (!document.needs.empty() &&
      !std::filesystem::exists(builtTool("resources") / "tex" / document.needs)) {
    GTEST_SKIP() << document.name << " needs our driver file " << document.needs
                 << ", which is not among our macros (resources/tex) yet";
  }

  hxc::test::TestHomeFolder home;
  std::filesystem::path const ourFolder = home.path("ours");
  std::filesystem::path const peerFolder = home.path(peer);
  writeDocument(ourFolder, document);
  writeDocument(peerFolder, document);
  writePeerGlyphList(peerFolder);
  // One date for both sides: a run that began on the 16th and one that began on the 17th gave
  // "December 16, 2026" against pdflatex's "December 17, 2026" (beamerexample_prosper's title).
  std::time_t const began = std::time(nullptr);
  Typesetting const ours = typeset(ourFolder, document.name, ourTools(document), began);
  Typesetting const theirs = typeset(peerFolder, document.name, peerTools(document), began);
  std::string const ourPdf = (ourFolder / (document.name + ".pdf")).string();
  std::string const peerPdf = (peerFolder / (document.name + ".pdf")).string();
  ASSERT_TRUE(std::filesystem::exists(peerPdf)) << peer << " wrote no PDF:\n" << theirs.transcript;
  ASSERT_TRUE(std::filesystem::exists(ourPdf)) << "we wrote no PDF:\n" << ours.transcript;
  EXPECT_TRUE(ours.endedWell) << ours.transcript;
  EXPECT_TRUE(theirs.endedWell) << theirs.transcript; // the document itself is sound
  std::cout << "[passes] " << document.name << ": ours " << ours.passes << ", " << peer << " "
            << theirs.passes << "\n";

  PeerRun const check = runPeer("qpdf --check " + shellQuoted(ourPdf));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  int const pages = pageCount(peerPdf);
  ASSERT_GT(pages, 0);
  ASSERT_EQ(pageCount(ourPdf), pages) << ours.transcript;
  std::vector<PageSize> const ourSizes = pageSizes(ourPdf);
  std::vector<PageSize> const peerSizes = pageSizes(peerPdf);
  ASSERT_EQ(ourSizes.size(), peerSizes.size());
  for (std::size_t page = 0; page < ourSizes.size(); ++page) {
    EXPECT_NEAR(ourSizes[page].width, peerSizes[page].width, 0.01) << "page " << page + 1;
    EXPECT_NEAR(ourSizes[page].height, peerSizes[page].height, 0.01) << "page " << page + 1;
  }

  // Text and boxes from a copy of ours whose fonts declare the peer's ascent and descent.
  std::string const measured = (ourFolder / "measured.pdf").string();
  std::string const patching = withFontHeightsOf(ourPdf, peerPdf, measured);
  ASSERT_TRUE(patching.empty()) << patching;
  auto text = [](std::string const& pdf) {
    return withGreekGlyphNamesUnified(withoutNothingMarks(normalisedWhiteSpace(
        runPeer("(pdftotext -raw " + shellQuoted(pdf) + " - 2>/dev/null)").output)));
  };
  std::string const ourText = text(measured);
  std::string const peerText = text(peerPdf);
  if (document.unicode) {
    EXPECT_TRUE(sameTextUpToUnnamedGlyphs(withoutBlanks(ourText), withoutBlanks(peerText), true))
        << firstWordDifference(ourText, peerText, true);
  } else {
    // pdflatex names every glyph our tables name, as ours does: the texts agree character for
    // character, and no glyph of ours reads as U+FFFD (testmath had 1,014, cmex's wide accents,
    // radicals and big delimiters; txfontsdoc 793, its symbol fonts and text companion glyphs).
    EXPECT_EQ(withoutBlanks(ourText), withoutBlanks(peerText))
        << firstWordDifference(ourText, peerText);
    std::size_t const unnamed = ourText.find("\xEF\xBF\xBD");
    EXPECT_EQ(unnamed, std::string::npos)
        << "a glyph reads as U+FFFD: "
        << ourText.substr(unnamed - std::min<std::size_t>(unnamed, 60), 120);
  }

  // The reading order line by line: where the text after a superscript, a subscript or a
  // display goes on another line than in the peer's file, the blank-free text above still agrees.
  auto rawText = [](std::string const& pdf) {
    return withGreekGlyphNamesUnified(
        runPeer("(pdftotext -raw " + shellQuoted(pdf) + " - 2>/dev/null)").output);
  };
  std::string const ourLines = rawText(measured);
  std::string const order = firstLineDifference(
      ourLines, withoutNothingMarks(withoutNothingMarkLines(rawText(peerPdf), ourLines)));
  EXPECT_TRUE(order.empty()) << "pdftotext -raw reads our lines otherwise than " << peer << "'s, "
                             << order;

  std::vector<std::string> const ourFonts = fontNames(ourPdf);
  std::vector<std::string> const peerFonts = fontNames(peerPdf);
  if (ourFonts == peerFonts) {
    auto words = [](std::string const& pdf) {
      std::vector<TextWord> words = textWords(pdf, true);
      for (TextWord& word : words) {
        word.text = withGreekGlyphNamesUnified(word.text);
        if (withoutNothingMarks(word.text).empty()) {
          word.text.clear(); // only pieces that read as nothing: no word of ours stands there
        }
      }
      return words;
    };
    auto [ourWords, peerWords] = withoutUnnamedGlyphWords(words(measured), words(peerPdf));
    // A word of pdflatex's holding a piece that reads as nothing has the piece in its box, and
    // ours has not (the glyph is no character of our text): such a pair is compared by text only.
    for (std::size_t k = std::min(ourWords.size(), peerWords.size()); k-- > 0;) {
      std::string const text = withoutNothingMarks(peerWords[k].text);
      if (text != peerWords[k].text) {
        EXPECT_EQ(ourWords[k].text, text) << "page " << peerWords[k].page;
        ourWords.erase(ourWords.begin() + std::ptrdiff_t(k));
        peerWords.erase(peerWords.begin() + std::ptrdiff_t(k));
      }
    }
    std::string const boxes = wordBoxDifferences(ourWords, peerWords, 1.0);
    EXPECT_TRUE(boxes.empty()) << "word boxes beyond 1pt of " << peer << "'s:\n" << boxes;
  } else {
    std::cout << "[fonts] " << document.name << ": word boxes not compared, the fonts differ: "
              << "ours " << joined(ourFonts) << "; " << peer << " " << joined(peerFonts) << "\n";
  }

  if (document.picturePage > 0) {
    PixelMap const ourPicture =
        renderPage(ourPdf, document.picturePage, (ourFolder / "picture").string());
    PixelMap const peerPicture =
        renderPage(peerPdf, document.picturePage, (peerFolder / "picture").string());
    PixelDifference const difference = pixelDifference(ourPicture, peerPicture);
    ASSERT_TRUE(difference.comparable) << "page " << document.picturePage << " not drawn alike";
    std::cout << "[pixels] " << document.name << " page " << document.picturePage << ": "
              << std::fixed << std::setprecision(3) << difference.percent() << "% differ, "
              << difference.strongPercent() << "% strongly\n";
    // Anti-aliased edges differ by a few grey levels where the glyphs' places differ by
    // fractions of a pixel; a misplaced or missing glyph, line or picture differs strongly.
    EXPECT_LT(difference.strongPercent(), 0.5) << "page " << document.picturePage;
  }
  std::cout << std::flush;
}

INSTANTIATE_TEST_SUITE_P(Documents, LatexCorpusTest,
                         testing::ValuesIn(corpusWhere({"latex-documents"}, false)),
                         documentTestName);
INSTANTIATE_TEST_SUITE_P(DebianDocuments, LatexCorpusTest,
                         testing::ValuesIn(corpusWhere({"debian-documents"}, false)),
                         documentTestName);
INSTANTIATE_TEST_SUITE_P(DISABLED_KnownDifferences, LatexCorpusTest,
                         testing::ValuesIn(corpusWhere({"latex-documents", "debian-documents"}, true)),
                         documentTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LatexCorpusTest);

} // namespace
} // namespace hxt::test
