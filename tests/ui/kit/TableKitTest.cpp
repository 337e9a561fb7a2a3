// The table kit: cell data and rows, filtering, the outline's visible rows, clicks and keys as
// synthesised input, drag and drop rules, the recursive drop list and cell shifts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "platform/appkit/ImageSupport.h"
#include "ui/kit/tables/ZDOSXTableView.h"

namespace {

// Makes a row of plain cell data without icons. The first cell carries the title as it is and the
// others add their index to it, so "wide" with 3 cells gives "wide", "wide1" and "wide2". Tests
// can therefore tell rows apart by the title of their primary cell.
ZDOSXTableRowDataPtr tableKitRow(QString const& title, std::vector<ZDOSXTableRowDataPtr> children = {}, int cells = 1) {
  auto row = std::make_shared<ZDOSXTableRowData>();
  std::vector<ZDOSXTableCellDataPtr> list;
  for (int i = 0; i < cells; ++i) list.push_back(std::make_shared<ZDOSXTableCellData>(i == 0 ? title : title + QString::number(i), QImage()));
  row->setCells(list);
  row->setChildRows(std::move(children));
  return row;
}

// A table in a shown window, so that synthesised input reaches it.
struct TableKitFixture {
  // The table is shown before it has any rows, so each test hands over its own root row afterwards
  // and the outline lays it out in a live widget.
  TableKitFixture() {
    table = new ZDOSXTableView(hxc::Rect(0, 0, 300, 240));
    table->resize(300, 240);
    table->show();
    outline = table->underlyingOutlineView();
  }
  // The fixture owns the table alone. The outline was borrowed from it, so it is not deleted here
  // and must not be used once the table has gone.
  ~TableKitFixture() { delete table; }
  // The centre of a shown row, in the outline's widget coordinates.
  [[nodiscard]] QPoint rowCentre(size_t index, int x = 150) const {
    // Row tops are measured from the start of the document, so the scroll offset is taken off to
    // get a widget position. The 12 is half of a default 24-point row; a row of another height
    // would be hit off its centre. With the outline scrolled to 24 * 5000, row 5002 gives 120048 -
    // 120000 + 12 = 60.
    return QPoint(x, static_cast<int>(outline->topOfRow(index) - outline->scrollOffset() + 12));
  }
  ZDOSXTableView* table;
  ZDOSXOutlineView* outline;
};

// A row that refuses both selection and collapsing. The tests use it to show that a row with
// children can still lack a triangle, that a click on it selects nothing, and that all of its
// cells are shifted.
class TableKitFixedRow : public ZDOSXTableRowData {
public:
  bool selectable() const override { return false; }
  bool collapsable() const override { return false; }
};

} // namespace

TEST(TableKitCellData, FilterRules) {
  struct Case {
    QString title;
    QString filter;
    // An empty or null filter keeps every cell. Any other filter must occur in the title as one
    // piece, whatever its case: "RODU" is inside "Introduction", but "ro du" is not split at the
    // space into two words to look for.
    bool survives;
  } const cases[] = {
      {"Introduction", "", true},       {"Introduction", QString(), true},  {"Introduction", "RODU", true},
      {"Introduction", "ro du", false}, {"Introduction", "Introductions", false},
      {QString(), "a", false},          {"", "a", false},
      {QString::fromUtf8("Caf\u00e9"), QString::fromUtf8("cafe\u0301"), true}, // canonically equal
      {"Cafe", QString::fromUtf8("caf\u00e9"), false},                            // no accent folding
  };
  for (auto const& c : cases) {
    ZDOSXTableCellData cell(c.title, QImage());
    EXPECT_EQ(cell.survivesFilter(c.filter), c.survives) << c.title.toStdString() << " / " << c.filter.toStdString();
  }
  ZDOSXTableDetailCellData detail(QString(), "chapter two", QImage());
  EXPECT_TRUE(detail.survivesFilter("TWO")) << "a null title still matches through the detail";
  // A null detail has to count as no match. If it matched everything, a detail cell without a
  // detail would survive any filter.
  ZDOSXTableDetailCellData noDetail("Title", QString(), QImage());
  EXPECT_FALSE(noDetail.survivesFilter("x"));
  EXPECT_TRUE(noDetail.survivesFilter("tit"));
  ZDOSXTableBadgedCellData badged("Warnings", QImage(), "42");
  EXPECT_FALSE(badged.survivesFilter("42")) << "the badge is never matched";
  // Just the end of the type name is compared, so the test holds whatever precedes the class name.
  EXPECT_TRUE(detail.cellType().endsWith("ZDOSXTableDetailCellData"));
}

