// The choices pop-up: selection by index and by string, the menu rebuilt without firing, equal
// choices, picks made by synthesised keys, and selections outside the list ignored.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/editor/ZDOSXPopupButton.h"

namespace {

// Drives the choices button through index and string selection, a replaced menu and key events,
// checking after each step which index is selected and how often the click handler ran. The
// counter stores the index the button reports during each firing, so a test can check the order of
// picks as well as their number. It is attached after construction, so the initial selection is
// not counted. The handler holds references to the counter and the button, so neither may be gone
// when a selection fires.
struct PopupFireCounter {
  int fired = 0;
  std::vector<int64_t> seen;
  void attach(ZDOSXPopupButton& button) {
    button.setClickHandler([this, &button](QObject*) {
      ++fired;
      seen.push_back(button.selectedChoice());
    });
  }
};

} // namespace

TEST(ChoicesPopupButton, ConstructionSelectsTheFirstChoiceAndFiresOnce) {
  int fired = 0;
  ZDOSXPopupButton empty(hxc::Rect(0, 0, 120, 24), {});
  EXPECT_EQ(empty.selectedChoice(), ZDOSXPopupButton::kNoSelection);
  EXPECT_EQ(empty.popupButton()->count(), 0);
  EXPECT_TRUE(empty.selectedString().isEmpty());

  ZDOSXPopupButton three(hxc::Rect(0, 0, 120, 24), {"pdfLaTeX", "XeLaTeX", "LuaLaTeX"});
  EXPECT_EQ(three.selectedChoice(), 0);
  EXPECT_EQ(three.popupButton()->currentText(), "pdfLaTeX");
  three.setClickHandler([&fired](QObject*) { ++fired; });
  three.setSelectedChoice(0);
  EXPECT_EQ(fired, 0) << "the selected index again fires nothing";
  three.setSelectedChoice(2);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(three.selectedString(), "LuaLaTeX");
  EXPECT_EQ(three.popupButton()->currentIndex(), 2);
}

TEST(ChoicesPopupButton, SelectionsOutsideTheListAreIgnored) {
  PopupFireCounter counter;
  ZDOSXPopupButton empty(hxc::Rect(0, 0, 120, 24), {});
  // Both buttons report to this one counter, so the single zero checked after the loop covers
  // every case.
  counter.attach(empty);
  ZDOSXPopupButton two(hxc::Rect(0, 0, 120, 24), {"a", "b"});
  counter.attach(two);
  struct Case {
    ZDOSXPopupButton* button;
    int64_t index;
    int64_t expected;
  };
  // Two entries allow only 0 and 1, so 2 is the first index past the end; in the empty list even 0
  // is outside.
  for (auto const& c : std::vector<Case>{{&empty, 0, ZDOSXPopupButton::kNoSelection},
                                         {&empty, 3, ZDOSXPopupButton::kNoSelection},
                                         {&empty, -1, ZDOSXPopupButton::kNoSelection},
                                         {&two, 2, 0},
                                         {&two, -1, 0},
                                         {&two, ZDOSXPopupButton::kNoSelection - 1, 0}}) {
    c.button->setSelectedChoice(c.index);
    EXPECT_EQ(c.button->selectedChoice(), c.expected) << "index " << c.index;
    c.button->didSelect(c.index); // a menu entry with a stale tag
    EXPECT_EQ(c.button->selectedChoice(), c.expected) << "tag " << c.index;
  }
  EXPECT_EQ(counter.fired, 0);
  EXPECT_TRUE(empty.selectedString().isEmpty());
  empty.setSelectedString("a");
  EXPECT_EQ(empty.selectedChoice(), ZDOSXPopupButton::kNoSelection);
}

TEST(ChoicesPopupButton, ReplacingChoicesKeepsOrResetsWithoutFiring) {
  PopupFireCounter counter;
  ZDOSXPopupButton button(hxc::Rect(0, 0, 120, 24), {"a", "b", "c", "d"});
  counter.attach(button);
  button.setSelectedChoice(3);
  ASSERT_EQ(counter.fired, 1);
  // Index 3 has no place in two entries and falls back to 0; later, index 1 fits into three
  // entries and stays. Only the two explicit selections, 3 and 1, make up the count of 2.
  button.setChoices({"x", "y"});
  EXPECT_EQ(button.selectedChoice(), 0) << "past the end: the first entry";
  EXPECT_EQ(button.popupButton()->currentText(), "x");
  button.setSelectedChoice(1);
  button.setChoices({"p", "q", "r"});
  EXPECT_EQ(button.selectedChoice(), 1) << "still inside: kept";
  EXPECT_EQ(button.popupButton()->currentText(), "q");
  EXPECT_EQ(counter.fired, 2);

  button.setSelectedString("nothing like it");
  EXPECT_EQ(button.selectedChoice(), 1);
  button.setSelectedString("r");
  EXPECT_EQ(button.selectedChoice(), 2);
  EXPECT_EQ(counter.fired, 3);
}

TEST(ChoicesPopupButton, EqualChoicesShareTheFirstIndexAndKeysPick) {
  PopupFireCounter counter;
  ZDOSXPopupButton button(hxc::Rect(0, 0, 160, 24), {"BibTeX", "Biber", "BibTeX"});
  counter.attach(button);
  auto* box = button.popupButton();
  ASSERT_EQ(box->count(), 3);
  // The item data holds the index to select, not the row: rows 0, 1 and 2 carry 0, 1 and 0.
  EXPECT_EQ(box->itemData(2).toLongLong(), 0) << "the second BibTeX carries the first one's index";
  box->show();
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Down); // the user picks "Biber"
  EXPECT_EQ(button.selectedChoice(), 1);
  QTest::keyClick(box, Qt::Key_Down); // and then the second "BibTeX"
  EXPECT_EQ(button.selectedChoice(), 0);
  EXPECT_EQ(box->currentIndex(), 0) << "the shown entry follows the selection";
  EXPECT_EQ(counter.seen, (std::vector<int64_t>{1, 0}));
  // This also depends on the box having moved back to row 0. Had it stayed on row 2, Up would have
  // picked "Biber" and fired a third time.
  QTest::keyClick(box, Qt::Key_Up); // nothing above the first entry: no pick
  EXPECT_EQ(counter.fired, 2);
}
