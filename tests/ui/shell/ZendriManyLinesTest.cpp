// A file of a great many short lines (data logged into a comment block), opened in a window made
// by the program's own start-up: the window answers while the file opens, and what is typed
// meanwhile reaches the text.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"

namespace {

class ZendriManyLines : public ZendriApplicationFixture {
protected:
  // A document whose 200,000 lines of comment stand between its start and its end.
  static QByteArray manyLines() {
    QByteArray text("\\documentclass{article}\n\\begin{document}\nHello.\n");
    char line[32];
    for (int i = 1; i <= 200000; ++i) {
      std::snprintf(line, sizeof line, "%% Line %06d\n", i);
      text += line;
    }
    text += "\\end{document}\n";
    return text;
  }

  void TearDown() override {
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    ZendriApplicationFixture::TearDown();
  }

  // The many lines opened in a window; as soon as the window is made, the action, then (once
  // what it posted has been handled) whether the lines were still coming: the loop answered
  // before they were all in. The probe, if any, looks at the view then.
  struct OpenedWhileComing {
    ZDOSXProjectWindowController* controller = nullptr;
    QPointer<zd::ZDOSXTextView> view;
    bool answeredWhileComing = false;
  };
  OpenedWhileComing openActingAtOnce(std::function<void(zd::ZDOSXTextView*)> const& act,
                                     std::function<void(zd::ZDOSXTextView*)> const& probe = {}) {
    QString const path = writeFile(QStringLiteral("many/main.tex"), manyLines());
    OpenedWhileComing opened;
    bool served = false;
    ZDOSXProjectWindowController::setWindowCreatedObserver([&](ZDOSXProjectWindowController& made) {
      opened.view = made.zdWindow()->editor()->textView();
      QTimer::singleShot(0, [&] {
        zd::ZDOSXTextView* view = opened.view;
        if (!view) {
          return;
        }
        act(view);
        QMetaObject::invokeMethod(
            view,
            [&] {
              served = true;
              opened.answeredWhileComing =
                  opened.view && opened.view->document()->blockCount() < opened.view->textStorage().numberOfLines();
              if (opened.answeredWhileComing && probe) {
                probe(opened.view);
              }
            },
            Qt::QueuedConnection);
      });
    });
    opened.controller = openProject(path);
    EXPECT_TRUE(opened.controller != nullptr && opened.view);
    EXPECT_TRUE(QTest::qWaitFor([&] { return served; }, 20000));
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    return opened;
  }

  static void postKey(QObject* to, int key, Qt::KeyboardModifiers modifiers, QString const& text = QString()) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
  }
};

// The window's editor put the whole text into its layout's document before the window first
// showed, and its line numbers laid half of it out at the first paint: for seconds nothing the
// loop had been given ran, a key typed then among it. Now the text shows from its start and the
// rest comes in steps: a timer set as the window is made runs while lines are still coming, and
// the key it types lands at the caret, in the editor and in the document, with every line there.
TEST_F(ZendriManyLines, AKeyTypedWhileTheFileOpensReachesTheTextAndTheLoopAnswersMeanwhile) {
  QByteArray const text = manyLines();
  QString const path = writeFile(QStringLiteral("many/main.tex"), text);

  bool served = false;
  bool linesStillComing = false;
  QPointer<zd::ZDOSXTextView> view;
  ZDOSXProjectWindowController::setWindowCreatedObserver([&](ZDOSXProjectWindowController& made) {
    view = made.zdWindow()->editor()->textView();
    QTimer::singleShot(0, [&] {
      served = true;
      linesStillComing = view && view->document()->blockCount() < view->textStorage().numberOfLines();
      if (view) {
        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
      }
    });
  });
  auto* controller = openProject(path);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return served; }, 20000));
  EXPECT_TRUE(linesStillComing) << "the loop ran nothing until every line was in the editor";

  // The key, at the caret where the text opened, in the editor, its layout and the document.
  auto model = controller->workspaceController()->rootDocumentCommon()->model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->textStorage().string().front() == u'x'; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->document()->blockCount() == view->textStorage().numberOfLines(); }, 60000));
  EXPECT_EQ(view->document()->firstBlock().text(), QStringLiteral("x\\documentclass{article}"));
  EXPECT_EQ(view->document()->findBlockByNumber(200002).text(), QStringLiteral("% Line 200000"));
  EXPECT_EQ(view->mirrorText(), view->expectedMirrorText());
  EXPECT_EQ(model->contentsLength(), text.size() + 1);
  EXPECT_EQ(model->substringWithRange(hxc::Range(0, 2)).getStdString(), "x\\");
}

