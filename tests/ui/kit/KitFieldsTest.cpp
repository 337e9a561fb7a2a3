// The filter field, the input field, the text field and the utility bar, driven with synthesised
// keys under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"

namespace {

using hxc::Rect;

// A shown, active top-level view holding the field, with the field's line edit focused.
class KitFieldHost {
public:
  // Activation is waited for because a widget reports hasFocus() only while its window is the
  // active one. The result of the wait is dropped, so an activation that does not come shows up at
  // the first focus assertion of the test that uses the host.
  explicit KitFieldHost(zdui::appkit::View* field) : _window(Rect(0, 0, 320, 60)) {
    _window.addSubview(field);
    _window.show();
    QApplication::setActiveWindow(&_window);
    (void)QTest::qWaitForWindowActive(&_window, 2000);
  }
  ZDOSXView& window() { return _window; }

private:
  ZDOSXView _window;
};

// The QImage constructor leaves its pixels uninitialised, so the fill is what gives the icon
// defined content.
QImage kitFilterIcon() {
  QImage icon(12, 12, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::black);
  return icon;
}

} // namespace

// One field is walked through its states in order, and each block starts from the text and focus
// the previous one left: empty, focused, typed, counted, unfocused with text, cleared, and empty
// again. A block moved on its own would start from the wrong state.
TEST(KitFilterField, TypingClearingAndCountsThroughItsStates) {
  auto* field = new ZDOSXFilterField(Rect(10, 10, 250, 22), kitFilterIcon());
  // Declared before the host, so it is destroyed after it: a handler call during the host's
  // teardown would still find the vector alive.
  std::vector<QString> seen;
  field->setTextChangeHandler([&seen](QString const& text) { seen.push_back(text); });
  QLineEdit* const edit = field->underlyingTextField();
  EXPECT_EQ(edit->placeholderText(), QStringLiteral("Filter"));
  EXPECT_FALSE(field->clearButtonShown());
  EXPECT_FALSE(field->countShown());
  // Both sides are dereferenced so that colour values are compared. Two equal colours held in
  // separate objects match too.
  EXPECT_TRUE(*field->backgroundColour() == *field->backgroundColourWhenNotInFocus()) << "empty and unfocused";
  KitFieldHost host(field);

  edit->setFocus();
  // Focus changes may need the event loop, so the state is polled for up to two seconds. The
  // ASSERT stops the test here, since the checks below describe a focused field.
  ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 2000));
  EXPECT_TRUE(*field->backgroundColour() == *field->backgroundColourWhenInFocus()) << "focused: light background";

  QTest::keyClick(edit, Qt::Key_A);
  // Key_A without a modifier types a lower-case a, and the handler must have run exactly once for
  // it. The ASSERT also guards the back() calls below, which are undefined on an empty vector.
  ASSERT_EQ(seen, std::vector<QString>{QStringLiteral("a")});
  EXPECT_TRUE(field->clearButtonShown()) << "the first character shows the clear button";
  EXPECT_FALSE(field->countShown()) << "no count until the owner reports one";
  // The two keys arrive one after the other. The last report must be the whole text, abc, and not
  // just the characters added.
  QTest::keyClicks(edit, QStringLiteral("bc"));
  EXPECT_EQ(seen.back(), QStringLiteral("abc"));

  // The field does not count anything in this test: the number is handed in from outside, and the
  // tooltip joins it with the text typed so far.
  field->updateFilterResultCount(12);
  EXPECT_TRUE(field->countShown());
  EXPECT_EQ(field->resultCountLabel()->text(), QStringLiteral("12"));
  EXPECT_EQ(field->resultCountLabel()->toolTip(), QStringLiteral("12 results found matching text 'abc'"));
  EXPECT_TRUE(*field->filterIconView()->tintColour() == *field->filterIconColourForNonEmptyResultSet());
  field->updateFilterResultCount(0);
  EXPECT_TRUE(field->countShown()) << "zero results still show the count";
  EXPECT_EQ(field->resultCountLabel()->text(), QStringLiteral("0"));
  EXPECT_TRUE(*field->filterIconView()->tintColour() == *field->filterIconColourForEmptyResultSet());

  field->updateFilterResultCount(1234);
  // The tile is 1.2 times as wide as the digits in the label's own font, so a text 50 points wide
  // gets a tile of 60. Measuring with that font keeps the check independent of the fonts
  // installed.
  double const expectedWidth = field->resultCountLabel()->font()->widthOfText(QStringLiteral("1234")) * 1.2;
  EXPECT_DOUBLE_EQ(field->resultCountLabelTile()->size().width, expectedWidth);

  // Losing the focus with text keeps the in-focus background.
  host.window().setFocus();
  // If the window already took the focus, this changes nothing for the wait below, which only asks
  // that the edit no longer has it.
  edit->clearFocus();
  ASSERT_TRUE(QTest::qWaitFor([edit] { return !edit->hasFocus(); }, 2000));
  EXPECT_TRUE(*field->backgroundColour() == *field->backgroundColourWhenInFocus());

  QTest::mouseClick(field->clearButton(), Qt::LeftButton);
  // Qt treats a null and an empty QString as equal, so the check accepts either form from the
  // handler.
  EXPECT_EQ(seen.back(), QString()) << "the clear button reports the empty text";
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_FALSE(field->clearButtonShown());
  // The count disappears although a reported zero was shown earlier. Visibility therefore cannot
  // follow from the number alone: a cleared field shows none, while a search with no matches shows
  // 0.
  EXPECT_FALSE(field->countShown());
  EXPECT_EQ(field->filterCount(), 0u);
  EXPECT_TRUE(*field->filterIconView()->tintColour() == *field->filterIconColourWhenNoSearchText());

  size_t const calls = seen.size();
  field->clear();
  EXPECT_EQ(seen.size(), calls) << "clear on an empty field does nothing";

  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 2000));
  QTest::keyClick(edit, Qt::Key_X);
  // Reaches the empty text through the keyboard instead of the clear button. Both ways must hide
  // the button and report the empty text.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(seen.back(), QString());
  EXPECT_FALSE(field->clearButtonShown()) << "deleting the last character hides the button";
  edit->clearFocus();
  ASSERT_TRUE(QTest::qWaitFor([edit] { return !edit->hasFocus(); }, 2000));
  // Together with the check after the first focus loss this pins the rule for the background: the
  // not-in-focus colour needs an empty text and no focus, and either one missing gives the
  // in-focus colour.
  EXPECT_TRUE(*field->backgroundColour() == *field->backgroundColourWhenNotInFocus()) << "empty and unfocused";
}

