// The project window's scene of zendri-shot.
#include "tools/ShotProjectOpenScene.h"
#include "core/typeset/TypesetRoute.h"
#include "tools/ShotSceneEnvironment.h"
#include "tools/TypesetRouteChoice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

#include "common/platform/UserDefaults.h"
#include "common/system/AppFolders.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/settings/Settings.h"
#include "core/typeset/EngineRunMarkers.h"
#include "core/typeset/ParseTypesetTraits.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/XvfbServer.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace zdshot {

namespace {

// The application's delegate, which runs the scene once launching has finished.
class ProjectShotDelegate final : public ZDOSXAppDelegate {
public:
  ProjectShotDelegate(Options options, ProjectOpenShotOptions shot) : ZDOSXAppDelegate(options), _shot(std::move(shot)) {}

  // The scene is put off to the first turn of the event loop, so that launching has returned
  // before it starts; the scene then runs nested loops of its own while it waits. The application
  // is terminated whether or not a picture was saved, and _saved keeps the outcome for afterwards.
  void applicationDidFinishLaunching(zdui::appkit::Application& application) override {
    ZDOSXAppDelegate::applicationDidFinishLaunching(application);
    _application = &application;
    QTimer::singleShot(0, qApp, [this] {
      _saved = runScene();
      // The orderly shut-down: documents saved, projects and queues stopped.
      _application->terminate();
    });
  }
  [[nodiscard]] bool saved() const { return _saved; }

private:
  // The typesetting traits of the root's first parse, once it has ended (null when it does not
  // end in time or the root has no parse).
  static std::shared_ptr<zd::ParseTypesetTraits> sensedTraitsOfRoot(zd::WorkspaceController& workspace,
                                                                     int timeoutMs) {
    std::shared_ptr<zd::ParseTypesetTraits> sensed;
    // The predicate stores what it tests, so the value that ended the wait is the one returned. A
    // timeout leaves it null, which is not a failure: the scene goes on without the extra runs.
    if (!QTest::qWaitFor([&] { return (sensed = zdtools::sensedRunsOfRoot(workspace.rootDocumentCommon())) != nullptr; },
                         timeoutMs)) {
      std::cerr << "zendri-shot: the root file was not parsed in time; no bibliography or index runs\n";
    }
    return sensed;
  }

