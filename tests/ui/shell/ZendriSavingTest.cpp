// Saving as a person meets it, in windows made by the program's own start-up: Save from the
// menu and from Ctrl+S writes the file; Save on an untitled document asks where, and the tab,
// the path bar, the window and the project follow the new file; Revert to Saved; Rename, Move To
// and Duplicate; and the question before unsaved text is let go, at closing and at quitting.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <memory>

#include "core/documents/DocumentCommon.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/DocumentWriteQueue.h"
#include "platform/appkit/Responder.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXEditorToolbar.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXWorkspaceTabBar.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"

namespace {

class ZendriSaving : public ZendriApplicationFixture {
protected:
  static QString shownText(ZDOSXProjectWindowController& controller) { return textView(controller)->toPlainText(); }

  static QStringList tabTitles(ZDOSXProjectWindowController& controller) {
    QStringList titles;
    for (auto* tab : controller.zdWindow()->tabbar()->tabItems()) {
      titles.push_back(tab->titleText());
    }
    return titles;
  }

  static QStringList pathBarTitles(ZDOSXProjectWindowController& controller) {
    QStringList titles;
    for (auto const& title : controller.zdWindow()->editor()->toolbar()->componentTitles()) {
      titles.push_back(title);
    }
    return titles;
  }

  static QString workspacePath(ZDOSXProjectWindowController& controller) {
    auto workspace = controller.workspaceController();
    auto item = workspace ? workspace->workspaceItem() : nullptr;
    return item ? QString::fromStdString(item->path.getStdString()) : QString();
  }
};

TEST_F(ZendriSaving, SaveFromTheMenuAndFromCtrlSWritesTheFile) {
  QString const main = copyExampleProject();
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  // Only Save writes in this case.
  app->delegate()->documentController()->setAutosaveDelay(std::chrono::milliseconds(0));
  QByteArray const original = readFile(main);

  typeAtEnd(*window, "\nfrom the menu");
  EXPECT_EQ(readFile(main), original);
  ASSERT_TRUE(chooseMenuItem("saveMenuItem"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(main).endsWith("from the menu"); }, 10000)) << readFile(main).right(80).toStdString();

  typeAtEnd(*window, " and the keys");
  EXPECT_TRUE(window->rootDocument()->isDocumentEdited());
  pressKey(*window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(main).endsWith("from the menu and the keys"); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->rootDocument()->isDocumentEdited(); }, 5000));
  EXPECT_TRUE(shownText(*window).endsWith("from the menu and the keys"));
}

TEST_F(ZendriSaving, SaveOnAnUntitledDocumentAsksWhereAndTheProjectFollows) {
  launch();
  auto* window = newDocument();
  ASSERT_NE(window, nullptr);
  auto* toolbar = window->zdWindow()->editor()->toolbar();
  EXPECT_TRUE(toolbar->showingUnsavedView());
  typeAtEnd(*window, "\nAn essay begins here.");
  auto root = window->rootDocument();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->isUntitled());

  // The path bar's Save button sends Save down the chain; the save panel asks where.
  QString const essay = folder.filePath("essays/essay.tex");
  QDir().mkpath(folder.filePath("essays"));
  chooseInNextFilePanel(essay);
  auto* save = toolbar->saveButton();
  ASSERT_NE(save, nullptr);
  save->click();
  ASSERT_TRUE(waitForAnswers());
  ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(essay).endsWith("An essay begins here."); }, 10000))
      << readFile(essay).toStdString();

  // The document, its window, its tab, its path bar and its project take the new file.
  EXPECT_TRUE(QTest::qWaitFor([&] { return root->filePath() == essay; }, 5000)) << root->filePath().toStdString();
  EXPECT_FALSE(root->isDocumentEdited());
  EXPECT_EQ(window->zdWindow()->windowTitle(), "essay.tex");
  EXPECT_TRUE(QTest::qWaitFor([&] { return tabTitles(*window).contains("essay.tex"); }, 5000))
      << tabTitles(*window).join(", ").toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !toolbar->showingUnsavedView() && pathBarTitles(*window).contains("essay.tex"); }, 5000))
      << pathBarTitles(*window).join(", ").toStdString();
  EXPECT_EQ(QDir::cleanPath("/" + workspacePath(*window)), essay);
  EXPECT_EQ(projectWindowFor(essay), window);
  // Its text is no longer an untitled autosave, so nothing of it comes back as untitled.
  EXPECT_TRUE(app->delegate()->documentController()->autosavedUntitledFiles().isEmpty());

  // From now on Save writes the file without asking.
  typeAtEnd(*window, " And goes on.");
  ASSERT_TRUE(chooseMenuItem("saveMenuItem"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(essay).endsWith("And goes on."); }, 10000));
}

