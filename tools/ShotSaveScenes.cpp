// The saving scenes of zendri-shot.
#include "platform/appkit/Application.h"
#include "tools/ShotSaveScenes.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <iostream>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "platform/appkit/FilePanels.h"
#include "platform/appkit/Responder.h"
#include "platform/appkit/XvfbServer.h"
#include "tools/ShotSceneEnvironment.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZendriApplication.h"

namespace zdshot {

namespace {

// The first project window the application shows, once it holds an editor.
ZDOSXProjectWindowController* saveShotWindow() {
  // Answers null until a project window is visible, so it can be polled while the application is
  // still opening one.
  auto app = zd::AppController::thisApplication();
  if (!app) {
    return nullptr;
  }
  for (auto const& each : app->workspaceControllers()) {
    auto platform = std::dynamic_pointer_cast<zd::MacWorkspaceController>(each);
    if (auto controller = platform ? platform->associatedWindowController() : nullptr;
        controller && controller->zdWindow() && controller->zdWindow()->isVisible()) {
      // A bare pointer: the shared one ends with this function, so the caller may use it only
      // while the application keeps that window's controller.
      return controller.get();
    }
  }
  return nullptr;
}

// The dialog's picture: the whole screen under X (the dialog over its window), else the dialog.
bool saveShotPicture(QDialog& dialog, std::string const& output) {
  QTest::qWait(400);
  QPixmap picture;
  // Window 0 is the whole screen. Where the platform is not X, or the grab comes back empty, the
  // dialog's own pixels are taken instead.
  if (QScreen* screen = dialog.screen(); screen && QGuiApplication::platformName() == "xcb") {
    picture = screen->grabWindow(0);
  }
  if (picture.isNull()) {
    picture = dialog.grab();
  }
  if (!picture.save(QString::fromStdString(output), "PNG")) {
    std::cerr << "zendri-shot: cannot write " << output << "\n";
    return false;
  }
  std::cout << output << " (" << picture.width() << " x " << picture.height() << " pixels, "
            << QGuiApplication::platformName().toStdString() << ")\n";
  return true;
}

} // namespace

// The run function tells just "save-changes" apart and treats any other name as the save panel, so
// ask this first.
bool isSaveShotScene(std::string const& scene) { return scene == "save-changes" || scene == "save-panel"; }

int runSaveShotScene(std::string const& scene, std::string const& output, bool offscreen, int argc, char** argv) {
  QTemporaryDir home;
  if (!prepareShotHome(home)) {
    return 1;
  }
  zdui::appkit::XvfbServer xvfb;
  if (!prepareShotDisplay(xvfb, offscreen, 1280, 800)) {
    return 1;
  }
  bool saved = false;
  {
    QApplication qtApplication(argc, argv);
    // Whatever the scene's windows and controllers leave posted goes before the application does.
    zdui::appkit::PostedEventsDeliveryAtExit const deliveryAtExit;
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The timer below finds the dialog as Qt's active modal widget and may grab it as a widget,
    // which calls for a panel that Qt draws itself.
    zdui::appkit::setUsesNativeFilePanels(false);
    // Lives in the scratch home and is declared before the application, which gets a pointer to
    // it, so it is destroyed after the application.
    hxc::UserDefaults defaults(hxc::String(home.filePath("defaults.json").toStdString()));
    // Has to be set before launch(), so that the guide counts as already shown and does not come
    // up in the scene.
    defaults.setBool(ZDOSXAppDelegate::kAppGuideShownKey, true);
    ZendriApplication application(ZendriApplication::testOptions(home.path(), &defaults));
    if (application.launch({}) != ZendriApplication::Launch::started) {
      std::cerr << "zendri-shot: the application did not start\n";
      return 1;
    }
    (void)QTest::qWaitFor([&] { return application.delegate()->launchRequestOpened(); }, 10000);
    zdui::appkit::ResponderChain::shared().sendAction("newDocument:", nullptr);
    ZDOSXProjectWindowController* window = nullptr;
    // The condition assigns as well as tests: the wait ends with window pointing to the first
    // visible project window.
    if (!QTest::qWaitFor([&] { return (window = saveShotWindow()) != nullptr; }, 20000)) {
      std::cerr << "zendri-shot: no window of an untitled document came\n";
      return 1;
    }
    window->zdWindow()->resize(1100, 700);
    (void)QTest::qWaitForWindowExposed(window->zdWindow(), 5000);
    window->zdWindow()->activateWindow();
    auto* text = window->zdWindow()->editor()->textView();
    text->setFocus();
    // Key events pass through the editor as a person's typing would. They give the document an
    // unsaved change, without which closing the window would have nothing to ask about.
    QTest::keyClicks(text, QStringLiteral("An essay that has no file yet."));
    QTest::qWait(300);
    // The picture is taken once the dialog shows; then it is dismissed and everything closes.
    QTimer look;
    // A modal dialog may hold the call that opened it until it is closed, so the picture is taken
    // from a timer, which still fires inside the dialog's own event loop.
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) {
        return;
      }
      // Stopped before the picture: saveShotPicture() runs the event loop for 400 ms, in which a
      // timer of 50 ms would fire again and start further pictures of the same dialog.
      look.stop();
      saved = saveShotPicture(*dialog, output);
      // Rejecting is the answer of Cancel, so nothing is saved and the window stays for the steps
      // below.
      dialog->reject();
    });
    // Started before the action that opens the dialog, as nothing after that action may run until
    // the dialog is gone.
    look.start(50);
    if (scene == "save-changes") {
      window->zdWindow()->close();
    } else {
      zdui::appkit::ResponderChain::shared().sendAction("saveDocument:", nullptr, text);
    }
    (void)QTest::qWaitFor([&] { return saved; }, 10000);
    // Also covers the case that no dialog came within 10 seconds: the timer must not catch one
    // that appears during the shut-down.
    look.stop();
    // The scene lets its text go.
    if (auto root = window->rootDocument()) {
      // The typed text is still unsaved after the cancelled dialog. With the autosave dropped and
      // the change count cleared, the termination below has no reason to ask about it again.
      root->discardAutosave();
      root->updateChangeCount(zdui::appkit::Document::ChangeKind::cleared);
    }
    // The end may take several turns of the event loop, so it is waited for before finish(), at
    // most 20 seconds.
    application.application().terminate();
    (void)QTest::qWaitFor([&] { return application.hasEnded(); }, 20000);
    application.finish();
  }
  xvfb.stop();
  return saved ? 0 : 1;
}

} // namespace zdshot