  // Opens the project, arranges its window and then takes one of three ways: typing a reference,
  // waiting for a notice in the pages, or typesetting with the built-in engine. Only the last
  // starts a run, and only it prints the log's issues. The waits keep the event loop turning, so
  // opening, parsing and typesetting go on behind them.
  bool runScene() {
    std::shared_ptr<ZDOSXProjectWindowController> controller;
    // Registered before the project is opened, as the window may be made during that call.
    ZDOSXProjectWindowController::setWindowCreatedObserver(
        [&controller](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
    auto documents = documentController();
    if (!documents) {
      std::cerr << "zendri-shot: no document controller\n";
      return false;
    }
    bool answered = false;
    documents->openDocumentWithContentsOfPath(
        QFileInfo(QString::fromStdString(_shot.project)).absoluteFilePath(),
        [&answered](auto workspace, auto root, auto error) {
          (void)workspace;
          (void)root;
          answered = true;
          if (error) {
            std::cerr << "zendri-shot: the project did not open: " << error->message.getStdString() << "\n";
          }
        });
    auto const timeout = _shot.timeoutSeconds * 1000;
    // An answer ends the wait as well as a window does, so a project that is refused fails at once
    // and not after the full minute. This limit is fixed; the later waits use the timeout from the
    // options.
    if (!QTest::qWaitFor([&] { return controller != nullptr || answered; }, 60000) || !controller) {
      std::cerr << "zendri-shot: no project window opened for " << _shot.project << "\n";
      return false;
    }
    // Taken off once the window is known, so that another window made later cannot replace the
    // controller.
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    auto workspace = controller->workspaceController();
    auto* window = controller->zdWindow();
    window->setWindowFrame(hxc::Rect(40, 40, _shot.width, _shot.height));
    window->setCurrentMainViewLayout(hxc::kProjectDisplayPaneLayoutSideBySide);
    window->setOutlineVisible(true);
    // Any other value leaves the sidebar on the pane it opened with.
    if (_shot.sidebarTab == "files" && window->sidebar() != nullptr) {
      window->sidebar()->showFileBrowserPane();
    }
    // Our own engine, started as the Typeset command starts it.
    auto settings = workspace ? workspace->typesetSettings() : nullptr;
    // The settings are also null when there is no workspace, so this one test covers both, and the
    // code below may dereference workspace.
    if (!settings) {
      std::cerr << "zendri-shot: the project has no typesetting settings\n";
      return false;
    }
    // The engine is chosen by hand, as in the configuration sheet, but the bibliography and index
    // runs stay those sensed from the root's first parse (what the sheet keeps when sensing is
    // switched off): without them our engine's chain has no BibTeX or index step.
    auto const sensedRuns = sensedTraitsOfRoot(*workspace, timeout);
    if (_shot.refCompletion) {
      return typeReference(*controller);
    }
    // No run is started here: the notice has to come from the opening of the project itself, as it
    // does after the marks of a crash. Any text that is not empty counts; its wording is not
    // compared.
    if (_shot.waitForNotice) {
      auto* pane = window->pdfViews() ? window->pdfViews()->primaryPDFView() : nullptr;
      if (!pane || !QTest::qWaitFor([pane] { return !pane->noticeText().isEmpty(); }, timeout)) {
        std::cerr << "zendri-shot: the pages showed no notice within " << _shot.timeoutSeconds << " s\n";
        return false;
      }
      return save(window);
    }
    // Has to come before the command below, so that the run it starts uses this engine and the
    // sensed runs.
    zd::overrideTypesetRoute(*settings, zd::TypesetRouteOverride::BuiltInEngine, sensedRuns);
    controller->typesetMenuItemSelected();
    auto* views = window->pdfViews();
    bool const typeset = QTest::qWaitFor(
        [&] {
          // That no run is in progress is also true before the run has begun, so a shown log is
          // asked for as well, and a document in the viewer shows that there are pages to picture.
          // The typesetter and the view are fetched anew at each turn, since they may appear late.
          auto typesetter = workspace->typesetController();
          return controller->shownLog() != nullptr && typesetter && !typesetter->typesetInProgress() && views &&
                 views->primaryPDFView() && views->primaryPDFView()->displayingDocument();
        },
        timeout);
    // A timeout does not return here: no picture is saved, but the issues are still printed below,
    // which may tell why the run did not get there.
    if (!typeset) {
      std::cerr << "zendri-shot: the project was not typeset within " << _shot.timeoutSeconds << " s\n";
    }
    if (typeset && _shot.live && !typesetLive(*workspace, *window, timeout)) {
      return false;
    }
    bool const saved = typeset && save(window);
    if (auto log = controller->shownLog()) {
      auto const issues = log->allIssues();
      std::cout << "Typeset log: " << issues.size() << (issues.size() == 1 ? " issue" : " issues") << "\n";
      for (auto const& issue : issues) {
        std::cout << "  " << issue->file().getStdString();
        if (issue->texLineNumber() > 0) {
          std::cout << ":" << issue->texLineNumber();
        }
        std::cout << ": " << zdtools::typesetIssueKindName(issue->type()) << ": " << issue->text().getStdString() << "\n";
      }
    }
    std::cout.flush();
    return saved;
  }

  // Live typesetting chosen as the configuration sheet chooses it; true once the bar's badge
  // reads "LIVE", its fade ended, and the live run is over.
  static bool typesetLive(zd::WorkspaceController& workspace, ZDOSXProjectWindow& window, int timeout) {
    auto settings = workspace.typesetSettings();
    settings->groupChanges([&] { settings->params()->setBehaviour(zd::TypesetBehaviourLive); });
    // If any link of this chain is missing the badge is null, and the function fails without
    // waiting.
    auto* badge = window.projectToolbar() && window.projectToolbar()->typesetBar()
                      ? window.projectToolbar()->typesetBar()->typesetKindView()
                      : nullptr;
    bool const live = badge && QTest::qWaitFor(
                                   [&] {
                                     auto typesetter = workspace.typesetController();
                                     // The text alone is not enough: during the fade the picture
                                     // could catch the badge half drawn, and during the run the
                                     // pages could still change.
                                     return badge->label()->text() == QStringLiteral("LIVE") && !badge->runningFade() &&
                                            typesetter && !typesetter->typesetInProgress();
                                   },
                                   timeout);
    if (!live) std::cerr << "zendri-shot: the typeset bar did not come to read LIVE\n";
    return live;
  }

  // "\ref{" typed as a person types it after the first paragraph's last word; the picture holds
  // the window and the completion list with its card. A project without a label (the bundled
  // example) gets one on its Conclusion's heading first, so that there is a label to offer.
  bool typeReference(ZDOSXProjectWindowController& controller) {
    auto* window = controller.zdWindow();
    zd::ZDOSXTextView* view = window && window->editor() ? window->editor()->textView() : nullptr;
    if (!view) {
      std::cerr << "zendri-shot: the project window has no editor\n";
      return false;
    }
    // The window is shown and made active before the typing, so that the editor can take the focus
    // and the list has a window on the screen to open over.
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window, 5000);
    // One label anywhere in the root is enough to leave the text alone. With neither a label nor
    // this heading nothing is inserted, and the scene goes on.
    if (!view->toPlainText().contains(QStringLiteral("\\label{"))) {
      QString const heading = QStringLiteral("\\section{Conclusion}");
      int const place = static_cast<int>(view->toPlainText().indexOf(heading));
      if (place >= 0) {
        // The heading has 20 characters, so one found at 500 gives 520, just behind its closing
        // brace. The range has length 0: the label is inserted and replaces nothing.
        int const end = place + static_cast<int>(heading.size());
        view->insertText(u"\\label{sec:concl}", hxc::Range(end, 0));
      }
    }
    // Searched for only after the insertion above, which shifts the positions of all text behind
    // it.
    int const at = static_cast<int>(view->toPlainText().indexOf(QStringLiteral("scrolls both sides.")));
    if (at < 0) {
      std::cerr << "zendri-shot: the root has no first paragraph to type after\n";
      return false;
    }
    QTextCursor cursor = view->textCursor();
    // The phrase has 19 characters: found at 300, it puts the cursor at 319, right after the full
    // stop, so the line goes on as "scrolls both sides. See \ref{".
    cursor.setPosition(at + static_cast<int>(QStringLiteral("scrolls both sides.").size()));
    view->setTextCursor(cursor);
    view->setFocus();
    // Sent as single key events, unlike the label above, so that the editor's own key handling
    // sees the opening brace as it would from a keyboard.
    QTest::keyClicks(view, QStringLiteral(" See \\ref{"));
    // The labels are offered once the text has been parsed again: asked again as the next key
    // would ask until then.
    if (!QTest::qWaitFor(
            [view] {
              if (!view->autocompleteWindowShowing()) view->showCompletesAtStage(0);
              return view->autocompleteWindowShowing();
            },
            20000)) {
      std::cerr << "zendri-shot: no completion list came for \\ref{\n";
    }
    // Gives the list and its card time to be drawn before the picture is taken.
    QTest::qWait(500);
    QWidget* list = view->autocompleteWindowShowing() ? view->autocompletePopover().window() : nullptr;
    QRect area = window->frameGeometry();
    if (list) {
      // The list may reach past the window, so the picture covers both. A window of 1200 x 800 at
      // 40, 40 and a list of 300 x 200 at 1100, 700 give an area of 1360 x 860 at 40, 40. Without
      // a list it stays the window's frame.
      area = area.united(list->frameGeometry());
    }
    QPixmap picture;
    if (QScreen* screen = window->screen(); screen && QGuiApplication::platformName() == "xcb") {
      // Window 0 stands for the whole screen, which is how the list, a window of its own, gets
      // into the picture. The fallback below draws the project window alone.
      picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    }
    if (picture.isNull()) {
      picture = window->grab();
    }
    QDir().mkpath(QFileInfo(QString::fromStdString(_shot.output)).absolutePath());
    if (!picture.save(QString::fromStdString(_shot.output), "PNG")) {
      std::cerr << "zendri-shot: cannot write " << _shot.output << "\n";
      return false;
    }
    std::cout << "Screenshot: " << QFileInfo(QString::fromStdString(_shot.output)).absoluteFilePath().toStdString()
              << " (" << picture.width() << " x " << picture.height() << " pixels)\n";
    return true;
  }

  // Used for the typeset pages and for the notice, where one window is the whole picture. A wait
  // that ends without the window being exposed is not an error; the picture is tried all the same.
  bool save(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window, 5000);
    // The pages are drawn in the background: give the renderer its turns.
    QTest::qWait(1500);
    QPixmap picture;
    if (QScreen* screen = window->screen(); screen && QGuiApplication::platformName() == "xcb") {
      // On xcb this reads the pixels from the screen, so anything lying over the window would be
      // in the picture; that is why it is raised first. Other platforms, and a grab that gives
      // nothing, have the widget draw itself.
      picture = screen->grabWindow(window->winId());
    }
    if (picture.isNull()) {
      picture = window->grab();
    }
    // Makes the folders that are missing on the way to the picture, since saving does not create
    // them.
    QDir().mkpath(QFileInfo(QString::fromStdString(_shot.output)).absolutePath());
    if (!picture.save(QString::fromStdString(_shot.output), "PNG")) {
      std::cerr << "zendri-shot: cannot write " << _shot.output << "\n";
      return false;
    }
    std::cout << "Screenshot: " << QFileInfo(QString::fromStdString(_shot.output)).absoluteFilePath().toStdString()
              << " (" << picture.width() << " x " << picture.height() << " pixels)\n";
    return true;
  }

