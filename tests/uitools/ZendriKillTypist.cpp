// The child process of the application's kill tests (tests/ui/shell/ZendriKillTest.cpp): Zendri
// started by its own start-up (ZendriApplication, exactly as `zendri` starts it: the user's
// folders, the single-instance socket, the signal handlers, the alert presenter), with a typist
// that works in its windows as a person would. The parent kills it with SIGKILL at moments of its
// choosing and starts it again.
//
//   zendri_kill_typist <round> type [FILE]   reports what the launch opened, then types into the
//                                           project of main.tex and into a new untitled
//                                           document, pressing Ctrl+S in the project now and then
//   zendri_kill_typist <round> quit          reports what the launch opened, then quits in order
//                                           (an untitled document's question is answered
//                                           "Don't Save")
//
// Output lines, each behind the steady clock's milliseconds when it was said: "restored <path>"
// per project window with a file, "untitled <text>" per untitled one (the text percent-encoded),
// "ready" once typing starts (the untitled document's last line "END." is typed and autosaved by
// then), "main <n>" after the n-th word typed into main.tex, "note <n>" after the n-th word typed
// into the untitled document, "dialog <text>" for any dialog that shows (and is dismissed),
// "error <text>" when something cannot be done.
// From "ready" on, what the machine withholds is told too, so that the parent can tell a slow
// machine from a slow program: "late <ms>" when a 20 ms beat of the event loop comes that much
// later than asked, "writing main" / "wrote main" (and the same of "note") when writes of the
// document's text start being under way and when none is any more; every fifth word, "state main:
// ..." tells the editor's length, the document's and whether it has changes not yet autosaved.
// Main.tex's words are " m<round>_<n>", typed before "\bibliographystyle"; the untitled
// document's are "u<round>_<n> ", typed before its "END.".
// Exit status: the application's (0 after an orderly quit), 2 on bad arguments.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/app/AppController.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Responder.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZendriApplication.h"
#include "ui/viewer/ZDOutputViewerRenderPool.h"

namespace {

// Each line goes out behind the moment it is said, in milliseconds of the steady clock, which on
// Linux is the system's monotonic clock and so the parent's too: what a loaded machine keeps in
// the pipe for a while (or until after the kill) is still placed when it was said.
void say(QString const& line) {
  auto const now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  std::fprintf(stdout, "%lld %s\n", static_cast<long long>(now.count()), line.toUtf8().constData());
  std::fflush(stdout);
}

std::vector<std::shared_ptr<ZDOSXProjectWindowController>> typistWindows() {
  std::vector<std::shared_ptr<ZDOSXProjectWindowController>> windows;
  auto app = zd::AppController::thisApplication();
  if (!app) {
    return windows;
  }
  for (auto const& each : app->workspaceControllers()) {
    auto platform = std::dynamic_pointer_cast<zd::MacWorkspaceController>(each);
    if (auto controller = platform ? platform->associatedWindowController() : nullptr) {
      windows.push_back(controller);
    }
  }
  return windows;
}

zd::ZDOSXTextView* typistText(ZDOSXProjectWindowController& controller) {
  auto* window = controller.zdWindow();
  return window && window->editor() ? window->editor()->textView() : nullptr;
}

class Typist {
public:
  Typist(ZendriApplication& application, QString round, bool quit)
      : _application(application), _round(std::move(round)), _quit(quit) {
    QObject::connect(&_dialogs, &QTimer::timeout, [this] { _answerDialogs(); });
    _dialogs.start(50);
  }

