// Cell views: the double-icon layout, layouts rebuilt on resize keeping their labels, the badged
// cell's badge measured from its text and turning white in a selected row, and context menus of
// cells drawing the highlight ring while open (right clicks synthesised on a shown table).
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <initializer_list>
#include <vector>

#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableView.h"

namespace {

QImage cellViewTestIcon(QColor colour) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

} // namespace

TEST(TableCellViewDoubleIcon, TilesFollowIconsAndDetail) {
  struct Case {
    bool icon;
    bool secondary;
    QString detail;
    double textWidth;  // of a 200 x 60 cell
  } const cases[] = {
      {true, true, "Compiled 3 minutes ago on a long afternoon", 140},
      {true, false, "detail", 170},
      {false, true, "", 170},
      {false, false, "", 200},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.textWidth);
    ZDOSXTableDoubleIconCellView view(hxc::Rect(0, 0, 200, 60));
    auto data = std::make_shared<ZDOSXTableCellDataWithSecondaryIcon>(
        "thesis.tex", c.detail, c.icon ? cellViewTestIcon(Qt::red) : QImage(), c.secondary ? cellViewTestIcon(Qt::blue) : QImage());
    ASSERT_TRUE(view.setObjectValue(data));
    EXPECT_EQ(view.data(), data);
    EXPECT_EQ(view.iconImageView() != nullptr, c.icon);
    EXPECT_EQ(view.secondaryIconImageView() != nullptr, c.secondary);
    EXPECT_EQ(view.detailField() != nullptr, !c.detail.isEmpty());
    EXPECT_EQ(view.secondaryLabels().size(), c.detail.isEmpty() ? 0U : 1U);
    // Laid out twice more: the views survive their tiles being rebuilt.
    view.setFrameSize(hxc::Size(300, 60));
    view.setFrameSize(hxc::Size(200, 60));
    ASSERT_EQ(view.primaryLabels(), std::vector<ZDOSXLabel*>{view.titleField()});
    EXPECT_EQ(view.titleField()->text(), "thesis.tex");
    auto const tiles = view.contentView()->headTiles();
    ASSERT_EQ(tiles.size(), c.icon ? 2U : 1U);
    EXPECT_DOUBLE_EQ(tiles.back()->size().width, c.textWidth);
    if (c.icon) {
      EXPECT_DOUBLE_EQ(tiles.front()->size().width, 30.0);
      EXPECT_EQ(tiles.front()->payload(), view.iconImageView());
    }
    if (!c.detail.isEmpty()) {
      EXPECT_TRUE(view.detailField()->multiline());
      EXPECT_EQ(view.detailField()->text(), c.detail);
      // The title line is the top 20 points, the detail the rest.
      EXPECT_DOUBLE_EQ(view.titleField()->frame().size.height, 20.0);
      EXPECT_DOUBLE_EQ(view.titleField()->frame().origin.y, 40.0);
      EXPECT_DOUBLE_EQ(view.detailField()->frame().size.height, 40.0);
    } else {
      EXPECT_DOUBLE_EQ(view.titleField()->frame().size.width, c.textWidth);
    }
    auto const tail = view.contentView()->tailTiles();
    ASSERT_EQ(tail.size(), c.secondary ? 1U : 0U);
    if (c.secondary) {
      EXPECT_EQ(tail.front()->payload(), view.secondaryIconImageView());
      EXPECT_DOUBLE_EQ(view.secondaryIconImageView()->frame().origin.x, 170.0) << "at the right edge";
    }
  }
}