TEST(KitFilterField, ExtraItemsGoBeforeTheIconAndAfterTheCount) {
  ZDOSXFilterField field(Rect(0, 0, 300, 22), kitFilterIcon());
  auto* left = new ZDOSXView();
  auto* right = new ZDOSXView();
  EXPECT_EQ(field.addLeftItem(left, 15, {}), nullptr);
  EXPECT_EQ(field.addRightItem(right, 12, {}), nullptr);
  // New items land at the outer ends: a left item becomes the first head tile and a right item the
  // last tail tile.
  EXPECT_EQ(field.tessellation()->headTiles().front()->payload(), left);
  EXPECT_EQ(field.tessellation()->tailTiles().back()->payload(), right);
  EXPECT_DOUBLE_EQ(left->frame().origin.x, 0);
  // The field is 300 wide and the item 12, so it starts at 300 − 12 = 288. The layout is already
  // done here without the field being shown.
  EXPECT_DOUBLE_EQ(right->frame().origin.x, 288) << "the count tile is inactive: right sits at the edge";
}

TEST(KitInputField, HandlersAndTheClearButton) {
  auto* field = new ZDOSXInputField(Rect(10, 10, 250, 22), QStringLiteral("Name"), false, true);
  KitFieldHost host(field);
  // One list per handler, so that a call to the wrong handler shows up as a wrong size in its
  // list.
  std::vector<QString> changes, completions, focusLosses;
  field->setTextChangeHandler([&](QString const& t) { changes.push_back(t); });
  field->setEditingCompletionHandler([&](QString const& t) { completions.push_back(t); });
  field->setFocusMovedAwayHandler([&](QString const& t) { focusLosses.push_back(t); });
  QLineEdit* const edit = field->underlyingTextField();
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 2000));

  QTest::keyClick(edit, Qt::Key_Z);
  EXPECT_EQ(changes, std::vector<QString>{QStringLiteral("z")});
  EXPECT_TRUE(field->clearButtonShown());
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_FALSE(field->clearButtonShown());

  QTest::keyClicks(edit, QStringLiteral("Ada"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(completions, std::vector<QString>{QStringLiteral("Ada")});

  // Counting from this point keeps the next checks independent of how many reports the typing
  // above produced.
  size_t const before = changes.size();
  field->clearButtonPressed();
  EXPECT_EQ(changes.size(), before + 1);
  EXPECT_EQ(changes.back(), QString());
  EXPECT_FALSE(field->clearButtonShown());
  EXPECT_EQ(completions.size(), 1u) << "clearing completes nothing";

  // The button stays hidden although the text is no longer empty, so it does not simply mirror the
  // text: typing brings it up, and a text set from code does not.
  field->setText(QStringLiteral("from code"));
  EXPECT_EQ(changes.size(), before + 1) << "setting the text calls no handler";
  EXPECT_FALSE(field->clearButtonShown()) << "nor shows the button";

  edit->clearFocus();
  // Waits for the handler itself and not for hasFocus(), which also makes sure that back() has an
  // element. The reported text is the one set from code, which the change handler was not told
  // about.
  ASSERT_TRUE(QTest::qWaitFor([&focusLosses] { return !focusLosses.empty(); }, 2000));
  EXPECT_EQ(focusLosses.back(), QStringLiteral("from code"));
}

TEST(KitInputField, SecureFieldsMaskButReportTheText) {
  auto* field = new ZDOSXInputField(Rect(10, 10, 200, 22), QString(), true, false);
  KitFieldHost host(field);
  QString reported;
  field->setTextChangeHandler([&reported](QString const& t) { reported = t; });
  field->underlyingTextField()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([field] { return field->underlyingTextField()->hasFocus(); }, 2000));
  QTest::keyClicks(field->underlyingTextField(), QStringLiteral("s3cret"));
  EXPECT_EQ(reported, QStringLiteral("s3cret"));
  EXPECT_EQ(field->underlyingTextField()->echoMode(), QLineEdit::Password);
  // displayText() returns what is drawn, which under the Password echo mode is mask characters,
  // while the handler above received the real text.
  EXPECT_NE(field->underlyingTextField()->displayText(), QStringLiteral("s3cret"));
}

