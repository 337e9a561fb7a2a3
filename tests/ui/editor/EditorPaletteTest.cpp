// The symbol palette: its sections' rows, sorted tiles that come and go with scrolling, headers
// that stay at the edges, scrolling to a section, choosing a symbol, and the path bar's button
// entering a symbol into the editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/EditorController.h"
#include "core/libraries/SymbolTable.h"
#include "tests/core/CoreTestSupport.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "ui/editor/ZDOSXEditorToolbar.h"
#include "ui/editor/ZDOSXPalette.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/popovers/ZDOSXPopover.h"

namespace zd {
namespace {

// A table of n sections of the given sizes, codes "\sK-J" written in reverse order.
std::vector<std::shared_ptr<SymbolCategory>> epCategories(test::ScratchFolder& folder, std::vector<int> const& sizes) {
  // The entries are written from the highest number down, so a palette that kept the table's order
  // would fail the sorting checks. Sizes {2} give "p0-1.png = \s0-01" and then "p0-0.png =
  // \s0-00".
  std::string ini;
  for (size_t k = 0; k < sizes.size(); ++k) {
    ini += "[Section " + std::to_string(k) + "]\n";
    // A size of 0 writes a section heading with no entries.
    for (int j = sizes[k] - 1; j >= 0; --j) {
      // The code's number is padded to two digits so that text order equals number order up to 99;
      // unpadded, "\s0-10" would sort before "\s0-2". Only the ini is written, not the pictures it
      // names.
      ini += "p" + std::to_string(k) + "-" + std::to_string(j) + ".png = \\s" + std::to_string(k) + "-" +
             (j < 10 ? "0" : "") + std::to_string(j) + "\n";
    }
  }
  test::writeFile(folder.path("symboltable.ini"), ini);
  SymbolTable table;
  table.safeInit(folder.root());
  // The table is a local, but the categories are held by shared pointers, so the returned vector
  // keeps them alive after the table is gone.
  return table.categories();
}

TEST(EditorPalette, SectionsRowsAndSortedTiles) {
  test::ScratchFolder folder;
  ZDOSXPaletteViewController palette(epCategories(folder, {12, 13, 5}));
  ZDOSXPaletteBackingView* backing = palette.backingView();
  auto const& segments = backing->segments();
  ASSERT_EQ(segments.size(), 3u);
  // Six tiles fit in a row, and the count is the whole sixths plus one: 12 gives 2 + 1 = 3, 13
  // gives 2 + 1 = 3, and 5 gives 0 + 1 = 1.
  EXPECT_EQ(segments[0]->rows(), 3) << "a full last row is followed by an empty one";
  EXPECT_EQ(segments[1]->rows(), 3);
  EXPECT_EQ(segments[2]->rows(), 1);
  // A cell is a sixth of the width, and its height is 0.8 of that plus 22. A width of 600 would
  // give cells of 100 by 102.
  double const cellHeight = backing->width() / 6.0 * 0.8 + 22;
  double const header = ZDOSXPaletteHeaderView::requiredHeight();
  // A section's rectangle covers its rows only and begins below its own header, so the second one
  // starts after two headers and the first section's three rows.
  EXPECT_DOUBLE_EQ(segments[0]->ourRect().top(), header);
  EXPECT_DOUBLE_EQ(segments[0]->ourRect().height(), 3 * cellHeight);
  EXPECT_DOUBLE_EQ(segments[1]->ourRect().top(), header + 3 * cellHeight + header);
  // Three headers and 3 + 3 + 1 = 7 rows, rounded up so that a fraction of a point doesn't cut off
  // the last row.
  EXPECT_EQ(backing->height(), static_cast<int>(std::ceil(3 * header + 7 * cellHeight)));
  ASSERT_EQ(backing->headers().size(), 3u);
  EXPECT_EQ(backing->headers()[1]->label()->text(), QStringLiteral("Section 1"));

  // Sorted by code, whatever the table's order; tiles fill rows left to right.
  ASSERT_TRUE(segments[0]->onScreen());
  auto tiles = segments[0]->currentView()->findChildren<ZDOSXPaletteCharacterView*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(tiles.size(), 12);
  // findChildren returns tiles in child order, which says nothing about their place, so they are
  // put in reading order first: by row, then by column.
  std::sort(tiles.begin(), tiles.end(), [](auto* a, auto* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  EXPECT_EQ(tiles[0]->descriptionLabel()->text(), QStringLiteral("\\s0-00"));
  EXPECT_EQ(tiles[7]->descriptionLabel()->text(), QStringLiteral("\\s0-07"));
  EXPECT_EQ(tiles[7]->toolTip(), QStringLiteral("\\s0-07"));
  // Tile 7 is in the second row and second column (7 = 1 * 6 + 1), so its cell starts one cell
  // width across and one cell height down. The tile is inset by 10 on each side of the cell.
  EXPECT_EQ(tiles[7]->geometry(),
            QRectF(backing->width() / 6.0 + 10, cellHeight + 10, backing->width() / 6.0 - 20, cellHeight - 20).toAlignedRect());

  // An empty table: no height, no headers.
  ZDOSXPaletteViewController empty(std::vector<std::shared_ptr<SymbolCategory>>{});
  EXPECT_EQ(empty.backingView()->height(), 0);
  EXPECT_TRUE(empty.backingView()->headers().empty());
}

// Regression: the picture of \iff (a long double arrow between two thick spaces) was shrunk into
// the square box of an ordinary symbol and showed as a dash.
TEST(EditorPalette, AWideSymbolKeepsItsShapeAndAnOrdinaryOneItsBox) {
  auto table = SymbolTable::sharedTable();
  ASSERT_NE(table, nullptr);
  std::shared_ptr<Symbol> iff;
  std::shared_ptr<Symbol> alpha;
  for (auto const& category : table->categories()) {
    for (auto const& symbol : category->symbols()) {
      if (symbol->latexEquivalent() == "\\iff") iff = symbol;
      if (symbol->latexEquivalent() == "\\alpha") alpha = symbol;
    }
  }
  // Stops here if either symbol is absent, before a null pointer reaches the tiles below.
  ASSERT_TRUE(iff && alpha);
  // An 80-point cell is 80 * 0.8 + 22 = 86 high, the same proportions as in the palette.
  double const width = 80;
  ZDOSXPaletteCharacterView wide(hxc::Size(width, 86), iff);
  ZDOSXPaletteCharacterView ordinary(hxc::Size(width, 86), alpha);
  // The drawn part of a picture (its pixels that are not transparent), in points.
  auto ink = [](QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    QRect drawn;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // Uniting one-pixel squares grows the bounding box of the drawing. The threshold leaves
        // out nearly transparent edge pixels, and a blank picture leaves the box empty, with size
        // 0.
        if (qAlpha(image.pixel(x, y)) > 32) drawn |= QRect(x, y, 1, 1);
      }
    }
    // Pixels become points, so the limits hold on any screen: 48 pixels at a ratio of 2 are 24
    // points.
    double const ratio = image.devicePixelRatio();
    return QSizeF(drawn.width() / ratio, drawn.height() / ratio);
  };
  QSizeF const arrow = ink(wide.imageView()->image());
  QSizeF const letter = ink(ordinary.imageView()->image());
  // With a width of 80 the arrow must be at least 32 wide and 9.6 high, while the letter may take
  // at most 25 either way.
  EXPECT_GE(arrow.width(), 0.4 * width) << "as wide as much of the cell";
  EXPECT_GE(arrow.height(), 0.12 * width) << "tall enough to show its two strokes";
  // The lower limit keeps a blank picture from passing the two upper limits that follow.
  EXPECT_GT(letter.width(), 0.1 * width);
  EXPECT_LE(letter.width(), 0.3 * width + 1) << "an ordinary symbol keeps its square box";
  EXPECT_LE(letter.height(), 0.3 * width + 1);
}

TEST(EditorPalette, HeadersStayAtTheEdgesAndTilesFollowTheScroll) {
  test::ScratchFolder folder;
  ZDOSXPaletteViewController palette(epCategories(folder, {30, 30, 30, 30, 30, 30}));
  palette.show();
  ZDOSXPaletteBackingView* backing = palette.backingView();
  auto const& headers = backing->headers();
  int const viewHeight = palette.scrollView()->viewport()->height();
  // The headers are as high as their font's line needs.
  int const header = static_cast<int>(std::lround(ZDOSXPaletteHeaderView::requiredHeight()));
  ASSERT_EQ(headers[0]->geometry().height(), header);
  // At the top: the first header at 0, the ones further down pinned to the bottom in order.
  EXPECT_EQ(headers[0]->geometry().top(), 0);
  EXPECT_EQ(headers[5]->geometry().top(), viewHeight - header);
  EXPECT_EQ(headers[4]->geometry().top(), viewHeight - 2 * header);
  EXPECT_TRUE(backing->segments()[0]->onScreen());
  EXPECT_FALSE(backing->segments()[5]->onScreen());

  // The fifth header scrolls the content so that the four before it stack above it.
  double const fifth = headers[4]->originalFrame().top();
  QTest::mouseClick(headers[4], Qt::LeftButton, Qt::NoModifier, QPoint(20, header / 2));
  ASSERT_NE(palette.scrollAnimation(), nullptr);
  // Jumps to the animation's end, so the test needn't wait for it to run.
  palette.scrollAnimation()->setCurrentTime(palette.scrollAnimation()->duration());
  EXPECT_EQ(palette.scrollView()->verticalScrollBar()->value(), static_cast<int>(std::lround(fifth - 4 * header)));
  // The fifth header's own place is now 4 * header below the top, just where the stack of four
  // ends.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(headers[static_cast<size_t>(i)]->geometry().top(), header * i) << i;
  }
  EXPECT_FALSE(backing->segments()[0]->onScreen()) << "a section scrolled out of view has no tiles";
  EXPECT_TRUE(backing->segments()[4]->onScreen());

