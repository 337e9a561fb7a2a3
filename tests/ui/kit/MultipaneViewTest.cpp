// The multipane view: panes through toolbar items, the window frame keeping its top edge, the
// main pane standing in, and the toolbar's identifiers and items.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/kit/multipane/ZDOSXMultipaneView.h"

namespace {

// Plays the owner of a small preferences window: it supplies the window, its content view and two
// panes, and records each selection it is told about.
class MultipaneTestOwner : public ZDOSXMultipaneViewDelegate {
public:
  MultipaneTestOwner() : ownWindow(hxc::Rect(100, 500, 600, 400), zdui::appkit::kWindowStyleMaskTitled) {
    content = ownWindow.contentView();
    for (int i = 0; i < 2; ++i) {
      // The panes differ in both width and height, so each switch has to show in the window's
      // frame.
      auto* pane = new ZDOSXMultipaneViewPane(hxc::Rect(0, 0, i == 0 ? 600 : 500, i == 0 ? 400 : 250));
      // The tag is also the pane's index in panes, which getPaneByTag relies on.
      pane->setTag(i);
      pane->setPaneIdentifier(i == 0 ? "general" : "editor");
      pane->setTitle(i == 0 ? "General" : "Editor");
      pane->setName(pane->title());
      panes.emplace_back(pane);
    }
  }
  // The panes are the owner's: the one shown is a subview of the window's content, the others
  // belong to no view.
  ~MultipaneTestOwner() override {
    for (auto const& pane : panes) {
      // The body of the destructor runs before the members are destroyed, so the window still
      // exists, and a deleted pane leaves its parent before the window goes. If a pane has already
      // been destroyed, its QPointer is null and the delete does nothing.
      delete pane.data();
    }
  }
  MultipaneTestOwner(MultipaneTestOwner const&) = delete;
  MultipaneTestOwner& operator=(MultipaneTestOwner const&) = delete;
  zdui::appkit::Window* window() override { return &ownWindow; }
  zdui::appkit::View* contentView() override { return content; }
  QStringList paneIdentifiers() override { return {"general", "editor"}; }
  ZDOSXMultipaneViewPane* getPaneByTag(int64_t tag) override {
    // The range is checked before the cast, as a negative tag would turn into a huge index.
    return tag >= 0 && tag < 2 ? panes[static_cast<size_t>(tag)].data() : nullptr;
  }
  ZDOSXMultipaneViewPane* getPaneByIdentifier(QString const& identifier) override {
    for (auto const& pane : panes)
      if (pane->paneIdentifier() == identifier) return pane;
    return nullptr;
  }
  ZDOSXMultipaneViewPane* getMainPane() override { return panes[0]; }
  void selectedPaneWithIdentifier(QString const& identifier) override { selected.append(identifier); }

  zdui::appkit::Window ownWindow;
  zdui::appkit::View* content;
  // These don't own the panes; a QPointer becomes null when its widget is destroyed elsewhere.
  std::vector<QPointer<ZDOSXMultipaneViewPane>> panes;
  QStringList selected;
};

} // namespace

TEST(KitMultipane, FrameKeepsTheTopEdge) {
  // The height becomes 250 + 78 = 328. The top edge was at 500 + 478 = 978 and y grows upwards, so
  // the bottom moves to 978 - 328 = 650.
  EXPECT_EQ(ZDOSXMultipaneView::frameForPane(hxc::Rect(100, 500, 600, 478), hxc::Rect(0, 0, 500, 250), 78),
            hxc::Rect(100, 650, 500, 328));
  // Keeping the top at 488 with a height of 978 would put the bottom at -490, so it is held at 0
  // and the top edge moves up instead.
  EXPECT_EQ(ZDOSXMultipaneView::frameForPane(hxc::Rect(100, 10, 600, 478), hxc::Rect(0, 0, 500, 900), 78),
            hxc::Rect(100, 0, 500, 978))
      << "the bottom never goes below 0";
}

