// Labels: truncation (whole graphemes, binary search, long paths), caches, alignment, badges and
// the label with an icon.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QTest>

#include "ui/kit/appearance/TextTruncation.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabelWithIcon.h"

namespace {

using hxc::Rect;

// Measures in the label's own font, so that the widths the tests derive agree with what the label
// fits its text into.
double labelTextWidth(ZDOSXLabel const& label, QString const& text) { return label.font()->widthOfText(text); }

// A single-line label as high as its font's line, truncating with "...".
ZDOSXLabel* truncatingLabel(QString const& text, double width) {
  // The label has no parent, so the caller owns it. Its height of 10 is provisional: the line
  // height comes from the label's font, which can be asked for only once the label exists.
  auto* label = new ZDOSXLabel(Rect(0, 0, width, 10));
  label->setFrameSize(hxc::Size(width, label->font()->oneLineHeight()));
  label->setMultiline(false);
  label->setTruncateWithEllipsis(true);
  label->setText(text);
  return label;
}

} // namespace

TEST(KitLabel, TruncationKeepsTheLongestLeadingPartThatFits) {
  QString const text = QStringLiteral("Abcdefghijk");
  std::unique_ptr<ZDOSXLabel> probe(truncatingLabel(text, 1000));
  EXPECT_EQ(probe->shownText(), text) << "wide enough: no ellipsis";
  // Half a point of slack keeps rounding from deciding the case, yet leaves no room for a sixth
  // letter before the ellipsis.
  double const half = labelTextWidth(*probe, QStringLiteral("Abcde...")) + 0.5;
  std::unique_ptr<ZDOSXLabel> label(truncatingLabel(text, half));
  EXPECT_EQ(label->shownText(), QStringLiteral("Abcde..."));
  EXPECT_EQ(label->text(), text) << "the text keeps its value";

  std::unique_ptr<ZDOSXLabel> narrow(truncatingLabel(text, 2));
  EXPECT_EQ(narrow->shownText(), QString()) << "not even ... fits";
  // Regression: the lone ellipsis was measured in a default font, not the label's, and did not
  // fit where it does.
  std::unique_ptr<ZDOSXLabel> dots(truncatingLabel(text, labelTextWidth(*probe, QStringLiteral("...")) + 0.5));
  EXPECT_EQ(dots->shownText(), QStringLiteral("...")) << "only the ellipsis fits";
  std::unique_ptr<ZDOSXLabel> empty(truncatingLabel(QString(), 2));
  EXPECT_EQ(empty->shownText(), QString()) << "no lone ellipsis";

  // The text already ends in three dots. They go with the tail that is cut off, and only the added
  // ellipsis remains.
  QString const dotted = QStringLiteral("Abcdefghijk...");
  std::unique_ptr<ZDOSXLabel> ending(truncatingLabel(dotted, half));
  EXPECT_EQ(ending->shownText(), QStringLiteral("Abcde...")) << "a single ellipsis";
}

// Regression: a label whose frame was lower than its font's line (16 points for Noto Sans's
// 17-point line at the normal size) laid out no line at all and showed nothing; truncation then
// found that not even "..." fitted.
TEST(KitLabel, AFrameLowerThanItsLineShowsTheLineClippedNotNothing) {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  struct Case {
    char const* name;
    zd::ui::FontPtr font;
    double shortBy; // points below the font's line
    bool truncating;
    // A width of 0 means "as wide as MANUAL... in this row's font, plus half a point", worked out
    // in the loop because it depends on the font.
    double width;
    char const* shown;
  };
  QString const text = QStringLiteral("MANUAL typesetting");
  Case const cases[] = {
      {"small font, a point short", appearance.smallFont(), 1, false, 400, "MANUAL typesetting"},
      {"normal font, half a line short", appearance.normalFont(), 8, false, 400, "MANUAL typesetting"},
      {"large bold font, a point short, truncated", appearance.largeFont()->boldVersion(), 1, true, 0, "MANUAL..."},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    double const line = c.font->oneLineHeight();
    double const width = c.width > 0 ? c.width : c.font->widthOfText(QStringLiteral("MANUAL...")) + 0.5;
    // The height is taken from the font's line, not fixed, so the shortfall is exactly shortBy
    // whichever font the machine supplies.
    ZDOSXLabel label(Rect(0, 0, width, line - c.shortBy));
    label.setFont(c.font);
    label.setMultiline(false);
    label.setTruncateWithEllipsis(c.truncating);
    label.setText(text);
    EXPECT_EQ(label.shownText(), QString::fromUtf8(c.shown));
    // Centred: the line passes the frame by as much at the top as at the bottom.
    Rect const lines = label.shownLinesRect();
    EXPECT_DOUBLE_EQ(lines.size.height, line);
    // The origin is half the difference in height: a frame 8 points short puts the line at -4. The
    // tolerance allows for rounding to whole points.
    EXPECT_NEAR(lines.origin.y, -c.shortBy / 2, 0.5);
    // And it is drawn: the label's picture holds the text's ink.
    label.setTextColour(zd::ZDColour::colourWithWhite(0, 1));
    label.setBackgroundColour(zd::ZDColour::colourWithWhite(1, 1));
    // The shown text alone doesn't prove that anything was painted, so the label is rendered to an
    // image and its dark pixels are counted, black text on white.
    QImage const picture = label.grab().toImage();
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
      }
    }
    // The threshold is low because the frame clips part of the line and the amount of ink varies
    // with the font.
    EXPECT_GT(ink, 10) << "the line is drawn";
  }
  // A multiline label lower than two lines shows the first one only.
  auto const font = appearance.normalFont();
  // The width holds the first word and its space but not the second word, and the height of one
  // and a half lines has no room for the wrapped line.
  ZDOSXLabel wrapped(Rect(0, 0, font->widthOfText(QStringLiteral("MANUAL ")) + 1, font->oneLineHeight() * 1.5));
  wrapped.setFont(font);
  wrapped.setText(text);
  // The space at which the line breaks still belongs to the first line, so it is part of the shown
  // text.
  EXPECT_EQ(wrapped.shownText(), QStringLiteral("MANUAL "));
}