  void start() {
    _waitFor([this] { return _launchSettled(); }, 30000, QStringLiteral("the launch did not settle"), [this] { _report(); });
  }

private:
  // Runs then once the condition holds (looked at every 50 ms), or says why not and stops.
  void _waitFor(std::function<bool()> condition, int milliseconds, QString const& failure, std::function<void()> then) {
    auto deadline = std::make_shared<int>(milliseconds / 50);
    auto look = std::make_shared<std::function<void()>>();
    // The look holds itself until it ends; what it runs then is taken out of it first.
    *look = [condition, deadline, failure, then, look] {
      if (condition()) {
        auto const next = then;
        *look = nullptr;
        next();
        return;
      }
      if (--*deadline <= 0) {
        say("error " + failure);
        *look = nullptr;
        return;
      }
      QTimer::singleShot(50, [look] {
        if (*look) {
          auto const again = *look;
          again();
        }
      });
    };
    auto const first = *look;
    first();
  }

  // The launch has opened what it will: the same windows for half a second, each with its text.
  bool _launchSettled() {
    auto delegate = _application.delegate();
    if (!delegate || !delegate->launchRequestOpened()) {
      return false;
    }
    auto const windows = typistWindows();
    for (auto const& window : windows) {
      auto root = window->rootDocument();
      if (!root || !window->zdWindow()->isVisible() ||
          (!root->isUntitled() && typistText(*window)->toPlainText().isEmpty())) {
        return false;
      }
    }
    if (windows.size() != _lastCount) {
      _lastCount = windows.size();
      _stableLooks = 0;
      return false;
    }
    return ++_stableLooks >= 10;
  }

  void _report() {
    for (auto const& window : typistWindows()) {
      auto root = window->rootDocument();
      if (root->isUntitled()) {
        say("untitled " + QString::fromLatin1(QUrl::toPercentEncoding(typistText(*window)->toPlainText())));
      } else {
        say("restored " + root->filePath());
        if (root->filePath().endsWith("/main.tex")) {
          _main = window;
        }
      }
    }
    if (_quit) {
      say("ready");
      _application.application().terminate();
      return;
    }
    if (!_main) {
      say("error no window of main.tex");
      return;
    }
    // A new untitled document, from the File menu's action.
    auto const before = typistWindows();
    zdui::appkit::ResponderChain::shared().sendAction("newDocument:", nullptr, typistText(*_main));
    _waitFor(
        [this, before] {
          for (auto const& window : typistWindows()) {
            auto root = window->rootDocument();
            bool const isNew = std::find(before.begin(), before.end(), window) == before.end();
            if (isNew && root && root->isUntitled() && window->zdWindow()->isVisible()) {
              _note = window;
              return true;
            }
          }
          return false;
        },
        20000, QStringLiteral("no untitled document came"), [this] {
               auto* text = typistText(*_note);
               text->setFocus();
               QTest::keyClicks(text, QStringLiteral("END."));
               QTextCursor start = text->textCursor();
               start.movePosition(QTextCursor::Start);
               text->setTextCursor(start);
               // Typing starts once "END." is on disk: from then on every autosave holds it.
               _waitFor([this] { return !_note->rootDocument()->hasUnautosavedChanges(); }, 20000,
                        QStringLiteral("the untitled document was not autosaved"), [this] {
                          _placeMainCaret();
                          say("ready");
                          _startBeat();
                          _typeNext();
                        });
             });
  }

  void _placeMainCaret() {
    auto* text = typistText(*_main);
    int const at = text->toPlainText().indexOf(QStringLiteral("\\bibliographystyle"));
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(at < 0 ? 0 : at);
    text->setTextCursor(cursor);
  }

  void _typeNext() {
    ++_count;
    QTest::keyClicks(typistText(*_main), QStringLiteral(" m%1_%2").arg(_round).arg(_count));
    say(QStringLiteral("main %1").arg(_count));
    QTest::keyClicks(typistText(*_note), QStringLiteral("u%1_%2 ").arg(_round).arg(_count));
    say(QStringLiteral("note %1").arg(_count));
    if (_count % 5 == 0) {
      _tellState(*_main, QStringLiteral("main"));
    }
    if (_count % 15 == 0) {
      // Ctrl+S in the project's window, as a person presses it.
      QApplication::setActiveWindow(_main->zdWindow());
      typistText(*_main)->setFocus();
      QTest::keyClick(typistText(*_main), Qt::Key_S, Qt::ControlModifier);
      say(QStringLiteral("save %1").arg(_count));
    }
    QTimer::singleShot(60, [this] { _typeNext(); });
  }