  ProjectOpenShotOptions _shot;
  zdui::appkit::Application* _application = nullptr;
  // Stays false if the application ends before the scene has finished.
  bool _saved = false;
};

} // namespace

// Only recognises the names. What sets the scenes apart reaches runScene through fields of the
// options, such as live, refCompletion and waitForNotice.
bool isProjectOpenShotScene(std::string const& scene) {
  return scene == "project-window" || scene == "project-window-live" || scene == "project-ref-completion" ||
         scene == "project-fatal-stop" || scene == "project-held-after-crash";
}

namespace {

// What a process killed while the engine typeset the root leaves in the engine-run markers' folder:
// its own folder, whose lock nobody holds, with the run's marker; the markers then read it.
bool leaveTheMarksOfACrash(std::string const& root) {
  QString const folder = QString::fromStdString(hxc::applicationSupportDirectory().getStdString()) + "/EngineRuns";
  QString const process = folder + "/proc-0-scene";
  // Opening the file creates it but takes no lock on it, and that is what makes its process look
  // dead.
  QFile lock(process + "/lock");
  QFile run(process + "/run-1");
  // The folder is made first in this chain, because neither file could be opened without it.
  if (!QDir().mkpath(process) || !lock.open(QIODevice::WriteOnly) || !run.open(QIODevice::WriteOnly)) {
    std::cerr << "zendri-shot: cannot leave the marks of a crash in " << folder.toStdString() << "\n";
    return false;
  }
  run.write(QFileInfo(QString::fromStdString(root)).absoluteFilePath().toUtf8() + "\n");
  // Closed before the markers are pointed at the folder, so that the path is on the disk when they
  // read it.
  run.close();
  if (auto error = zd::EngineRunMarkers::shared()->setFolder(hxc::String(folder.toStdString()))) {
    std::cerr << "zendri-shot: " << error->message.getStdString() << "\n";
    return false;
  }
  return true;
}

} // namespace