  // The header layer lets clicks through outside its headers.
  QWidget* layer = backing->headerCarryingView();
  // A widget's mask also limits where it takes the mouse, so points outside it reach the tiles
  // beneath.
  EXPECT_TRUE(layer->mask().contains(headers[0]->geometry().center()));
  EXPECT_FALSE(layer->mask().contains(QPoint(100, viewHeight / 2)));

  palette.scrollView()->verticalScrollBar()->setValue(0);
  EXPECT_TRUE(backing->segments()[0]->onScreen()) << "scrolling back makes the tiles anew";
}

TEST(EditorPalette, ChoosingASymbolEntersItAndCloses) {
  test::ScratchFolder folder;
  ZDOSXPaletteViewController palette(epCategories(folder, {3}));
  int closed = 0;
  palette.setCloseMe([&] { ++closed; });
  auto* tile = palette.backingView()->segments()[0]->currentView()->findChild<ZDOSXPaletteCharacterView*>();
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  EXPECT_EQ(closed, 1) << "without a text-entry handler the palette still closes";
  QStringList entered;
  palette.setTextEntryHandler([&](QString const& text) { entered << text; });
  QTest::mouseClick(tile, Qt::LeftButton);
  // Exactly one entry: the earlier click, made without a handler, isn't delivered later.
  EXPECT_EQ(entered, QStringList{tile->descriptionLabel()->text()});
  EXPECT_EQ(closed, 2);
}

TEST(EditorPalette, TheSharedTableHasSeveralHundredSymbolsAtBothScales) {
  auto const categories = SymbolTable::sharedTable()->categories();
  size_t count = 0;
  for (auto const& category : categories) {
    for (auto const& symbol : category->symbols()) {
      ++count;
      QString const path = QString::fromStdString(symbol->imagePath().getStdString());
      QString const doubled = path.left(path.size() - 4) + QStringLiteral("@2x.png");
      EXPECT_TRUE(QFile::exists(path) && QFile::exists(doubled)) << path.toStdString();
    }
  }
  EXPECT_GE(count, 300u);
}

TEST(EditorPalette, TheBarsButtonEntersTheSymbolAtTheSelection) {
  test::ScratchFolder folder;
  std::string const path = folder.path("main.tex");
  test::writeFile(path, "$x  y$\n");
  auto editor = std::make_unique<ZDOSXEditor>();
  // The adaptor gets a plain pointer, so the editor must outlive it; locals are destroyed in
  // reverse order, which puts the editor after the adaptor.
  auto adaptor = std::make_shared<EditorDisplayProtocolCocoaAdaptor>(editor.get());
  auto controller = std::make_shared<EditorController>();
  controller->safeInit(adaptor);
  controller->setTimersImmediate(false);
  auto [document, error] = FileDocumentBackend::open(hxc::String(path.c_str()));
  ASSERT_EQ(error, nullptr);
  controller->setCurrentDocument(document);
  editor->resize(700, 500);
  editor->show();
  // An empty selection at offset 3 lies between the two spaces of "$x  y$", so the symbol should
  // end up with one space on either side.
  editor->setSelectedRange(hxc::Range(3, 0));

  ZDOSXPaletteButton* button = editor->toolbar()->paletteButton();
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_NE(button->popover(), nullptr);
  EXPECT_TRUE(button->popover()->isShown());
  ZDOSXPaletteViewController* palette = button->paletteController();
  auto* tile = palette->backingView()->segments()[0]->currentView()->findChild<ZDOSXPaletteCharacterView*>();
  ASSERT_NE(tile, nullptr);
  // The code is read from the tile itself, so the test doesn't depend on which symbol comes first
  // in the table.
  QString const code = tile->descriptionLabel()->text();
  QTest::mouseClick(tile, Qt::LeftButton);
  EXPECT_FALSE(button->popover()->isShown());
  EXPECT_EQ(QString::fromStdString(controller->currentDocumentModel()->contents().getStdString()),
            QStringLiteral("$x ") + code + QStringLiteral(" y$\n"));
  EXPECT_EQ(button->paletteController(), palette) << "kept for the button's life";
  // Detaches the document while the editor and adaptor still exist.
  controller->setCurrentDocument(nullptr);
}

} // namespace
} // namespace zd