TEST(KitLabel, TruncationNeverSplitsASurrogatePairOrAGrapheme) {
  // U+1D11E (musical G clef, a surrogate pair) and e + combining acute, repeated.
  QString text;
  for (int i = 0; i < 12; ++i) {
    text += QString::fromUcs4(U"\U0001D11E");
    text += QStringLiteral("e\u0301");
  }
  auto boundaries = zd::ui::graphemeBoundaries(text);
  // Each pass adds two graphemes of two UTF-16 units each, so the text has 24 graphemes in 48
  // units. The boundaries include both the start and the end, which makes 25.
  ASSERT_EQ(boundaries.size(), 25u);
  // Small steps in width move the cut along the text, so that it would also land inside a pair or
  // between a letter and its accent if the search allowed it.
  for (int width = 5; width < 200; width += 3) {
    std::unique_ptr<ZDOSXLabel> label(truncatingLabel(text, width));
    QString const shown = label->shownText();
    if (shown.isEmpty() || shown == text) {
      // Neither the empty result nor the whole text has been cut, so there is no ellipsis to take
      // off.
      continue;
    }
    ASSERT_TRUE(shown.endsWith(QStringLiteral("..."))) << width;
    QString const kept = shown.left(shown.size() - 3);
    // The boundaries are offsets in UTF-16 units, the same unit as QString::size(), so the length
    // of the kept part can be looked up directly. When only the ellipsis is shown the length is 0,
    // which is a boundary too.
    EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), kept.size()), boundaries.end())
        << "cut inside a grapheme at width " << width;
    EXPECT_FALSE(!kept.isEmpty() && kept.back().isHighSurrogate()) << width;
  }
}

TEST(KitLabel, ALongPathIsTruncatedWithLogarithmicallyManyMeasurements) {
  QString path;
  while (path.size() < 10000) {
    // Each folder name carries the path's length so far, so the parts of the path differ and a cut
    // at the wrong place shows in the comparison.
    path += QStringLiteral("/folder%1").arg(path.size());
  }
  path.truncate(10000);
  int measurements = 0;
  // This stands in for measuring with a font: 41 characters fit, which are 38 of the path and 3
  // for the ellipsis. It also counts how often the search asks.
  auto const fits = [&measurements](QString const& candidate) {
    ++measurements;
    return candidate.size() <= 41;
  };
  QString const cut = zd::ui::truncateTailToFit(path, fits);
  EXPECT_EQ(cut.size(), 41);
  EXPECT_EQ(cut, path.left(38) + QStringLiteral("..."));
  // Halving 10,000 positions down to one takes about 14 steps, as 2^14 is 16,384. A search that
  // went one position at a time would need thousands.
  EXPECT_LT(measurements, 20) << "binary search over 10,000 boundaries";
  // The count is checked before this call, because the same predicate goes on adding to it.
  QString const head = zd::ui::truncateHeadToFit(path, fits);
  EXPECT_EQ(head, QStringLiteral("...") + path.right(38));

  // The same path now goes through a label and its real font, where the exact cut depends on the
  // font; so only its form and its width are checked.
  std::unique_ptr<ZDOSXLabel> label(truncatingLabel(path, 300));
  QString const shown = label->shownText();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
  EXPECT_TRUE(path.startsWith(shown.left(shown.size() - 3)));
  EXPECT_LE(labelTextWidth(*label, shown), 300.5);
}

