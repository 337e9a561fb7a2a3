// The editor's accessories: the formatting functions, the issue popover opened from the ruler,
// placeholders from command templates with Tab and Shift-Tab between them, and Ctrl-click and
// the context menu's synchronise command sending the output to a place in the text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <memory>

#include "core/display/WorkspaceOutputViewDisplay.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/EditorController.h"
#include "core/editor/EditorTheme.h"
#include "core/settings/Settings.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/GlobalSearchResult.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/ui/kit/FontFacts.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "ui/editor/ZDOSXIssueMiniView.h"
#include "ui/editor/ZDOSXLineNumberView.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/popovers/ZDOSXPopover.h"

namespace zd {
namespace {

// Expected texts are written as UTF-8 literals, while the editor's text storage holds UTF-16;
// converting here lets the two be compared unit by unit. The input ends at its first zero byte, so
// a text with an embedded zero would be cut short.
std::u16string eaU16(char const* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// An editor joined to a controller through the adaptor, without a project window. A call on the
// editor or a key sent to its text view runs through to the document, so a test can compare
// viewText() with modelText() after each edit.
struct EditorAccessoryRig {
  EditorAccessoryRig() {
    editor = std::make_unique<ZDOSXEditor>();
    editor->resize(600, 400);
    adaptor = std::make_shared<EditorDisplayProtocolCocoaAdaptor>(editor.get());
    controller = std::make_shared<EditorController>();
    controller->safeInit(adaptor);
    controller->setTimersImmediate(false);
  }
  // Runs before any member is destroyed, so the controller lets go of the document while the
  // adaptor and the editor still exist.
  ~EditorAccessoryRig() { controller->setCurrentDocument(nullptr); }
  // Writes the text to a real file and opens it through the file backend. A path is used, not a
  // bare model, because the dropped-image test needs a document folder to make its paths relative
  // to.
  void show(std::string const& text) {
    std::string const path = folder.path("main.tex");
    test::writeFile(path, text);
    auto [opened, error] = FileDocumentBackend::open(hxc::String(path.c_str()));
    // A fatal assertion returns from show() alone: the calling test goes on with no document set.
    // It also needs this function to return void.
    ASSERT_EQ(error, nullptr);
    document = opened;
    controller->setCurrentDocument(document);
  }
  // Brings the document's UTF-8 contents to UTF-16, so that it compares directly with viewText().
  // A difference between the two means that an edit reached one side and not the other.
  [[nodiscard]] std::u16string modelText() const {
    return QString::fromStdString(controller->currentDocumentModel()->contents().getStdString()).toStdU16String();
  }
  [[nodiscard]] std::u16string viewText() const { return editor->textStorage().string(); }

  // Members are destroyed in reverse order, so the folder goes last, after the document opened
  // from it. The adaptor likewise goes before the editor it was given as a raw pointer, provided
  // nothing else still shares it.
  test::ScratchFolder folder;
  std::unique_ptr<ZDOSXEditor> editor;
  std::shared_ptr<EditorDisplayProtocolCocoaAdaptor> adaptor;
  std::shared_ptr<EditorController> controller;
  std::shared_ptr<DocumentCommon> document;
};

// An issue with just a text and a line in the source, which is enough for the ruler's markers and
// the popover.
std::shared_ptr<ZendriTypesetIssue> eaIssue(char const* text, int64_t line) {
  auto issue = std::make_shared<ZendriTypesetIssue>();
  issue->setText(text);
  issue->setTexLineNumber(line);
  return issue;
}

// ---- Formatting ----

TEST(EditorFormatting, HighlightingGivesOneRunPerClass) {
  auto theme = Settings::sharedSettings()->resolvedEditorTheme();
  ASSERT_NE(theme, nullptr);
  // An empty text gives no run at all, not one run of length zero; the ten characters of "just
  // words" below give exactly one.
  EXPECT_TRUE(highlightStringWithTheme(QString(), ZDHighlighterEngineLatex, theme).formats.isEmpty());

  ZDFormattedText const plain = highlightStringWithTheme(QStringLiteral("just words"), ZDHighlighterEnginePlainText, theme);
  ASSERT_EQ(plain.formats.size(), 1);
  EXPECT_EQ(plain.formats[0].start, 0);
  EXPECT_EQ(plain.formats[0].length, 10);

  QString const latex = QStringLiteral("Text \\emph{x} % note");
  ZDFormattedText const coloured = highlightStringWithTheme(latex, ZDHighlighterEngineLatex, theme);
  ASSERT_GE(coloured.formats.size(), 3);
  // The end of the runs seen so far. Each run has to start exactly there, so a gap and an overlap
  // both fail, and the final sum has to reach the text's 20 characters.
  int covered = 0;
  for (auto const& range : coloured.formats) {
    EXPECT_EQ(range.start, covered) << "runs are adjacent and cover the text";
    covered += range.length;
  }
  EXPECT_EQ(covered, latex.size());
  // The command and the comment are drawn in their classes' colours, the plain text in its own.
  QColor const commandColour = coloured.formatAt(6).foreground().color();
  // Index 6 is the "e" of \emph, which starts at 5; 17 is the "o" of "note", after the % at 14; 1
  // lies in the plain word "Text". Only differences are checked, so the theme may change its
  // colours.
  QColor const commentColour = coloured.formatAt(17).foreground().color();
  QColor const textColour = coloured.formatAt(1).foreground().color();
  EXPECT_NE(commandColour, textColour);
  EXPECT_NE(commentColour, textColour);
  EXPECT_FALSE(editorThemeSampler(theme).formats.isEmpty());
}

TEST(EditorFormatting, DescriptionsAndLogsTakeTheirStyles) {
  AutocompleteDescription description;
  description.appendAsSegment("code", AutocompleteDescriptionSegment::Plain);
  description.appendAsSegment("\xCE\xB1", AutocompleteDescriptionSegment::LargeGlyph);
  // A style value the formatter does not know. Its text has to be kept, from index 5 on, while no
  // format run is made for it: hence two runs for three segments.
  description.appendAsSegment("raw", static_cast<AutocompleteDescriptionSegment::Style>(7));
  ZDFormattedText const text = formatAutocompleteDescription(description);
  EXPECT_EQ(text.text, QStringLiteral("code\u03B1raw"));
  ASSERT_EQ(text.formats.size(), 2) << "the unknown style stays unstyled";
  // The code is drawn monospaced, in whichever monospaced font the machine has.
  bool const monospaced = zd::test::machineHasMonospacedFont();
  // A machine without a monospaced font cannot show this, so the check is left out here and the
  // test is marked as skipped at its very end, after everything else has been checked.
  if (monospaced) {
    EXPECT_TRUE(zd::test::drawsMonospaced(text.formats[0].format.font())) << text.formats[0].format.font().family().toStdString();
  }
  // "code" takes 0 to 3, so the large glyph is the single character at 4 and the unstyled "raw"
  // starts at 5.
  EXPECT_EQ(text.formats[1].start, 4);
  EXPECT_EQ(QFontInfo(text.formats[1].format.font()).pixelSize(), 30);
  EXPECT_TRUE(text.formats[1].format.boolProperty(kZDFormattedCentredProperty));
  EXPECT_TRUE(text.formatAt(5).properties().isEmpty());
  QTextDocument document;
  text.applyToDocument(&document);
  EXPECT_EQ(document.toPlainText(), text.text);

  // Regression: a label's card read "Label: sec:conclSection: Conclusion". Two segments of one
  // style go on lines of their own; a label and its value (alternating styles) share a line.
  struct Case {
    // The segments in the order they are appended. In the second case the second Bold segment is
    // empty, and it must not add a line break: "Label: sec:top" stays as it is.
    std::vector<std::pair<char const*, AutocompleteDescriptionSegment::Style>> segments;
    char const* shown;
  } const cases[] = {
      {{{"Label: sec:concl", AutocompleteDescriptionSegment::Bold}, {"Section: Conclusion\n", AutocompleteDescriptionSegment::Bold}},
       "Label: sec:concl\nSection: Conclusion\n"},
      {{{"Label: sec:top", AutocompleteDescriptionSegment::Bold}, {"", AutocompleteDescriptionSegment::Bold}}, "Label: sec:top"},
      {{{"Type: ", AutocompleteDescriptionSegment::Plain}, {"book\n", AutocompleteDescriptionSegment::Bold},
        {"Title: ", AutocompleteDescriptionSegment::Plain}, {"The TeXbook\n", AutocompleteDescriptionSegment::Bold}},
       "Type: book\nTitle: The TeXbook\n"},
  };
  for (auto const& c : cases) {
    AutocompleteDescription card;
    for (auto const& [segment, style] : c.segments) card.appendAsSegment(segment, style);
    EXPECT_EQ(formatAutocompleteDescription(card).text.toStdString(), c.shown);
  }

  // Two steps, the first without a title and the second with one, so that the text shows both what
  // a title adds and that an empty one leaves no blank line.
  PlainTypesetLog log(2);
  log[0].segments = {{PlainTypesetOperationLogSegment::kStyleEmphasised, "Error\n"}, {PlainTypesetOperationLogSegment::kStylePlain, "l.4\n"}};
  log[1].title = "BibTeX";
  log[1].segments = {{PlainTypesetOperationLogSegment::kStylePlain, "ok\n"}};
  std::vector<ZDTypesetLogStepSpan> steps;
  ZDFormattedText const formatted = formatTypesetLog(log, &steps);
  // A title stands on a line of its own, and a line break sets the steps apart. Regression: the
  // title ran into its step's first line ("BibTeXok").
  EXPECT_EQ(formatted.text, QStringLiteral("Error\nl.4\n\nBibTeX\nok\n\n")) << "an empty title adds nothing";
  // Index 0 is in "Error", 6 is the "l" of "l.4", and 11 is the "B" of "BibTeX", after the line
  // break at 10 that separates the steps.
  EXPECT_TRUE(formatted.formatAt(0).font().bold()) << "emphasised";
  EXPECT_FALSE(formatted.formatAt(6).font().bold()) << "plain";
  EXPECT_TRUE(formatted.formatAt(11).font().bold()) << "a title";
  ASSERT_EQ(steps.size(), 2U);
  // A step's span covers its segments alone, without the title before it or the separating break
  // after it. For the second step that is start 18 and length 3, although its title starts at 11.
  EXPECT_EQ(formatted.text.mid(steps[0].start, steps[0].length), QStringLiteral("Error\nl.4\n"));
  EXPECT_EQ(formatted.text.mid(steps[1].start, steps[1].length), QStringLiteral("ok\n"));
  // Placed last on purpose: GTEST_SKIP returns from the test, so any check after it would not run.
  if (!monospaced) GTEST_SKIP() << "no monospaced font is installed: the code's monospacing was not checked";
}

TEST(EditorTextFormatting, SearchResultTitleHighlightsThePresentMatch) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String("intro\nsee the MATCH here\n"));
  auto const snapshot = GlobalSearchDocumentSnapshot::ofModel(model);
  // Builds a result for a range of the whole document, counted from the document's start and not
  // from that of its line. All results share one snapshot of the model.
  auto const resultAt = [&snapshot](hxc::Range range) {
    auto result = std::make_shared<GlobalSearchResult>();
    result->safeInit(snapshot, range, GlobalSearchConfiguration{}, {});
    return result;
  };
  auto& appearance = ui::AppAppearance::defaultAppearance();
  // Worked out from the appearance in the same way as the title's background is expected to be, so
  // the checks hold for whatever colours the appearance has.
  QColor const matchBackground =
      appearance.fainterStandardHighlightColour()->blendWithColour(0.5, appearance.basicBackgroundColour())->platformColour();