TEST(KitUtilityBar, HeightItemsAndMainField) {
  ZDOSXUtilityBar bar(Rect(0, 0, 300, 40));
  // The height asked for is 40, but the bar keeps its own 29, both from the constructor and from
  // setBarFrame.
  EXPECT_DOUBLE_EQ(bar.frame().size.height, 29);
  bar.setBarFrame(Rect(0, 0, 300, 40));
  EXPECT_DOUBLE_EQ(bar.frame().size.height, 29);
  EXPECT_EQ(bar.filterField(), nullptr);
  EXPECT_EQ(bar.borderColour(), nullptr) << "no own border on the modern system";
  auto* stretch = new ZDOSXView();
  auto* fixed = new ZDOSXView();
  auto* icon = new ZDOSXView();
  EXPECT_EQ(bar.addLeftItem(icon, 22, {}, false), nullptr);
  // The last argument marks the item that takes the remaining width, so the 60 given here is not
  // what it ends up with: 300 − 22 − 40 = 238, and 338 once the bar is 400 wide.
  EXPECT_EQ(bar.addLeftItem(stretch, 60, {}, true), nullptr);
  EXPECT_EQ(bar.addRightItem(fixed, 40, {}, false), nullptr);
  EXPECT_DOUBLE_EQ(icon->frame().size.width, 22);
  EXPECT_DOUBLE_EQ(stretch->frame().size.width, 300 - 22 - 40) << "the main field stretches";
  EXPECT_DOUBLE_EQ(fixed->frame().size.width, 40);
  bar.setBarFrame(Rect(0, 0, 400, 29));
  EXPECT_DOUBLE_EQ(stretch->frame().size.width, 400 - 22 - 40);
}

TEST(KitImageView, PlacementAlignmentsAndRecolouring) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  ZDOSXImageView view(Rect(0, 0, 24, 24));
  EXPECT_TRUE(view.imageHidden());
  view.setImage(image);
  // The default is centred: 24 − 16 leaves 8 points spare, 4 on each side. The alignment values
  // below put all 8 on one side or none.
  EXPECT_EQ(view.imageFrame(), Rect(4, 4, 16, 16));
  view.setHorizontalAlignment(0);
  EXPECT_DOUBLE_EQ(view.imageFrame().origin.x, 8);
  view.setHorizontalAlignment(1);
  EXPECT_DOUBLE_EQ(view.imageFrame().origin.x, 0);
  view.setVerticalAlignment(2);
  EXPECT_DOUBLE_EQ(view.imageFrame().origin.y, 8);
  ZDOSXImageView inset(Rect(0, 0, 24, 24), ZDEdgeInsets{0, 5, 0, 5});
  inset.setImage(image);
  // The two insets of 5 leave 14 points for a 16-point image, and (14 − 16) / 2 = −1, so the image
  // sticks out evenly instead of being shrunk.
  EXPECT_DOUBLE_EQ(inset.imageFrame().origin.x, -1);

  view.setTintColour(zd::ZDColour::colourWithComponents(1, 0, 0, 1));
  // image() returns the recoloured picture and not the black one handed in. The tint has to
  // outlast the white-out, since switching that off must bring the red back.
  EXPECT_EQ(view.image().pixelColor(3, 3), QColor(255, 0, 0));
  view.setWhiteout(true);
  EXPECT_EQ(view.image().pixelColor(3, 3), QColor(255, 255, 255)) << "white-out wins over the tint";
  view.setWhiteout(false);
  EXPECT_EQ(view.image().pixelColor(3, 3), QColor(255, 0, 0));
  view.setImageBox(hxc::Size(8, 8));
  EXPECT_EQ(view.imageFrame().size.width, 8);
}

TEST(KitTextField, ReadOnlyAndSelectable) {
  ZDOSXTextField field(Rect(0, 0, 100, 20));
  field.setText(QStringLiteral("Version 1"));
  EXPECT_EQ(field.text(), QStringLiteral("Version 1"));
  // A read-only QLineEdit refuses typing but still takes setText() from code and lets the user
  // select and copy, which a disabled one would not.
  EXPECT_TRUE(field.underlyingTextField()->isReadOnly());
}