// The sidebar's Files tab browses the folder of the root file wherever the file goes: the first
// save of an untitled document gives the project a folder, and Move To takes it to another one.
// Regression: the browser took the root file once, at loading, and showed an empty tree after the
// first save and the old folder after a move.
TEST_F(ZendriSaving, TheFilesTabBrowsesTheFolderTheRootFileIsIn) {
  launch();
  auto* window = newDocument();
  ASSERT_NE(window, nullptr);
  auto* sidebar = window->zdWindow()->sidebar();
  ASSERT_NE(sidebar, nullptr);
  auto* browser = sidebar->fileBrowserView();
  ASSERT_NE(browser, nullptr);
  auto root = window->rootDocument();
  // A row of the tree for the file at the path, once the browser lists its folder.
  auto browsedRoot = [&] {
    auto const item = browser->rootItem();
    return item ? QDir::cleanPath("/" + QString::fromStdString(item->path.getStdString())) : QString();
  };
  auto listed = [&](QString const& path) {
    return QTest::qWaitFor([&] { return browser->rowForItemIdentifier(zd::test::workspaceTestItem(path.toStdString())->identifier()) != nullptr; },
                           10000);
  };

  QString const essay = folder.filePath("essays/essay.tex");
  QDir().mkpath(folder.filePath("essays"));
  QFile notes(folder.filePath("essays/notes.md"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.close();
  chooseInNextFilePanel(essay);
  window->zdWindow()->editor()->toolbar()->saveButton()->click();
  ASSERT_TRUE(waitForAnswers());
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->filePath() == essay; }, 10000)) << root->filePath().toStdString();
  sidebar->showFileBrowserPane();
  EXPECT_TRUE(QTest::qWaitFor([&] { return browsedRoot() == essay; }, 5000)) << browsedRoot().toStdString();
  EXPECT_TRUE(listed(essay));
  EXPECT_TRUE(listed(folder.filePath("essays/notes.md")));

  QDir().mkpath(folder.filePath("elsewhere"));
  QString const moved = folder.filePath("elsewhere/final.tex");
  chooseInNextFilePanel(moved);
  ASSERT_TRUE(zdui::appkit::ResponderChain::shared().sendAction("moveDocument:", nullptr, textView(*window)));
  ASSERT_EQ(root->filePath(), moved);
  EXPECT_TRUE(QTest::qWaitFor([&] { return browsedRoot() == moved; }, 5000)) << browsedRoot().toStdString();
  EXPECT_TRUE(listed(moved));
}

TEST_F(ZendriSaving, RevertToSavedBringsBackTheTextLastSaved) {
  QString const main = copyExampleProject();
  QString const bibliography = folder.filePath("project/references.bib");
  QDateTime const bibliographyWritten = QFileInfo(bibliography).lastModified();
  QByteArray const bibliographyText = readFile(bibliography);
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  QByteArray const original = readFile(main);
  EXPECT_FALSE(chooseMenuItem("revertToMenuItem")); // nothing to revert yet
  // The text as read is kept in the file alone until a write is to replace it.
  EXPECT_TRUE(window->rootDocument()->savedTextKeptInFileAlone());

  typeAtEnd(*window, "\nwords to take back");
  // Autosaving in place writes them into the file; Revert still knows the saved text.
  ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(main).endsWith("words to take back"); }, 10000));
  EXPECT_FALSE(window->rootDocument()->savedTextKeptInFileAlone());
  auto* view = textView(*window);
  QTextCursor cursor = view->textCursor();
  cursor.setPosition(40);
  view->setTextCursor(cursor);

  pressInNextAlert("Cancel");
  ASSERT_TRUE(chooseMenuItem("revertToMenuItem"));
  EXPECT_TRUE(shownText(*window).endsWith("words to take back"));

  pressInNextAlert("Revert");
  ASSERT_TRUE(chooseMenuItem("revertToMenuItem"));
  ASSERT_TRUE(waitForAnswers());
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(*window).toUtf8() == original; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(main) == original; }, 10000));
  EXPECT_EQ(view->textCursor().position(), 40);
  ASSERT_GE(shownDialogs.size(), 1u);
  EXPECT_TRUE(shownDialogs.back().contains("revert to the most recently saved version of \u201Cmain.tex\u201D"))
      << shownDialogs.back().toStdString();
  // Regression: autosaving rewrote files of the project that nobody had edited (the text
  // model's own bookkeeping counted as a change).
  EXPECT_EQ(readFile(bibliography), bibliographyText);
  EXPECT_EQ(QFileInfo(bibliography).lastModified(), bibliographyWritten);
}