TEST(KitLabel, FontTruncationCutsTheEndOrTheStartByAlignment) {
  auto const font = zd::ui::AppAppearance::defaultAppearance().normalFont();
  QString const text = QStringLiteral("abcdef");
  double const width = font->widthOfText(QStringLiteral("abc...")) + 0.1;
  EXPECT_EQ(font->truncateAlignmentForWidth(text, zd::ui::kAlignLeft, width), QStringLiteral("abc..."));
  // Centred text loses its end, just as left-aligned text does; only right alignment keeps the end
  // and cuts the start.
  EXPECT_EQ(font->truncateAlignmentForWidth(text, zd::ui::kAlignCentre, width), QStringLiteral("abc..."));
  EXPECT_EQ(font->truncateAlignmentForWidth(text, zd::ui::kAlignRight, font->widthOfText(QStringLiteral("...def")) + 0.1),
            QStringLiteral("...def"));
  // The font returns the ellipsis even where it doesn't fit, whereas a label too narrow for it
  // shows nothing.
  EXPECT_EQ(font->truncateAlignmentForWidth(text, zd::ui::kAlignLeft, 1), QStringLiteral("..."));
  EXPECT_EQ(font->truncateAlignmentForWidth(text, zd::ui::kAlignLeft, 1000), text);
}

// Regression: the sidebar's word count, a label as wide as Font::widthOfText of its value,
// showed "1..." for 164 under Noto Sans at 11 points: the 4 reaches past its advance, and Qt
// breaks a line before a last glyph whose ink does not fit. Every interface font the machine
// has, at the appearance's sizes, and texts of digits and letters whose last glyphs overhang in
// some of them.
TEST(KitLabel, ALabelAsWideAsItsTextShowsItWhole) {
  QStringList families{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Cantarell"),
                       zd::ui::systemFontFamily()};
  QStringList texts{QStringLiteral("1234"), QStringLiteral("99999"), QStringLiteral("Words"), QStringLiteral("Typeset"),
                    QStringLiteral("LIVE"), QStringLiteral("MANUAL"), QStringLiteral("4 errors"), QStringLiteral("2/3")};
  // The range takes in 164, the value named above, and its neighbours with other last digits.
  for (int value = 150; value < 200; ++value) texts.push_back(QString::number(value));
  int checked = 0;
  for (QString const& family : families) {
    // Qt can put another family in place of the one asked for. The family that QFontInfo resolves
    // is compared with the name, so that a substitute is not tested under the wrong name.
    if (!QFontDatabase::hasFamily(family) || QFontInfo(QFont(family)).family() != family) continue;
    ++checked;
    for (double size : {11.0, 12.0, 13.0}) {
      for (bool bold : {false, true}) {
        auto const font = std::make_shared<zd::ui::Font>(family, size, bold);
        // The size is a placeholder; the inner loop sets the real one for each text.
        ZDOSXLabel label(Rect(0, 0, 10, 10));
        label.setFont(font);
        label.setMultiline(false);
        label.setTruncateWithEllipsis(true);
        for (QString const& text : texts) {
          label.setText(text);
          // The width is exactly the measured one, without the slack the other tests add. With
          // slack, a last glyph that reaches past its advance would fit anyway and the test would
          // prove nothing.
          label.setFrameSize(hxc::Size(font->widthOfText(text), font->oneLineHeight()));
          EXPECT_EQ(label.shownText().toStdString(), text.toStdString()) << family.toStdString() << " " << size << (bold ? " bold" : "");
        }
      }
    }
  }
  // Without this the test would pass on a machine where each family had been skipped.
  EXPECT_GT(checked, 0) << "the system font at least";
}

TEST(KitLabel, CachesAreDroppedOnlyByChangesThatMatter) {
  ZDOSXLabel label(Rect(0, 0, 100, 20));
  label.setText(QStringLiteral("Hello"));
  label.layoutIfNeeded();
  ASSERT_TRUE(label.hasCachedLayout());
  uint64_t const count = label.layoutCount();
  label.setText(QStringLiteral("Hello"));
  EXPECT_TRUE(label.hasCachedLayout()) << "the same text keeps the layout";
  // Unlike setText, setFont drops the layout even when it is given the font already in use.
  label.setFont(label.font());
  EXPECT_FALSE(label.hasCachedLayout()) << "the same font drops it";
  label.layoutIfNeeded();
  label.setFrameSize(hxc::Size(120, 20));
  EXPECT_FALSE(label.hasCachedLayout()) << "a new size drops it";
  label.layoutIfNeeded();
  label.setFrameOrigin(hxc::Point(5, 5));
  EXPECT_FALSE(label.hasCachedLayout()) << "a frame that differs only in its origin drops it too";
  label.layoutIfNeeded();
  // The font, the size and the origin each dropped the layout once, and each time one new layout
  // followed. Setting the same text added none.
  EXPECT_EQ(label.layoutCount(), count + 3);
  EXPECT_EQ(label.accessibleDescription(), QStringLiteral("Hello")) << "the accessibility value follows the text";
  EXPECT_TRUE(label.description().startsWith(QStringLiteral("ZDOSXLabel(\"Hello\"")));
}