// The detail cell, which a table shows where its owner gives no view: the icon in a tile 24 wide,
// 5 points below the top; the title's line at the top (16 points, or the title font's line where
// taller) over the detail; without a detail the title has the whole height. One view shows one
// row's data after another. Regression: the icon tile was 20 wide and title and detail shared
// the height in halves.
TEST(TableCellViewDetail, IconTitleLineAndDetailFollowTheDataShown) {
  struct Case {
    bool icon;
    QString detail;
  } const cases[] = {{true, "Last Modified today"}, {false, "Last Modified today"}, {true, ""}, {false, ""}};
  ZDOSXTableDetailCellView view(hxc::Rect(0, 0, 200, 40));
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.icon) + " " + c.detail.toStdString());
    ASSERT_TRUE(view.setObjectValue(std::make_shared<ZDOSXTableDetailCellData>("thesis.tex", c.detail,
                                                                               c.icon ? cellViewTestIcon(Qt::red) : QImage())));
    auto const tiles = view.contentView()->headTiles();
    ASSERT_FALSE(tiles.empty());
    double const textWidth = c.icon ? 176 : 200;
    EXPECT_DOUBLE_EQ(tiles.back()->frame().size.width, textWidth);
    if (c.icon) {
      ASSERT_EQ(tiles.size(), 2U);
      EXPECT_EQ(tiles.front()->payload(), view.iconImageView());
      EXPECT_EQ(tiles.front()->frame(), hxc::Rect(0, 0, 24, 35)) << "5 points off the top";
    }
    if (view.iconImageView() != nullptr) {
      EXPECT_EQ(view.iconImageView()->isHidden(), !c.icon);
    }
    EXPECT_EQ(view.titleField()->text(), "thesis.tex");
    if (!c.detail.isEmpty()) {
      double const line = view.titleField()->font()->oneLineHeightAtLeast(16.0);
      EXPECT_DOUBLE_EQ(view.titleField()->frame().size.height, line);
      EXPECT_DOUBLE_EQ(view.titleField()->frame().origin.y, 40 - line) << "at the top";
      ASSERT_NE(view.detailField(), nullptr);
      EXPECT_FALSE(view.detailField()->isHidden());
      EXPECT_DOUBLE_EQ(view.detailField()->frame().size.height, 40 - line);
      EXPECT_EQ(view.detailField()->text(), c.detail);
      EXPECT_EQ(view.detailField()->verticalAlignment(), 2);
    } else {
      EXPECT_DOUBLE_EQ(view.titleField()->frame().size.height, 40);
      if (view.detailField() != nullptr) {
        EXPECT_TRUE(view.detailField()->isHidden());
      }
    }
  }
}

TEST(TableCellViewDoubleIcon, RefusesOtherCellDataAndKeepsItsLabels) {
  ZDOSXTableDoubleIconCellView view(hxc::Rect(0, 0, 200, 40));
  auto first = std::make_shared<ZDOSXTableCellDataWithSecondaryIcon>("one", "", QImage(), QImage());
  ASSERT_TRUE(view.setObjectValue(first));
  EXPECT_FALSE(view.setObjectValue(std::make_shared<ZDOSXTableDetailCellData>("x", "y", QImage())));
  EXPECT_FALSE(view.setObjectValue(std::make_shared<ZDOSXTableBadgedCellData>("x", QImage(), "2")));
  EXPECT_EQ(view.data(), first);
  // Another data object is taken, but which labels exist was fixed by the first.
  ASSERT_TRUE(view.setObjectValue(std::make_shared<ZDOSXTableCellDataWithSecondaryIcon>("two", "a detail", QImage(), QImage())));
  EXPECT_EQ(view.detailField(), nullptr);
  EXPECT_TRUE(view.setObjectValue(nullptr));
  EXPECT_EQ(view.contentView()->headTiles().size(), 1U) << "null lays nothing out";
}

// A cell deletes the views it made with it, placed by its layout or not: its labels before any
// data, and the double-icon cell's text stack when the data has no detail.
TEST(TableCellViewDoubleIcon, ViewsGoWithTheCellPlacedOrNot) {
  struct Case {
    char const* what;
    ZDOSXTableCellDataPtr data; // null: the cell never shows data
  } const cases[] = {
      {"no data", nullptr},
      {"refused data", std::make_shared<ZDOSXTableBadgedCellData>("x", QImage(), "2")},
      {"no detail", std::make_shared<ZDOSXTableCellDataWithSecondaryIcon>("one", "", cellViewTestIcon(Qt::red), QImage())},
      {"a detail", std::make_shared<ZDOSXTableCellDataWithSecondaryIcon>("one", "two", QImage(), cellViewTestIcon(Qt::blue))},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<QPointer<zdui::appkit::View>> made;
    {
      ZDOSXTableDoubleIconCellView view(hxc::Rect(0, 0, 200, 60));
      if (c.data) {
        (void)view.setObjectValue(c.data);
      }
      for (zdui::appkit::View* subview : std::initializer_list<zdui::appkit::View*>{
               view.titleField(), view.detailField(), view.iconImageView(), view.secondaryIconImageView()}) {
        if (subview != nullptr) {
          made.emplace_back(subview);
        }
      }
      ASSERT_FALSE(made.empty());
    }
    for (auto const& subview : made) {
      EXPECT_TRUE(subview.isNull());
    }
  }
}

