// The editor's search (plain and regular expressions, wrap, replacement templates), the find
// bar over a pane, the editing commands the text view and the pane answer in the responder chain,
// the transformations, the find indicator, the ruler's shading and marker colours, the
// completion list's rows and the path bar's icons and Save button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/EditorColourscheme.h"
#include "core/editor/EditorController.h"
#include "core/editor/EditorTheme.h"
#include "core/settings/Settings.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/SpellChecker.h"
#include "tests/core/CoreTestSupport.h"
#include "ui/editor/ZDEditorTextFinder.h"
#include "ui/editor/ZDOSXAutocompletePopover.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXEditorFindBar.h"
#include "ui/editor/ZDOSXEditorToolbar.h"
#include "ui/editor/ZDOSXLineNumberView.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"

namespace zd {
namespace {

std::vector<std::pair<int64_t, uint64_t>> fcRanges(std::vector<hxc::Range> const& ranges) {
  std::vector<std::pair<int64_t, uint64_t>> out;
  for (hxc::Range const& range : ranges) {
    out.emplace_back(range.location, range.length);
  }
  return out;
}

// One editor pane over a controller showing one document from a scratch folder.
struct FindCommandsRig {
  explicit FindCommandsRig(std::string const& text) {
    editor = std::make_unique<ZDOSXEditor>();
    editor->resize(700, 400);
    adaptor = std::make_shared<EditorDisplayProtocolCocoaAdaptor>(editor.get());
    controller = std::make_shared<EditorController>();
    controller->safeInit(adaptor);
    controller->setTimersImmediate(false);
    std::string const path = folder.path("main.tex");
    test::writeFile(path, text);
    auto [opened, error] = FileDocumentBackend::open(hxc::String(path.c_str()));
    EXPECT_EQ(error, nullptr);
    document = opened;
    controller->setCurrentDocument(document);
    editor->show();
    QApplication::setActiveWindow(editor.get());
    view()->setFocus();
  }
  ~FindCommandsRig() { controller->setCurrentDocument(nullptr); }
  [[nodiscard]] ZDOSXTextView* view() const { return editor->textView(); }
  [[nodiscard]] QString model() const {
    return QString::fromStdString(controller->currentDocumentModel()->contents().getStdString());
  }
  bool send(std::string const& action) { return zdui::appkit::ResponderChain::shared().sendAction(action, nullptr, view()); }
  bool valid(std::string const& action) { return zdui::appkit::ResponderChain::shared().validate(action, view()); }