TEST_F(ZendriSaving, RenameMoveToAndDuplicate) {
  QString const main = copyExampleProject();
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  auto root = window->rootDocument();
  typeAtEnd(*window, "\nkept through the moves");

  // Rename: the name field of the question has the keyboard with the name selected without its
  // extension, so a name typed at once replaces it and the file stays a .tex file (regressions:
  // the first button had the keyboard and the typed name was lost; then the whole name was
  // selected and "thesis" dropped the extension).
  answerNextDialog([](QDialog& dialog) {
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("renameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "main.tex");
    EXPECT_EQ(dialog.focusWidget(), field);
    EXPECT_EQ(field->selectedText(), "main");
    QTest::keyClicks(dialog.focusWidget(), QStringLiteral("thesis"));
    EXPECT_EQ(field->text(), "thesis.tex");
    for (auto* button : dialog.findChildren<QAbstractButton*>()) {
      if (button->text() == "Rename") {
        button->click();
      }
    }
  });
  ASSERT_TRUE(chooseMenuItem("renameMenuItem"));
  QString const renamed = folder.filePath("project/thesis.tex");
  EXPECT_EQ(root->filePath(), renamed);
  EXPECT_FALSE(QFileInfo::exists(main));
  EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(renamed).endsWith("kept through the moves"); }, 10000));
  EXPECT_EQ(window->zdWindow()->windowTitle(), "thesis.tex");
  EXPECT_EQ(QDir::cleanPath("/" + workspacePath(*window)), renamed);

  // Move To: the save panel chooses the new place.
  QDir().mkpath(folder.filePath("elsewhere"));
  QString const moved = folder.filePath("elsewhere/final.tex");
  chooseInNextFilePanel(moved);
  // The action the File menu's Move To sends, down the chain from the editor.
  ASSERT_TRUE(zdui::appkit::ResponderChain::shared().sendAction("moveDocument:", nullptr, textView(*window)));
  EXPECT_EQ(root->filePath(), moved);
  EXPECT_FALSE(QFileInfo::exists(renamed));
  EXPECT_TRUE(readFile(moved).endsWith("kept through the moves"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return tabTitles(*window).contains("final.tex"); }, 5000))
      << tabTitles(*window).join(", ").toStdString();

  // Duplicate: a new untitled project holding the same text.
  size_t const before = projectWindows().size();
  ASSERT_TRUE(chooseMenuItem("duplicateDocumentMenuItem"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return projectWindows().size() > before; }, 20000));
  auto* copy = projectWindows().back();
  EXPECT_TRUE(copy->rootDocument()->isUntitled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownText(*copy).endsWith("kept through the moves"); }, 10000));
}

// A notice of the file's change may come after the write it tells of has ended, as the next
// write is under way or has landed and the user types on: none of that is a change made
// elsewhere (regression: "File changed outside of Zendri" came up while typing). Text typed while
// a save was under way is not in the file: another program's change then asks, and never
// reloads it away (regression: it counted as saved).
TEST_F(ZendriSaving, ItsOwnWritesAreNeverTakenForChangesMadeElsewhere) {
  QString const main = copyExampleProject();
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  // Only the test's saves write.
  app->delegate()->documentController()->setAutosaveDelay(std::chrono::milliseconds(0));
  auto root = window->rootDocument();
  auto core = root->documentCommon();
  // Everything posted so far has been delivered once this returns true.
  auto delivered = [] {
    auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, [done] { *done = true; });
    return QTest::qWaitFor([done] { return *done; }, 10000);
  };

  // The notice while the next write is under way.
  typeAtEnd(*window, "\nsaved words");
  root->saveDocument({});
  typeAtEnd(*window, " typed on");
  root->presentedItemDidChange();
  ASSERT_TRUE(QTest::qWaitFor([&] { return root->writesInFlight() == 0; }, 10000));
  ASSERT_TRUE(delivered());
  EXPECT_FALSE(core->externalChangeAlertPending());
  EXPECT_TRUE(readFile(main).endsWith("saved words"));

  // The notice once it has landed, the file's date a second on (a write that crossed a second).
  QFile file(main);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(2), QFileDevice::FileModificationTime));
  file.close();
  root->presentedItemDidChange();
  ASSERT_TRUE(delivered());
  EXPECT_FALSE(core->externalChangeAlertPending());
  EXPECT_TRUE(shownText(*window).endsWith("saved words typed on"));

  // Another program's change, while the text holds what the file did not get (typed as the
  // write was under way): the question, never a silent reload.
  writeFile("project/main.tex", "changed elsewhere\n");
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(4), QFileDevice::FileModificationTime));
  file.close();
  root->presentedItemDidChange();
  ASSERT_TRUE(delivered());
  EXPECT_TRUE(core->externalChangeAlertPending());
  EXPECT_TRUE(shownText(*window).endsWith("saved words typed on"));
}