// Ctrl+End while the lines still come into the editor took the rest of them in at once: the
// window answered nothing for seconds (4 s on 14 MB). The caret goes to the end once the end is
// in, the loop answering meanwhile, and a key typed after Ctrl+End goes to the end.
TEST_F(ZendriManyLines, CtrlEndWhileTheFileOpensGoesToTheEndWithTheLoopAnswering) {
  // Meanwhile the view stands at the end, and the caret, which cannot yet, is not shown.
  bool probed = false;
  OpenedWhileComing const opened = openActingAtOnce(
      [](zd::ZDOSXTextView* view) { postKey(view, Qt::Key_End, Qt::ControlModifier); },
      [&](zd::ZDOSXTextView* view) {
        probed = true;
        EXPECT_EQ(view->cursorWidth(), 0);
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
      });
  QPointer<zd::ZDOSXTextView> const view = opened.view;
  ASSERT_TRUE(view);
  EXPECT_TRUE(opened.answeredWhileComing) << "Ctrl+End took every line in before the loop ran again";
  EXPECT_TRUE(probed);
  int64_t const end = view->textStorage().length();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->textCursor().position() == end; }, 60000)) << "the caret reaches the end";
  EXPECT_GT(view->cursorWidth(), 0) << "the caret shows again at the end";
  QTest::keyClicks(view, QStringLiteral("y"));
  EXPECT_EQ(view->textStorage().string().back(), u'y');
  EXPECT_EQ(view->mirrorText(), view->expectedMirrorText());
}

// A key typed after Ctrl+End while the lines still came took them all in at once before it
// showed (3-4 s on a million lines). The text goes to the end at once, in the document too; the
// lines before it come in steps meanwhile, and the caret stands after the text once they are in.
TEST_F(ZendriManyLines, TextTypedAfterCtrlEndWhileTheFileOpensGoesToTheEndWithoutWaitingForTheLines) {
  OpenedWhileComing const opened = openActingAtOnce([](zd::ZDOSXTextView* view) {
    postKey(view, Qt::Key_End, Qt::ControlModifier);
    // A capital comes after its Shift, pressed on its own; then a typo and its correction.
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
    postKey(view, Qt::Key_O, Qt::ShiftModifier, QStringLiteral("O"));
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier));
    postKey(view, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    postKey(view, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    postKey(view, Qt::Key_Backspace, Qt::NoModifier);
  });
  QPointer<zd::ZDOSXTextView> const view = opened.view;
  ASSERT_TRUE(view);
  EXPECT_TRUE(opened.answeredWhileComing) << "the keys after Ctrl+End took every line in before the loop ran again";
  auto const model = opened.controller->workspaceController()->rootDocumentCommon()->model();
  int64_t const fileLength = static_cast<int64_t>(manyLines().size());
  std::string const tail = "\\end{document}\nOk";
  EXPECT_EQ(model->substringFromIndex(model->contentsLength() - static_cast<int64_t>(tail.size())).getStdString(), tail);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->document()->blockCount() == view->textStorage().numberOfLines(); }, 60000));
  int64_t const end = view->textStorage().length();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->textCursor().position() == end; }, 20000)) << "the caret goes after the text";
  EXPECT_EQ(view->document()->lastBlock().text(), QStringLiteral("Ok"));
  EXPECT_EQ(view->mirrorText(), view->expectedMirrorText());
  // The correction and the typing are an undo step each: undone, the text ends as the file did.
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view->document()->lastBlock().text(), QStringLiteral("Okx"));
  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model->contentsLength(), fileLength);
  EXPECT_EQ(view->mirrorText(), view->expectedMirrorText());
}

// A drag of the scroller to the end while the lines still come took the rest of them in at once,
// the window answering nothing for seconds and the view not moving. The view now shows the lines
// as they come, the loop answering meanwhile, and the end once it is in.
TEST_F(ZendriManyLines, TheScrollerDraggedToTheEndWhileTheFileOpensShowsTheEndWithTheLoopAnswering) {
  // A click there before the lines have come has nothing to stand on: the caret stays, and the
  // lines keep coming in steps.
  int clickedBlock = -1;
  bool comingAfterClick = false;
  OpenedWhileComing const opened = openActingAtOnce(
      [](zd::ZDOSXTextView* view) { view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum()); },
      [&](zd::ZDOSXTextView* view) {
        QPoint const nearBottom(20, view->viewport()->height() - 10);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, nearBottom);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, nearBottom);
        clickedBlock = view->textCursor().block().blockNumber();
        comingAfterClick = view->document()->blockCount() < view->textStorage().numberOfLines();
      });
  QPointer<zd::ZDOSXTextView> const view = opened.view;
  ASSERT_TRUE(view);
  EXPECT_TRUE(opened.answeredWhileComing) << "the scroll took every line in before the loop ran again";
  EXPECT_EQ(clickedBlock, 0) << "the click moved the caret to a line it did not show";
  EXPECT_TRUE(comingAfterClick) << "the click took every line in at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->document()->blockCount() == view->textStorage().numberOfLines(); }, 60000));
  // The scroller at its end shows the last lines.
  QScrollBar* scroller = view->verticalScrollBar();
  scroller->setValue(scroller->maximum());
  QCoreApplication::processEvents();
  int const shown = view->cursorForPosition(QPoint(4, view->viewport()->height() - 4)).block().blockNumber();
  EXPECT_GE(shown, view->document()->blockCount() - 3) << "the view shows line " << shown + 1;
  EXPECT_EQ(view->mirrorText(), view->expectedMirrorText());
}

} // namespace
