// Sync with our engine against SyncTeX, line by line: the same document typeset by pdflatex
// (with SyncTeX) and by our engine, every character of pdflatex's pages asked of both sync
// databases (page to source), and every source line SyncTeX finds on the pages asked back
// (source to page). The documents: the example project (a chapter read with \input, paragraphs,
// a display, a list) and two of the corpus (LaTeX's own sample: paragraphs, quotations, lists,
// displays, footnotes; an article with nested lists, footnotes and a table of contents).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/display/DisplayOutput.h"
#include "core/display/HXSyncDatabase.h"
#include "core/display/SyncDatabase.h"
#include "core/display/SyncTexDatabase.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/display/DisplayTestSupport.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/PageNode.h"

namespace zd {
namespace {

struct AgreementDocument {
  char const* name;
  char const* folder; // below the source tree
  char const* root;   // the file typeset, in that folder
  bool wholeFolder;   // copy the folder (a project of several files), else the root alone
};

void PrintTo(AgreementDocument const& document, std::ostream* out) { *out << document.name; }

// A place in the source: the file's last path component and the line, from 0.
struct SourceLine {
  std::string file;
  int64_t line = 0;
  auto operator<=>(SourceLine const&) const = default;
};

std::string describe(SourceLine const& at) { return at.file + ":" + std::to_string(at.line + 1); }

// A character of pdflatex's pages: its page index and centre (PDF coordinates).
struct PlacedCharacter {
  uint64_t page = 0;
  hxc::Point point;
};

// The lines of every .tex file below the folder, by file name.
std::map<std::string, std::vector<std::string>> agreementSources(std::filesystem::path const& folder) {
  std::map<std::string, std::vector<std::string>> sources;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".tex") {
      std::ifstream in(entry.path());
      std::vector<std::string>& lines = sources[entry.path().filename().string()];
      for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
      }
    }
  }
  return sources;
}

// The word of pdflatex's page text (ASCII letters) around the character at index.
std::string agreementWordAt(std::vector<displaytest::PopplerCharacter> const& characters, size_t index) {
  auto letter = [&](size_t k) {
    char32_t const c = characters[k].character;
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  };
  if (!letter(index)) {
    return std::string(1, char(characters[index].character < 128 ? characters[index].character : U'?'));
  }
  size_t first = index;
  while (first > 0 && letter(first - 1)) {
    --first;
  }
  std::string word;
  for (size_t k = first; k < characters.size() && letter(k); ++k) {
    word += char(characters[k].character);
  }
  return word;
}

// Whether that line of the sources holds the word (of three letters or more).
bool agreementLineHolds(std::map<std::string, std::vector<std::string>> const& sources, SourceLine const& at,
                        std::string const& word) {
  auto const file = sources.find(at.file);
  return word.size() >= 3 && file != sources.end() && at.line >= 0 && size_t(at.line) < file->second.size() &&
         file->second[size_t(at.line)].find(word) != std::string::npos;
}

class SyncAgreement : public ::testing::TestWithParam<AgreementDocument> {};