// Regression: another program wrote and renamed the file while the user typed, and in most runs
// its text was gone after the next autosave without "File changed outside of Zendri" ever
// coming: the check compared whole-second dates (a change in the second of our last save
// escaped it), a notice during one of our writes was dropped, and a save replaced whatever the
// file held. The other program here starts while a write of ours is under way and keeps the date
// of the file it replaces, as a change made in that second has it.
// With the core's questions put to the user as the program puts them.
class ZendriSavingAsked : public ZendriSaving {
protected:
  void adjustOptions(ZendriApplication::Options& options) override { options.delegate.installAlertRunner = true; }
};

TEST_F(ZendriSavingAsked, AnotherProgramsChangeWhileKeysArriveAsksAndLosesNeitherText) {
  QString const main = copyExampleProject();
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  app->delegate()->documentController()->setAutosaveDelay(std::chrono::milliseconds(50));
  auto root = window->rootDocument();
  auto core = root->documentCommon();
  auto* view = textView(*window);
  QString const opened = shownText(*window);
  QByteArray const theirs = "\\documentclass{article}\n\\begin{document}\nTheir version.\n\\end{document}\n";

  // The question, once it shows: what the disk and the editor hold then, and the editor's text
  // chosen.
  QByteArray diskAtQuestion;
  QString editorAtQuestion;
  QString typed;
  QString typedAtQuestion;
  bool answered = false;
  bool typedKeysAnswered = false;
  answerNextDialog([&](QDialog& dialog) {
    diskAtQuestion = readFile(main);
    editorAtQuestion = shownText(*window);
    typedAtQuestion = typed;
    // The typing goes on into the question for a moment: none of its keys answers it, and each
    // reaches the text it was typed into (regression: they went nowhere).
    for (Qt::Key const key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_X, Qt::Key_Space}) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, key);
    }
    typedKeysAnswered = !dialog.isVisible();
    for (auto* button : dialog.findChildren<QAbstractButton*>()) {
      if (button->text().remove('&') == QStringLiteral("Version in editor")) {
        button->click();
      }
    }
    answered = true;
  });

  // The keys, one every few milliseconds at the end of the text; the other program starts once
  // a write of ours is under way, and the keys go on after it has ended.
  activate(*window);
  QTextCursor end = view->textCursor();
  end.movePosition(QTextCursor::End);
  view->setTextCursor(end);
  QProcess other;
  other.setWorkingDirectory(QFileInfo(main).path());
  bool started = false;
  int keysAfterOther = -1; // counted once the other program has ended
  QTimer keys;
  keys.setInterval(10);
  QObject::connect(&keys, &QTimer::timeout, [&] {
    if (answered || keysAfterOther >= 40 || QApplication::activeModalWidget() != nullptr) {
      return; // done, or the user reads the question
    }
    char const key = static_cast<char>('a' + typed.size() % 26);
    QTest::keyClick(view, key);
    typed += QLatin1Char(key);
    if (keysAfterOther >= 0) {
      ++keysAfterOther;
    }
    if (!started && typed.size() > 10 && root->writesInFlight() > 0) {
      started = true;
      other.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("printf '%s' \"$1\" > .main.tex.new && touch -r main.tex .main.tex.new && "
                                  "mv .main.tex.new main.tex"),
                   QStringLiteral("sh"), QString::fromUtf8(theirs)});
    }
  });
  QObject::connect(&other, &QProcess::finished, [&] { keysAfterOther = 0; });
  keys.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return keysAfterOther >= 0; }, 30000)) << "the other program ran";
  EXPECT_EQ(other.exitCode(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000)) << "File changed outside of Zendri was asked";
  keys.stop();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(shownDialogs.back().contains(QStringLiteral("File changed outside of Zendri")))
      << shownDialogs.back().toStdString();
  EXPECT_FALSE(typedKeysAnswered) << "a key of the typing answered the question";
  // Asked: their version still on disk, every key in the editor.
  EXPECT_EQ(diskAtQuestion, theirs);
  EXPECT_EQ(editorAtQuestion, opened + typedAtQuestion);
  // The editor's text chosen: it is written, and the question is over.
  EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(main) == shownText(*window).toUtf8(); }, 10000));
  EXPECT_FALSE(core->externalChangeAlertPending());
  EXPECT_EQ(shownText(*window), opened + typed + QStringLiteral(" \nx "));
}