TEST(TableKitCellData, ObservableFiresOnContentSettersOnly) {
  ZDOSXTableCellDataWithSecondaryIcon cell("a", "b", QImage(), QImage());
  int fired = 0;
  auto token = cell.contentsObservable()->addObserverBlock([&fired] { ++fired; });
  cell.setTitle("a");
  EXPECT_EQ(fired, 1) << "an unchanged title fires too";
  // Neither the detail nor the secondary icon notifies, so the count is still 1 from the title.
  // Code that changes them cannot rely on this observable to get the cell redrawn.
  cell.setDetail("c");
  cell.setSecondaryIcon(QImage(2, 2, QImage::Format_ARGB32));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(cell.foregroundColour().isSet);
  // The flag is kept apart from the colour, so a null colour can be set on purpose and still
  // differs from a colour that was not set. Setting it notifies, which brings the count to 2.
  cell.setForegroundColour({true, nullptr});
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(cell.foregroundColour().isSet);
}

TEST(TableKitRowData, DefaultsCellsAndNotifications) {
  ZDOSXTableRowData row;
  EXPECT_FALSE(row.isGroup());
  // A fresh row already has one cell, so code that reads the primary cell finds one before
  // setCells is called.
  EXPECT_EQ(row.cells().size(), 1U);
  EXPECT_TRUE(row.participatesInFilterResultCount());
  EXPECT_EQ(row.dragDropType(), 0);
  EXPECT_EQ(row.description(), QString::asprintf("{%p} A 1-cell row with 0 children", static_cast<void*>(&row)));
  EXPECT_FALSE(row.expandable());
  row.setIsGroup(true);
  EXPECT_TRUE(row.expandable()) << "a group row without children";
  int fired = 0;
  auto token = row.observable()->addObserverBlock([&fired] { ++fired; });
  // The lists hold shared pointers, so the comparison below proves that the very same cell objects
  // are still there, not merely cells with equal contents.
  auto const before = row.cells();
  row.setCells({});
  EXPECT_EQ(row.cells(), before) << "an empty list of cells is refused";
  EXPECT_EQ(fired, 1) << "but the observers are still told";
  // Setting the indent level to 0 on this row is silent, while the row height two lines on
  // notifies, even with {false, 0}.
  row.setIndentLevel(0);
  EXPECT_EQ(fired, 1);
  row.setRowHeight({false, 0});
  EXPECT_EQ(fired, 2);
  ZDOSXTableDisplayParameters parameters;
  EXPECT_DOUBLE_EQ(parameters.indentationPerLevel(), 12);
  EXPECT_EQ(parameters.dragDropPasteboardTypes(), (QStringList{"text/plain", "text/uri-list", "application/x-zendri-files-promise"}));
  // A null colour does not clear the background: the parameters still answer with a colour
  // afterwards.
  parameters.setNonTransparentWithBackgroundColour(nullptr);
  EXPECT_TRUE(parameters.backgroundColour());
}

TEST(TableKitTable, RowsColumnsHeightsAndViews) {
  TableKitFixture f;
  EXPECT_EQ(f.table->backingView(), nullptr) << "transparent by default";
  EXPECT_FALSE(f.table->currentFilterText().has_value());
  auto child = tableKitRow("child", {}, 1);
  // The widest row decides the number of columns: its 3 cells give 3, although the other rows have
  // 1 or 2.
  auto wide = tableKitRow("wide", {}, 3);
  wide->setRowHeight({false, 30});
  auto root = tableKitRow("root", {tableKitRow("one", {child}, 2), wide});
  f.table->setRootRow(root);
  ASSERT_EQ(f.outline->numberOfColumns(), 3U);
  EXPECT_EQ(f.outline->columnIdentifiers().front(), "com.zendri.ZDOSXTableViewColumn.0");
  EXPECT_EQ(f.outline->numberOfRows(), 2U);
  // Passing true opens the descendants too. "one" opens and its child becomes row 1, which pushes
  // "wide" from row 1 to row 2.
  f.table->expandRow(root, true);
  ASSERT_EQ(f.outline->numberOfRows(), 3U);
  EXPECT_DOUBLE_EQ(f.outline->topOfRow(1), 24) << "a zero height is 24 points";
  EXPECT_DOUBLE_EQ(f.outline->topOfRow(2), 48);
  // Two default rows and the one of 30 points: 24 + 24 + 30 = 78.
  EXPECT_DOUBLE_EQ(f.outline->documentHeight(), 78);
  // The child has one cell: its second and third columns have no view.
  auto* childView = f.outline->rowViewAtRow(1);
  ASSERT_NE(childView, nullptr);
  ASSERT_EQ(childView->cellViews().size(), 3U);
  EXPECT_NE(childView->cellViews()[0], nullptr);
  EXPECT_EQ(childView->cellViews()[1], nullptr);
  EXPECT_EQ(childView->cellViews()[2], nullptr);
  // No cell view generator is set in this test, so the table picks the view itself, and even plain
  // cell data is shown in a detail cell view.
  auto* detail = dynamic_cast<ZDOSXTableDetailCellView*>(childView->cellViews()[0]);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->objectValue(), child->primaryCell());
  // A new root row works the columns out afresh, so a narrower tree takes the two extra columns
  // away again.
  f.table->setRootRow(tableKitRow("root", {tableKitRow("a")}));
  EXPECT_EQ(f.outline->numberOfColumns(), 1U);
}