  test::ScratchFolder folder;
  std::unique_ptr<ZDOSXEditor> editor;
  std::shared_ptr<EditorDisplayProtocolCocoaAdaptor> adaptor;
  std::shared_ptr<EditorController> controller;
  std::shared_ptr<DocumentCommon> document;
};

TEST(EditorFinder, MatchesWrapAndReplacementTemplates) {
  QString const text = QStringLiteral("Alpha beta\nalpha BETA\nxx y xxx\n");
  struct Case {
    char const* what;
    ZDEditorFindOptions options;
    std::vector<std::pair<int64_t, uint64_t>> expected;
  };
  std::vector<Case> const cases = {
      {"plain, any case", {QStringLiteral("alpha"), false, false}, {{0, 5}, {11, 5}}},
      {"plain, with case", {QStringLiteral("alpha"), true, false}, {{11, 5}}},
      {"plain text is not a pattern", {QStringLiteral("x*"), false, false}, {}},
      {"lines anchor ^", {QStringLiteral("^\\w+"), true, true}, {{0, 5}, {11, 5}, {22, 2}}},
      {"empty matches are not counted", {QStringLiteral("x*"), false, true}, {{22, 2}, {27, 3}}},
      {"an empty search finds nothing", {QString(), false, false}, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ZDEditorTextFinder const finder(c.options);
    EXPECT_TRUE(finder.error().isEmpty());
    EXPECT_EQ(fcRanges(finder.matches(text)), c.expected);
  }
  ZDEditorTextFinder const bad(ZDEditorFindOptions{QStringLiteral("(unclosed"), false, true});
  EXPECT_FALSE(bad.error().isEmpty());
  EXPECT_TRUE(bad.matches(text).empty());

  // Next from a selection, and the wrap at both ends.
  std::vector<hxc::Range> const matches = {hxc::Range(0, 5), hxc::Range(11, 5), hxc::Range(30, 5)};
  struct Step {
    hxc::Range selection;
    bool forward;
    size_t expected;
    bool wrapped;
  };
  std::vector<Step> const steps = {
      {hxc::Range(0, 0), true, 0, false},  // a caret at a match's start finds that match
      {hxc::Range(0, 5), true, 1, false},  // the selected match goes on to the next
      {hxc::Range(30, 5), true, 0, true},  // past the last: the first again
      {hxc::Range(11, 5), false, 0, false},
      {hxc::Range(0, 5), false, 2, true},  // before the first: the last
      {hxc::Range(20, 0), false, 1, false},
  };
  for (Step const& step : steps) {
    bool wrapped = false;
    auto const found = ZDEditorTextFinder::nextMatch(matches, step.selection, step.forward, &wrapped);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, step.expected) << step.selection.location;
    EXPECT_EQ(wrapped, step.wrapped) << step.selection.location;
  }
  EXPECT_EQ(ZDEditorTextFinder::matchAt(matches, hxc::Range(11, 5)), std::optional<size_t>(1));
  EXPECT_FALSE(ZDEditorTextFinder::matchAt(matches, hxc::Range(11, 4)).has_value());

  // Templates: $n is a group, a backslash takes the next character as it stands; a plain search
  // puts the replacement in as it stands.
  QString const source = QStringLiteral("see \\ref{fig:a} and \\ref{fig:b}");
  ZDEditorTextFinder const groups(ZDEditorFindOptions{QStringLiteral("\\\\ref\\{(\\w+):(\\w)\\}"), true, true});
  int64_t count = 0;
  QString const all = groups.replacingAll(source, groups.matches(source), 0, source.size(),
                                          QStringLiteral("\\\\cref{$2-$1} \\$9"), &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(all, QStringLiteral("see \\cref{a-fig} $9 and \\cref{b-fig} $9"));
  ZDEditorTextFinder const plain(ZDEditorFindOptions{QStringLiteral("fig"), false, false});
  EXPECT_EQ(plain.replacementFor(source, hxc::Range(10, 3), QStringLiteral("$1\\x")), QStringLiteral("$1\\x"));
}

TEST(EditorFindBar, FindsAsTypedCountsAndReplacesThroughTheStorage) {
  FindCommandsRig rig("one two one\nTWO one\n");
  ZDOSXEditorFindBar* bar = rig.editor->findBar();
  rig.view()->setSelectedRangeInUtf16(hxc::Range(4, 0));
  ASSERT_TRUE(rig.send("performFindPanelAction:")); // an item without a tag opens the bar
  ASSERT_TRUE(bar->findBarVisible());
  QTest::keyClicks(bar->findField(), "one");
  // Typing searches from where the caret was: the match after it is selected.
  EXPECT_EQ(rig.view()->selectedRangeInUtf16(), hxc::Range(8, 3));
  EXPECT_EQ(bar->statusText(), QStringLiteral("2 of 3"));
  EXPECT_EQ(fcRanges(rig.view()->paintedFindHighlights()), (std::vector<std::pair<int64_t, uint64_t>>{{0, 3}, {8, 3}, {16, 3}}));

  // Replace one and go on, then all: each edit reaches the model, one undo step each.
  bar->setReplaceString(QStringLiteral("1"));
  EXPECT_TRUE(bar->replaceCurrent(true));
  EXPECT_EQ(rig.model(), QStringLiteral("one two 1\nTWO one\n"));
  EXPECT_EQ(rig.view()->selectedRangeInUtf16(), hxc::Range(14, 3));
  bar->setFindString(QStringLiteral("two"));
  bar->setReplaceString(QStringLiteral("2"));
  EXPECT_EQ(bar->replaceAll(false), 2);
  EXPECT_EQ(rig.model(), QStringLiteral("one 2 1\n2 one\n"));
  EXPECT_TRUE(rig.send("undo:"));
  EXPECT_EQ(rig.model(), QStringLiteral("one two 1\nTWO one\n"));
  bar->setCaseSensitive(true);
  EXPECT_EQ(bar->statusText(), QStringLiteral("1 match"));
  bar->setRegularExpression(true);
  bar->setFindString(QStringLiteral("[a-z"));
  EXPECT_EQ(bar->statusText(), QStringLiteral("Bad pattern"));
  EXPECT_TRUE(bar->matches().empty());

  // Use Selection for Find takes the selected text; an edit finds the matches again.
  rig.view()->setSelectedRangeInUtf16(hxc::Range(0, 3));
  EXPECT_TRUE(bar->performFindAction(ZDOSXEditorFindBar::kSetSearchString));
  EXPECT_EQ(bar->findString(), QStringLiteral("one"));
  bar->setRegularExpression(false);
  rig.view()->insertText(u"one ", hxc::Range(0, 0));
  bar->refreshNow();
  EXPECT_EQ(bar->matches().size(), 3u);
  bar->setFindBarVisible(false);
  EXPECT_TRUE(rig.view()->paintedFindHighlights().empty());
  EXPECT_EQ(QApplication::focusWidget(), rig.view());
}

TEST(EditorCommands, TheViewAndThePaneAnswerAndValidateTheirActions) {
  FindCommandsRig rig("first line\nsecond line\n");
  ZDOSXTextView* view = rig.view();
  auto& chain = zdui::appkit::ResponderChain::shared();
  // Who answers: the view its editing commands, the pane its block edits and the find items.
  struct Answer {
    char const* action;
    zdui::appkit::Responder* by;
  };
  for (Answer const& a : std::vector<Answer>{{"undo:", view},
                                             {"copy:", view},
                                             {"selectAll:", view},
                                             {"complete:", view},
                                             {"capitalizeWord:", view},
                                             {"centerSelectionInVisibleArea:", view},
                                             {"toggleBlockComment:", rig.editor.get()},
                                             {"blockIndent:", rig.editor.get()},
                                             {"performFindPanelAction:", rig.editor.get()},
                                             {"performTextFinderAction:", rig.editor.get()}}) {
    EXPECT_EQ(chain.targetForAction(a.action, view), a.by) << a.action;
  }
  // What is valid follows the state: nothing to undo, copy or cut until there is.
  view->setSelectedRangeInUtf16(hxc::Range(0, 0));
  EXPECT_FALSE(rig.valid("undo:"));
  EXPECT_FALSE(rig.valid("copy:"));
  EXPECT_FALSE(rig.valid("cut:"));
  EXPECT_TRUE(rig.valid("toggleBlockComment:"));
  QTest::keyClicks(view, "A ");
  EXPECT_TRUE(rig.valid("undo:"));
  EXPECT_FALSE(rig.valid("redo:"));
  EXPECT_TRUE(rig.send("selectAll:"));
  EXPECT_EQ(view->selectedRangeInUtf16(), hxc::Range(0, 25));
  EXPECT_TRUE(rig.valid("copy:"));
  EXPECT_TRUE(rig.send("copy:"));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("A first line\nsecond line\n"));

  // Delete and the transformations are edits through the storage, each one undo step.
  view->setSelectedRangeInUtf16(hxc::Range(0, 2));
  EXPECT_TRUE(rig.send("delete:"));
  EXPECT_EQ(rig.model(), QStringLiteral("first line\nsecond line\n"));
  view->setSelectedRangeInUtf16(hxc::Range(3, 0)); // a caret inside a word takes the word
  EXPECT_TRUE(rig.send("uppercaseWord:"));
  EXPECT_EQ(rig.model(), QStringLiteral("FIRST line\nsecond line\n"));
  view->setSelectedRangeInUtf16(hxc::Range(0, 22));
  EXPECT_TRUE(rig.send("capitalizeWord:"));
  EXPECT_EQ(rig.model(), QStringLiteral("First Line\nSecond Line\n"));
  EXPECT_TRUE(rig.send("undo:"));
  EXPECT_TRUE(rig.send("undo:"));
  EXPECT_EQ(rig.model(), QStringLiteral("first line\nsecond line\n"));
  EXPECT_TRUE(rig.valid("redo:"));
  struct Transformation {
    char const* in;
    int kind;
    char const* out;
  };
  for (Transformation const& t : std::vector<Transformation>{{"straße", 0, "STRASSE"},
                                                             {"ÉCOLE Normale", 1, "école normale"},
                                                             {"don't stop-me \\now", 2, "Don't Stop-Me \\Now"}}) {
    EXPECT_EQ(ZDOSXTextView::transformedText(QString::fromUtf8(t.in), t.kind).toStdString(), t.out);
  }

  // The menu's editing keys are left to the menu's shortcuts; with no menu they take the same
  // path down the chain.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
  QApplication::sendEvent(view, &override);
  EXPECT_FALSE(override.isAccepted());
  QKeyEvent typing(QEvent::ShortcutOverride, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(view, &typing);
  EXPECT_TRUE(typing.isAccepted());
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(rig.model(), QStringLiteral("FIRST line\nsecond line\n"));

  // The menu key opens the context menu at the caret; its items are the chain's.
  QTest::keyClick(view, Qt::Key_Menu);
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  bool hasCut = false;
  for (QAction* action : popup->actions()) {
    hasCut = hasCut || action->text() == QStringLiteral("Cut");
  }
  EXPECT_TRUE(hasCut);
  popup->close();

  // Without a controller nothing edits: the commands are disabled.
  rig.editor->setController(std::weak_ptr<EditorController>());
  EXPECT_FALSE(rig.valid("paste:"));
  EXPECT_FALSE(rig.valid("toggleBlockComment:"));
  rig.editor->setController(rig.controller);
}

// The matching bracket is shown by painting it: the selection stays, so the next key is typed
// where the caret is.
TEST(EditorCommands, TheFindIndicatorPaintsAndFadesWithoutSelecting) {
  FindCommandsRig rig("\\emph{word}\n");
  rig.view()->setSelectedRangeInUtf16(hxc::Range(11, 0));
  rig.adaptor->flashFindIndicatorForRange(hxc::Range(5, 1));
  EXPECT_EQ(rig.view()->selectedRangeInUtf16(), hxc::Range(11, 0));
  EXPECT_EQ(rig.view()->findIndicatorRange(), hxc::Range(5, 1));
  EXPECT_EQ(rig.view()->extraSelections().size(), 1);
  rig.adaptor->flashFindIndicatorForRange(hxc::Range(40, 1)); // beyond the text: ignored
  EXPECT_EQ(rig.view()->findIndicatorRange(), hxc::Range(5, 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.view()->extraSelections().isEmpty(); }, 3000));
}

TEST(EditorSpelling, CheckDocumentNowWrapsAndTheContextMenuOffersGuesses) {
  auto checker = std::make_shared<SpellChecker>();
  if (checker->init("/usr/share/hunspell", "en_US") != nullptr) {
    GTEST_SKIP() << "hunspell-en-us is not installed";
  }
  FindCommandsRig rig("A wrod here.\n\\emph{fine} and anothr one.\n");
  ZDOSXTextView* view = rig.view();
  view->setSpellChecker(checker);
  // From the caret on, wrapping once; command names are left alone.
  view->setSelectedRangeInUtf16(hxc::Range(14, 0));
  ASSERT_TRUE(rig.valid("checkSpelling:"));
  EXPECT_TRUE(rig.send("checkSpelling:"));
  EXPECT_EQ(view->selectedRangeInUtf16(), hxc::Range(29, 6)); // "anothr"
  EXPECT_TRUE(rig.send("checkSpelling:"));
  EXPECT_EQ(view->selectedRangeInUtf16(), hxc::Range(2, 4)); // "wrod", after the wrap
  // The context menu of a misspelt word offers guesses; one replaces the word as an edit.
  std::unique_ptr<QMenu> menu(view->createEditorContextMenu(3));
  QAction* guess = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == QStringLiteral("word")) {
      guess = action;
    }
  }
  ASSERT_NE(guess, nullptr);
  guess->trigger();
  EXPECT_EQ(rig.model(), QStringLiteral("A word here.\n\\emph{fine} and anothr one.\n"));
  // Ignored words are passed over from then on.
  view->ignoreWord(QStringLiteral("anothr"));
  view->setSelectedRangeInUtf16(hxc::Range(0, 0));
  EXPECT_TRUE(rig.send("checkSpelling:"));
  EXPECT_EQ(view->selectedRangeInUtf16(), hxc::Range(0, 0));
  EXPECT_TRUE(rig.send("undo:"));
  EXPECT_EQ(rig.model(), QStringLiteral("A wrod here.\n\\emph{fine} and anothr one.\n"));

