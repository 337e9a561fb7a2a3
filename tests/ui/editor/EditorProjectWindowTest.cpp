// The editor pane in a project window made by the program's own start-up, driven as a person
// drives it: keys typed into the text, the Edit menu's items and their shortcuts, the find
// bar. Each command is checked through the menu item and through its shortcut, and the shortcut
// must reach the menu item (one path: the item sends its action down the responder chain to the
// text view or the pane).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "core/documents/DocumentModel.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "core/documents/DocumentCommon.h"
#include "core/editor/AutocompleteItem.h"
#include "core/editor/EditorController.h"
#include "ui/editor/ZDOSXAutoCompleteInfoView.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXEditorFindBar.h"
#include "ui/editor/ZDOSXLineNumberView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"

namespace {

// The example project opened by the program's own start-up, as the desktop hands a file over,
// in its project window with the application's menus, shown offscreen.
class EditorInProjectWindow : public ZendriApplicationFixture {
protected:
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    controller = openProject(copyExampleProject());
    ASSERT_NE(controller, nullptr);
    // Held until the fixture has closed everything: the window controller going away inside its
    // own window's close is the close crash a thread of its own mends, not these cases' subject.
    held = controller->shared_from_this();
    // No typesetting while the keys are typed: the cases are about the editor.
    auto settings = controller->workspaceController()->typesetSettings();
    settings->groupChanges([&] { settings->params()->setBehaviour(zd::TypesetBehaviourManual); });
    window = controller->zdWindow();
    QApplication::setActiveWindow(window);
    editor = window->editor();
    text = editor->textView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains("\\section{Conclusion}"); }, 10000));
    text->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == text; }, 5000));
  }

  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    held.reset();
  }

  [[nodiscard]] QString shown() const { return QString::fromStdU16String(editor->textStorage().string()); }
  [[nodiscard]] QString model() const {
    return QString::fromStdString(controller->workspaceController()->rootDocumentModel()->contents().getStdString());
  }
  // The text of the caret's line.
  [[nodiscard]] QString caretLine() const {
    QString const all = shown();
    int const caret = static_cast<int>(text->selectedRangeInUtf16().location);
    int const start = all.lastIndexOf(QLatin1Char('\n'), caret - 1) + 1;
    int end = all.indexOf(QLatin1Char('\n'), caret);
    return all.mid(start, (end < 0 ? all.size() : end) - start);
  }
  void caretAt(int64_t index) {
    text->setSelectedRangeInUtf16(hxc::Range(index, 0));
    text->setFocus();
  }
  void select(QString const& what) {
    int const at = shown().indexOf(what);
    ASSERT_GE(at, 0) << what.toStdString();
    text->setSelectedRangeInUtf16(hxc::Range(at, static_cast<uint64_t>(what.size())));
    text->setFocus();
  }
  [[nodiscard]] QAction* item(char const* name) const {
    QAction* found = app->delegate()->mainMenuManager()->item(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // A menu item chosen as from its open menu: the menu validates its items as it opens, and the
  // item must be enabled to be chosen.
  void choose(char const* name) {
    QAction* entry = item(name);
    ASSERT_NE(entry, nullptr);
    for (QObject* owner : entry->associatedObjects()) {
      if (auto* menu = qobject_cast<QMenu*>(owner)) {
        emit menu->aboutToShow();
        ASSERT_TRUE(entry->isEnabled()) << name << " is disabled";
        entry->trigger();
        emit menu->aboutToHide();
        return;
      }
    }
    FAIL() << name << " is in no menu";
  }
  // A shortcut typed into the text: it must fire the menu item (the only path of the command).
  void press(char const* name, int key, Qt::KeyboardModifiers modifiers) {
    QAction* entry = item(name);
    ASSERT_NE(entry, nullptr);
    QSignalSpy fired(entry, &QAction::triggered);
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    EXPECT_EQ(fired.count(), 1) << "the shortcut of " << name << " reaches its menu item";
  }

  ZDOSXProjectWindowController* controller = nullptr;
  std::shared_ptr<ZDOSXProjectWindowController> held;
  ZDOSXProjectWindow* window = nullptr;
  zd::ZDOSXEditor* editor = nullptr;
  zd::ZDOSXTextView* text = nullptr;
};

// A key typed just after a "}" reached by End or an arrow replaced the matching "{", which
// the bracket match had selected instead of painting it ("\section{Introduction}" then End and
// X became "\sectionXIntroduction}"). The match is painted; the key is typed after the "}".
TEST_F(EditorInProjectWindow, KeyAfterAClosingBraceIsTypedNotPutInPlaceOfItsMatch) {
  struct Case {
    char const* what;
    char const* line;
    int caretInLine; // where the caret starts in the line
    Qt::Key key;
  };
  std::vector<Case> const cases = {
      {"End", "\\section{Introduction}", 0, Qt::Key_End},
      {"Right arrow", "\\author{The Zendri Example}", 26, Qt::Key_Right},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    QString const line = QString::fromUtf8(c.line);
    int const at = shown().indexOf(line);
    ASSERT_GE(at, 0);
    caretAt(at + c.caretInLine);
    QTest::keyClick(text, c.key);
    EXPECT_EQ(text->selectedRangeInUtf16(), hxc::Range(at + static_cast<int64_t>(line.size()), 0));
    EXPECT_EQ(text->findIndicatorRange(), hxc::Range(at + line.indexOf(QLatin1Char('{')), 1))
        << "the matching brace is painted";
    QTest::keyClicks(text, "X");
    EXPECT_EQ(caretLine(), line + QStringLiteral("X"));
    EXPECT_TRUE(model().contains(line + QStringLiteral("X")));
  }
}

TEST_F(EditorInProjectWindow, UndoAndRedoThroughTheMenuAndTheShortcut) {
  int const at = shown().indexOf(QStringLiteral("\\section{Conclusion}"));
  QString const before = model();
  caretAt(at);
  QTest::keyClicks(text, "Typed ");
  ASSERT_TRUE(model().contains(QStringLiteral("Typed \\section{Conclusion}")));
  choose("undoMenuItem");
  EXPECT_EQ(model(), before);
  choose("redoMenuItem");
  EXPECT_TRUE(model().contains(QStringLiteral("Typed \\section{Conclusion}")));
  press("undoMenuItem", Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model(), before);
  press("redoMenuItem", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(model().contains(QStringLiteral("Typed \\section{Conclusion}")));
  // The menu shows Ctrl+Shift+Z on every platform (the help says so); Ctrl+Y redoes too.
  EXPECT_EQ(item("redoMenuItem")->shortcut().toString(QKeySequence::PortableText).toStdString(), "Ctrl+Shift+Z");
  press("undoMenuItem", Qt::Key_Z, Qt::ControlModifier);
  press("redoMenuItem", Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(model().contains(QStringLiteral("Typed \\section{Conclusion}")));
  EXPECT_EQ(shown(), model());
}

// Each Backspace and each Delete was an undo step of its own, where typed text undoes as a run.
// Consecutive presses in one direction undo in one step; a change of direction, a caret moved
// between them or a pause starts another.
TEST_F(EditorInProjectWindow, ConsecutiveDeletionsUndoInOneStep) {
  struct Case {
    char const* what;
    std::vector<Qt::Key> keys; // Qt::Key_unknown: a caret moved away and back
    bool pause;
    int steps;
  };
  std::vector<Case> const cases = {
      {"eight Backspaces", std::vector<Qt::Key>(8, Qt::Key_Backspace), false, 1},
      {"eight Deletes", std::vector<Qt::Key>(8, Qt::Key_Delete), false, 1},
      {"Backspaces then Deletes",
       {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Delete}, false, 2},
      {"a caret move between",
       {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_unknown, Qt::Key_Backspace, Qt::Key_Backspace}, false, 2},
      {"a pause before each", std::vector<Qt::Key>(3, Qt::Key_Backspace), true, 3},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.what);
    QString const before = model();
    int const at = shown().indexOf(QStringLiteral("\\section{Conclusion}")) + 10;
    caretAt(at);
    text->setUndoGroupPause(each.pause ? std::chrono::milliseconds(0) : std::chrono::milliseconds(60000));
    for (Qt::Key const key : each.keys) {
      if (key == Qt::Key_unknown) {
        QTest::keyClick(text, Qt::Key_Right);
        QTest::keyClick(text, Qt::Key_Left);
      } else {
        QTest::keyClick(text, key);
      }
    }
    ASSERT_NE(model(), before);
    int steps = 0;
    while (model() != before && steps < 20) {
      press("undoMenuItem", Qt::Key_Z, Qt::ControlModifier);
      ++steps;
    }
    EXPECT_EQ(steps, each.steps);
    EXPECT_EQ(model(), before);
    EXPECT_EQ(shown(), model());
  }
  text->setUndoGroupPause(std::chrono::milliseconds(2000));
}

// Regression: a file dropped onto the editor that cannot be included inserted nothing and said
// nothing (a line on the error stream). The drop says why over the window, as the sidebar's
// Insert does for the same files, and the text stays as it was.
TEST_F(EditorInProjectWindow, ARefusedFileDropSaysWhyInAnAlert) {
  struct Case {
    char const* file;
    char const* reason;
  };
  Case const cases[] = {
      {"fig.tikz", "cannot be included"},
      {"notes.txt", "cannot be included"},
      {"a#b.png", "reads as a command"},
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.file);
    QString const before = model();
    QString const path = writeFile(QStringLiteral("project/") + each.file, "x\n");
    shownDialogs.clear();
    answerNextDialog([](QDialog& dialog) { dialog.accept(); });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QPoint const at = text->rectOfCharacterRangeInUtf16(hxc::Range(0, 0)).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text->viewport(), &drop);
    ASSERT_TRUE(waitForAnswers()) << "no alert for the refused drop";
    ASSERT_EQ(shownDialogs.size(), 1u);
    EXPECT_TRUE(shownDialogs[0].contains(QStringLiteral("The file could not be inserted."))) << shownDialogs[0].toStdString();
    EXPECT_TRUE(shownDialogs[0].contains(QString::fromUtf8(each.reason))) << shownDialogs[0].toStdString();
    EXPECT_EQ(model(), before);
  }
}