TEST(TableKitTable, FilterShowsMatchesAndTheirAncestorsAndCountsOnePass) {
  TableKitFixture f;
  auto grandchild = tableKitRow("other");
  auto child = tableKitRow("match", {grandchild});
  auto top = tableKitRow("top", {child});
  auto unrelated = tableKitRow("nothing");
  auto root = tableKitRow("root", {top, unrelated});
  f.table->setRootRow(root);
  // "MAT" is found in "match" alone. "top" is shown because it leads to that row, while "other"
  // stays hidden even though its parent matches: a match brings in its ancestors, not its
  // children.
  f.table->applyFilterText("MAT");
  ASSERT_EQ(f.outline->numberOfRows(), 2U);
  EXPECT_EQ(f.outline->itemAtRow(0), top);
  EXPECT_EQ(f.outline->itemAtRow(1), child);
  EXPECT_TRUE(f.outline->frameOfOutlineCellAtRow(1).size.width == 0) << "its only child is hidden: no triangle";
  // One title contains the text and yet the count is 2, so this is not the number of matching
  // titles. Take care before showing it as such.
  EXPECT_EQ(f.table->currentFilterResultsCount(), 2U);
  f.table->reloadData();
  EXPECT_EQ(f.table->currentFilterResultsCount(), 2U) << "a reload counts afresh, not on top";
  f.table->applyFilterText("");
  // The four are "top", "match", "other" and "nothing". None of them was expanded by the test
  // itself; the filter opened them.
  EXPECT_EQ(f.outline->numberOfRows(), 4U) << "clearing the filter leaves everything expanded";
}

TEST(TableKitTable, ClicksKeysAndSelectionThroughSynthesisedInput) {
  TableKitFixture f;
  auto root = tableKitRow("root", {tableKitRow("a"), tableKitRow("b"), tableKitRow("c")});
  f.table->setRootRow(root);
  std::vector<std::pair<QString, int32_t>> clicks;
  std::vector<QString> deletes;
  f.table->setClickHandler([&clicks](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr cell, int32_t count) {
    clicks.emplace_back(cell->title(), count);
  });
  f.table->setDeleteKeyPressHandler([&deletes](ZDOSXTableRowDataPtr row) { deletes.push_back(row->primaryCell()->title()); });
  QTest::keyClick(f.outline, Qt::Key_Return);
  EXPECT_TRUE(clicks.empty()) << "nothing selected: no report";
  // This click both changes the selection and triggers the click action, two routes to the same
  // handler. The test pins down that the handler hears of it once.
  QTest::mouseClick(f.outline, Qt::LeftButton, {}, f.rowCentre(1));
  ASSERT_EQ(clicks.size(), 1U) << "a selection change and the click action of one event report once";
  EXPECT_EQ(clicks[0], std::make_pair(QString("b"), 1));
  QTest::mouseClick(f.outline, Qt::LeftButton, {}, f.rowCentre(1));
  EXPECT_EQ(clicks.size(), 2U) << "a click on the selected row reports through the action";
  // A synthesised double click also carries the single presses before it, which may report by
  // themselves. Hence just the last report is compared, and the list is cleared afterwards.
  QTest::mouseDClick(f.outline, Qt::LeftButton, {}, f.rowCentre(1));
  EXPECT_EQ(clicks.back(), std::make_pair(QString("b"), 2));
  clicks.clear();
  // Each of these keys acts on the selected row like a double click, so three keys give three
  // reports of "b" with a count of 2.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(f.outline, key);
  EXPECT_EQ(clicks, (std::vector<std::pair<QString, int32_t>>(3, {"b", 2})));
  // The handler is told of the key but the table removes nothing by itself. "b" is still row 1,
  // which is why the Down key below lands on "c" at row 2.
  QTest::keyClick(f.outline, Qt::Key_Delete);
  EXPECT_EQ(deletes, std::vector<QString>{"b"});
  clicks.clear();
  QTest::keyClick(f.outline, Qt::Key_Down);
  EXPECT_EQ(f.table->indexOfSelectedRow(), 2U);
  EXPECT_EQ(clicks, (std::vector<std::pair<QString, int32_t>>{{"c", 1}})) << "a key's selection change reports once";
  f.table->selectNextRow();
  EXPECT_EQ(f.table->indexOfSelectedRow(), 2U) << "the last row stays selected";
  // Three steps back from row 2 go to 1, then 0, then stay at 0, so the third call tests the stop
  // at the top.
  f.table->selectPreviousRow();
  f.table->selectPreviousRow();
  f.table->selectPreviousRow();
  EXPECT_EQ(f.table->indexOfSelectedRow(), 0U) << "the first row stays selected";
  // Without a selection the two directions differ: going back leaves nothing selected, while going
  // forward starts at the first row.
  f.outline->deselectAll();
  f.table->selectPreviousRow();
  EXPECT_EQ(f.table->indexOfSelectedRow(), ZDOSXTableView::kNotFound);
  f.table->selectNextRow();
  EXPECT_EQ(f.table->indexOfSelectedRow(), 0U);
}