// Regression: the question came up under the typing hand, and its window took the key typed as
// it appeared (97 of 98 keys reached the text). It waits until the keys pause.
TEST_F(ZendriSavingAsked, TheQuestionAboutAnotherProgramsChangeWaitsForTheTypingToPause) {
  QString const main = copyExampleProject();
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  app->delegate()->documentController()->setAutosaveDelay(std::chrono::hours(1)); // the edits stay unsaved
  auto core = window->rootDocument()->documentCommon();
  auto* view = textView(*window);
  typeAtEnd(*window, "x");
  // Another program's version, written a moment later than ours.
  QProcess other;
  other.setWorkingDirectory(QFileInfo(main).path());
  other.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf 'Their version.\\n' > main.tex && "
                                                                               "touch -d '+2 seconds' main.tex")});
  ASSERT_TRUE(other.waitForFinished(10000));

  QString typed = QStringLiteral("x");
  int keysWhilePending = 0;
  int keysWhenAsked = -1;
  // Answered once it shows (a question comes up from a loop of its own, under whatever runs).
  answerNextDialog([&](QDialog& dialog) {
    keysWhenAsked = keysWhilePending;
    for (auto* button : dialog.findChildren<QAbstractButton*>()) {
      if (button->text().remove('&') == QStringLiteral("Version in editor")) {
        button->click();
      }
    }
  });
  QTimer keys;
  keys.setInterval(50); // a typist's pace, well inside the pause the question waits for
  QObject::connect(&keys, &QTimer::timeout, [&] {
    if (keysWhilePending >= 20) {
      return;
    }
    char const key = static_cast<char>('a' + typed.size() % 26);
    QTest::keyClick(view, key);
    typed += QLatin1Char(key);
    if (core->externalChangeAlertPending()) {
      ++keysWhilePending;
    }
  });
  keys.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return keysWhenAsked >= 0; }, 30000)) << "the question never came";
  keys.stop();
  EXPECT_EQ(keysWhenAsked, 20) << "the question came up while the keys came";
  ASSERT_TRUE(waitForAnswers(20000));
  EXPECT_TRUE(shownDialogs.back().contains(QStringLiteral("File changed outside of Zendri"))) << shownDialogs.back().toStdString();
  EXPECT_TRUE(shownText(*window).endsWith(typed)) << "every key reached the text";
}

// Closing a project with unsaved text writes it once, then closes (regression: the project's
// close and its window's each saved the root document, and the second write could land after
// the document had closed, or fail there and ask about a document no longer open).
TEST_F(ZendriSaving, ClosingAnEditedProjectWritesItOnce) {
  QString const main = copyExampleProject();
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  app->delegate()->documentController()->setAutosaveDelay(std::chrono::milliseconds(0));
  auto root = window->rootDocument();
  typeAtEnd(*window, "\nwritten at closing");
  auto& writes = zdui::appkit::DocumentWriteQueue::shared();
  writes.suspend();
  window->performClose();
  bool const queued = QTest::qWaitFor([&] { return root->writesInFlight() > 0; }, 60000);
  int const inFlight = root->writesInFlight();
  int const pending = writes.pending();
  writes.resume();
  ASSERT_TRUE(queued);
  EXPECT_EQ(inFlight, 1);
  EXPECT_EQ(pending, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return root->isClosed() && root->writesInFlight() == 0; }, 60000));
  EXPECT_TRUE(readFile(main).endsWith("written at closing"));
}

} // namespace