// A regression test: the badge's width was guessed from the number of characters (7 points
// each), and a selected row left the badge grey on the selection's colour.
TEST(TableCellViewBadged, TheBadgeIsAsWideAsItsTextAndTurnsWhiteWhenSelected) {
  struct Case {
    double cellWidth;
    char const* badge;
    bool icon;
  };
  for (Case const c : {Case{200, "3", true}, Case{200, "1024 errors and warnings", true}, Case{200, "7", false},
                       Case{40, "3", true}}) {
    SCOPED_TRACE(std::string(c.badge) + " in " + std::to_string(c.cellWidth));
    ZDOSXTableBadgedCellView cell(hxc::Rect(0, 0, c.cellWidth, 24));
    ASSERT_TRUE(cell.setObjectValue(std::make_shared<ZDOSXTableBadgedCellData>(
        "Errors", c.icon ? cellViewTestIcon(Qt::red) : QImage(), QString::fromUtf8(c.badge))));
    ASSERT_NE(cell.badgeField(), nullptr);
    ASSERT_NE(cell.badgeFieldTile(), nullptr);
    double const text = cell.badgeField()->font()->widthOfText(cell.badgeField()->text());
    double const badge = std::max(16.0, text) + 8.0;
    EXPECT_DOUBLE_EQ(cell.badgeFieldTile()->size().width, badge) << "16 at least, 4 on either side";
    double const icon = c.icon ? 18.0 : 0.0;
    hxc::Rect const title = cell.titleField()->frame();
    // The title takes what the icon and the badge leave, at least 20; the badge follows it.
    EXPECT_DOUBLE_EQ(title.size.width, std::max(20.0, c.cellWidth - icon - badge));
    EXPECT_DOUBLE_EQ(title.origin.x, icon);
    EXPECT_DOUBLE_EQ(cell.badgeField()->frame().origin.x, icon + title.size.width);
    EXPECT_DOUBLE_EQ(cell.badgeField()->frame().size.height, 24.0 - 6.0) << "3 points below and above";
  }

  ZDOSXTableBadgedCellView cell(hxc::Rect(0, 0, 200, 24));
  auto data = std::make_shared<ZDOSXTableBadgedCellData>("Warnings", QImage(), "4");
  ASSERT_TRUE(cell.setObjectValue(data));
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto const colourOf = [](zd::ui::ColourPtr const& colour) { return colour ? colour->platformColour().rgba() : 0u; };
  EXPECT_EQ(colourOf(cell.badgeField()->textColour()), colourOf(appearance.heavyForegroundColour()));
  EXPECT_EQ(colourOf(cell.badgeField()->borderColour()), colourOf(appearance.borderColour()));
  cell.setBackgroundStyle(1); // the row is selected in the focused table
  EXPECT_EQ(colourOf(cell.badgeField()->textColour()), colourOf(zd::ZDColour::whiteColour()));
  EXPECT_EQ(colourOf(cell.badgeField()->borderColour()), colourOf(zd::ZDColour::whiteColour()));
  cell.setBackgroundStyle(3); // raised: nothing changes
  EXPECT_EQ(colourOf(cell.badgeField()->textColour()), colourOf(zd::ZDColour::whiteColour()));
  cell.setBackgroundStyle(0);
  EXPECT_EQ(colourOf(cell.badgeField()->textColour()), colourOf(appearance.heavyForegroundColour()));
  EXPECT_EQ(colourOf(cell.badgeField()->borderColour()), colourOf(appearance.borderColour()));

  // A changed badge is measured again.
  data->setBadge(QStringLiteral("4096 warnings"));
  cell.refreshBadgeValue();
  EXPECT_EQ(cell.badgeField()->text(), "4096 warnings");
  EXPECT_DOUBLE_EQ(cell.badgeFieldTile()->size().width,
                   std::max(16.0, cell.badgeField()->font()->widthOfText(QStringLiteral("4096 warnings"))) + 8.0);

  // An empty badge makes no badge label: the title reaches the right edge.
  ZDOSXTableBadgedCellView plain(hxc::Rect(0, 0, 200, 24));
  ASSERT_TRUE(plain.setObjectValue(std::make_shared<ZDOSXTableBadgedCellData>("Plain", QImage(), QString())));
  EXPECT_EQ(plain.badgeField(), nullptr);
  EXPECT_DOUBLE_EQ(plain.titleField()->frame().size.width, 200.0);
}