TEST(TableKitTable, DisclosureClicksExpandAndReportExpansion) {
  TableKitFixture f;
  auto child = tableKitRow("child");
  auto parent = tableKitRow("parent", {child});
  auto fixed = std::make_shared<TableKitFixedRow>();
  fixed->setChildRows({tableKitRow("inner")});
  f.table->setRootRow(tableKitRow("root", {parent, fixed}));
  std::vector<std::pair<ZDOSXTableRowDataPtr, bool>> changes;
  int willExpand = 0;
  f.table->setRowExpansionStatusChangeHandler([&changes](ZDOSXTableRowDataPtr row, bool expanded) { changes.emplace_back(row, expanded); });
  f.table->setGroupRowExpansionHandler([&willExpand](ZDOSXTableRowDataPtr) { ++willExpand; });
  // An x of 8 falls inside the triangle's column at the left edge; the default 150 would hit the
  // row's text and select the row instead.
  QTest::mouseClick(f.outline, Qt::LeftButton, {}, f.rowCentre(0, 8));
  ASSERT_EQ(f.outline->numberOfRows(), 3U);
  EXPECT_EQ(f.outline->itemAtRow(1), child);
  // The handler set for group rows is called for this ordinary parent as well, once for the
  // opening.
  EXPECT_EQ(willExpand, 1);
  QTest::mouseClick(f.outline, Qt::LeftButton, {}, f.rowCentre(0, 8));
  EXPECT_EQ(f.outline->numberOfRows(), 2U);
  EXPECT_EQ(changes, (std::vector<std::pair<ZDOSXTableRowDataPtr, bool>>{{parent, true}, {parent, false}}));
  // The parent is closed again, so row 1 is the fixed row. It does have a child, so the missing
  // triangle comes from collapsable() being false and not from an empty row.
  EXPECT_EQ(f.outline->frameOfOutlineCellAtRow(1).size.width, 0) << "a row that cannot collapse has no triangle";
  EXPECT_EQ(f.table->selectedRow(), nullptr) << "clicking a triangle selects nothing";
  QTest::mouseClick(f.outline, Qt::LeftButton, {}, f.rowCentre(1));
  EXPECT_EQ(f.table->selectedRow(), nullptr) << "a row that may not be selected";
}