  void _startBeat() {
    QObject::connect(&_beat, &QTimer::timeout, [this] { _onBeat(); });
    _beat.setTimerType(Qt::PreciseTimer);
    _beatClock.start();
    _beat.start(kBeatMs);
  }

  void _onBeat() {
    qint64 const late = _beatClock.restart() - kBeatMs;
    if (late > 10) {
      say(QStringLiteral("late %1").arg(late));
    }
    auto tellWrites = [](ZDOSXProjectWindowController& window, bool& underWay, QString const& kind) {
      auto root = window.rootDocument();
      bool const now = root && root->writesInFlight() > 0;
      if (now != underWay) {
        underWay = now;
        say((now ? "writing " : "wrote ") + kind);
      }
    };
    tellWrites(*_main, _mainWriting, QStringLiteral("main"));
    tellWrites(*_note, _noteWriting, QStringLiteral("note"));
  }

  // Where the typing stands in the document: the editor's characters, the document's text, and
  // whether it has changes not yet autosaved.
  static void _tellState(ZDOSXProjectWindowController& window, QString const& kind) {
    auto root = window.rootDocument();
    auto core = root ? root->documentCommon() : nullptr;
    auto model = core ? core->model() : nullptr;
    say(QStringLiteral("state %1: editor %2, text %3, unautosaved %4, edited %5")
            .arg(kind)
            .arg(typistText(window) ? typistText(window)->toPlainText().size() : -1)
            .arg(model ? model->contentsLength() : -1)
            .arg(root && root->hasUnautosavedChanges() ? 1 : 0)
            .arg(root && root->isDocumentEdited() ? 1 : 0));
  }

  void _answerDialogs() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) {
      return;
    }
    QStringList texts{dialog->windowTitle()};
    for (auto* label : dialog->findChildren<QLabel*>()) {
      texts.push_back(label->text());
    }
    say("dialog " + texts.join(' ').simplified());
    for (auto* button : dialog->findChildren<QAbstractButton*>()) {
      if (button->text().remove('&') == QStringLiteral("Don't Save")) {
        button->click();
        return;
      }
    }
    dialog->reject();
  }

  ZendriApplication& _application;
  QString _round;
  bool _quit;
  QTimer _dialogs;
  static constexpr int kBeatMs = 20;
  QTimer _beat;
  QElapsedTimer _beatClock;
  bool _mainWriting = false;
  bool _noteWriting = false;
  std::size_t _lastCount = 0;
  int _stableLooks = 0;
  int _count = 0;
  std::shared_ptr<ZDOSXProjectWindowController> _main;
  std::shared_ptr<ZDOSXProjectWindowController> _note;
};

} // namespace

int main(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  // Whatever the application's windows, controllers and typist leave posted goes before the
  // QApplication does, on every way out.
  zdui::appkit::PostedEventsDeliveryAtExit const deliveryAtExit;
  QStringList const arguments = QApplication::arguments().mid(1);
  if (arguments.size() < 2 || (arguments[1] != "type" && arguments[1] != "quit")) {
    std::fprintf(stderr, "usage: zendri_kill_typist <round> type [FILE] | <round> quit\n");
    return 2;
  }
  int status = 0;
  {
    ZendriApplication application(ZendriApplication::programOptions());
    if (application.launch(arguments.mid(2)) != ZendriApplication::Launch::started) {
      say("error the launch did not start the application");
      return 2;
    }
    Typist typist(application, arguments[0], arguments[1] == "quit");
    QTimer::singleShot(0, [&typist] { typist.start(); });
    status = application.run();
    application.finish();
    ZDOutputViewerRenderPool::stopSharedForExit();
  }
  return status;
}