  // The spelling panel: the word found, a guess taken with Change, then nothing more to find.
  EXPECT_TRUE(rig.send("showGuessPanel:"));
  QWidget* panel = view->spellingPanel();
  ASSERT_TRUE(panel != nullptr && panel->isVisible());
  auto* field = panel->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("wrod"));
  field->setText(QStringLiteral("word"));
  for (QPushButton* button : panel->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Change")) {
      QTest::mouseClick(button, Qt::LeftButton);
    }
  }
  EXPECT_EQ(rig.model(), QStringLiteral("A word here.\n\\emph{fine} and anothr one.\n"));
  EXPECT_TRUE(field->text().isEmpty());
}

std::shared_ptr<ZendriTypesetIssue> fcIssue(hxt::ETypesetIssueType type, int64_t line) {
  return ZendriTypesetIssue::issueWithTypeTextTexLineLogLineFilePath(type, hxc::String("issue"), line, 1,
                                                                     hxc::String("main.tex"));
}

TEST(EditorRuler, NumbersShadeNearTheCaretAndMarkersTakeTheFirstIssuesColour) {
  FindCommandsRig rig("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n");
  ZDOSXLineNumberView* ruler = rig.editor->lineNumberView();
  auto scheme = Settings::sharedSettings()->resolvedEditorTheme()->colourScheme();
  auto qt = [](std::shared_ptr<EditorColour> const& c) {
    return QColor::fromRgbF(static_cast<float>(c->red()), static_cast<float>(c->green()), static_cast<float>(c->blue()),
                            static_cast<float>(c->alpha()));
  };
  // The caret on line 10 (zero-based 9), put there by a key as a person would.
  rig.view()->setSelectedRangeInUtf16(hxc::Range(0, 0));
  for (int i = 0; i < 9; ++i) {
    QTest::keyClick(rig.view(), Qt::Key_Down);
  }
  EXPECT_EQ(ruler->highlightedLine(), 9);
  EXPECT_EQ(ruler->numberColourForLine(9), qt(scheme->lineNumberForegroundColour(0)));
  EXPECT_EQ(ruler->numberColourForLine(9), qt(scheme->textColour()));
  EXPECT_EQ(ruler->numberColourForLine(8), qt(scheme->lineNumberForegroundColour(1)));
  EXPECT_EQ(ruler->numberColourForLine(11), qt(scheme->lineNumberForegroundColour(-2)));
  EXPECT_EQ(ruler->numberColourForLine(2), qt(scheme->unselectedLineNumberForegroundColour()));
  EXPECT_NE(ruler->numberColourForLine(8), ruler->numberColourForLine(9));

  auto const& appearance = ui::AppAppearance::defaultAppearance();
  rig.adaptor->pushErrors({fcIssue(hxt::kError, 2), fcIssue(hxt::kWarning, 2), fcIssue(hxt::kWarning, 3),
                           fcIssue(hxt::kError, 3), fcIssue(hxt::kSplitHairs, 4), fcIssue(hxt::kMissingBundle, 5),
                           fcIssue(hxt::kFolderNotAccessible, 6)});
  struct Marker {
    int64_t line;
    QColor colour;
  };
  for (Marker const& m : std::vector<Marker>{{2, appearance.errorRedColour()->platformColour()},
                                             {3, appearance.warningAmberColour()->platformColour()},
                                             {4, appearance.greenColour()->platformColour()},
                                             {5, appearance.errorRedColour()->platformColour()},
                                             {6, appearance.warningAmberColour()->platformColour()}}) {
    EXPECT_EQ(ruler->markerColourOnLine(m.line), m.colour) << m.line;
  }
  EXPECT_FALSE(ruler->markerColourOnLine(1).isValid());
}