// Regression: the triangles were painted by hand, so the kit's own artwork never showed. A row
// that can open shows the closed picture, an open one the open picture, both as template images
// tinted in one colour: the pixels the triangle covers are those the picture covers.
TEST(TableKitTable, DisclosureTrianglesShowTheKitsArtwork) {
  TableKitFixture f;
  ASSERT_FALSE(f.outline->disclosureButtonImage().isNull()) << "the artwork's closed triangle";
  ASSERT_FALSE(f.outline->disclosureButtonAltImage().isNull()) << "the artwork's open triangle";
  EXPECT_TRUE(zdui::appkit::isTemplateImage(f.outline->disclosureButtonImage()));
  auto parent = tableKitRow("parent", {tableKitRow("child")});
  f.table->setRootRow(tableKitRow("root", {parent}));
  // The covered pixels of the row's triangle column, drawn over white, and of a picture.
  auto covered = [](QImage const& image, int width, int height, bool byAlpha) {
    // The mask is text so that two shapes compare as strings and a failure prints both of them as
    // pictures.
    std::string mask; // a row of '#' (covered) and '.' a line
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        bool const inside = x < image.width() && y < image.height();
        QRgb const pixel = inside ? image.pixel(x, y) : qRgba(255, 255, 255, 0);
        mask += (byAlpha ? qAlpha(pixel) > 0 : pixel != qRgb(255, 255, 255)) ? '#' : '.';
      }
      mask += '\n';
    }
    return mask;
  };
  // The closed state has to come first: the row starts closed and nothing in the loop closes it
  // again.
  for (bool const open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) f.table->expandRow(parent, false);
    ZDOSXTableRowView* row = f.outline->rowViewAtRow(0);
    ASSERT_NE(row, nullptr);
    hxc::Rect const column = row->disclosureFrame();
    ASSERT_GT(column.size.width, 0);
    // The image is opaque and white to begin with, so any pixel that is no longer pure white was
    // painted by the row.
    QImage drawn(row->size(), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    // Rendering the children without the window background keeps the white underneath, and the
    // region stops at the triangle's column so that the title's text cannot be mistaken for part
    // of the triangle.
    row->render(&drawn, QPoint(), QRegion(0, 0, static_cast<int>(column.size.width), row->height()),
                QWidget::RenderFlags(QWidget::DrawChildren));
    // The picture at one pixel a point, as the row is rendered here.
    QImage const shown = open ? f.outline->disclosureButtonAltImage() : f.outline->disclosureButtonImage();
    hxc::Size const points = zdui::appkit::pointSize(shown);
    QImage const picture =
        shown.scaled(QSize(static_cast<int>(points.width), static_cast<int>(points.height)), Qt::IgnoreAspectRatio,
                     Qt::FastTransformation);
    // Where the picture sits: the first row and column the drawing covers.
    int left = drawn.width(), top = drawn.height();
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < static_cast<int>(column.size.width); ++x) {
        if (drawn.pixel(x, y) != qRgb(255, 255, 255)) {
          left = std::min(left, x);
          top = std::min(top, y);
        }
      }
    }
    ASSERT_LT(top, drawn.height()) << "a triangle is drawn";
    // The picture may have a transparent margin of its own, which the drawing cannot show. Taking
    // it off lines the two up: if paint starts at column 6 and the picture's first covered column
    // is 2, the crop starts at 4. The test thus compares the shape, not where the triangle sits in
    // the row.
    int pictureLeft = picture.width(), pictureTop = picture.height();
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (qAlpha(picture.pixel(x, y)) > 0) {
          pictureLeft = std::min(pictureLeft, x);
          pictureTop = std::min(pictureTop, y);
        }
      }
    }
    QImage const placed = drawn.copy(left - pictureLeft, top - pictureTop, picture.width(), picture.height());
    // The same function reads the drawing by colour, since it lies on white, and the picture by
    // alpha, since its tint is applied when it is drawn.
    EXPECT_EQ(covered(placed, picture.width(), picture.height(), false), covered(picture, picture.width(), picture.height(), true));
  }
}

TEST(TableKitOutline, CellShifts) {
  ZDOSXOutlineView outline(hxc::Rect(0, 0, 200, 100));
  struct Case {
    // A cell moves 20 points left but not past x = 2, and widens by what it moved, so its right
    // edge stays. From 30 it goes to 10 with width 120; from 12 it can move just 10, giving 2 and
    // 110. A cell already at 2 or less is left alone, so 1 is not pushed right to 2.
    double x, expectedX, expectedWidth;
  } const cases[] = {{30, 10, 120}, {12, 2, 110}, {1, 1, 100}, {2, 2, 100}};
  for (auto const& c : cases) {
    hxc::Rect const r = outline.adjustedFrameOfCellWithFrame(hxc::Rect(c.x, 5, 100, 24));
    EXPECT_DOUBLE_EQ(r.origin.x, c.expectedX) << c.x;
    EXPECT_DOUBLE_EQ(r.size.width, c.expectedWidth) << c.x;
    EXPECT_DOUBLE_EQ(r.origin.y, 5);
  }
  // In a table: a top-level leaf moves its first cell only; a deeper leaf keeps its frame; a row
  // that cannot collapse moves every cell.
  TableKitFixture f;
  auto deeper = tableKitRow("deeper", {}, 2);
  auto fixed = std::make_shared<TableKitFixedRow>();
  fixed->setCells({std::make_shared<ZDOSXTableCellData>("f", QImage()), std::make_shared<ZDOSXTableCellData>("g", QImage())});
  f.table->setRootRow(tableKitRow("root", {tableKitRow("leaf", {}, 2), tableKitRow("parent", {deeper}, 2), fixed}));
  // With everything open the rows are leaf 0, parent 1, deeper 2 and fixed 3; the expectations
  // below rely on these indices.
  f.table->expandRow(f.table->rootRow(), true);
  double const column = f.outline->columnWidth();
  EXPECT_DOUBLE_EQ(f.outline->frameOfCellAtColumn(0, 0).origin.x, 2) << "16 points of triangle, shifted to the minimum";
  EXPECT_DOUBLE_EQ(f.outline->frameOfCellAtColumn(1, 0).origin.x, column);
  EXPECT_DOUBLE_EQ(f.outline->frameOfCellAtColumn(0, 1).origin.x, 16) << "an expandable row keeps its frame";
  // The 12 is the indentation for one level and the 16 is the triangle's column.
  EXPECT_DOUBLE_EQ(f.outline->frameOfCellAtColumn(0, 2).origin.x, 12 + 16) << "a deeper leaf keeps its frame";
  EXPECT_DOUBLE_EQ(f.outline->frameOfCellAtColumn(1, 3).origin.x, column - 20);
}

