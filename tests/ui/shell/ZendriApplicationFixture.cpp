// ZendriApplicationFixture: the program started by its own start-up, and a person's answers.
#include "tests/ui/shell/ZendriApplicationFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "core/app/AppController.h"
#include "core/parser/SubfilePool.h"
#include "core/settings/AlertInstance.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "platform/appkit/FilePanels.h"
#include "platform/appkit/Responder.h"
#include "tests/common/TestSupport.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXMainMenuManager.h"

namespace {

QString zendriFixtureButtonText(QAbstractButton const& button) { return button.text().remove('&'); }

// The dialog's title and the texts of its labels, one a line.
QString zendriFixtureDialogText(QDialog const& dialog) {
  QStringList texts{dialog.windowTitle()};
  for (QLabel const* label : dialog.findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty()) {
      texts.push_back(label->text());
    }
  }
  return texts.join('\n');
}

} // namespace

// Looks for a modal dialog at every turn of the loop (modal dialogs run loops of their own) and
// hands each new one to the next answer; while closing, it answers everything itself.
class ZendriApplicationFixture::DialogWatch {
public:
  explicit DialogWatch(ZendriApplicationFixture& fixture) : _fixture(fixture) {
    QObject::connect(&_timer, &QTimer::timeout, [this] { look(); });
    _timer.start(20);
  }
  bool closing = false;

  // As a window manager does: once a dialog has gone, the window that was active before it is
  // active again (the offscreen platform leaves no window active).
  void restoreActiveWindow() {
    QWidget* active = QApplication::activeWindow();
    if (active && !qobject_cast<QDialog*>(active)) {
      _lastWindow = active;
    } else if (!active && _lastWindow && _lastWindow->isVisible() && !QApplication::activeModalWidget()) {
      _lastWindow->activateWindow();
      QApplication::setActiveWindow(_lastWindow);
    }
  }

private:
  void look() {
    restoreActiveWindow();
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || dialog == _last) {
      return;
    }
    _last = dialog;
    _fixture.shownDialogs.push_back(zendriFixtureDialogText(*dialog));
    if (_fixture._answered < static_cast<int>(_fixture._answers.size())) {
      auto answer = _fixture._answers[static_cast<size_t>(_fixture._answered++)];
      // Answered from a turn of its own: a dialog the answer opens in turn (a file panel's
      // question) is seen by the next look, which a look still running would hold back.
      QPointer<QDialog> held = dialog;
      QTimer::singleShot(0, dialog, [held, answer] {
        if (held) {
          answer(*held);
        }
      });
      return;
    }
    if (closing) {
      // Closing the test's windows: unsaved text is let go, anything else is cancelled.
      for (auto* button : dialog->findChildren<QAbstractButton*>()) {
        QString const text = zendriFixtureButtonText(*button);
        if (text == QStringLiteral("Don't Save") || text == QStringLiteral("Close Without Saving")) {
          button->click();
          return;
        }
      }
      dialog->reject();
      return;
    }
    ADD_FAILURE() << "a dialog nobody expected: " << zendriFixtureDialogText(*dialog).toStdString();
    dialog->reject();
  }

  ZendriApplicationFixture& _fixture;
  QTimer _timer;
  QPointer<QDialog> _last;
  QPointer<QWidget> _lastWindow;
};

ZendriApplicationFixture::ZendriApplicationFixture() = default;
ZendriApplicationFixture::~ZendriApplicationFixture() = default;

void ZendriApplicationFixture::SetUp() {
  ASSERT_TRUE(folder.isValid());
  defaults = std::make_unique<hxc::UserDefaults>(hxc::String(folder.filePath("defaults.json").toStdString()));
  // A returning user: the guide was shown at an earlier launch.
  defaults->setBool(ZDOSXAppDelegate::kAppGuideShownKey, true);
  zdui::appkit::setUsesNativeFilePanels(false);
  _watch = std::make_unique<DialogWatch>(*this);
}

void ZendriApplicationFixture::launch(QStringList const& arguments) {
  ASSERT_FALSE(app) << "the application starts once per test";
  ZendriApplication::Options options = ZendriApplication::testOptions(folder.path(), defaults.get());
  adjustOptions(options);
  app = std::make_unique<ZendriApplication>(options);
  ASSERT_EQ(app->launch(arguments), ZendriApplication::Launch::started);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->delegate()->launchRequestOpened(); }, 10000));
}

void ZendriApplicationFixture::quitAndLaunchAgain() {
  ASSERT_TRUE(app);
  auto const application = zd::AppController::thisApplication();
  ASSERT_TRUE(application);
  application->setQueueStopper([](std::function<void()> done) { done(); });
  bool const chosen = chooseMenuItem("quitZendriMenuItem");
  bool const ended = chosen && QTest::qWaitFor([&] { return app->hasEnded(); }, 20000);
  application->setQueueStopper({});
  ASSERT_TRUE(ended) << "Quit did not end the application";
  app->finish();
  // The process of a quit program ends with its projects as they were (a quit closes none); this
  // one goes on, and the next launch must not find them open.
  for (auto const& each : application->workspaceControllers()) {
    application->workspaceIsClosing(each);
  }
  _releaseApplication();
  launch();
}

