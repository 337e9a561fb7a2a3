// Unsaved text when a window closes or the application quits, in windows made by the program's
// own start-up: the question (Save, Don't Save, Cancel), Cancel keeping everything open, Save
// writing where the save panel says; a failed save told at once with its reason, and quitting
// anyway only after every open document has been copied into an emergency backup.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/app/AppController.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"

namespace {

class ZendriUnsavedText : public ZendriApplicationFixture {
protected:
  void SetUp() override {
    ZendriApplicationFixture::SetUp();
    launch();
    // Quitting stops the projects, but leaves the process's queues to the other tests.
    zd::AppController::thisApplication()->setQueueStopper([](std::function<void()> done) { done(); });
  }
  void TearDown() override {
    ZendriApplicationFixture::TearDown();
    zd::AppController::thisApplication()->setQueueStopper({});
  }

  // What the document's saving stands at, and which windows show, for a failure's message.
  static std::string saveState(ZDOSXProjectWindowController& window) {
    std::string said;
    if (auto document = window.rootDocument()) {
      auto const error = document->lastWriteError();
      said += "writes in flight " + std::to_string(document->writesInFlight()) + ", unautosaved changes " +
              (document->hasUnautosavedChanges() ? "yes" : "no") + ", last write error " +
              (error ? error->message.getStdString() : std::string("none"));
      auto core = document->documentCommon();
      auto model = core ? core->model() : nullptr;
      said += ", the editor's text " +
              std::to_string(textView(window) ? textView(window)->toPlainText().size() : -1) +
              " characters, the document's " +
              std::to_string(model ? static_cast<long long>(model->contentsLength()) : -1) +
              ", its folder " +
              (QFileInfo::exists(QFileInfo(document->filePath()).path()) ? "there" : "gone");
    } else {
      said += "no platform document";
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible()) {
        said += "; shown: " + std::string(widget->metaObject()->className()) + " \"" +
                widget->windowTitle().toStdString() + "\"";
      }
    }
    return said;
  }

  // The folder a message names between quotation marks after "written to".
  static QString namedBackupFolder(QString const& message) {
    auto const match = QRegularExpression(QStringLiteral("written to \u201C([^\u201D]+)\u201D")).match(message);
    return match.hasMatch() ? match.captured(1) : QString();
  }

  // The message about a failed save, while it shows.
  static QMessageBox* failedSaveMessage() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box && box->isVisible() && box->objectName() == QStringLiteral("failedSaveMessage")) {
        return box;
      }
    }
    return nullptr;
  }

  // While it lives, freed memory is filled with garbage (glibc's allocator; a sanitiser catches
  // the same use by itself), so an object used after its end fails at once instead of by luck.
  struct FreedMemoryPoisoned {
    FreedMemoryPoisoned() { poison(0xA5); }
    ~FreedMemoryPoisoned() { poison(0); }
    static void poison([[maybe_unused]] int byte) {
#if defined(__GLIBC__)
      mallopt(M_PERTURB, byte);
#endif
    }
  };

  // Whether a file below the folder holds the text.
  static bool folderHolds(QString const& folder, QByteArray const& text) {
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      if (readFile(files.next()).contains(text)) {
        return true;
      }
    }
    return false;
  }
};

// Regression: closing an untitled window crashed the program every time (the window's event
// filter was deleted, with the window, inside the window's own close event).
TEST_F(ZendriUnsavedText, ClosingAnUntitledWindowAsksAndNeverCrashes) {
  FreedMemoryPoisoned const poisoned;
  QString const main = copyExampleProject();
  auto* project = openProject(main);
  ASSERT_NE(project, nullptr);

  // Nothing typed: no question, the window closes at once and the program lives on.
  auto* untitled = newDocument();
  ASSERT_NE(untitled, nullptr);
  untitled->zdWindow()->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return projectWindows().size() == 1; }, 10000));
  QTest::qWait(100);
  EXPECT_TRUE(shownDialogs.empty());

  untitled = newDocument();
  ASSERT_NE(untitled, nullptr);
  typeAtEnd(*untitled, "\nA thought worth keeping.");
  QString const kept = textView(*untitled)->toPlainText();

  // Cancel: the window and its text stay.
  pressInNextAlert("Cancel");
  untitled->zdWindow()->close();
  ASSERT_TRUE(waitForAnswers());
  ASSERT_FALSE(shownDialogs.empty());
  EXPECT_TRUE(shownDialogs.back().contains("Do you want to save the changes made to the document \u201CUntitled\u201D?"))
      << shownDialogs.back().toStdString();
  QTest::qWait(100);
  EXPECT_TRUE(untitled->zdWindow()->isVisible());
  EXPECT_EQ(textView(*untitled)->toPlainText(), kept);

  // Save: the save panel says where; the window closes once the file is written.
  QString const saved = folder.filePath("thought.tex");
  pressInNextAlert("Save");
  chooseInNextFilePanel(saved);
  untitled->zdWindow()->close();
  ASSERT_TRUE(waitForAnswers());
  EXPECT_TRUE(QTest::qWaitFor([&] { return projectWindows().size() == 1; }, 10000));
  EXPECT_EQ(readFile(saved), kept.toUtf8());

  // Don't Save: the text is let go, and nothing of it comes back as an autosave.
  untitled = newDocument();
  ASSERT_NE(untitled, nullptr);
  typeAtEnd(*untitled, "\nA passing thought.");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app->delegate()->documentController()->autosavedUntitledFiles().isEmpty(); }, 10000));
  pressInNextAlert("Don't Save");
  untitled->zdWindow()->close();
  ASSERT_TRUE(waitForAnswers());
  EXPECT_TRUE(QTest::qWaitFor([&] { return projectWindows().size() == 1; }, 10000));
  QTest::qWait(200);
  EXPECT_TRUE(app->delegate()->documentController()->autosavedUntitledFiles().isEmpty());
  // The other project's window lives on.
  EXPECT_EQ(projectWindows().front(), project);
  EXPECT_TRUE(project->zdWindow()->isVisible());
}