TEST(TableKitTable, DragRulesAndOwnRowsOnlyWithOwnType) {
  TableKitFixture f;
  auto plain = tableKitRow("plain");
  auto text = tableKitRow("text");
  text->setDragDropType(1);
  text->setDragDropAttributes(std::make_shared<ZDOSXTableRowDragDropAttributes>("\\ref{x}", QString()));
  auto moved = tableKitRow("moved");
  moved->setDragDropType(4);
  moved->setDragDropAttributes(std::make_shared<ZDOSXTableRowDragDropAttributes>("moved text", "/tmp/zd-table/a.tex"));
  f.table->setRootRow(tableKitRow("root", {plain, text, moved}));
  {
    QMimeData data;
    EXPECT_FALSE(f.table->writeItemsToPasteboard({plain}, data)) << "rows of type 0 start no drag";
    EXPECT_TRUE(data.formats().isEmpty());
  }
  QMimeData own;
  // Writing the rows also makes the table remember them as the ones being dragged, and the checks
  // on this data below depend on that until dragEnded is called.
  ASSERT_TRUE(f.table->writeItemsToPasteboard({moved}, own));
  // The order matters here: the table's own type comes first, ahead of the paths and the text.
  EXPECT_EQ(own.property("zendriDeclaredTypes").toStringList(), (QStringList{f.table->pasteboardType(), "text/uri-list", "text/plain"}));
  EXPECT_EQ(own.text(), "moved text");
  EXPECT_EQ(own.urls(), QList<QUrl>{QUrl::fromLocalFile("/tmp/zd-table/a.tex")});
  // "text" has no path, so it promises no file and adds no empty name to the list.
  EXPECT_EQ(ZDOSXTableView::namesOfPromisedFiles({moved, text}), QStringList{"a.tex"});
  EXPECT_FALSE(f.table->validateDrop(own, nullptr, 0)) << "own rows without a checker are refused";
  std::vector<ZDOSXTableRowDataPtr> checked;
  f.table->dragDropHandler().setDragPermissibilityChecker([&checked](ZDOSXTableRowDataPtr row, ZDOSXTableRowDataPtr parent, ZDOSXTableRowDataPtr target) {
    checked.push_back(row);
    EXPECT_EQ(parent, nullptr);
    // Here 0 allows and 1 forbids, the reverse of a yes-or-no answer. This checker refuses a row
    // dropped onto itself; a drop at the top level has a null target and passes.
    return target == row ? 1 : 0;
  });
  EXPECT_TRUE(f.table->validateDrop(own, nullptr, 0));
  EXPECT_FALSE(f.table->validateDrop(own, moved, -1)) << "the checker's 1 forbids";
  std::vector<ZDOSXTableRowDataPtr> droppedRows;
  QStringList droppedPaths;
  f.table->dragDropHandler().setDropHandlerForRows([&droppedRows](ZDOSXTableRowDataPtr row, ZDOSXTableRowDataPtr, ZDOSXTableRowDataPtr, int64_t) {
    droppedRows.push_back(row);
    return 0;
  });
  f.table->dragDropHandler().setDropHandlerForRawPaths([&droppedPaths](QStringList paths, ZDOSXTableRowDataPtr, int64_t) {
    droppedPaths = paths;
    return 1;
  });
  // The result is false although the paths handler answers 1, so a false result does not mean that
  // no handler ran.
  EXPECT_FALSE(f.table->acceptDrop(own, nullptr, 0));
  EXPECT_EQ(droppedRows, std::vector<ZDOSXTableRowDataPtr>{moved});
  EXPECT_EQ(droppedPaths, QStringList{"/tmp/zd-table/a.tex"}) << "own rows' paths are offered when the rows block answers 0";
  // A drag from elsewhere (no own type) while the rows are still remembered is not taken as them.
  QMimeData outside;
  outside.setUrls({QUrl::fromLocalFile("/tmp/zd-table/other.bib")});
  droppedRows.clear();
  checked.clear();
  EXPECT_TRUE(f.table->validateDrop(outside, moved, -1)) << "a drop from elsewhere is always allowed";
  f.table->acceptDrop(outside, nullptr, 0);
  EXPECT_TRUE(droppedRows.empty());
  EXPECT_TRUE(checked.empty());
  f.table->dragEnded();
  EXPECT_TRUE(f.table->rowsCurrentlyBeingDragged().empty()) << "the drag's rows are forgotten when it ends";
  EXPECT_TRUE(f.table->validateDrop(own, nullptr, 0));
}