TEST(EditorCompletion, RowsAreCutFromTheStartAndColouredByStage) {
  QFont const font(QStringLiteral("DejaVu Sans Mono"), 12);
  QString const title = QStringLiteral("\\verylongcommandnamethatgoesonandon");
  QString const cut = ZDOSXAutocompletePopover::truncatedFromStart(title, font, 120);
  EXPECT_TRUE(cut.startsWith(QStringLiteral("...")));
  EXPECT_TRUE(title.endsWith(cut.mid(3)));
  EXPECT_LE(QFontMetricsF(font).horizontalAdvance(cut), 120);
  // One unit more would not fit: the cut is the smallest.
  EXPECT_GT(QFontMetricsF(font).horizontalAdvance(QStringLiteral("...") + title.right(cut.size() - 2)), 120);
  EXPECT_EQ(ZDOSXAutocompletePopover::truncatedFromStart(QStringLiteral("\\sec"), font, 120), QStringLiteral("\\sec"));

  auto theme = std::make_shared<EditorTheme>();
  ASSERT_EQ(theme->safeInit(EditorThemeDefaultLight, Settings::sharedSettings()->editorBaseFont()), nullptr);
  auto item = std::make_shared<AutocompleteItem>();
  item->safeInit();
  item->setTitle(hxc::String("\\section{Intro} % note"));
  item->setStage(AutocompleteItem::FirstStage);
  ZDFormattedText const command = ZDOSXAutocompletePopover::rowTitle(*item, theme, font, 1000);
  item->setStage(AutocompleteItem::SecondStage);
  ZDFormattedText const argument = ZDOSXAutocompletePopover::rowTitle(*item, theme, font, 1000);
  EXPECT_EQ(command.text, argument.text);
  // A command's row is plain text (one colour); an argument's is LaTeX, with the comment in its own.
  EXPECT_EQ(command.formatAt(0).foreground(), command.formatAt(17).foreground());
  EXPECT_NE(argument.formatAt(0).foreground(), argument.formatAt(17).foreground());

  // The list's width: 1.2 times the widest title, between 300 and 500, within the editor.
  std::vector<std::shared_ptr<AutocompleteItem>> items{item};
  EXPECT_EQ(ZDOSXAutocompletePopover::recommendedWidth(items, font, 1000),
            std::clamp(static_cast<int>(std::lround(1.2 * QFontMetricsF(font).horizontalAdvance(
                                                              QStringLiteral("\\section{Intro} % note")))),
                       300, 500));
  EXPECT_EQ(ZDOSXAutocompletePopover::recommendedWidth(items, font, 200), 200);
  EXPECT_EQ(ZDOSXAutocompletePopover::recommendedWidth({}, font, 1000), 300);
}