  // "intro" and its line break take 0 to 5, so the second line starts at 6 and "MATCH" at 14.
  // Within the title the match therefore starts at 14 - 6 = 8.
  auto const result = resultAt(hxc::Range(14, 5));
  ZDFormattedText title = formattedGlobalSearchTitleAtSize(result, 12);
  EXPECT_EQ(title.text, QStringLiteral("see the MATCH here"));
  ASSERT_EQ(title.formats.size(), 3);
  EXPECT_EQ(title.formats[1].start, 8);
  EXPECT_EQ(title.formats[1].length, 5);
  for (auto const& range : title.formats) EXPECT_EQ(range.format.font().pixelSize(), 12) << "points are pixels, as everywhere in the kit";
  EXPECT_EQ(title.formats[0].format.foreground().color(), appearance.heavyForegroundColour()->platformColour());
  EXPECT_EQ(title.formats[0].format.background().color().alpha(), 0) << "the context lies on a clear background";
  EXPECT_EQ(title.formats[2].format.foreground().color(), appearance.heavyForegroundColour()->platformColour());
  EXPECT_EQ(title.formats[1].format.foreground().color(), appearance.primaryForegroundColour()->platformColour());
  EXPECT_EQ(title.formats[1].format.background().color(), matchBackground);

  // The match shows the text now at its location, not what the search found there.
  model->replaceCharactersInRangeWithString(hxc::Range(14, 5), "FOUND");
  EXPECT_EQ(formattedGlobalSearchTitleAtSize(result, 12).text, QStringLiteral("see the FOUND here"));