TEST(TableKitTable, RecursiveDropList) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir root(dir.path());
  ASSERT_TRUE(root.mkpath("Notes/sub") && root.mkpath("Notes/.git"));
  // The list covers hidden files and folders in each position: a hidden file inside a dropped
  // folder, a file inside a hidden folder, and a hidden file dropped directly.
  for (auto const* name : {"Notes/a.tex", "Notes/.hidden", "Notes/sub/b.tex", "Notes/.git/c.tex", "x.bib", ".dot.tex"}) {
    QFile file(root.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(root.filePath("Notes")), QUrl::fromLocalFile(root.filePath("x.bib")),
                QUrl::fromLocalFile(root.filePath("missing.tex")), QUrl::fromLocalFile(root.filePath(".dot.tex"))});
  auto const list = ZDOSXTableView::createRecursiveListAsRelativeDraggedPaths(data);
  QStringList imports, originals;
  for (auto const& entry : list) {
    imports.append(entry.importPath);
    originals.append(entry.originalPath);
  }
  // Import paths begin with the name of the dropped item, and the items keep the order of the
  // URLs. ".hidden" is left out, yet ".git" is entered and ".dot.tex" is kept because it was
  // dropped itself. The missing file is skipped without ending the list.
  EXPECT_EQ(imports, (QStringList{"Notes/.git/c.tex", "Notes/a.tex", "Notes/sub/b.tex", "x.bib", ".dot.tex"}));
  // The two lists run in step, so index 2 is the file listed as "Notes/sub/b.tex", here with its
  // full path on disk.
  EXPECT_EQ(originals[2], root.filePath("Notes/sub/b.tex"));
}

TEST(TableKitCellView, RefusesCellDataOfAnotherKind) {
  ZDOSXTableBadgedCellView badged(hxc::Rect(0, 0, 200, 24));
  auto good = std::make_shared<ZDOSXTableBadgedCellData>("Errors", QImage(), "3");
  ASSERT_TRUE(badged.setObjectValue(good));
  ASSERT_NE(badged.badgeField(), nullptr);
  EXPECT_EQ(badged.primaryLabels().size(), 2U);
  auto wrong = std::make_shared<ZDOSXTableDetailCellData>("x", "y", QImage());
  EXPECT_FALSE(badged.setObjectValue(wrong));
  // A refusal must leave the view as it was: both accessors still give the earlier data, so the
  // labels on screen and the data behind them agree.
  EXPECT_EQ(badged.objectValue(), good);
  EXPECT_EQ(badged.data(), good);
  ZDOSXTableHeaderCellView header(hxc::Rect(0, 0, 200, 24));
  ASSERT_TRUE(header.setObjectValue(std::make_shared<ZDOSXTableHeaderCellData>("Head", QImage(), QString())));
  EXPECT_EQ(header.headerLabels().size(), 1U);
  EXPECT_TRUE(header.secondaryLabels().empty()) << "no badge, no badge label";
  // The two menu hooks are called directly, without a menu, to show that they alone switch the
  // visible state.
  header.menuWillOpen();
  EXPECT_TRUE(header.menuVisible());
  header.menuDidClose();
  EXPECT_FALSE(header.menuVisible());
}