TEST_F(EditorInProjectWindow, CutCopyAndPasteThroughTheMenuAndTheShortcut) {
  QClipboard* clipboard = QApplication::clipboard();
  struct Path {
    char const* what;
    std::function<void(char const*, int)> run;
  };
  std::vector<Path> const paths = {
      {"menu", [this](char const* name, int) { choose(name); }},
      {"shortcut", [this](char const* name, int key) { press(name, key, Qt::ControlModifier); }},
  };
  for (Path const& path : paths) {
    SCOPED_TRACE(path.what);
    clipboard->clear();
    select(QStringLiteral("The Zendri Example"));
    path.run("CopyMenuItem", Qt::Key_C);
    EXPECT_EQ(clipboard->text(), QStringLiteral("The Zendri Example"));
    select(QStringLiteral("A Walk Through Zendri"));
    path.run("cutMenuItem", Qt::Key_X);
    EXPECT_EQ(clipboard->text(), QStringLiteral("A Walk Through Zendri"));
    EXPECT_TRUE(model().contains(QStringLiteral("\\title{}")));
    path.run("pasteMenuItem", Qt::Key_V);
    EXPECT_TRUE(model().contains(QStringLiteral("\\title{A Walk Through Zendri}")));
    EXPECT_EQ(shown(), model());
  }
}

