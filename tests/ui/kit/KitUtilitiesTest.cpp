// The kit's utilities: text lines and encodings, percent-encoding, relative dates through ICU,
// platform checks, view helpers, the undo holder, drag records and the control's targets.
#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <string_view>

#include "ui/kit/base/ZDOSXControl.h"
#include "ui/kit/categories/ZDOSXPlatformChecks.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/utilities/ZDArrayExtensions.h"
#include "ui/kit/utilities/ZDDateFormatter.h"
#include "ui/kit/utilities/ZDStringExtensions.h"
#include "ui/kit/utilities/ZDTableDragRecords.h"
#include "ui/kit/utilities/ZDWarningSheet.h"

using namespace zd::ui;

TEST(KitStrings, LinesAndLineRanges) {
  QString const crlf = QStringLiteral("a\r\nb");
  struct {
    QString text;
    int64_t lines;
  } const counts[] = {{QString(), 1}, {QStringLiteral("a\n"), 2}, {crlf, 2}, {QStringLiteral("a\rb"), 2}};
  // The number of lines is the number of breaks plus one, so an empty text has one line and a
  // trailing break opens another. The pair \r\n is a single break.
  for (auto const& [text, lines] : counts) {
    EXPECT_EQ(numberOfLines(text), lines) << text.toStdString();
  }
  // The indices of the text are a = 0, \r = 1, \n = 2, b = 3 and the end = 4. Break characters
  // belong to the line they close, and the end position still counts as part of the last line.
  int64_t const expected[] = {0, 0, 0, 1, 1};
  for (int64_t i = 0; i <= 4; ++i) {
    EXPECT_EQ(lineForIndex(crlf, i), expected[i]) << i;
  }
  // One past the end position, and likewise a negative index, has no line.
  EXPECT_EQ(lineForIndex(crlf, 5), kZDNotFound);
  EXPECT_EQ(lineForIndex(crlf, -1), kZDNotFound);
  // The first number is the start and the second the length, which includes the break: a, \r and
  // \n make 3.
  EXPECT_EQ(rangeOfLine(crlf, 0), (ZDTextRange{0, 3}));
  EXPECT_EQ(rangeOfLine(crlf, 1), (ZDTextRange{3, 1}));
  // A line number past the last one gives the default range. The empty line after a trailing break
  // does exist, so the next check expects a real position with length 0.
  EXPECT_EQ(rangeOfLine(crlf, 2), ZDTextRange{});
  EXPECT_EQ(rangeOfLine(QStringLiteral("a\n"), 1), (ZDTextRange{2, 0}));
  // The marker for a failed lookup can be passed straight in, so a result of lineForIndex needs no
  // check in between.
  EXPECT_EQ(rangeOfLine(crlf, kZDNotFound), ZDTextRange{});
}