// Answers 0 for a saved picture, 2 for a missing or wrong project and 1 for every other failure.
// The order of the steps counts: the scratch home comes before anything that writes to the
// application's folders, and the scale and the display before the application that reads them.
int runProjectOpenShotScene(ProjectOpenShotOptions const& options, int argc, char** argv) {
  if (options.project.empty() || !QFileInfo(QString::fromStdString(options.project)).isFile()) {
    std::cerr << "zendri-shot: the project-window scene needs --project <root file>\n";
    return 2;
  }
  QTemporaryDir home;
  if (!prepareShotHome(home)) {
    return 1;
  }
  if (options.scale != 1) {
    ::setenv("QT_SCALE_FACTOR", std::to_string(options.scale).c_str(), 1);
  }
  // Follows prepareShotHome, so that the marks go to the scratch home, and comes before the
  // launch, so that the project is opened with them in place.
  if (options.heldAfterCrash && !leaveTheMarksOfACrash(options.project)) {
    return 1;
  }
  zdui::appkit::XvfbServer xvfb;
  // The size is in device pixels and grows with the scale: a scale of 2 asks for 2800 x 1800,
  // which still leaves 1400 x 900 units for the window's frame.
  if (!prepareShotDisplay(xvfb, options.offscreen, static_cast<int>(1400 * options.scale), static_cast<int>(900 * options.scale))) {
    return 1;
  }
  bool const saved = runShotApplication(argc, argv, home, [&](ZDOSXAppDelegate::Options const& appOptions) {
    return std::make_shared<ProjectShotDelegate>(appOptions, options);
  });
  // Stopped only after the application has ended, as its windows live on this server.
  xvfb.stop();
  return saved ? 0 : 1;
}

} // namespace zdshot