TEST_F(ZendriUnsavedText, QuitWithUnsavedTextAsksCancelKeepsItAndSaveWritesIt) {
  auto* untitled = newDocument();
  ASSERT_NE(untitled, nullptr);
  typeAtEnd(*untitled, "\nNot yet on any disk.");
  QString const kept = textView(*untitled)->toPlainText();

  pressInNextAlert("Cancel");
  ASSERT_TRUE(chooseMenuItem("quitZendriMenuItem"));
  ASSERT_TRUE(waitForAnswers());
  QTest::qWait(300);
  EXPECT_FALSE(app->hasEnded());
  EXPECT_TRUE(app->application().isRunning());
  EXPECT_TRUE(untitled->zdWindow()->isVisible());
  EXPECT_EQ(textView(*untitled)->toPlainText(), kept);

  QString const saved = folder.filePath("quit.tex");
  pressInNextAlert("Save");
  chooseInNextFilePanel(saved);
  ASSERT_TRUE(chooseMenuItem("quitZendriMenuItem"));
  ASSERT_TRUE(waitForAnswers());
  EXPECT_TRUE(QTest::qWaitFor([&] { return app->hasEnded(); }, 20000));
  EXPECT_EQ(readFile(saved), kept.toUtf8());
}

// Regression: a save that failed (a read-only or vanished folder) said nothing until Quit, and
// "Quit Anyway" then lost the edit with no emergency backup.
TEST_F(ZendriUnsavedText, AFailedSaveSaysWhyAtOnceAndQuittingAnywayKeepsACopy) {
  QString const main = copyExampleProject("doomed");
  auto* window = openProject(main);
  ASSERT_NE(window, nullptr);
  // The folder goes away under the open project (an unmounted disk): no write can happen. The
  // opening's run may be making its intermediate folder in it meanwhile; the removal is tried
  // again until nothing is left.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return QDir(QFileInfo(main).path()).removeRecursively(); }, 10000));

  typeAtEnd(*window, "\nwritten into thin air");
  QMessageBox* message = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (message = failedSaveMessage()) != nullptr; }, 60000))
      << "no message about the failed save; " << saveState(*window);
  QString const told = message->text() + "\n" + message->informativeText();
  EXPECT_TRUE(told.contains("\u201Cmain.tex\u201D could not be saved.")) << told.toStdString();
  EXPECT_TRUE(told.contains("No such file or directory")) << told.toStdString();
  QString const first = namedBackupFolder(told);
  ASSERT_FALSE(first.isEmpty()) << told.toStdString();
  EXPECT_TRUE(folderHolds(first, "written into thin air"));
  EXPECT_TRUE(window->rootDocument()->isDocumentEdited());
  // The message takes no key: typing goes on into the text while it shows.
  typeAtEnd(*window, " and more");
  EXPECT_TRUE(textView(*window)->toPlainText().endsWith("written into thin air and more"));
  // Turned to (a click on it), it takes the keys, and Return dismisses it. Regression: it could
  // never take the keyboard, so Return went on into the text behind it.
  QPointer<QMessageBox> shown = message;
  message->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown && shown->isActiveWindow() && QApplication::focusWidget(); }, 5000))
      << "the message cannot take the keyboard";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 5000));
  EXPECT_TRUE(textView(*window)->toPlainText().endsWith("written into thin air and more")) << "no line break typed";
  // Told once: later failures of the same document say nothing more.
  QTest::qWait(2500);
  EXPECT_EQ(failedSaveMessage(), nullptr);

  pressInNextAlert("Quit Anyway");
  ASSERT_TRUE(chooseMenuItem("quitZendriMenuItem"));
  ASSERT_TRUE(waitForAnswers(20000));
  QString const asked = shownDialogs.back();
  EXPECT_TRUE(asked.contains("Some documents could not be saved.")) << asked.toStdString();
  QString const last = namedBackupFolder(asked);
  ASSERT_FALSE(last.isEmpty()) << asked.toStdString();
  EXPECT_TRUE(folderHolds(last, "written into thin air and more"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return app->hasEnded(); }, 20000));
}

} // namespace