TEST(TableCellViewMenus, RightClickOpensTheCellsMenuWithTheRing) {
  auto* table = new ZDOSXTableView(hxc::Rect(0, 0, 300, 120));
  table->resize(300, 120);
  QMenu menu;
  menu.addAction("Reveal in File Manager");
  std::vector<ZDOSXTableCellView*> made;
  table->setCellViewGenerator([&menu, &made](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr cell) -> ZDOSXTableCellView* {
    auto* view = new ZDOSXTableBadgedCellView(hxc::Rect(0, 0, 10, 10));
    view->setContextMenu(&menu);
    made.push_back(view);
    (void)cell;
    return view;
  });
  std::vector<ZDOSXTableRowDataPtr> rows;
  for (auto const* title : {"Warnings", "Errors"}) {
    auto row = std::make_shared<ZDOSXTableRowData>();
    row->setCells({std::make_shared<ZDOSXTableBadgedCellData>(QString::fromLatin1(title), QImage(), "4")});
    rows.push_back(row);
  }
  auto root = std::make_shared<ZDOSXTableRowData>();
  root->setChildRows(rows);
  table->setRootRow(root);
  table->show();
  auto* outline = table->underlyingOutlineView();
  ASSERT_EQ(outline->numberOfRows(), 2U);
  auto* cell = outline->rowViewAtRow(1)->cellViews().at(0);
  ASSERT_EQ(cell->contextMenu(), &menu);

  // A right click over the cell's title reaches the cell through the label under the pointer.
  QPoint const at(40, cell->height() / 2);
  QWidget* target = cell->childAt(at);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(target, cell);
  QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(cell, at), cell->mapToGlobal(at));
  QApplication::sendEvent(target, &event);
  ASSERT_TRUE(menu.isVisible());
  EXPECT_TRUE(cell->menuVisible());
  EXPECT_FALSE(outline->rowViewAtRow(0)->cellViews().at(0)->menuVisible()) << "only the clicked cell rings";

  auto const highlight = zd::ui::AppAppearance::defaultAppearance().standardHighlightColour()->platformColour();
  // How many pixels of the picture's first column are the highlight.
  auto ringRows = [&highlight](QImage const& picture) {
    int rows = 0;
    for (int y = 0; y < picture.height(); ++y) rows += picture.pixelColor(0, y).rgb() == highlight.rgb() ? 1 : 0;
    return rows;
  };
  QImage const ringed = cell->imageAtDevicePixelRatio(1);
  // The ring along the left edge: a good part of the first column, whose corners are rounded
  // and over whose middle the title's first letter stands in a font that draws it flush with
  // its origin (Cantarell's "E").
  EXPECT_GE(ringRows(ringed), ringed.height() / 3) << "the ring along the left edge";
  // The badge stands flush at the right end, over the ring there: the top edge shows it.
  EXPECT_EQ(ringed.pixelColor(ringed.width() / 2, 0).rgb(), highlight.rgb()) << "and the top";

  // A second menu opened over the first, then one closed: the ring stays until both are.
  QMenu other;
  other.addAction("Copy");
  cell->becomeDelegateOfMenu(&other);
  other.popup(QPoint(10, 10));
  menu.hide();
  EXPECT_TRUE(cell->menuVisible());
  other.hide();
  EXPECT_FALSE(cell->menuVisible());
  QImage const plain = cell->imageAtDevicePixelRatio(1);
  EXPECT_EQ(ringRows(plain), 0) << "no ring once the menus closed";
  delete table;
}