TEST(KitMultipane, ToolbarItemsSwitchPanes) {
  // Without a delegate there is no view at all, so the caller gets null.
  EXPECT_EQ(ZDOSXMultipaneView::create(nullptr), nullptr);
  MultipaneTestOwner owner;
  auto view = ZDOSXMultipaneView::create(&owner);
  view->setupToolbar("preferences");
  auto* toolbar = zdui::appkit::Toolbar::toolbarOfWindow(&owner.ownWindow);
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->identifier().toStdString(), "preferences");
  EXPECT_EQ(toolbar->selectedItemIdentifier().toStdString(), "general");
  EXPECT_FALSE(toolbar->allowsUserCustomization);
  EXPECT_EQ(toolbar->displayMode, 1U);
  // The delegate's panes come first, in its own order, followed by the standard separator and
  // space items.
  EXPECT_EQ(view->toolbarAllowedItemIdentifiers().join(",").toStdString(),
            "general,editor,NSToolbarSeparatorItem,NSToolbarSpaceItem,NSToolbarFlexibleSpaceItem");
  EXPECT_EQ(owner.ownWindow.windowTitle().toStdString(), "General");
  EXPECT_FALSE(view->showPane(nullptr)) << "the main pane stands in";
  EXPECT_EQ(owner.content->subviews(), std::vector<zdui::appkit::View*>{owner.panes[0]});
  ASSERT_TRUE(toolbar->performItemClick("editor"));
  EXPECT_EQ(toolbar->selectedItemIdentifier().toStdString(), "editor");
  EXPECT_EQ(owner.content->subviews(), std::vector<zdui::appkit::View*>{owner.panes[1]});
  EXPECT_EQ(owner.ownWindow.windowTitle().toStdString(), "Editor");
  // There is one entry for "general", although both setupToolbar and showPane(nullptr) ran before
  // the click, and one for the click itself.
  EXPECT_EQ(owner.selected.join(",").toStdString(), "general,editor");
  EXPECT_DOUBLE_EQ(owner.content->frame().size.height, 250);
  // The item is fetched before the rename, so that the same pointer afterwards shows it was kept
  // and not made anew.
  auto* item = owner.panes[1]->toolbarItem();
  owner.panes[1]->setName("Renamed");
  EXPECT_EQ(owner.panes[1]->toolbarItem(), item);
  EXPECT_EQ(item->label.toStdString(), "Editor") << "the item is made once";
  // No pane has the tag -1, so getPaneByTag returns null and the main pane stands in again.
  view->changePanes(-1);
  EXPECT_EQ(owner.content->subviews(), std::vector<zdui::appkit::View*>{owner.panes[0]});
  EXPECT_TRUE(view->selectPaneInToolbar(owner.panes[1]));
  EXPECT_EQ(toolbar->selectedItemIdentifier().toStdString(), "editor");
}

TEST(KitMultipane, TheWindowsToolbarStripSwitchesPanesOnAClick) {
  MultipaneTestOwner owner;
  // The strip doesn't exist until a toolbar has been set up.
  EXPECT_EQ(owner.ownWindow.toolbarStrip(), nullptr);
  auto view = ZDOSXMultipaneView::create(&owner);
  view->setupToolbar("preferences");
  auto* strip = owner.ownWindow.toolbarStrip();
  ASSERT_NE(strip, nullptr);
  view->showMainPane();
  owner.ownWindow.show();
  int const stripHeight = zdui::appkit::ToolbarStrip::kHeight;
  EXPECT_EQ(owner.ownWindow.height(), 400 + stripHeight) << "the strip comes on top of the pane";
  // This is Qt's geometry, where y grows downwards: the content starts right below the strip.
  EXPECT_EQ(owner.content->geometry(), QRect(0, stripHeight, 600, 400));
  QRect const editor = strip->itemRect("editor");
  ASSERT_FALSE(editor.isEmpty());
  EXPECT_GT(editor.left(), strip->itemRect("general").right());
  // The click goes through the strip widget itself, not through performItemClick, so the mapping
  // from a position to an item is tested too.
  QTest::mouseClick(strip, Qt::LeftButton, {}, editor.center());
  EXPECT_EQ(owner.content->subviews(), std::vector<zdui::appkit::View*>{owner.panes[1]});
  EXPECT_EQ(owner.ownWindow.height(), 250 + stripHeight);
  EXPECT_EQ(owner.content->geometry(), QRect(0, stripHeight, 500, 250));
  // The strip's width is read after the switch, as the window is now 500 wide and not 600. The
  // point lies 2 pixels from its right end, beyond the last item.
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 2, 10));
  EXPECT_EQ(owner.content->subviews(), std::vector<zdui::appkit::View*>{owner.panes[1]}) << "a click beside the items does nothing";
  // The strip pointer must not be used from here on, since the window has no strip once the
  // toolbar is hidden.
  zdui::appkit::Toolbar::toolbarOfWindow(&owner.ownWindow)->setVisible(false);
  EXPECT_EQ(owner.ownWindow.toolbarStrip(), nullptr);
  EXPECT_EQ(owner.ownWindow.height(), 250) << "a hidden toolbar gives its height back";
}