TEST_P(SyncAgreement, EngineAnswersAsSyncTexLineByLine) {
  AgreementDocument const& document = GetParam();
  test::ScratchFolder folder;
  std::filesystem::path const source =
      hxc::test::testDataFolder().parent_path().parent_path() / document.folder;
  std::filesystem::path const ours = std::filesystem::path(folder.path("ours"));
  std::filesystem::path const theirs = std::filesystem::path(folder.path("theirs"));
  for (std::filesystem::path const& copy : {ours, theirs}) {
    std::filesystem::create_directories(copy);
    if (document.wholeFolder) {
      std::filesystem::copy(source, copy, std::filesystem::copy_options::recursive);
    } else {
      std::filesystem::copy_file(source / document.root, copy / document.root);
    }
  }
  std::map<std::string, std::vector<std::string>> const sources = agreementSources(ours);
  ASSERT_TRUE(displaytest::runPdflatex(theirs / document.root)) << "pdflatex did not run";
  std::string const pdf = (theirs / std::filesystem::path(document.root).replace_extension(".pdf")).string();
  auto syncTex = DisplayOutput::outputWithPdfPath(hxc::String(pdf))->syncDatabase();
  ASSERT_NE(syncTex, nullptr);
  displaytest::EngineOutput const output = displaytest::typesetWithEngine(ours / document.root);
  ASSERT_TRUE(output.document) << output.problem;
  auto engine = std::make_shared<HXSyncDatabase>();
  engine->safeInit(output.document);
  std::vector<SyncPageGeometry> const pages = SyncTexDatabase::pageGeometriesForPdfPath(hxc::String(pdf));
  ASSERT_EQ(pages.size(), output.document->pages().size());

  // Page to source: every character of pdflatex's pages, at its centre. Our line is SyncTeX's or
  // one beside it, or the line that holds the clicked word (SyncTeX sends a word to the line of
  // the space before it, which comment lines can put far above).
  std::map<SourceLine, std::vector<PlacedCharacter>> placed; // the characters SyncTeX sends to each line
  std::map<SourceLine, std::string> disagreeing;             // a line, with what we answered instead
  for (size_t page = 0; page < pages.size(); ++page) {
    double const height = pages[page].mediaBox.size.height;
    std::vector<displaytest::PopplerCharacter> const characters = displaytest::popplerCharacters(pdf, int(page));
    for (size_t index = 0; index < characters.size(); ++index) {
      displaytest::PopplerCharacter const& character = characters[index];
      if (character.character <= U' ' || character.box.size.width <= 0) {
        continue;
      }
      hxc::Point const point(character.box.centre().x, height - character.box.centre().y);
      EditorSyncInformation const expected = syncTex->getEditorSyncInformation(page, point);
      if (expected.status != ESyncLookupStatus::found) {
        continue;
      }
      SourceLine const line{expected.position.file.lastPathComponent().getStdString(),
                            int64_t(expected.position.line)};
      placed[line].push_back(PlacedCharacter{page, point});
      EditorSyncInformation const found = engine->getEditorSyncInformation(page, point);
      SourceLine const answer{found.position.file.lastPathComponent().getStdString(), int64_t(found.position.line)};
      bool const agrees = found.status == ESyncLookupStatus::found && answer.file == line.file &&
                          (std::llabs(answer.line - line.line) <= 1 ||
                           agreementLineHolds(sources, answer, agreementWordAt(characters, index)));
      if (!agrees) {
        std::ostringstream what;
        what << " '" << agreementWordAt(characters, index) << "'@" << page << ":" << int(point.x) << ","
             << int(point.y) << "->" << (found.status == ESyncLookupStatus::found ? describe(answer) : "nothing");
        disagreeing[line] += what.str();
      }
    }
  }
  ASSERT_GT(placed.size(), 20u);
  for (auto const& [line, what] : disagreeing) {
    ADD_FAILURE() << document.name << ": a click on " << describe(line) << " (SyncTeX) went to" << what;
  }

  // Source to page: each of those lines marks a box over characters that SyncTeX sends to it or
  // to a line beside it.
  for (auto const& [line, characters] : placed) {
    PDFSyncInformation const found = engine->getPDFSyncInformation(hxc::String(line.file), line.line, 0);
    ASSERT_EQ(found.status, ESyncLookupStatus::found) << document.name << ": " << describe(line);
    bool covers = false;
    for (int64_t near = line.line - 1; near <= line.line + 1 && !covers; ++near) {
      auto const there = placed.find(SourceLine{line.file, near});
      for (size_t k = 0; there != placed.end() && k < there->second.size() && !covers; ++k) {
        covers = there->second[k].page == found.position.page && found.position.rect.containsPoint(there->second[k].point);
      }
    }
    hxc::Rect const r = found.position.rect;
    EXPECT_TRUE(covers) << document.name << ": " << describe(line) << " marked page " << found.position.page << " at "
                        << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height
                        << ", over no text of the line";
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, SyncAgreement,
                         ::testing::Values(AgreementDocument{"example", "examples/project", "main.tex", true},
                                           AgreementDocument{"sample2e", "tests/engine/debian-documents",
                                                             "sample2e.tex", false},
                                           AgreementDocument{"structure", "tests/engine/latex-documents",
                                                             "article-structure.tex", false}),
                         [](::testing::TestParamInfo<AgreementDocument> const& info) { return info.param.name; });

} // namespace
} // namespace zd