TEST(KitStrings, SmallTextHelpers) {
  // The flag chooses how a space is written, as a plus or as %20. Other reserved characters are
  // escaped either way.
  EXPECT_EQ(zdURLEncodeWithPluses(QStringLiteral("a b&c"), true), QStringLiteral("a+b%26c"));
  EXPECT_EQ(zdURLEncodeWithPluses(QStringLiteral("a b"), false), QStringLiteral("a%20b"));
  EXPECT_EQ(zdURLEncodeWithPluses(QStringLiteral("\u00e9"), true), QStringLiteral("%C3%A9"));
  // This character takes two UTF-16 units in a QString. They must be joined before encoding to
  // give one four-byte UTF-8 sequence; escaping each unit alone would produce invalid UTF-8.
  EXPECT_EQ(zdURLEncodeWithPluses(QString::fromUcs4(U"\U0001D11E"), true), QStringLiteral("%F0%9D%84%9E"));
  EXPECT_EQ(zdURLEncodeWithPluses(QStringLiteral("Az09-_.~"), true), QStringLiteral("Az09-_.~"));
  // Only one slash is taken off, despite the plural in the name: a// becomes a/.
  EXPECT_EQ(stringByStrippingTrailingSlashes(QStringLiteral("a//")), QStringLiteral("a/"));
  EXPECT_EQ(stringByStrippingOuterSlashes(QStringLiteral("/a/")), QStringLiteral("a"));
  EXPECT_EQ(stringByEnsuringEllipsised(QStringLiteral("Open\u2026")), QStringLiteral("Open\u2026"));
  // Three plain dots are added, while a text that already ends in the single ellipsis character is
  // left as it is.
  EXPECT_EQ(stringByEnsuringEllipsised(QStringLiteral("Open")), QStringLiteral("Open..."));
  // The space and the comma go, but + and $ stay, so the result is not limited to letters and
  // digits.
  EXPECT_EQ(stringByRemovingNonAlphaNumericCharacters(QStringLiteral("a b,c+$")), QStringLiteral("abc+$"));
  // Blanks and the newline around the items are removed, and the empty item between the two commas
  // is dropped.
  EXPECT_EQ(commaSeparatedComponents(QStringLiteral(" a, b\n,,c ")), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(leadingWhitespace(QStringLiteral(" \t x")), QStringLiteral(" \t "));
  EXPECT_EQ(lastLine(QStringLiteral("a\nb")), QStringLiteral("b"));
  // U+FFFC is the object replacement character, which marks the place of an embedded object in a
  // text.
  EXPECT_EQ(stringByStrippingAttachments(QStringLiteral("a\uFFFCb")), QStringLiteral("ab"));
  EXPECT_FALSE(containsNonASCIIChars(QString()));
  EXPECT_TRUE(containsNonASCIIChars(QStringLiteral("\u00e9")));
  EXPECT_EQ(stringSortedArray({QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c")}),
            (std::vector<QString>{"A", "b", "c"}));
  std::vector<int> items{1, 2};
  // Extends the first list in place and keeps its order: 2 and 1 are already there and are
  // skipped, while 3 and 4 are appended as they come.
  unionObjects(items, std::vector<int>{2, 3, 1, 4});
  EXPECT_EQ(items, (std::vector<int>{1, 2, 3, 4}));
  // The index counts from 0, so the values are 10 + 0, 20 + 1, 30 + 2 and 40 + 3.
  EXPECT_EQ(mapArrayWithIndex(items, [](int v, std::size_t i) { return v * 10 + int(i); }), (std::vector<int>{10, 21, 32, 43}));
  EXPECT_EQ(filterArray(items, [](int v) { return v % 2 == 0; }), (std::vector<int>{2, 4}));
}

TEST(KitStrings, ExtendedEncodingsFailRatherThanSubstitute) {
  hxc::PlatformEncoding const latin1 = 0x0201; // ISO Latin 1
  // Latin 1 has no code for this character. The result is empty and not a text with a question
  // mark, so the caller can tell that something would have been lost.
  EXPECT_FALSE(dataUsingExtendedEncoding(QStringLiteral("\u4e2d"), latin1).has_value());
  auto const bytes = dataUsingExtendedEncoding(QStringLiteral("caf\u00e9"), latin1);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, QByteArray("caf\xe9"));
  EXPECT_EQ(stringWithDataExtendedEncoding(*bytes, latin1), QStringLiteral("caf\u00e9"));
  // The bytes FF and FE cannot occur in UTF-8, so decoding must fail as a whole.
  EXPECT_FALSE(stringWithDataExtendedEncoding(QByteArray("\xff\xfe\xfd"), hxc::kPlatformEncodingUTF8).has_value());
  QTemporaryDir folder;
  QString const path = folder.filePath(QStringLiteral("t.txt"));
  EXPECT_TRUE(writeToFileExtendedEncoding(QStringLiteral("caf\u00e9"), path, latin1));
  // The text has to be converted before the file is touched. Opening it for writing first would
  // empty it, and the read below would not find the earlier content.
  EXPECT_FALSE(writeToFileExtendedEncoding(QStringLiteral("\u4e2d"), path, latin1));
  std::shared_ptr<hxc::BaseError<>> error;
  EXPECT_EQ(stringWithContentsOfFileExtendedEncoding(path, latin1, &error), QStringLiteral("caf\u00e9")) << "the old file stays";
  // A file that does not exist gives an empty result and fills in the error, which is how the
  // caller learns the reason.
  EXPECT_FALSE(stringWithContentsOfFileExtendedEncoding(folder.filePath(QStringLiteral("missing")), latin1, &error));
  EXPECT_NE(error, nullptr);
}

TEST(KitDates, RelativeDatesThroughICU) {
  // A medium date, no time, relative names switched on and a fixed locale, so the words do not
  // depend on the machine's language settings.
  ZDDateFormatter formatter(ZDDateFormatter::Style::medium, ZDDateFormatter::Style::none, true, "en_GB");
  ASSERT_TRUE(formatter.isValid());
  double const now = currentTimestamp();
  EXPECT_EQ(formatter.stringFromDate(now), QStringLiteral("Today"));
  EXPECT_EQ(formatter.stringFromDate(now - 86400), QStringLiteral("Yesterday"));
  // 2 February 2001 in the British medium style starts with a digit: "on" goes before it.
  QString const absolute = formatter.stringFromDate(981115200);
  // The timestamp is noon UTC, so the local date is the same in time zones from UTC−12 to just
  // under UTC+12.
  EXPECT_TRUE(absolute.startsWith(QStringLiteral("on "))) << absolute.toStdString();
  EXPECT_TRUE(absolute.contains(QStringLiteral("2001")));
  ZDDateFormatter american(ZDDateFormatter::Style::medium, ZDDateFormatter::Style::none, true, "en_US");
  EXPECT_FALSE(american.stringFromDate(981115200).startsWith(QStringLiteral("on "))) << "a month name first";
  EXPECT_EQ(daysSinceDate(0, 86400 * 2.5), 2);
  // Part days are cut off towards zero in both directions: 2.5 gives 2, and −2.5 gives −2 where
  // rounding down would give −3.
  EXPECT_EQ(daysSinceDate(86400 * 2.5, 0), -2);
  EXPECT_TRUE(defaultDateFormatterString(981115200, "en_GB").contains(QStringLiteral("-2001 ")));
}

TEST(KitPlatformChecks, VersionsAndTheBetaCheck) {
  EXPECT_FALSE(zdosx::isMojaveVersion({10, 13, 0}));
  EXPECT_TRUE(zdosx::isMojaveVersion({10, 14, 0}));
  EXPECT_TRUE(zdosx::isMojaveVersion({10, 15, 0}));
  // The major number has to decide first: 11.0 is newer than 10.14 although its minor number is
  // smaller.
  EXPECT_TRUE(zdosx::isMojaveVersion({11, 0, 0}));
  EXPECT_TRUE(zdosx::isMojave());
  EXPECT_FALSE(zdosx::isMacOSBeta()) << "a released system is never taken for a beta";
  // At scale 2 the grid step is half a point: 10.3 × 2 = 20.6 rounds to 21, and 21 / 2 = 10.5. At
  // scale 1 the same value goes to 10.
  EXPECT_DOUBLE_EQ(zdosx::snapCoordinateToScale(10.3, 2), 10.5);
  EXPECT_DOUBLE_EQ(zdosx::snapCoordinateToScale(10.3, 1), 10.0);
  ZDOSXView loose(hxc::Rect(0, 0, 10, 10));
  // A view in no window has no scale to snap to, so the value comes back unchanged.
  EXPECT_DOUBLE_EQ(zdosx::snapCoordinate(&loose, 10.3), 10.3) << "in no window";
}

TEST(KitViewCategories, AncestryHierarchyAndWalks) {
  ZDOSXView top(hxc::Rect(0, 0, 100, 100));
  auto* middle = new ZDOSXView(hxc::Rect(0, 0, 50, 50));
  auto* leaf = new ZDOSXView(hxc::Rect(1, 2, 3, 4));
  auto* sibling = new ZDOSXView();
  top.addSubview(middle);
  middle->addSubview(leaf);
  top.addSubview(sibling);
  // A view counts as its own subview. Callers that want real descendants only have to rule out
  // equality themselves.
  EXPECT_TRUE(zdosx::isSubviewOf(leaf, leaf));
  EXPECT_TRUE(zdosx::isSubviewOf(leaf, &top));
  EXPECT_FALSE(zdosx::isSubviewOf(leaf, sibling));
  EXPECT_FALSE(zdosx::isSubviewOf(leaf, nullptr));
  QStringList const lines = zdosx::viewHierarchy(leaf, 0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The leaf has no children and two ancestors, so the three lines run upwards, starting with the
  // view itself and gaining a dash per step. The ASSERT guards the indexing below.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" | ")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" |- ")));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral(" |-- ")));
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("frame = {{1, 2}, {3, 4}}")));
  std::vector<std::pair<std::size_t, QWidget*>> visits;
  // The ancestor list is as long as the view's depth, so the length and the view together pin the
  // order: a parent comes before its children, and a whole branch comes before the next sibling.
  zdosx::recursivelyCall(&top, [&visits](std::vector<QWidget*> const& ancestors, QWidget* view) {
    visits.emplace_back(ancestors.size(), view);
  });
  ASSERT_EQ(visits.size(), 4u);
  EXPECT_EQ(visits[0].second, &top);
  EXPECT_EQ(visits[1], (std::pair<std::size_t, QWidget*>{1, middle}));
  EXPECT_EQ(visits[2], (std::pair<std::size_t, QWidget*>{2, leaf}));
}

namespace {

// Answers to the action go alone and notes the sender of each call, so the tests can see who was
// called and by whom.
class KitRecordingResponder : public zdui::appkit::Responder {
public:
  [[nodiscard]] bool respondsToAction(std::string_view action) const override { return action == "go"; }
  void performAction(std::string_view, QObject* sender) override { senders.push_back(sender); }
  std::vector<QObject*> senders;
};

// Also a QWidget and therefore a QObject, whose deletion a guarded pointer can notice.
class KitResponderWidget : public QWidget, public KitRecordingResponder {};

} // namespace

// The steps take the candidates away one by one to show the order in which they are asked: the
// click handler, then the weak target, then the unsafe target, then the responder chain.
TEST(KitControl, HandlerBeatsTargetsAndADeadTargetIsNeverCalled) {
  ZDOSXControl control;
  control.setAction("go");
  auto target = std::make_shared<KitRecordingResponder>();
  control.setTarget(target);
  // The return value tells whether somebody took the action. It is true here although no event is
  // passed in.
  EXPECT_TRUE(control.invokeTargetAction(nullptr));
  ASSERT_EQ(target->senders.size(), 1u);
  EXPECT_EQ(target->senders[0], &control) << "the control is the sender";

  auto* unsafe = new KitResponderWidget();
  control.setUnsafeTarget(unsafe);
  target.reset(); // the weak target goes away: the unsafe one is used
  // The control does not keep its target alive: the reset above dropped the last owner, so
  // target() now reads null.
  EXPECT_EQ(control.target(), nullptr);
  EXPECT_TRUE(control.invokeTargetAction(nullptr));
  EXPECT_EQ(unsafe->senders.size(), 1u);
  delete unsafe; // the guarded pointer reads null, never a dangling object
  EXPECT_EQ(control.unsafeTarget(), nullptr);
  EXPECT_FALSE(control.invokeTargetAction(nullptr)) << "nobody in the chain answers";

  int handled = 0;
  auto again = std::make_shared<KitRecordingResponder>();
  // The target is alive and answers the action, so its empty list below can only mean that the
  // click handler was preferred.
  control.setTarget(again);
  control.setClickHandler([&handled](QObject*) { ++handled; });
  EXPECT_TRUE(control.invokeTargetAction(nullptr));
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(again->senders.empty()) << "the handler wins";
}

TEST(KitUndoHolder, AnEmptyHolderHandsNothingOn) {
  ZDTextViewUndo holder;
  int performed = 0;
  EXPECT_EQ(holder.undo(), nullptr);
  // Returns false without running the callback, so a callback does not have to deal with an empty
  // record from here.
  EXPECT_FALSE(holder.performZDUndo([&performed](ZDTextViewUndo::UndoPtr const&) { ++performed; }));
  EXPECT_EQ(performed, 0);
  // The holder merely passes this pointer along, so it points at an int and must not be
  // dereferenced as an undo record. The deleter casts it back, because memory has to be freed as
  // the type it was allocated with.
  auto record = std::shared_ptr<zd::DocumentCommonUndo>(reinterpret_cast<zd::DocumentCommonUndo*>(new int(7)),
                                                        [](zd::DocumentCommonUndo* p) { delete reinterpret_cast<int*>(p); });
  holder.setUndo(record);
  // The comparison adds 1 only when the callback receives the very same record, so a total of 1
  // proves both a single call and the right pointer.
  EXPECT_TRUE(holder.performZDUndo([&](ZDTextViewUndo::UndoPtr const& undo) { performed += undo == record; }));
  EXPECT_EQ(performed, 1);

  QString dragged = QStringLiteral("text");
  ZDOSXTableRowDragDropAttributes const attributes(dragged, QString());
  // Changes the source after the record was built. A record that merely referred to the string
  // would show the longer text.
  dragged += QStringLiteral(" changed");
  EXPECT_EQ(attributes.draggedString, QStringLiteral("text")) << "copied";
  EXPECT_TRUE(attributes.draggedFilePath.isNull());
  auto const path = ZDTableIncomingDraggedPath::originalPathImportPath(QStringLiteral("/a/b.png"), QStringLiteral("img/b.png"));
  EXPECT_EQ(path.importPath, QStringLiteral("img/b.png"));
}

// Regression: a warning's window was titled with its message, which the window manager cut to
// the width of the box ("The file co… inserted."); the title is the program's name and the
// message stands whole inside.
TEST(KitWarningSheet, TheMessageStandsWholeInsideTheBoxNotInItsTitleBar) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  QString const message = QStringLiteral("The file could not be inserted.");
  // The pointer is guarded, so it reads null if the box is deleted, instead of dangling. The call
  // returns while the box is still open, which lets the test read its texts and then close it.
  QPointer<QMessageBox> box = zd::ui::showWarningSheet(&window, message, QStringLiteral("Why it could not."));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle().toStdString(), "Zendri");
  EXPECT_EQ(box->text(), message);
  EXPECT_EQ(box->informativeText().toStdString(), "Why it could not.");
  box->close();
}
