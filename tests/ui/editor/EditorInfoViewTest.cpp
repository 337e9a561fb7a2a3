// The completion item's info view: its tiles for pictures, descriptions and project items with
// "Jump to"; the completion list's description panel on the far side of the partial word; the
// editor's info box beside the partial word.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/documents/DocumentModelLocation.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/AutocompletePartial.h"
#include "core/libraries/SymbolTable.h"
#include "core/settings/Image.h"
#include "tests/core/documents/DocumentTestDoubles.h"
#include "ui/editor/ZDOSXAutoCompleteInfoView.h"
#include "ui/editor/ZDOSXAutocompletePopover.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "ui/kit/bars/ZDOSXImageView.h"

namespace zd {
namespace {

std::shared_ptr<AutocompleteItem> eiItem(char const* title, char const* description) {
  auto item = std::make_shared<AutocompleteItem>();
  item->setTitle(title);
  if (description) {
    AutocompleteDescription text;
    text.appendAsSegment("Label ", AutocompleteDescriptionSegment::Plain);
    text.appendAsSegment(description, AutocompleteDescriptionSegment::Bold);
    item->setDisplayedDescription(text);
  }
  return item;
}

std::shared_ptr<Image> eiPicture() {
  auto categories = SymbolTable::sharedTable()->categories();
  EXPECT_FALSE(categories.empty());
  return categories.empty() ? nullptr : categories.front()->symbols().front()->image();
}

TEST(EditorInfoView, TilesFollowWhatTheItemHas) {
  ZDOSXAutoCompleteInfoView view(hxc::Rect(0, 0, 10, 10), QString(), false);
  view.setWindowSize(hxc::Size(60, 50));
  view.setItem(nullptr);
  EXPECT_EQ(view.frame().size, hxc::Size(100, 150)) << "at least 100 x 150";
  view.setWindowSize(hxc::Size(320, 50));

  // A picture: the image alone, scaled into the whole view (no title).
  auto symbol = eiItem("\\alpha", "alpha");
  symbol->setThumbnailImage(eiPicture());
  view.setItem(symbol);
  EXPECT_EQ(view.frame().size, hxc::Size(320, 150));
  EXPECT_TRUE(view.imageTile()->active());
  EXPECT_FALSE(view.descriptionTile()->active());
  EXPECT_FALSE(view.jumpToTile()->active());
  EXPECT_EQ(view.sizeOfImageTile(), hxc::Size(320, 150));
  EXPECT_FALSE(view.imageView()->sourceImage().isNull());

  // A description without a place: the text fills all but the separator.
  view.setItem(eiItem("\\section", "a sectioning command"));
  EXPECT_FALSE(view.imageTile()->active());
  EXPECT_TRUE(view.descriptionTile()->active());
  EXPECT_FALSE(view.jumpToTile()->active());
  EXPECT_EQ(view.descriptionTextView()->toPlainText(), QStringLiteral("Label a sectioning command"));
  // The text takes all but the separator, less its 5-point insets.
  EXPECT_NEAR(view.descriptionTile()->payload()->frame().size.height, 150 - 1 - 10, 0.5);

  // A project item: the button row takes 30 points, the button centred in it.
  auto label = eiItem("sec:intro", "Introduction");
  label->setModelLocation(std::make_shared<DocumentModelLocation>());
  view.setItem(label);
  EXPECT_TRUE(view.jumpToTile()->active());
  EXPECT_NEAR(view.descriptionTile()->payload()->frame().size.height, 150 - 1 - 30 - 10, 0.5);
  hxc::Rect const button = view.jumpToTile()->payload()->frame();
  EXPECT_NEAR(button.origin.x + button.size.width / 2, 160, 1);

  // No segments: an empty text, not the last item's.
  view.setItem(eiItem("\\empty", nullptr));
  EXPECT_TRUE(view.descriptionTextView()->toPlainText().isEmpty());
  EXPECT_EQ(view.isOpaqueInfoView(), ui::AppAppearance::defaultAppearance().lightBackgroundColour()->isOpaque());

  ZDOSXAutoCompleteInfoView titled(hxc::Rect(0, 0, 10, 10), QStringLiteral("Preview"), true);
  titled.setWindowSize(hxc::Size(320, 150));
  titled.setItem(symbol);
  EXPECT_EQ(titled.sizeOfImageTile(), hxc::Size(320, 110)) << "the title takes 40";
  EXPECT_FALSE(titled.isOpaqueInfoView());

  // The open hand over the whole view, its tiles and the "Jump to" button included (the pointer
  // kept the arrow).
  for (ZDOSXAutoCompleteInfoView const* shown : {&view, &titled}) {
    EXPECT_EQ(shown->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(shown->jumpToTile()->payload()->cursor().shape(), Qt::OpenHandCursor);
  }
}

TEST(EditorInfoView, JumpToGoesThroughTheWorkspaceWhileItLives) {
  ZDOSXAutoCompleteInfoView view(hxc::Rect(0, 0, 10, 10), QString(), false);
  auto label = eiItem("sec:intro", "Introduction");
  label->setModelLocation(std::make_shared<DocumentModelLocation>());
  view.setItem(label);
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  view.setJumpDelegate(workspace);
  QTest::mouseClick(view.jumpToButton(), Qt::LeftButton);
  EXPECT_EQ(workspace->jumps, 1);
  workspace.reset();
  QTest::mouseClick(view.jumpToButton(), Qt::LeftButton); // gone: nothing
  EXPECT_EQ(view.jumpDelegate(), nullptr);
}

TEST(EditorInfoView, TheListShowsTheDescriptionOnTheFarSide) {
  ZDOSXAutocompletePopover popover;
  QRect const screen(0, 0, 1000, 800);
  popover.setVisibleRectOfWindow(screen, QRect(100, 100, 1, 16), QRect(90, 100, 20, 16));
  popover.setAutocompleteList({eiItem("section", "a heading"), eiItem("sectionmark", nullptr)}, QStringLiteral("sec"), 300);
  popover.show();
  ASSERT_EQ(popover.selectedRow(), 0);
  EXPECT_TRUE(popover.infoViewShown());
  EXPECT_FALSE(popover.infoViewOnTop()) << "below the word: the list first, then the panel";
  EXPECT_GE(popover.window()->height(), 150);
  popover.selectBelow();
  EXPECT_FALSE(popover.infoViewShown()) << "nothing to show for the second item";

  // Near the bottom of the screen the window opens above with the panel on top.
  popover.selectAbove();
  popover.setVisibleRectOfWindow(screen, QRect(100, 760, 1, 16), QRect(90, 760, 20, 16));
  popover.setAutocompleteList(popover.autocompleteList(), QStringLiteral("sec"), 300);
  EXPECT_TRUE(popover.infoViewShown());
  EXPECT_TRUE(popover.infoViewOnTop());
  EXPECT_LE(popover.window()->geometry().bottom(), 760);
  popover.hide();
}

TEST(EditorInfoView, TheInfoBoxOpensBesideThePartialAndClosesOnAnEmptyItem) {
  ZDOSXEditor editor;
  editor.resize(600, 400);
  editor.show();
  auto adaptor = std::make_shared<EditorDisplayProtocolCocoaAdaptor>(&editor);
  editor.textView()->setDisplayedText(u"see \\ref{sec:in} here\n");
  auto item = eiItem("sec:intro", "Introduction");
  adaptor->displayInfoBoxItem(item, nullptr);
  ASSERT_NE(editor.infoPopover(), nullptr);
  ZDOSXPopover* shown = editor.infoPopover();
  EXPECT_TRUE(shown->isShown());
  EXPECT_FALSE(shown->acceptsFirstResponder()) << "the keys stay with the text";
  EXPECT_EQ(editor.infoView()->item(), item);
  adaptor->displayInfoBoxItem(item, nullptr);
  EXPECT_EQ(editor.infoPopover(), shown) << "the same item again reopens nothing";
  adaptor->displayInfoBoxItem(nullptr, nullptr);
  EXPECT_FALSE(shown->isShown());
  EXPECT_EQ(adaptor->infoBoxItem(), nullptr);
  adaptor->displayInfoBoxItem(eiItem("sec:other", "Other"), nullptr);
  EXPECT_TRUE(editor.infoPopover()->isShown());
}

} // namespace
} // namespace zd