  // An empty match joins the context; a match at the line's start has no leading run; no result
  // gives nothing.
  ZDFormattedText const empty = formattedGlobalSearchTitleAtSize(resultAt(hxc::Range(14, 0)), 12);
  EXPECT_EQ(empty.text, QStringLiteral("see the FOUND here"));
  // With no match between them, the text before and the text after are still two runs; the empty
  // run is left out.
  EXPECT_EQ(empty.formats.size(), 2);
  // Range 6, 3 is "see", the first word of its line, so run 0 is the match itself and must carry
  // the match's background. The other size, 9, shows that the size is taken from the argument.
  ZDFormattedText const first = formattedGlobalSearchTitleAtSize(resultAt(hxc::Range(6, 3)), 9);
  ASSERT_EQ(first.formats.size(), 2);
  EXPECT_EQ(first.formats[0].start, 0);
  EXPECT_EQ(first.formats[0].format.background().color(), matchBackground);
  EXPECT_EQ(first.formats[0].format.font().pixelSize(), 9);
  EXPECT_TRUE(formattedGlobalSearchTitleAtSize(nullptr, 12).text.isEmpty());
}

// ---- The issue popover ----

TEST(EditorIssuePopover, ListsSixIssuesThenTruncates) {
  std::vector<std::shared_ptr<ZendriTypesetIssue>> issues;
  for (int i = 1; i <= 6; ++i) {
    issues.push_back(eaIssue(QStringLiteral("Issue %1").arg(i).toUtf8().constData(), 3));
  }
  QString const six = ZDOSXIssueMiniView::textForIssues(issues);
  EXPECT_EQ(six, QStringLiteral("Issue 1\nIssue 2\nIssue 3\nIssue 4\nIssue 5\nIssue 6\n"));
  issues.push_back(eaIssue("Issue 7", 3));
  issues.push_back(eaIssue("Issue 8", 3));
  // Eight issues give the same six lines as six did, then the notice in place of the rest. The
  // notice has no line break after it, while each issue's line does.
  EXPECT_EQ(ZDOSXIssueMiniView::textForIssues(issues), six + QStringLiteral("Truncated..."));

  ZDOSXIssueMiniViewController empty({});
  // The width is fixed and holds even with no issues; the height is what grows with the text, as
  // the comparison below shows.
  EXPECT_EQ(empty.view()->frame().size.width, 400);
  EXPECT_TRUE(empty.view()->label()->text().isEmpty());
  ZDOSXIssueMiniViewController full(issues);
  EXPECT_EQ(full.view()->label()->frame().size.width, 380) << "10 points either side";
  EXPECT_GT(full.view()->frame().size.height, empty.view()->frame().size.height);
  EXPECT_EQ(full.recommendedSize().width, 400);
}

// The theme's font where the machine has it, else the system's monospaced face (not one
// distribution's name for it).
TEST(EditorIssuePopover, DrawsInTheThemeFontElseTheSystemMonospacedFace) {
  auto settings = Settings::sharedSettings();
  // The settings are shared by the whole process, so the font name is put back at the end. Between
  // the change and that point there are only EXPECT checks: a failing ASSERT would return early
  // and leave the changed font to later tests.
  hxc::String const stored = settings->fontName();
  QString const fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  QString const installed = QFontDatabase::families().value(0);
  ASSERT_FALSE(installed.isEmpty());
  // One name that no machine should have, for the fallback, and one that this machine lists, for
  // the direct case. The popover is built anew in each pass, after the name has been set.
  for (QString const& name : {QStringLiteral("No Such Mono Font"), installed}) {
    SCOPED_TRACE(name.toStdString());
    settings->setFontName(hxc::String(name.toStdString()));
    ZDOSXIssueMiniViewController popover({eaIssue("Undefined control sequence.", 2)});
    // The family drawn: the system's monospaced face is named in more ways than one ("Monospace",
    // "monospace") and draws as the face the machine has.
    QString const expected = QFontInfo(QFont(name == installed ? installed : fixed)).family();
    EXPECT_EQ(QFontInfo(popover.view()->label()->font()->platformFont()).family().toStdString(), expected.toStdString());
  }
  settings->setFontName(stored);
}

TEST(EditorIssuePopover, ClickNearAMarkerOpensItElseTheClickGoesToTheText) {
  EditorAccessoryRig rig;
  rig.show("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\n");
  rig.editor->show();
  rig.adaptor->pushErrors({eaIssue("Undefined control sequence.", 2), eaIssue("Overfull \\hbox", 2)});
  ZDOSXLineNumberView* ruler = rig.editor->lineNumberView();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.editor.get()));
  // repaint() paints before it returns, where update() would only schedule it, so the markers are
  // read after a completed paint.
  ruler->repaint();
  ASSERT_EQ(ruler->markersByYCoordinate().size(), 1u);
  double const y = ruler->markersByYCoordinate().begin()->first;
  EXPECT_TRUE(ruler->issuesNearY(y + 40).empty()) << "exactly 40 points away is outside";
  EXPECT_EQ(ruler->issuesNearY(y + 39.9).size(), 2u);

  // Three points below the marker's coordinate, well within the reach of 40 checked above.
  QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(5, static_cast<int>(y) + 3));
  ASSERT_NE(ruler->issuePopover(), nullptr);
  EXPECT_TRUE(ruler->issuePopover()->isShown());
  auto* content = dynamic_cast<ZDOSXIssueMiniViewController*>(ruler->issuePopover()->contentWidget());
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->issues().size(), 2u);
  EXPECT_TRUE(content->view()->label()->text().startsWith(QStringLiteral("Undefined control sequence.\n")));
  ZDOSXPopover::dismiss();

  // Far from the marker the click places the caret in the text beside it.
  rig.editor->setSelectedRange(hxc::Range(0, 0));
  ZDOSXTextView* view = rig.editor->textView();
  // Index 35 is the "i" of "eight", whose line starts at 34. The caret has just been put at 0, so
  // ending up on that line can only come from the click.
  QRect const lineEight = view->rectOfCharacterRangeInUtf16(hxc::Range(35, 1));
  // The ruler and the text's viewport are different widgets with their own origins; going through
  // global coordinates gives the ruler's y for the same height on the screen.
  QPoint const inRuler = ruler->mapFromGlobal(view->viewport()->mapToGlobal(QPoint(0, lineEight.center().y())));
  // Makes sure that the click is out of the marker's reach. Should the lines be too low for that,
  // the test stops here instead of opening the popover again.
  ASSERT_GT(inRuler.y(), y + 40);
  QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(5, inRuler.y()));
  // Lines are counted from zero here: 7 is the eighth line.
  EXPECT_EQ(rig.editor->textStorage().lineForIndexInUtf16(rig.editor->selectedRange().location), 7);
}