QString ZendriApplicationFixture::copyExampleProject(QString const& name) {
  auto const source = hxc::test::exampleProjectFolder();
  std::filesystem::path const target = std::filesystem::path(folder.path().toStdString()) / name.toStdString();
  std::error_code error;
  std::filesystem::copy(source, target, std::filesystem::copy_options::recursive, error);
  EXPECT_FALSE(error) << error.message();
  return QString::fromStdString((target / "main.tex").string());
}

QString ZendriApplicationFixture::writeFile(QString const& relativePath, QByteArray const& text) {
  QString const path = folder.filePath(relativePath);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  return path;
}

ZDOSXProjectWindowController* ZendriApplicationFixture::openProject(QString const& path) {
  if (!app) {
    launch();
    if (!app) {
      return nullptr;
    }
  }
  app->delegate()->openURLs({QUrl::fromLocalFile(path)});
  ZDOSXProjectWindowController* controller = nullptr;
  bool const opened = QTest::qWaitFor(
      [&] {
        controller = projectWindowFor(path);
        return controller && controller->zdWindow() && controller->zdWindow()->isVisible();
      },
      20000);
  if (!opened) {
    ADD_FAILURE() << "no project window came for " << path.toStdString();
    return nullptr;
  }
  controller->zdWindow()->resize(1200, 800);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->zdWindow(), 5000));
  activate(*controller);
  QFile file(path);
  if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !textView(*controller)->toPlainText().isEmpty(); }, 10000));
  }
  return controller;
}

ZDOSXProjectWindowController* ZendriApplicationFixture::newDocument() {
  size_t const before = projectWindows().size();
  if (!chooseMenuItem("NewDocumentMenuItem")) {
    ADD_FAILURE() << "File > New was not chosen";
    return nullptr;
  }
  ZDOSXProjectWindowController* made = waitForNewProjectWindow(before);
  if (made) {
    activate(*made);
  }
  return made;
}

ZDOSXProjectWindowController* ZendriApplicationFixture::waitForNewProjectWindow(size_t before) {
  ZDOSXProjectWindowController* made = nullptr;
  bool const came = QTest::qWaitFor(
      [&] {
        auto const windows = projectWindows();
        made = windows.size() > before ? windows.back() : nullptr;
        return made && made->zdWindow()->isVisible();
      },
      20000);
  if (!came) {
    ADD_FAILURE() << "no new project window came";
    return nullptr;
  }
  EXPECT_TRUE(QTest::qWaitForWindowExposed(made->zdWindow(), 5000));
  return made;
}

std::vector<ZDOSXProjectWindowController*> ZendriApplicationFixture::projectWindows() const {
  std::vector<ZDOSXProjectWindowController*> windows;
  auto application = zd::AppController::thisApplication();
  if (!application) {
    return windows;
  }
  for (auto const& each : application->workspaceControllers()) {
    auto platform = std::dynamic_pointer_cast<zd::MacWorkspaceController>(each);
    if (auto controller = platform ? platform->associatedWindowController() : nullptr) {
      windows.push_back(controller.get());
    }
  }
  return windows;
}

ZDOSXProjectWindowController* ZendriApplicationFixture::projectWindowFor(QString const& path) const {
  QString const wanted = zdui::appkit::DocumentController::canonicalPath(path);
  for (auto* controller : projectWindows()) {
    auto root = controller->rootDocument();
    if (root && zdui::appkit::DocumentController::canonicalPath(root->filePath()) == wanted) {
      return controller;
    }
  }
  return nullptr;
}

void ZendriApplicationFixture::activate(ZDOSXProjectWindowController& controller) {
  auto* window = controller.zdWindow();
  // The platform's focus window and the application's active window both move, as a click does.
  window->activateWindow();
  QApplication::setActiveWindow(window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000));
  if (auto* view = textView(controller)) {
    view->setFocus();
  }
}

zd::ZDOSXTextView* ZendriApplicationFixture::textView(ZDOSXProjectWindowController& controller) {
  auto* window = controller.zdWindow();
  return window && window->editor() ? window->editor()->textView() : nullptr;
}

void ZendriApplicationFixture::answerNextDialog(std::function<void(QDialog&)> answer) {
  _answers.push_back(std::move(answer));
}

void ZendriApplicationFixture::pressInNextAlert(QString const& button) {
  answerNextDialog([button](QDialog& dialog) {
    QStringList seen;
    for (auto* each : dialog.findChildren<QAbstractButton*>()) {
      if (zendriFixtureButtonText(*each) == button) {
        each->click();
        return;
      }
      seen.push_back(zendriFixtureButtonText(*each));
    }
    ADD_FAILURE() << "no button \"" << button.toStdString() << "\" among " << seen.join(", ").toStdString();
    dialog.reject();
  });
}