TEST(EditorPathBar, ComponentsShowIconsAndTheSaveButtonGoesDownTheChain) {
  FindCommandsRig rig("text\n");
  auto workspace = std::make_shared<Workspace>();
  workspace->safeInit(rig.document->fileSystemItem());
  ZDOSXEditorToolbar bar(workspace);
  bar.setCurrentBarDocument(rig.document);
  ASSERT_EQ(bar.componentTitles().size(), 1u);
  QImage const clean = bar.componentIcon(0).pixmap(16, 16).toImage();
  EXPECT_FALSE(clean.isNull()) << "the document's icon";
  bar.setDocumentDirty(true);
  EXPECT_NE(bar.componentIcon(0).pixmap(16, 16).toImage(), clean) << "the darkened icon while unsaved";
  bar.setDocumentDirty(false);
  EXPECT_EQ(bar.componentIcon(0).pixmap(16, 16).toImage(), clean);

  // An unsaved project's Save button sends saveDocument: to the window's responders.
  auto unsaved = std::make_shared<Workspace>();
  unsaved->safeInit(nullptr);
  QWidget window;
  auto* untitled = new ZDOSXEditorToolbar(unsaved, &window);
  auto saver = std::make_shared<zdui::appkit::ActionTableResponder>();
  int saves = 0;
  saver->addAction("saveDocument:", [&saves](QObject*) { ++saves; });
  zdui::appkit::ResponderChain::shared().setWindowResponders(&window, {saver});
  window.show();
  ASSERT_TRUE(untitled->showingUnsavedView());
  QTest::mouseClick(untitled->saveButton(), Qt::LeftButton);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(untitled->saveButton()->text(), QStringLiteral("Save"));
}

} // namespace
} // namespace zd