// ---- Placeholders ----

TEST(EditorPlaceholders, TemplatesBecomeTokens) {
  struct Case {
    char const* commandTemplate;
    char const* text;
    // Where the first token stands in the resulting text, in UTF-16 units, or the not-found
    // location when there is none. In "\\frac{}{}" the six units of "\\frac{" put it at 6.
    int64_t first;
    // The text each token stands for, in order. A token is the single character U+FFFC, which
    // carries no text itself. An empty pair of braces still gives a token, with an empty text.
    std::vector<QString> slotTexts;
  };
  std::vector<Case> const cases = {
      {"\\frac{}{}", "\\frac{\xEF\xBF\xBC}{\xEF\xBF\xBC}", 6, {"", ""}},
      {"\\section[short]{title}", "\\section[\xEF\xBF\xBC]{\xEF\xBF\xBC}", 9, {"short", "title"}},
      {"\\cmd{open", "\\cmd{open", hxc::Range::kNotFound.location, {}},
      {"{a{b}c}", "{\xEF\xBF\xBC}c}", 1, {"a{b"}},
      {"\\x{p}[q]{r}", "\\x{\xEF\xBF\xBC}[\xEF\xBF\xBC]{\xEF\xBF\xBC}", 3, {"p", "q", "r"}},
      {"plain", "plain", hxc::Range::kNotFound.location, {}},
  };
  // Groups do not nest: in "{a{b}c}" the first closing brace ends the group opened at 0, so the
  // slot's text is "a{b" and "c}" stays as plain text. A group that is never closed, as in
  // "\\cmd{open", leaves the template unchanged.
  for (auto const& c : cases) {
    // A value that no case expects, so a call that leaves the output untouched fails, also where
    // no token is found.
    int64_t first = 12345;
    auto const result = ZDOSXTextView::attachmentStringForString(QString::fromUtf8(c.commandTemplate), &first);
    EXPECT_EQ(result.text, QString::fromUtf8(c.text)) << c.commandTemplate;
    EXPECT_EQ(first, c.first) << c.commandTemplate;
    EXPECT_EQ(result.slotTexts, c.slotTexts) << c.commandTemplate;
  }
}