void ZendriApplicationFixture::chooseInNextFilePanel(QString const& path) {
  answerNextDialog([path](QDialog& dialog) {
    QPointer<QFileDialog> panel = qobject_cast<QFileDialog*>(&dialog);
    if (!panel) {
      ADD_FAILURE() << "the dialog is not a file panel: " << zendriFixtureDialogText(dialog).toStdString();
      dialog.reject();
      return;
    }
    // The whole path typed into the name field, as a person may: it holds whatever folder the
    // panel shows (the panel's own folder changes only later).
    QPointer<QLineEdit> name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
      ADD_FAILURE() << "the file panel has no name field";
      panel->reject();
      return;
    }
    // The panel puts the name it proposes back into the field while its folder loads, which may
    // come after the field was typed into: the path is typed until it stays, as a person who
    // looks before pressing Save would.
    name->setFocus();
    int steady = 0;
    for (int look = 0; look < 40 && steady < 3; ++look) {
      if (name->text() == path) {
        ++steady;
      } else {
        steady = 0;
        name->setText(path);
      }
      QTest::qWait(50);
      if (!panel || !name) {
        return;
      }
    }
    // A file the panel selected in its list (the proposed name's) would win over the typed path.
    for (auto* list : panel->findChildren<QAbstractItemView*>()) {
      list->clearSelection();
    }
    static_cast<QDialog&>(*panel).accept(); // the panel's own checks run (an existing file asks)
  });
}

bool ZendriApplicationFixture::waitForAnswers(int milliseconds) {
  bool const answered =
      QTest::qWaitFor([&] { return _answered >= static_cast<int>(_answers.size()) && !QApplication::activeModalWidget(); },
                      milliseconds);
  if (_watch) {
    _watch->restoreActiveWindow();
  }
  return answered;
}

void ZendriApplicationFixture::pressKey(ZDOSXProjectWindowController& controller, Qt::Key key,
                                        Qt::KeyboardModifiers modifiers) {
  activate(controller);
  QTest::keyClick(textView(controller), key, modifiers);
}

void ZendriApplicationFixture::typeAtEnd(ZDOSXProjectWindowController& controller, QString const& text) {
  auto* view = textView(controller);
  ASSERT_NE(view, nullptr);
  activate(controller);
  QTextCursor cursor = view->textCursor();
  cursor.movePosition(QTextCursor::End);
  view->setTextCursor(cursor);
  view->setFocus();
  QStringList const lines = text.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      QTest::keyClick(view, Qt::Key_Return);
    }
    QTest::keyClicks(view, lines[i]);
  }
}

bool ZendriApplicationFixture::chooseMenuItem(std::string const& name) {
  auto* menus = app ? app->delegate()->mainMenuManager() : nullptr;
  QAction* item = menus ? menus->item(name) : nullptr;
  if (!item) {
    ADD_FAILURE() << "no menu item " << name;
    return false;
  }
  if (_watch) {
    _watch->restoreActiveWindow();
  }
  // As when its menu opens: the item is enabled exactly when the responder chain answers it.
  zdui::appkit::validateItems({item});
  if (!item->isEnabled()) {
    return false;
  }
  item->trigger();
  return true;
}

QString ZendriApplicationFixture::listedIssues(ZDOSXProjectWindowController const& controller) {
  QString listed;
  auto const log = controller.shownLog();
  for (auto const& issue : log ? log->allIssues() : zd::TypesetLog::Issues{}) {
    listed += QString::fromStdString(issue->text().getStdString()) + u'\n';
  }
  return listed;
}

QByteArray ZendriApplicationFixture::readFile(QString const& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void ZendriApplicationFixture::TearDown() {
  // A test whose assertion failed may have left its observer, which holds that test's locals.
  ZDOSXProjectWindowController::setWindowCreatedObserver({});
  if (_watch) {
    _watch->closing = true;
  }
  if (app && app->delegate()) {
    for (auto* controller : projectWindows()) {
      if (controller->workspaceController()) {
        controller->performClose();
      }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return projectWindows().empty(); }, 20000));
    // Closing saves the documents on the write queue; the folder goes with the fixture.
    auto documents = app->delegate()->documentController();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !documents || documents->documents().empty(); }, 20000));
    if (auto* menus = app->delegate()->mainMenuManager()) {
      menus->closeOrganiser();
    }
  }
  _releaseApplication();
  _watch.reset();
  zdui::appkit::setUsesNativeFilePanels(true);
}

void ZendriApplicationFixture::_releaseApplication() {
  app.reset();
  ZDOSXDocumentController::setSharedDocumentController(nullptr);
  zd::SubfilePool::setDocumentOpener(nullptr); // the opener over the document controller
  zd::AlertInstance::setPresenter(nullptr);     // the delegate's, when a fixture let it install one
  if (auto application = zd::AppController::thisApplication()) {
    application->registerDisplay(nullptr);
  }
}