TEST(TableKitOutline, BuildsOnlyVisibleRowsAndReusesThem) {
  TableKitFixture f;
  std::vector<ZDOSXTableRowDataPtr> rows;
  for (int i = 0; i < 10000; ++i) rows.push_back(tableKitRow(QStringLiteral("row %1").arg(i)));
  f.table->setRootRow(tableKitRow("root", rows));
  ASSERT_EQ(f.outline->numberOfRows(), 10000U);
  size_t const shown = f.outline->visibleRowViews().size();
  // Ten rows fill 240 points exactly, and the limit leaves room for two more at the edges. What
  // matters is that the number follows the height of the view and not the 10000 rows.
  EXPECT_LE(shown, 12U) << "240 points of 24-point rows";
  auto* first = f.outline->rowViewAtRow(0);
  // 24 * 5000 puts the top of row 5000 exactly at the top edge, so it must be the first index
  // among the visible views.
  f.outline->setScrollOffset(24 * 5000);
  EXPECT_EQ(f.outline->visibleRowViews().size(), shown);
  EXPECT_EQ(f.outline->visibleRowViews().begin()->first, 5000U);
  bool reused = false;
  // The old pointer is compared and not followed, so the check holds even if that view had been
  // deleted instead of reused.
  for (auto const& [index, view] : f.outline->visibleRowViews()) reused = reused || view == first;
  EXPECT_TRUE(reused) << "row views that scroll away are reused";
  QTest::mouseClick(f.outline, Qt::LeftButton, {}, f.rowCentre(5002));
  EXPECT_EQ(f.table->indexOfSelectedRow(), 5002U);
  // An offset far past the end is cut back to the last full page: 240000 points of rows less the
  // 240 in view, 239760.
  f.outline->setScrollOffset(1e9);
  EXPECT_DOUBLE_EQ(f.outline->scrollOffset(), 24 * 10000 - 240);
}

TEST(TableKitTable, SynthesisedDropsGoOntoRowsBetweenThemOrAtTheEnd) {
  TableKitFixture f;
  auto first = tableKitRow("first");
  auto second = tableKitRow("second");
  f.table->setRootRow(tableKitRow("root", {first, second}));
  std::vector<std::pair<ZDOSXTableRowDataPtr, int64_t>> drops;
  f.table->dragDropHandler().setDropHandlerForRawPaths([&drops](QStringList, ZDOSXTableRowDataPtr target, int64_t index) {
    drops.emplace_back(target, index);
    return 1;
  });
  struct Case {
    int y;
    ZDOSXTableRowDataPtr target;
    // An index of -1 means onto the target row itself; from 0 up it is the place among the
    // target's children.
    int64_t index;
  } const cases[] = {
      {12, first, -1},                         // the middle of a row: onto it
      {2, f.table->rootRow(), 0},              // its top quarter: before it
      {46, f.table->rootRow(), 2},             // the bottom quarter of the last row: after it
      {200, f.table->rootRow(), 2},            // below the rows: at the end of the top level
  };
  for (auto const& c : cases) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/zd-table/dropped.tex")});
    // The events go out in the order of a real drag: enter, move, then drop. They hold a pointer
    // to the data, which therefore has to outlive all three.
    QDragEnterEvent enter(QPoint(100, c.y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.outline, &enter);
    QDragMoveEvent move(QPoint(100, c.y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.outline, &move);
    EXPECT_TRUE(move.isAccepted()) << "a drop from elsewhere is allowed, y " << c.y;
    QDropEvent drop(QPointF(100, c.y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.outline, &drop);
    ASSERT_FALSE(drops.empty()) << c.y;
    EXPECT_EQ(drops.back().first, c.target) << "y " << c.y;
    // Reports pile up over the cases, so the last one belongs to the case just sent.
    EXPECT_EQ(drops.back().second, c.index) << "y " << c.y;
  }
}

// Regression: the row views were transparent to the mouse, which deafened every control in their
// cells to a real pointer (a project row's Open button did nothing); clicks sent straight to the
// widgets hid it. Here the clicks go through the window, as the window system's do.
TEST(TableKitTable, APointerReachesAButtonInACellAndAPressBesideItSelectsTheRow) {
  TableKitFixture f;
  f.table->setRootRow(tableKitRow("root", {tableKitRow("a"), tableKitRow("b")}));
  // Clicks are sent to the window here and not to a widget, so the window has to be on screen
  // before the first one.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.table));
  auto* row = f.outline->rowViewAtRow(1);
  ASSERT_NE(row, nullptr);
  ASSERT_FALSE(row->cellViews().empty());
  auto* button = new QPushButton(QStringLiteral("Open"), row->cellViews()[0]);
  button->setGeometry(200, 2, 60, 20);
  // A child added to a parent that is already visible stays hidden until it is shown, and a hidden
  // button would let the press through to the cell.
  button->show();
  int pressed = 0;
  QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
  QWindow* const window = f.table->windowHandle();
  ASSERT_NE(window, nullptr);
  // Window events carry window coordinates, so each point is mapped from its own widget first.
  auto inWindow = [&f](QWidget* widget, QPoint point) { return widget->mapTo(f.table->window(), point); };
  QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(button, button->rect().center()));
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(f.table->indexOfSelectedRow(), ZDOSXTableView::kNotFound) << "the button took the press";
  // An x of 40 is over the title and well clear of the button, which starts at 200 within the
  // cell.
  QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(f.outline, f.rowCentre(1, 40)));
  EXPECT_EQ(f.table->indexOfSelectedRow(), 1U) << "a press on the row's text still reaches the outline";
}