TEST(EditorPlaceholders, TabAndShiftTabMoveBetweenThemAndUndoKeepsTheirTexts) {
  EditorAccessoryRig rig;
  rig.show("x = y\n");
  ZDOSXTextView* view = rig.editor->textView();
  // Replaces the "y" at 4. The command starts there, so its tokens, one unit each, land at 10 and
  // 13, and the first is selected at once, ready to be typed over.
  view->insertFancyCommand(QStringLiteral("\\frac{num}{den}"), hxc::Range(4, 1));
  EXPECT_EQ(rig.viewText(), eaU16("x = \\frac{\xEF\xBF\xBC}{\xEF\xBF\xBC}\n"));
  EXPECT_EQ(rig.modelText(), rig.viewText()) << "the tokens reach the document like typed text";
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(10, 1));
  EXPECT_EQ(view->placeholderTextAt(10), QStringLiteral("num"));
  EXPECT_EQ(view->placeholderTextAt(13), QStringLiteral("den"));

  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(13, 1));
  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(13, 1)) << "the last token stays selected, no tab typed";
  EXPECT_EQ(rig.viewText().find(u'\t'), std::u16string::npos);
  // Qt reports Shift and Tab as a key of its own, Key_Backtab, so sending Key_Tab with the
  // modifier would not be the same event.
  QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(10, 1));

  // Typing over a token replaces it; undo brings the token back with its text.
  QTest::keyClicks(view, "a");
  EXPECT_EQ(rig.viewText(), eaU16("x = \\frac{a}{\xEF\xBF\xBC}\n"));
  // The token's text is not part of the document's characters, so undo has to restore it along
  // with the U+FFFC; otherwise the token would come back with its text lost.
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view->placeholderTextAt(10), QStringLiteral("num"));
  EXPECT_EQ(rig.modelText(), rig.viewText());

  // Copying over tokens copies the text around them only.
  rig.editor->setSelectedRange(hxc::Range(4, 11));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  // The selection from 4 to 14 is the whole command. Its two U+FFFC characters are dropped, so
  // they do not end up in another program.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\\frac{}{}"));
}