TEST(KitLabel, NullTextIsEmptyAndMultilineWraps) {
  ZDOSXLabel label(Rect(0, 0, 60, 200));
  label.setText(QString());
  EXPECT_TRUE(label.text().isEmpty());
  label.setText(QStringLiteral("one two three four five six seven"));
  label.layoutIfNeeded();
  // One and a half line heights are more than a single line can need, so the text must have
  // wrapped.
  EXPECT_GT(label.requiredSize().height, label.font()->lineHeight() * 1.5) << "wrapped onto several lines";
}

TEST(KitBadge, StyleIsBoldWhiteCentredOnARoundedRed) {
  ZDOSXBadge badge(Rect(0, 0, 30, 16), QStringLiteral("12"));
  EXPECT_EQ(badge.outlineShape(), ZDOSXView::kOutlineShapeRoundedRectangle);
  // For a badge 16 points high this is 7.84, just short of a half circle at each end.
  EXPECT_DOUBLE_EQ(ZDOSXView::effectiveCornerRadius(badge.cornerRadius(), badge.bounds()), 0.49 * 16);
  EXPECT_TRUE(badge.font()->platformFont().bold());
  EXPECT_EQ(badge.horizontalAlignment(), 2);
  EXPECT_EQ(badge.verticalAlignment(), 1);
  auto const red = zd::ZDColour::redColour()->lighterColour(0.1);
  // The colours are compared by value; the two pointers come from separate calls and need not be
  // equal.
  EXPECT_TRUE(*badge.backgroundColour() == *red);
  ZDOSXBadge narrow(Rect(0, 0, 24, 16), QStringLiteral("123456789"));
  EXPECT_TRUE(narrow.shownText().endsWith(QStringLiteral("...")));
}

TEST(KitLabelWithIcon, LayoutPlacesTheTitleAfterTheIcon) {
  QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::black);
  ZDOSXLabelWithIcon view(Rect(0, 0, 120, 20), QStringLiteral("Title"), icon);
  // The icon takes 16 points and the gap after it 3, so the title starts at 19 and gets the
  // remaining 120 - 19 = 101.
  EXPECT_DOUBLE_EQ(view.titleLabel()->frame().origin.x, 19);
  EXPECT_DOUBLE_EQ(view.titleLabel()->frame().size.width, 101);
  view.setTitle(QString());
  EXPECT_TRUE(view.titleLabel()->isHidden());
  // Hiding the title also empties its frame, so it keeps no place beside the icon.
  EXPECT_EQ(view.titleLabel()->frame(), Rect());
  ZDOSXLabelWithIcon plain(Rect(0, 0, 120, 20), QStringLiteral("Only text"), QImage());
  // With a null image neither the icon nor its gap takes any room.
  EXPECT_DOUBLE_EQ(plain.titleLabel()->frame().origin.x, 0);
  EXPECT_TRUE(plain.imageView()->isHidden());
}

TEST(KitLabelWithIcon, TheLastFadeWinsAndAHandlerBeatsTheAction) {
  QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::black);
  ZDOSXLabelWithIcon view(Rect(0, 0, 120, 20), QStringLiteral("Title"), icon);
  auto const base = view.baseForegroundColour()->hxcColour();
  view.animateToColour(view.hoverForegroundColour());
  // The event loop doesn't run between the two calls, so the second fade starts before any timed
  // step of the first could run.
  view.animateToColour(view.baseForegroundColour()); // out again at once
  // The colour is compared only once no step is pending, since a late step of the first fade could
  // otherwise still change it after the check.
  ASSERT_TRUE(QTest::qWaitFor([&view] { return view.pendingFadeSteps() == 0; }, 5000));
  EXPECT_TRUE(view.displayForegroundColour()->hxcColour() == base);

  int handled = 0;
  view.setAction("someActionNobodyAnswers");
  view.setMouseDownEventHandler([&handled](Rect const&) { ++handled; });
  view.performClick(hxc::Point(1, 1));
  // The handler runs exactly once, although an action is set as well.
  EXPECT_EQ(handled, 1);
}