TEST_F(EditorInProjectWindow, FindAndReplaceAcrossTheFile) {
  int64_t const total = shown().count(QStringLiteral("Zendri"));
  ASSERT_GE(total, 2);
  caretAt(0);
  press("findEllipsisMenuItem", Qt::Key_F, Qt::ControlModifier);
  zd::ZDOSXEditorFindBar* bar = editor->findBar();
  ASSERT_TRUE(bar->findBarVisible());
  EXPECT_EQ(QApplication::focusWidget(), bar->findField());
  QTest::keyClicks(bar->findField(), "zendri");
  // Found as typed, without case: every match painted and counted, the first selected.
  EXPECT_EQ(static_cast<int64_t>(bar->matches().size()), total);
  EXPECT_EQ(bar->statusText(), QStringLiteral("1 of %1").arg(total));
  EXPECT_EQ(text->selectedRangeInUtf16(), bar->matches().front());
  EXPECT_FALSE(text->paintedFindHighlights().empty());
  QTest::keyClick(bar->findField(), Qt::Key_Return);
  EXPECT_EQ(text->selectedRangeInUtf16(), bar->matches()[1]);
  // Previous from the first wraps to the last.
  QTest::keyClick(bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(bar->findField(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(text->selectedRangeInUtf16(), bar->matches().back());

  // Replace all from the bar's replace row: one edit, undone in one step.
  QString const before = model();
  bar->setReplaceShown(true);
  QTest::keyClicks(bar->replaceField(), "Zed");
  QPushButton* all = nullptr;
  for (QPushButton* button : bar->findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("All")) {
      all = button;
    }
  }
  ASSERT_NE(all, nullptr);
  QTest::mouseClick(all, Qt::LeftButton);
  EXPECT_EQ(model().count(QStringLiteral("Zendri")), 0);
  EXPECT_EQ(model().count(QStringLiteral("Zed")), before.count(QStringLiteral("Zed")) + total);
  EXPECT_EQ(bar->statusText(), QStringLiteral("%1 replaced").arg(total));
  EXPECT_EQ(shown(), model());
  // Escape closes the bar and gives the keys back to the text; Undo takes the whole replace back.
  QTest::keyClick(bar->replaceField(), Qt::Key_Escape);
  EXPECT_FALSE(bar->findBarVisible());
  EXPECT_EQ(QApplication::focusWidget(), text);
  EXPECT_TRUE(text->paintedFindHighlights().empty());
  press("undoMenuItem", Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model(), before);

  // The menu's Find item opens the bar again, keeping what was searched.
  choose("findEllipsisMenuItem");
  EXPECT_TRUE(bar->findBarVisible());
  EXPECT_EQ(bar->findString(), QStringLiteral("zendri"));
}

TEST_F(EditorInProjectWindow, ToggleCommentIndentAndCompleteThroughTheMenuAndTheShortcut) {
  QString const line = QStringLiteral("\\section{Introduction}");
  caretAt(shown().indexOf(line) + 3);
  press("toggleBlockCommentMenuItem", Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_TRUE(model().contains(QStringLiteral("%") + line) || model().contains(QStringLiteral("% ") + line));
  choose("toggleBlockCommentMenuItem");
  EXPECT_EQ(caretLine(), line);
  press("blockIndentMenuItem", Qt::Key_BracketRight, Qt::ControlModifier);
  EXPECT_NE(caretLine(), line);
  EXPECT_TRUE(caretLine().endsWith(line));
  choose("blockUnindentMenuItem");
  EXPECT_EQ(caretLine(), line);
  EXPECT_EQ(shown(), model());

  // The ruler's current line follows the caret.
  int64_t const lineIndex = shown().left(shown().indexOf(line)).count(QLatin1Char('\n'));
  EXPECT_EQ(editor->lineNumberView()->highlightedLine(), lineIndex);
  QTest::keyClick(text, Qt::Key_Down);
  EXPECT_EQ(editor->lineNumberView()->highlightedLine(), lineIndex + 1);

  // Complete opens the list at a partial command.
  caretAt(shown().indexOf(QStringLiteral("\\section{Conclusion}")));
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClick(text, Qt::Key_Up);
  QTest::keyClicks(text, "\\sec");
  ASSERT_TRUE(text->autocompleteWindowShowing());
  QTest::keyClick(text, Qt::Key_Escape); // takes the preview back and closes the list
  ASSERT_FALSE(text->autocompleteWindowShowing());
  EXPECT_TRUE(caretLine().endsWith(QStringLiteral("\\sec")));
  press("autocompleteMenuItem", Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(text->autocompleteWindowShowing());
}

// "Jump to" under a completion's description did nothing: no one had given the list, nor the
// editor's info box, the project to jump in. A citation key's button now opens the
// bibliography at the key's entry.
TEST_F(EditorInProjectWindow, JumpToUnderACompletionOpensWhereItIsDefined) {
  caretAt(shown().indexOf(QStringLiteral("\\section{Conclusion}")));
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClick(text, Qt::Key_Up);
  QTest::keyClicks(text, "\\cite{");
  // The keys are known once the bibliography has been read; Escape asks for the list again.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!text->autocompleteWindowShowing()) {
          QTest::keyClick(text, Qt::Key_Escape);
        }
        return text->autocompleteWindowShowing();
      },
      10000));
  zd::ZDOSXAutoCompleteInfoView* info = text->autocompletePopover().infoView();
  auto item = text->autocompletePopover().currentAutocompletion();
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->modelLocation(), nullptr) << "a citation key is defined in the project";
  ASSERT_TRUE(text->autocompletePopover().infoViewShown());
  ASSERT_FALSE(info->jumpToButton()->isHidden());
  QTest::mouseClick(info->jumpToButton(), Qt::LeftButton);
  auto const shownFile = [&] {
    auto document = editor->controller() ? editor->controller()->currentDocument() : nullptr;
    return document ? QString::fromStdString(document->filePath().getStdString()) : QString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownFile().endsWith(QStringLiteral("references.bib")); }, 5000))
      << shownFile().toStdString();
  // The selection is on the key's entry.
  int const at = static_cast<int>(text->selectedRangeInUtf16().location);
  QString const entry = shown().mid(at, shown().indexOf(QLatin1Char('\n'), at) - at);
  EXPECT_TRUE(entry.contains(QStringLiteral("{knuth84,"))) << entry.toStdString();

  // The editor's own info box has the same project to jump in.
  editor->displayInfoBoxItem(item, nullptr);
  ASSERT_NE(editor->infoView(), nullptr);
  EXPECT_EQ(editor->infoView()->jumpDelegate(), controller->workspaceController());
  editor->displayInfoBoxItem(nullptr, nullptr);
}

} // namespace