TEST(EditorPlaceholders, ReachAndCaretLanding) {
  EditorAccessoryRig rig;
  // Zero bytes mark where the tokens go while the text is built. Each then becomes one U+FFFC:
  // three bytes in UTF-8 but one UTF-16 unit, so the tokens stand at exactly 40 and 200 in the
  // editor.
  std::string text(260, 'a');
  text[40] = '\0';
  text[200] = '\0';
  std::string withTokens;
  for (char c : text) {
    withTokens += c == '\0' ? std::string("\xEF\xBF\xBC") : std::string(1, c);
  }
  rig.show(withTokens);
  ZDOSXTextView* view = rig.editor->textView();
  rig.editor->setSelectedRange(hxc::Range(10, 0));
  view->insertTabOrJumpToPlaceholder();
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(40, 1));
  // From 40 the next token is 160 units ahead, too far to jump to. From 150, below, it is 50 ahead
  // and is reached.
  view->insertTabOrJumpToPlaceholder();
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(40, 1)) << "200 is out of reach; a selected token stays";
  rig.editor->setSelectedRange(hxc::Range(150, 0));
  view->insertTabOrJumpToPlaceholder();
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(200, 1));
  rig.editor->setSelectedRange(hxc::Range(250, 0));
  EXPECT_TRUE(view->jumpToPreviousPlaceholder());
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(200, 1));
  // The two carets at 139 and 140 fix the backward limit: 139 - 40 = 99 is still reached, 140 - 40
  // = 100 is not.
  rig.editor->setSelectedRange(hxc::Range(139, 0));
  EXPECT_TRUE(view->jumpToPreviousPlaceholder()) << "99 units back";
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(40, 1));
  rig.editor->setSelectedRange(hxc::Range(140, 0));
  EXPECT_FALSE(view->jumpToPreviousPlaceholder()) << "100 units back is out of reach";
}

TEST(EditorPlaceholders, ACaretBeforeATokenTakesItWholeButLeavingOneStays) {
  EditorAccessoryRig rig;
  // The literal is split because a hex escape takes in every hex digit that follows it: written as
  // one, "abc" would be read as part of the last escape.
  rig.show("\xEF\xBF\xBC" "abc");
  ZDOSXTextView* view = rig.editor->textView();
  // The caret is first put elsewhere, so that the next call is a real move to the place before the
  // token, which is what widens the selection over it.
  rig.editor->setSelectedRange(hxc::Range(2, 0));
  rig.editor->setSelectedRange(hxc::Range(0, 0));
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(0, 1));
  view->insertTabOrJumpToPlaceholder();
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(0, 1)) << "Tab on the only token does nothing";
  QTest::keyClick(view, Qt::Key_Left);
  // The same caret position is treated differently according to where it came from: reached from
  // elsewhere it selects the token, reached by leaving the token it stays a caret. Without this
  // the left arrow could never get past a token.
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(0, 0)) << "the left arrow leaves the token and stays before it";
  rig.editor->setSelectedRange(hxc::Range(3, 0));
  QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(0, 1));
  // The token is behind the caret here. Tab looks ahead only, so it types a tab and does not go
  // back.
  rig.editor->setSelectedRange(hxc::Range(2, 0));
  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_NE(rig.viewText().find(u'\t'), std::u16string::npos) << "no token ahead: a tab is typed";
}

// ---- The mirror ----

TEST(EditorMirror, UnitsQtWouldTurnIntoParagraphsStayInTheirLine) {
  EditorAccessoryRig rig;
  rig.show("a\nb\n");
  ZDOSXTextView* view = rig.editor->textView();
  // U+2029 is Qt's paragraph separator, and a QTextDocument uses U+FDD0 and U+FDD1 to mark the
  // start and end of a frame. Put into the view as they are, they would split the line into more
  // blocks than the source has lines.
  view->insertText(u"x\u2029y\uFDD0z\uFDD1", hxc::Range(1, 0));
  EXPECT_EQ(view->mirrorText(), view->expectedMirrorText());
  EXPECT_EQ(view->document()->blockCount(), rig.editor->textStorage().numberOfLines())
      << "one block per source line, so the ruler's numbers stay right";
  EXPECT_EQ(rig.modelText(), rig.viewText());
  // Selects the six inserted units. The view shows other characters in place of some of them, so
  // the copy has to come from the source text and not from what the view holds.
  rig.editor->setSelectedRange(hxc::Range(1, 6));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdU16String(u"x\u2029y\uFDD0z\uFDD1")) << "copies the text itself";
}

