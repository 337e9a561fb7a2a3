// Sync: page curves and the normaliser, the sync controller's caches, SyncTeX lookups against
// the synctex command on a two-file pdflatex document, and the engine's sync rectangles on the
// same kind of document typeset by our own engine.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "core/display/DisplayOutput.h"
#include "core/display/DisplayableNodeDocument.h"
#include "core/display/HXSyncDatabase.h"
#include "core/display/SyncDatabase.h"
#include "core/display/SyncTexDatabase.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/display/DisplayTestSupport.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/PageNode.h"

namespace zd {
namespace {

PageCurveSlice syncSlice(double line1, double y1, double line2, double y2, char const* file) {
  PageCurveSlice slice;
  slice.initWithPoints({line1, y1}, {line2, y2}, file);
  return slice;
}

TEST(DisplaySync, PageCurvesInterpolateAndMendFlatSlices) {
  PageCurve curve;
  curve.initWithSlices({syncSlice(10, 100, 20, 200, "a.tex"), syncSlice(30, 300, 40, 400, "Chapters/Intro.tex")},
                       {"a.tex", 5}, {"b.tex", 50});
  EXPECT_DOUBLE_EQ(curve.positionForY(150).line, 15);
  EXPECT_EQ(curve.positionForY(250).file, hxc::String("b.tex")); // a gap answers the end
  EXPECT_DOUBLE_EQ(curve.positionForY(50).line, 5);              // above every slice: the start
  EXPECT_DOUBLE_EQ(curve.yForPosition({"intro.TEX", 35}), 350);
  EXPECT_DOUBLE_EQ(curve.yForPosition({"other.tex", 35}), 0);
  // A slice whose ends share a line answers that line, not an empty position.
  PageCurve flat;
  flat.initWithSlices({syncSlice(7, 100, 7, 130, "a.tex")}, {}, {});
  EditorPosition const position = flat.positionForY(110);
  EXPECT_EQ(position.file, hxc::String("a.tex"));
  EXPECT_DOUBLE_EQ(position.line, 7);
  // A group without counted points makes no (inverted) slice.
  PageCurveBuilder builder;
  builder.closeGroup("a.tex");
  builder.addPoint(3, 50);
  builder.closeGroup("b.tex");
  auto const built = builder.makeCurve();
  ASSERT_EQ(built->slices().size(), 1u);
  EXPECT_LE(built->slices()[0].minY, built->slices()[0].maxY);
}

TEST(DisplaySync, NormaliserMatchesByPathThenByName) {
  SyncFilenameNormaliser normaliser;
  normaliser.safeInit({"a/main.tex", "b/main.tex"});
  struct Case {
    char const* asked;
    char const* found;
  };
  for (Case const& c : {Case{"B/MAIN.TEX", "b/main.tex"}, Case{"c/main.tex", "b/main.tex"},
                        Case{"./a/main.tex", "a/main.tex"}, Case{"other.tex", ""}}) {
    auto const [name, found] = normaliser.normaliseFilename(c.asked);
    EXPECT_EQ(name, hxc::String(c.found)) << c.asked;
    EXPECT_EQ(found, *c.found != 0) << c.asked;
  }
}

TEST(DisplaySync, RotatedPagesMapClicksAndBoxes) {
  // The link area of a 612 × 792 page turned by 90 and 270 degrees, as the viewer shows it.
  hxc::Size const unrotated(612, 792);
  hxc::Rect const box(100, 700, 100, 20);
  struct Case {
    int32_t rotation;
    hxc::Rect shown;
  };
  for (Case const& c : {Case{0, box}, Case{90, {700, 412, 20, 100}}, Case{180, {412, 72, 100, 20}},
                        Case{270, {72, 100, 20, 100}}}) {
    hxc::Rect const shown = syncRotatedRect(box, c.rotation, unrotated);
    EXPECT_EQ(shown, c.shown) << c.rotation;
    // A click in the shown box lands in the box on the unrotated page.
    hxc::Point const back = syncUnrotatedPoint(hxc::Point(shown.minx() + 1, shown.miny() + 2), c.rotation, unrotated);
    EXPECT_TRUE(box.containsPoint(back)) << c.rotation << ": " << back.x << "," << back.y;
  }
}

class SyncCountingDatabase final : public SyncDatabase {
public:
  int curves = 0;
  int pages = 0;
  EditorSyncInformation getEditorSyncInformation(uint64_t, hxc::Point) override { return {}; }
  PDFSyncInformation getPDFSyncInformation(hxc::String const&, int64_t, int64_t) override { return {}; }
  int64_t pageForLine(int64_t line, hxc::String const&) override {
    ++pages;
    return line < 100 ? 2 : -1;
  }
  std::shared_ptr<PageCurve> createPageCurve(uint64_t page) override {
    ++curves;
    if (page == 9) {
      return nullptr;
    }
    auto curve = std::make_shared<PageCurve>();
    curve->initWithSlices({syncSlice(10, 100, 20, 200, "a.tex")}, {}, {});
    return curve;
  }
};

TEST(DisplaySync, ControllerCachesUntilTheDatabaseChanges) {
  SyncController controller;
  EXPECT_EQ(controller.lookupInterpolatedPDFPosition({"a.tex", 12}).status, ESyncLookupStatus::noSyncDatabase);
  EXPECT_EQ(controller.getEditorSyncInformation(0, {}).status, ESyncLookupStatus::noSyncDatabase);
  auto database = std::make_shared<SyncCountingDatabase>();
  controller.updateSyncDatabase(database);
  PDFSyncInformation const found = controller.lookupInterpolatedPDFPosition({"a.tex", 12.9});
  EXPECT_EQ(found.status, ESyncLookupStatus::found);
  EXPECT_EQ(found.position.page, 2u);
  EXPECT_DOUBLE_EQ(found.position.rect.origin.y, 129);
  (void)controller.lookupInterpolatedPDFPosition({"a.tex", 12.1});
  EXPECT_EQ(database->pages, 1);
  EXPECT_EQ(database->curves, 1);
  EXPECT_EQ(controller.lookupInterpolatedEditorPosition({{0, 9, 0, 0}, true, 9}).status, ESyncLookupStatus::notFound);
  EXPECT_EQ(controller.lookupInterpolatedEditorPosition({{0, 9, 0, 0}, true, 9}).status, ESyncLookupStatus::notFound);
  EXPECT_EQ(database->curves, 3); // null curves are asked again
  controller.updateSyncDatabase(database);
  (void)controller.curveForPage(2);
  EXPECT_EQ(database->curves, 4);
}

// ---- SyncTeX against the synctex command ----

struct SyncTwoFileFixture {
  test::ScratchFolder folder;
  std::filesystem::path pdf;
};

void syncWriteTwoFileDocument(test::ScratchFolder const& folder) {
  displaytest::writeText(folder.path("main.tex"),
                         "\\documentclass{article}\n"
                         "\\begin{document}\n"
                         "\\section{First section}\n"
                         "The first office staff were fluffy and efficient,\n"
                         "and the second line of the main file follows here\n"
                         "with a third line to make a paragraph long enough to wrap.\n"
                         "\n"
                         "\\input{chapter}\n"
                         "\n"
                         "Back in the main file for a closing paragraph of words.\n"
                         "\\end{document}\n");
  displaytest::writeText(folder.path("chapter.tex"),
                         "\\section{Second section}\n"
                         "Some more text in the chapter file, written here\n"
                         "to fill a line or two of the page with plain words.\n"
                         "\n"
                         "A second paragraph in the chapter.\n");
}

struct SyncTexAnswer {
  bool found = false;
  std::string file;
  int line = 0;
};

SyncTexAnswer syncTexEdit(std::string const& pdf, int page, double x, double y) {
  char point[128];
  std::snprintf(point, sizeof point, "%d:%.3f:%.3f:", page, x, y);
  std::string const output = displaytest::runCommand("synctex edit -o " + displaytest::quoted(point + pdf)).output;
  SyncTexAnswer answer;
  std::smatch match;
  if (std::regex_search(output, match, std::regex("Input:(.*)\nLine:(-?\\d+)"))) {
    answer.found = true;
    answer.file = std::filesystem::path(match[1].str()).filename().string();
    answer.line = std::stoi(match[2].str());
  }
  return answer;
}

TEST(DisplaySync, SyncTexClicksAndLinesAsTheSynctexCommand) {
  test::ScratchFolder folder;
  syncWriteTwoFileDocument(folder);
  ASSERT_TRUE(displaytest::runPdflatex(folder.path("main.tex"))) << "pdflatex did not run";
  std::string const pdf = folder.path("main.pdf");
  auto output = DisplayOutput::outputWithPdfPath(hxc::String(pdf));
  auto database = output->syncDatabase();
  ASSERT_NE(database, nullptr);
  EXPECT_NE(output->syncDatabase(), database); // a new database per request
  std::vector<SyncPageGeometry> const pages = SyncTexDatabase::pageGeometriesForPdfPath(hxc::String(pdf));
  ASSERT_FALSE(pages.empty());
  double const height = pages[0].mediaBox.size.height;
  int compared = 0;
  for (double y = 100; y <= 700; y += 20) {
    for (double x = 120; x <= 480; x += 90) {
      EditorSyncInformation const ours = database->getEditorSyncInformation(0, hxc::Point(x, height - y));
      SyncTexAnswer const theirs = syncTexEdit(pdf, 1, x, y);
      ASSERT_EQ(ours.status == ESyncLookupStatus::found, theirs.found) << x << "," << y;
      if (theirs.found) {
        EXPECT_EQ(ours.position.file.lastPathComponent().getStdString(), theirs.file) << x << "," << y;
        EXPECT_EQ(int(ours.position.line) + 1, theirs.line) << x << "," << y;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 20);
  // Lines to boxes.
  int boxes = 0;
  for (char const* file : {"main.tex", "chapter.tex"}) {
    for (int line = 1; line <= 11; ++line) {
      PDFSyncInformation const ours = database->getPDFSyncInformation(file, line, 0);
      std::string const view = displaytest::runCommand("synctex view -i " + std::to_string(line) + ":0:" + file +
                                                       " -o " + displaytest::quoted(pdf)).output;
      std::smatch match;
      bool const found = std::regex_search(
          view, match, std::regex("Page:(\\d+)\nx:[-0-9.]+\ny:[-0-9.]+\nh:([-0-9.]+)\nv:([-0-9.]+)\nW:([-0-9.]+)\nH:([-0-9.]+)"));
      ASSERT_EQ(ours.status == ESyncLookupStatus::found, found) << file << ":" << line;
      if (!found) {
        continue;
      }
      EXPECT_EQ(ours.position.page + 1, std::stoul(match[1].str())) << file << ":" << line;
      hxc::Rect const r = ours.position.rect;
      EXPECT_NEAR(r.minx(), std::stod(match[2].str()), 0.01) << file << ":" << line;
      EXPECT_NEAR(r.size.width, std::stod(match[4].str()), 0.01) << file << ":" << line;
      // synctex reports the baseline v and the height above it.
      EXPECT_NEAR(height - r.maxy(), std::stod(match[3].str()) - std::stod(match[5].str()), 0.01) << file << ":" << line;
      ++boxes;
    }
  }
  EXPECT_GT(boxes, 5);
  EXPECT_EQ(database->pageForLine(1, "chapter.tex"), 0);
  EXPECT_EQ(database->pageForLine(1, "nowhere.tex"), -1);
  auto curve = database->createPageCurve(0);
  ASSERT_NE(curve, nullptr);
  EXPECT_FALSE(curve->slices().empty());
  // The SyncTeX file is found in the intermediate folder beside the PDF too.
  std::filesystem::create_directories(folder.path(".zendritmp"));
  std::filesystem::rename(folder.path("main.synctex.gz"), folder.path(".zendritmp/main.synctex.gz"));
  EXPECT_NE(output->syncDatabase(), nullptr);
  std::filesystem::remove(folder.path(".zendritmp/main.synctex.gz"));
  EXPECT_EQ(output->syncDatabase(), nullptr);
}

// ---- The engine's sync rectangles ----

// Line n of a file holds three words that name the file and the line ("mnd" is line 3 of main).
std::string syncLineWords(char const* prefix, int line) {
  std::string const stem = std::string(prefix) + char('a' + line);
  return stem + "one " + stem + "two " + stem + "three";
}

// The engine's database over a paragraph of two lines that ended on line 12, whose text came
// from lines 10 and 11: a click goes to the part under it, or beside the text to the nearest
// part, never to the line the paragraph ended on; a line marks the largest text set from it,
// not a box that only ended there and not an empty box; the closing line marks the paragraph's
// last line. Regression: a line of a list item marked the item before it, whose box carried it.
TEST(DisplaySync, EngineLookupsTakeTheTextOfALineBeforeTheBoxItEndedIn) {
  auto page = std::make_shared<hxt::PageNode>();
  page->setPageSize(hxc::Size(600, 800));
  for (hxt::SyncRect const& rect : {hxt::SyncRect{72, 100, 400, 10, 1, 12}, hxt::SyncRect{72, 100, 250, 10, 1, 10},
                                     hxt::SyncRect{322, 100, 100, 10, 1, 11}, hxt::SyncRect{72, 112, 400, 10, 1, 12},
                                     hxt::SyncRect{72, 112, 150, 10, 1, 11}, hxt::SyncRect{72, 130, 300, 0, 1, 11}}) {
    page->addSyncRect(rect);
  }
  auto partial = std::make_shared<hxt::NodeDocumentPartial>();
  ASSERT_EQ(partial->safeInit(0, {page}, 1, {{1, hxc::String("/p/main.tex")}}, true), nullptr);
  auto document = std::make_shared<hxt::NodeDocument>();
  ASSERT_EQ(document->safeInit(partial), nullptr);
  HXSyncDatabase database;
  database.safeInit(document);
  struct Click {
    double x, top; // top: down from the page's top
    int line;
  };
  for (Click const c : {Click{100, 105, 10}, Click{350, 105, 11}, Click{450, 105, 11}, Click{300, 117, 11}}) {
    EditorSyncInformation const found = database.getEditorSyncInformation(0, hxc::Point(c.x, 800 - c.top));
    ASSERT_EQ(found.status, ESyncLookupStatus::found) << c.x << "," << c.top;
    EXPECT_EQ(found.position.line, c.line) << c.x << "," << c.top;
  }
  struct Mark {
    int line;
    hxc::Rect rect; // in PDF coordinates
  };
  for (Mark const m : {Mark{10, {72, 690, 250, 10}}, Mark{11, {72, 678, 150, 10}}, Mark{12, {72, 678, 400, 10}}}) {
    PDFSyncInformation const found = database.getPDFSyncInformation("main.tex", m.line, 0);
    ASSERT_EQ(found.status, ESyncLookupStatus::found) << m.line;
    EXPECT_EQ(found.position.rect, m.rect) << m.line;
  }
}

TEST(DisplaySync, EngineGridLandsOnTheLinesOfTheWords) {
  test::ScratchFolder folder;
  std::string main = "\\documentclass{article}\n\\begin{document}\n"; // lines 0, 1
  for (int line = 2; line < 12; ++line) {
    main += line == 7 ? "\\input{chapter}\n" : (line % 2 == 0 && line != 6 ? syncLineWords("mn", line) + "\n" : "\n");
  }
  main += "\\end{document}\n";
  std::string chapter;
  for (int line = 0; line < 6; ++line) {
    chapter += line % 2 == 0 ? syncLineWords("ch", line) + "\n" : "\n";
  }
  displaytest::writeText(folder.path("main.tex"), main);
  displaytest::writeText(folder.path("chapter.tex"), chapter);
  displaytest::EngineOutput const output = displaytest::typesetWithEngine(folder.path("main.tex"));
  ASSERT_TRUE(output.document) << output.problem;
  auto database = std::make_shared<HXSyncDatabase>();
  database->safeInit(output.document);
  DisplayableNodeDocument displayed;
  displayed.safeInit(output.fileAccessSet, output.document);
  auto page = displayed.pageAtIndex(1);
  auto information = page->characterInformation();
  ASSERT_NE(information, nullptr);
  // The words of the page, each with the box of its characters.
  std::string text;
  for (uint64_t i = 0; i < information->numberOfCharacters(); ++i) {
    text += char(information->characterAtIndex(i));
  }
  int checked = 0;
  double const height = page->pageRect().size.height;
  for (double y = 0; y < height; y += 6) {
    for (double x = 0; x < page->pageRect().size.width; x += 20) {
      // The character under the point, if any.
      for (uint64_t i = 0; i < information->numberOfCharacters(); ++i) {
        hxc::Rect const box = information->rectForCharacterAtIndex(i);
        if (!box.containsPoint(hxc::Point(x, y))) {
          continue;
        }
        size_t const main = text.rfind("mn", i);
        size_t const chapter = text.rfind("ch", i);
        size_t const start = main == std::string::npos ? chapter
                             : chapter == std::string::npos ? main
                                                            : std::max(main, chapter);
        ASSERT_NE(start, std::string::npos) << text;
        std::string const prefix = text.substr(start, 2);
        int const line = text[start + 2] - 'a';
        EditorSyncInformation const found = database->getEditorSyncInformation(0, hxc::Point(x, y));
        ASSERT_EQ(found.status, ESyncLookupStatus::found) << x << "," << y;
        EXPECT_EQ(found.position.file.lastPathComponent().getStdString(), prefix == "mn" ? "main.tex" : "chapter.tex")
            << x << "," << y << " in " << text.substr(start, 8);
        EXPECT_EQ(int(found.position.line), line) << x << "," << y << " in " << text.substr(start, 8);
        ++checked;
        break;
      }
    }
  }
  EXPECT_GT(checked, 20);
  // And back: every word line has a box on page 0 holding its words.
  for (int line = 2; line < 12; line += 2) {
    if (line == 6) {
      continue;
    }
    PDFSyncInformation const box = database->getPDFSyncInformation("main.tex", line, 0);
    ASSERT_EQ(box.status, ESyncLookupStatus::found) << line;
    EXPECT_EQ(database->pageForLine(line, "main.tex"), 0);
  }
}

} // namespace
} // namespace zd