// ---- Commands ----

TEST(EditorCommands, BackspaceGoesThroughTheControllerAndTakesWholeBreaks) {
  struct Case {
    char const* text;
    hxc::Range selection;
    char const* expected;
  };
  // The caret at 3 in the second case stands after a CR LF pair, and in the third after a
  // surrogate pair: each is two units, and both units go with one key press. A caret at the start
  // of the text has nothing to delete.
  std::vector<Case> const cases = {
      {"ab\n", hxc::Range(2, 0), "a\n"},
      {"x\r\ny\n", hxc::Range(3, 0), "xy\n"},
      {"a\xF0\x9D\x90\x80\n", hxc::Range(3, 0), "a\n"},
      {"abcd\n", hxc::Range(1, 2), "ad\n"},
      {"\n", hxc::Range(0, 0), "\n"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    // A new rig for each case, so no undo step, selection or document is carried over from the one
    // before.
    EditorAccessoryRig rig;
    rig.show(c.text);
    rig.editor->setSelectedRange(c.selection);
    QTest::keyClick(rig.editor->textView(), Qt::Key_Backspace);
    EXPECT_EQ(rig.viewText(), eaU16(c.expected));
    EXPECT_EQ(rig.modelText(), rig.viewText());
  }
}

TEST(EditorCommands, BlockEditsChangeTheSelectedLines) {
  EditorAccessoryRig rig;
  rig.show("one\ntwo\nthree\n");
  // Lines run left to right whatever the theme set since (the layout relies on it for speed).
  EXPECT_EQ(rig.editor->textView()->document()->defaultTextOption().textDirection(), Qt::LeftToRight);
  // The selection ends after "two", before its line break at 7. Both lines it touches are
  // commented, the second too, and "three" is left alone.
  rig.editor->setSelectedRange(hxc::Range(0, 7));
  rig.editor->blockComment();
  EXPECT_EQ(rig.viewText(), eaU16("%one\n%two\nthree\n"));
  EXPECT_EQ(rig.modelText(), rig.viewText());
  // The two added % signs make the same two lines nine units long. As both are commented, the
  // toggle takes the signs away again.
  rig.editor->setSelectedRange(hxc::Range(0, 9));
  rig.editor->toggleBlockComment();
  EXPECT_EQ(rig.viewText(), eaU16("one\ntwo\nthree\n"));
  // With no selection, the line that holds the caret is the one indented. How far is not fixed
  // here, just that the text changes and that unindenting restores it exactly.
  rig.editor->setSelectedRange(hxc::Range(4, 0));
  rig.editor->blockIndent();
  EXPECT_NE(rig.viewText(), eaU16("one\ntwo\nthree\n"));
  EXPECT_EQ(rig.modelText(), rig.viewText());
  rig.editor->blockUnindent();
  EXPECT_EQ(rig.viewText(), eaU16("one\ntwo\nthree\n"));
  QTest::keyClick(rig.editor->textView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rig.modelText(), rig.viewText()) << "block edits undo like typing";
}

TEST(EditorCommands, DroppedImagesBecomeInclusionsInReverseOrderWithLinkFeedback) {
  EditorAccessoryRig rig;
  rig.show("A\n\nB\n");
  rig.editor->show();
  ZDOSXTextView* view = rig.editor->textView();
  std::string const first = rig.folder.path("fig/one.png");
  std::string const second = rig.folder.path("fig/two.pdf");
  std::string const other = rig.folder.path("notes.xyz");
  // The test writes none of these files; it hands over their URLs alone. The expected text has
  // each path relative to the document's folder and without its extension.
  QMimeData images;
  images.setUrls({QUrl::fromLocalFile(QString::fromStdString(first)), QUrl::fromLocalFile(QString::fromStdString(second))});
  // Index 2 is the empty line between "A" and "B", where the inclusions are to go.
  QPoint const at = view->rectOfCharacterRangeInUtf16(hxc::Range(2, 0)).center();
  // The source offers both copy and link, so the link action checked below is the editor's own
  // choice. The events are sent straight to the viewport, the widget that receives drags in a Qt
  // scroll area, as a test has no real drag to make.
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &images, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::LinkAction);
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &images, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &drop);
  std::u16string const text = rig.modelText();
  size_t const one = text.find(u"\\includegraphics{fig/one}");
  size_t const two = text.find(u"\\includegraphics{fig/two}");
  ASSERT_NE(one, std::u16string::npos) << QString::fromStdU16String(text).toStdString();
  ASSERT_NE(two, std::u16string::npos);
  EXPECT_LT(two, one) << "both go in at the drop point, so the second lands first";
  EXPECT_EQ(rig.viewText(), text);

  QMimeData unknown;
  unknown.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
  QDragEnterEvent plain(at, Qt::CopyAction | Qt::LinkAction, &unknown, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &plain);
  EXPECT_NE(plain.dropAction(), Qt::LinkAction) << "a file the editor cannot include gets the usual feedback";
}

// ---- Sync to the output ----

class EditorAccessoryHub : public SyncTexHubProtocol {
public:
  // The editor's side of the link is what is tested, so the calls meant for the editor do nothing,
  // and those meant for the output are recorded.
  void viewerDidScrollToPosition(ViewerPosition const&) override {}
  void syncTexJumpEditorToPoint(hxc::Point, uint64_t, hxc::String const&, hxc::String const&) override {}
  void syncPdfToCharacterIndex(int64_t index) override { indices.push_back(index); }
  // The line is a fraction, so that the output can follow positions between two lines.
  void editorDidScrollTo(double line) override { lines.push_back(line); }
  std::vector<int64_t> indices;
  std::vector<double> lines;
};

TEST(EditorSync, CtrlClickAndTheMenuSendCodePointIndices) {
  EditorAccessoryRig rig;
  rig.show("\xF0\x9D\x90\x80 x\nsecond line\n");
  rig.editor->show();
  auto hub = std::make_shared<EditorAccessoryHub>();
  rig.adaptor->setSynctexController(hub);
  ZDOSXTextView* view = rig.editor->textView();
  // The caret is put away from the place clicked, so the index sent shows whether the mouse or the
  // caret was used, and the check after the click shows that the caret did not move.
  rig.editor->setSelectedRange(hxc::Range(8, 0));
  QRect const x = view->rectOfCharacterRangeInUtf16(hxc::Range(3, 1));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, x.center());
  ASSERT_EQ(hub->indices.size(), 1u);
  // The first character takes the two units 0 and 1, so the "x" has UTF-16 index 3 but is the code
  // point at 2.
  EXPECT_EQ(hub->indices[0], 2) << "one less than the UTF-16 index after the astral character";
  EXPECT_EQ(rig.editor->selectedRange(), hxc::Range(8, 0)) << "the caret stays";

  // Below the text nothing is under the mouse.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, view->viewport()->height() - 5));
  // The count is unchanged: a click in the empty space near the bottom sends nothing, not the end
  // of the text.
  EXPECT_EQ(hub->indices.size(), 1u);

  // The caller owns the menu that is returned, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(view->createEditorContextMenu());
  QAction* last = menu->actions().back();
  EXPECT_EQ(last->text(), QStringLiteral("Synchronise PDF (Ctrl-click)"));
  EXPECT_TRUE(menu->actions()[menu->actions().size() - 2]->isSeparator());
  for (QAction* action : menu->actions()) {
    EXPECT_NE(action->text(), QStringLiteral("Font"));
  }
  last->trigger();
  ASSERT_EQ(hub->indices.size(), 2u);
  // The menu command goes by the caret and not by the mouse: UTF-16 index 8 less one for the
  // surrogate pair is 7.
  EXPECT_EQ(hub->indices[1], 7);

  // Gives up the test's own reference. Nothing can be counted from here on, so the check is that
  // the click and the direct call below return.
  hub.reset();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, x.center());
  view->syncPdfToCursor(); // a hub that has gone: nothing, no crash
}

TEST(EditorSync, TheUsersScrollingIsReportedButResizingIsNot) {
  EditorAccessoryRig rig;
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += "line " + std::to_string(i) + " with some words to make it long enough to wrap maybe\n";
  }
  rig.show(text);
  rig.editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.editor.get()));
  // The hub is connected after the window is exposed, so any scrolling during the first layout is
  // not among the recorded lines.
  auto hub = std::make_shared<EditorAccessoryHub>();
  rig.adaptor->setSynctexController(hub);
  QScrollBar* bar = rig.editor->textView()->verticalScrollBar();
  // Moving the scroll bar's value stands in for the user's scrolling; one change has to give
  // exactly one report.
  bar->setValue(bar->maximum() / 2);
  ASSERT_EQ(hub->lines.size(), 1u);
  EXPECT_GT(hub->lines[0], 100);
  // The line reported has to be the editor's own interpolated line at its top, not a rounded one.
  EXPECT_NEAR(hub->lines[0], rig.editor->interpolatedLineAtTopOfEditor(), 1e-9);
  size_t const before = hub->lines.size();
  rig.editor->resize(300, 400); // narrower: lines wrap, the top moves, nobody is told
  // Lets events that the resize has queued run first, so that a late report would still be counted
  // by the check below.
  QApplication::processEvents();
  EXPECT_EQ(hub->lines.size(), before);
}

} // namespace
} // namespace zd
