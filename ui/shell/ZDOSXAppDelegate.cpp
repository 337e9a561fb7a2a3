// ZDOSXAppDelegate: start-up, termination, URLs and handed-over files.
#include "ui/shell/ZDOSXAppDelegate.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <thread>

#include "common/platform/UserDefaults.h"
#include "common/system/AppFolders.h"
#include "common/system/Log.h"
#include "core/app/AppController.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/Settings.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/workspace/WorkspaceController.h"
#include "core/workspace/WorkspaceControllerDisplay.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/FilePanels.h"
#include "platform/appkit/NotificationCenter.h"
#include "platform/appkit/QtAlertPresenter.h"
#include "platform/appkit/StringBridge.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/kit/utilities/ZDRevealInFileManager.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"
#include "ui/projectwindow/ZDProjectWindowContext.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXGlobals.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/shared/ZDOSXSSBUtils.h"
#include "ui/shell/ZDOSXAppGuide.h"
#include "ui/shell/ZDOSXCloudServices.h"
#include "ui/shell/ZDOSXDocumentControllerOpener.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "ui/shell/ZDOSXPlatformAppControllerAdaptor.h"
#include "ui/shell/ZDUpdater.h"
#include "web/AccountManager.h"

namespace {

// Returned by reference so that callers can fill or replace the one centre. It lives outside the
// delegate because the posting method is static and is used from callbacks that hold no delegate.
// It stays null until a centre is set or the first notification is posted.
std::shared_ptr<zdui::appkit::UserNotificationCentre>& zdosxNotificationCentre() {
  static std::shared_ptr<zdui::appkit::UserNotificationCentre> centre;
  return centre;
}

// Weak, so that the shared accessor does not keep the delegate alive past its owner.
std::weak_ptr<ZDOSXAppDelegate>& zdosxSharedDelegate() {
  static std::weak_ptr<ZDOSXAppDelegate> delegate;
  return delegate;
}

} // namespace

// The fallback reads _options, not the parameter, because the parameter has already been moved
// from. The caller keeps ownership of a defaults store passed in; it must outlive the delegate.
ZDOSXAppDelegate::ZDOSXAppDelegate(Options options)
    : _options(std::move(options)), _defaults(_options.defaults ? _options.defaults : &hxc::UserDefaults::standard()) {}

ZDOSXAppDelegate::~ZDOSXAppDelegate() = default;

// Null before init() has run and again once the delegate is destroyed, so callers must check the
// result.
std::shared_ptr<ZDOSXAppDelegate> ZDOSXAppDelegate::sharedAppDelegate() { return zdosxSharedDelegate().lock(); }

// Builds the application's objects in order of need. The delegate must already be held by a
// shared_ptr, since weak_from_this() and shared_from_this() are used here; init() therefore cannot
// move into the constructor. A second call returns at once, which lets
// applicationDidFinishLaunching call it whether or not it has run before.
void ZDOSXAppDelegate::init() {
  if (_initialised) {
    return;
  }
  _initialised = true;
  zdosxSharedDelegate() = weak_from_this();
  // A.2: the error stream goes to the capped error log.
  if (_options.redirectLogs) {
    // Done before the other steps so that what they log already reaches the file.
    hxc::redirectLogOutputToFiles({}, zdui::appkit::toHXString(OSXPermanentErrorLogPath()));
  }
  _step("A.redirectLogs");
  // The file-system manager learns of the web account before anything makes it, so that cloud
  // projects get their file system when the user signs in.
  installFileSystemServices();
  // A.3: the core's warm-up, each task on a queue of its own.
  if (_options.backgroundTasks) {
    zd::AppController::startBackgroundInitialisationTasks();
  }
  _step("A.backgroundInitialisation");
  if (_options.installAlertRunner) {
    zdui::appkit::QtAlertPresenter::install();
  }
  // A.4: the distribution check, in the background; only its log line comes back.
  if (_options.backgroundTasks) {
    // The thread is detached and captures nothing, so it does not depend on the delegate's
    // lifetime. The log call is posted to qApp and so runs on the main loop.
    std::thread([] {
      auto manager = zd::TexliveDistributionManager::defaultManager();
      if (manager && !manager->activeDistribution()) {
        QTimer::singleShot(0, qApp, [] {
          ZDErr("Invalid default TeX distribution (%@) removed from user defaults",
                hxc::UserDefaults::standard().stringForKey("texbin"));
        });
      }
    }).detach();
  }
  _step("A.distributionCheck");

  // The interface's own objects: the document controller, the menu and the Organiser.
  QString autosave = _options.autosaveFolder;
  if (autosave.isEmpty()) {
    autosave = QString::fromStdString(hxc::applicationSupportDirectory().getStdString()) + "/Autosave Information";
  }
  _documentController = std::make_shared<ZDOSXDocumentController>(autosave, _defaults);
  ZDOSXDocumentController::setSharedDocumentController(_documentController);
  // Included files found by the parsers open as platform documents too.
  _documentController->installAsSubfileDocumentOpener();
  _documentController->setAutosaveDelay(_options.autosaveDelay);
  // One opener serves both the Organiser and the linked files below, so both routes end in the
  // same document controller.
  auto opener = std::make_shared<ZDOSXDocumentControllerOpener>(_documentController);
  auto context = ZDOSXOrganiserContext::standard();
  context.documentOpener = opener;
  zdosx::connectOrganiserToCloud(context);
  // Weak, because the delegate owns the Organiser manager, which keeps these lambdas in its
  // context: a strong pointer would form a cycle and neither would be freed. With the delegate
  // gone, the lists are answered as empty.
  std::weak_ptr<ZDOSXAppDelegate> const session = weak_from_this();
  context.cloudProjectsAwaitingSignIn = [session] {
    auto const self = session.lock();
    return self ? self->cloudProjectsAwaitingSignIn() : QStringList();
  };
  context.installUpdate = [] { zdosx::installUpdate(); };
  context.cloudProjectsAskedForBeforeSignIn = [session] {
    auto const self = session.lock();
    return self ? self->cloudProjectsAskedForBeforeSignIn() : QStringList();
  };
  _organiserManager = std::make_unique<ZDOSXOrganiserManager>(std::move(context));
  _connectOrganiserToWindows();
  // Files linked for the sandbox open through the same document layer.
  ZDOSXSSBUtils::Environment linking;
  linking.opener = opener;
  ZDOSXSSBUtils::setEnvironment(std::move(linking));
  // Made after the Organiser manager, to which it receives a bare pointer, and before the project
  // window context, which keeps a bare pointer to this menu manager. Keep the three in this order.
  _mainMenuManager = std::make_unique<ZDOSXMainMenuManager>();
  _mainMenuManager->setOrganiserManager(_organiserManager.get());
  _mainMenuManager->setDocumentController(_documentController);
  _installProjectWindowContext();
  _mainMenuManager->showError = [](QString const& title, QString const& text) {
    zdui::appkit::Alert alert;
    alert.setMessageText(title);
    alert.setInformativeText(text);
    alert.addButton(QStringLiteral("OK"));
    alert.runModal();
  };
  // Called once the manager has its Organiser, its document controller and its error alert, so the
  // items are built against a complete manager.
  _mainMenuManager->createMenuItems();

  // These actions work without any window, as the responder stands at the end of the chain. Each
  // holds the controller weakly and does nothing once it is gone.
  _documentControllerResponder = std::make_shared<zdui::appkit::ActionTableResponder>();
  std::weak_ptr<ZDOSXDocumentController> weakController = _documentController;
  _documentControllerResponder->addAction("newDocument:", [weakController](QObject*) {
    if (auto controller = weakController.lock()) {
      controller->newDocument();
    }
  });
  _documentControllerResponder->addAction("openDocument:", [weakController](QObject*) {
    zdui::appkit::OpenPanel panel;
    panel.setTitle(QStringLiteral("Open"));
    panel.setDirectory(ZDOSXGlobals::lastSaveURL());
    panel.setAllowedExtensions({"tex", "ltx", "bib", "sty", "cls", "md", "txt", "Rnw", "zendri"});
    // Cancelling the panel, or accepting it with no path, opens nothing. Otherwise the first path
    // is the one opened.
    if (panel.runModal() != zdui::appkit::kModalResponseOK || panel.paths().isEmpty()) {
      return;
    }
    // Locked after the panel has closed, not before: the modal panel runs the event loop, and the
    // controller may go away in that time.
    if (auto controller = weakController.lock()) {
      controller->openDocumentWithContentsOfPath(panel.paths().front(), {});
    }
  });
  _documentControllerResponder->addAction(
      "clearRecentDocuments:",
      [weakController](QObject*) {
        if (auto controller = weakController.lock()) {
          controller->clearRecentDocuments();
        }
      },
      [weakController] {
        // The availability test for the command: it is off while the list of recent documents is
        // empty.
        auto controller = weakController.lock();
        return controller && !controller->recentDocumentPaths().isEmpty();
      });
  _registerApplicationResponders();
}

// Builds the whole list each time and hands it over as weak pointers, so registering keeps none of
// the responders alive. The order matters: an earlier responder gets the first chance to answer an
// action.
void ZDOSXAppDelegate::_registerApplicationResponders() {
  // At the end of every chain: the application (once launched), this delegate, the document
  // controller.
  std::vector<std::weak_ptr<zdui::appkit::Responder>> responders;
  if (_application != nullptr) {
    responders.emplace_back(_application->responder());
  }
  responders.emplace_back(std::weak_ptr<zdui::appkit::Responder>(shared_from_this()));
  responders.emplace_back(_documentControllerResponder);
  zdui::appkit::ResponderChain::shared().setApplicationResponders(std::move(responders));
}

void ZDOSXAppDelegate::_installProjectWindowContext() {
  // What the project windows need of the application, handed down to them.
  auto context = std::make_shared<ZDProjectWindowContext>();
  context->documentController = _documentController;
  // The bare pointer is used only after the delegate has been locked and still holds this same
  // manager. If either has changed, the window gets a null menu bar instead of a call through a
  // dangling pointer.
  ZDOSXMainMenuManager const* menus = _mainMenuManager.get();
  std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
  context->makeMenuBar = [weak, menus]() -> QMenuBar* {
    auto self = weak.lock();
    return self && self->_mainMenuManager.get() == menus ? menus->makeWindowMenuBar() : nullptr;
  };
  // The window code reports its creation as a notification with the delegate as sender, so
  // observers of the notification need no direct link to the window.
  context->windowControllerCreated = [weak] {
    if (auto self = weak.lock()) {
      zdui::appkit::NotificationCenter::defaultCenter().postNotification(kWindowCreatedNotificationName, self.get());
    }
  };
  context->openTexDistributionPreferences = [weak] {
    if (auto self = weak.lock()) {
      self->navigateToTexlivePage();
    }
  };
  context->postUserNotification = [](QString const& title, QString const& subtitle) {
    postUserNotificationWithTitle(title, subtitle, QString());
  };
  _projectWindowContext = context;
  ZDProjectWindowContext::installShared(context);
}

// Called from the factory without a delegate. The context is set before safeInit so that it is
// already there while the controller initialises. A failed initialisation is logged and answered
// with null.
std::shared_ptr<zd::AppWorkspaceController> ZDOSXAppDelegate::makeWorkspaceController(
    std::shared_ptr<ZDProjectWindowContext const> const& windows, std::shared_ptr<zd::Workspace> const& workspace,
    std::shared_ptr<zd::AppController> const& owner) {
  auto controller = std::make_shared<zd::MacWorkspaceController>();
  controller->setContext(windows);
  if (auto error = controller->safeInit(workspace, owner)) {
    // The application controller answers the open as failed and tells the user.
    ZDErr("ZDOSXAppDelegate: the workspace controller could not be made: %@", error->message);
    return nullptr;
  }
  return controller;
}

// Finishes the launch in fixed steps. _application is stored before init() so that the responder
// list made there can already include the application.
void ZDOSXAppDelegate::applicationDidFinishLaunching(zdui::appkit::Application& application) {
  _application = &application;
  init();
  // Repeats the registration for the case where init() ran earlier by itself: it returned at once
  // just now, and its list was made while _application was still null.
  _registerApplicationResponders();
  // B.1: a project window's creation closes the Organiser (windowControllerCreated).
  _observeProjectWindowCreation();
  _step("B.closeOrganiserOnProjectWindow");
  // B.2
  auto settings = zd::Settings::sharedSettings();
  // The Organiser appears when the launch options allow it and the user's setting asks for it.
  // Without settings it stays closed.
  if (_options.showOrganiser && settings && settings->osxShowOrganiserOnLaunch()) {
    _mainMenuManager->showOrganiserIfNecessary();
  }
  _step("B.showOrganiser");
  // B.3: URL events arrive through handleURLEvent (the single-instance server and argv).
  _step("B.urlHandler");
  // B.4
  auto app = zd::AppController::thisApplication();
  if (app) {
    // The factory keeps its own shared pointer to the context, so opening a project does not
    // depend on the delegate still being there.
    std::shared_ptr<ZDProjectWindowContext const> windows = _projectWindowContext;
    app->setWorkspaceControllerFactory(
        [windows](std::shared_ptr<zd::Workspace> const& workspace, std::shared_ptr<zd::AppController> const& owner) {
          return makeWorkspaceController(windows, workspace, owner);
        });
    // Every opened project gets its project window.
    app->setDefaultLoadCallbacks(zdosx::projectWindowPartialLoadCallback(_projectWindowContext),
                                 zdosx::projectWindowFullLoadCallback());
    // Started after the factory and the load callbacks are in place, so a project opened by the
    // preload finds both.
    app->startPreload();
  }
  _step("B.startPreload");
  // B.5
  _platformAdaptor = std::make_shared<zd::PlatformAppControllerCocoaAdaptor>(weak_from_this());
  // The adaptor holds the delegate weakly and is made even without an application controller;
  // there is then nothing to register it with.
  if (app) {
    app->registerDisplay(_platformAdaptor);
  }
  _step("B.registerDisplay");
  // B.6
  zdosx::setupUpdater(_mainMenuManager.get());
  _step("B.setupUpdater");
  // B.7
  showAppGuideIfNotSeen();
  _step("B.appGuide");
}

// Begins an asynchronous ending: questions about untitled documents, then saving, then stopping
// the core. Because "later" is returned, each path from here must end in a
// replyToApplicationShouldTerminate call. A path that forgot it would leave the application
// waiting.
zdui::appkit::TerminateReply ZDOSXAppDelegate::applicationShouldTerminate(zdui::appkit::Application& application) {
  zdui::appkit::Application* target = &application;
  std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
  // The session stays as it is while the application ends: windows that close now are not
  // closed by the user.
  if (_sessionTimer) {
    _sessionTimer->stop();
  }
  // Put off to the next turn of the loop, so that "later" has been returned before a question is
  // shown or a reply is sent.
  QTimer::singleShot(0, qApp, [weak, target] {
    auto self = weak.lock();
    if (!self || !self->_documentController) {
      _stopEverythingAndReply(target);
      return;
    }
    // First the untitled documents with text: Save, Don't Save or Cancel for each; then every
    // edited document is written.
    self->_askAboutUntitledDocuments([weak, target](bool proceed) {
      auto self = weak.lock();
      // Two cases share this branch. When the user cancelled and the delegate is alive, session
      // recording starts again and the reply is false. When the delegate is gone, the reply is
      // true, since no one is left to carry on.
      if (!proceed || !self) {
        if (self) {
          self->_startRecordingSession();
        }
        target->replyToApplicationShouldTerminate(!self);
        return;
      }
      self->_saveAllAndStop(target);
    });
  });
  return zdui::appkit::TerminateReply::later;
}

// Uses no delegate, so that the ending can complete after the delegate has gone. Without an
// application controller there is nothing to stop and the reply is sent at once.
void ZDOSXAppDelegate::_stopEverythingAndReply(zdui::appkit::Application* target) {
  auto app = zd::AppController::thisApplication();
  if (!app) {
    target->replyToApplicationShouldTerminate(true);
    return;
  }
  // The reply may come from any thread; the application carries it to the main thread.
  app->prepareToTerminate([target] { target->replyToApplicationShouldTerminate(true); });
}

// Collects the documents that need a question, then asks about them one at a time. With A, B and C
// waiting, "proceed" for A and Cancel for B, C is not asked about and completion gets false. With
// none waiting, completion gets true before this method returns.
void ZDOSXAppDelegate::_askAboutUntitledDocuments(std::function<void(bool proceed)> completion) {
  // One question after another; each answer (a save may come later) holds the rest.
  struct Questions : std::enable_shared_from_this<Questions> {
    std::vector<std::shared_ptr<ZDOSXDocument>> asking;
    std::function<void(bool)> completion;
    size_t next = 0;
    void askNext() {
      if (next >= asking.size()) {
        completion(true);
        return;
      }
      // Each pending answer holds the shared Questions object, which keeps the list and the
      // completion alive after _askAboutUntitledDocuments has returned.
      auto self = shared_from_this();
      // next is advanced before the question is asked, so an answer that arrives inside this very
      // call moves on to the following document and does not repeat this one.
      asking[next++]->askBeforeClosing([self](bool proceed) {
        if (proceed) {
          self->askNext();
        } else {
          self->completion(false);
        }
      });
    }
  };
  auto questions = std::make_shared<Questions>();
  questions->completion = std::move(completion);
  // The list is taken once, before the first question; documents opened while a question is
  // showing are not added to it.
  for (auto const& each : _documentController->documents()) {
    auto document = std::dynamic_pointer_cast<ZDOSXDocument>(each);
    if (document && document->needsCloseQuestion()) {
      questions->asking.push_back(document);
    }
  }
  questions->askNext();
}

// Saves the documents within the time limit from the options, then either stops the core or
// returns to normal work. The terminating flag covers just the saving: the callback clears it
// first, so it is already off if the user decides not to quit.
void ZDOSXAppDelegate::_saveAllAndStop(zdui::appkit::Application* target) {
  std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
  _documentController->setTerminating(true);
  _documentController->saveAllForTermination(_options.saveTimeout, [weak, target](auto failed, bool timedOut) {
    auto self = weak.lock();
    if (self) {
      self->_documentController->setTerminating(false);
    }
    if (!failed.empty() && self) {
      QStringList names;
      for (auto const& document : failed) {
        // An untitled document has no path the user would recognise, so its display name is
        // listed.
        names.append(document->isUntitled() ? document->displayName() : document->filePath());
      }
      // Nothing typed is lost by quitting anyway: every open document is copied first.
      QString failure;
      // Written before the question, because the alert's text depends on the outcome: an empty
      // folder means that no copy was made, and the closing sentence changes accordingly.
      QString const folder = ZDOSXDocumentController::writeEmergencyBackup(failure);
      bool quit = false;
      // When set, this function answers in place of the alert and receives the same names and the
      // timeout flag.
      if (self->quitWithUnsavedQuestion) {
        quit = self->quitWithUnsavedQuestion(names, timedOut);
      } else {
        zdui::appkit::Alert alert;
        alert.setMessageText(timedOut ? QStringLiteral("Some documents are still being saved.")
                                      : QStringLiteral("Some documents could not be saved."));
        QString why;
        for (auto const& document : failed) {
          if (auto error = document->lastWriteError()) {
            why += QStringLiteral("\n") + QString::fromStdString(error->message.getStdString());
          }
        }
        alert.setInformativeText(names.join('\n') + why + QStringLiteral("\n\n") +
                                 ZDOSXDocumentController::emergencyBackupSentence(folder, failure) +
                                 (folder.isEmpty() ? QStringLiteral(" If you quit now, their latest changes are lost.")
                                                   : QStringLiteral(" If you quit now, their latest changes are "
                                                                    "only in that copy.")));
        alert.addButton(QStringLiteral("Don't Quit"));
        alert.addButton(QStringLiteral("Quit Anyway"));
        // Button 0 is "Don't Quit", so Escape keeps the application open. "Quit Anyway" is the
        // second button added and is therefore returned as kFirstButtonReturn + 1.
        alert.setEscapeButton(0);
        quit = alert.runModal() == zdui::appkit::Alert::kFirstButtonReturn + 1;
      }
      // Staying open undoes the start of the ending: the session is recorded again, then false is
      // sent. The core has not been told to stop yet, so work can continue.
      if (!quit) {
        self->_startRecordingSession();
        target->replyToApplicationShouldTerminate(false);
        return;
      }
    }
    // Reached only when quitting is settled, after a full save or after "Quit Anyway". It must
    // come before the core is stopped, while the projects are still open to be recorded.
    if (self) {
      // What is open as the application ends opens again at the next launch, where it was.
      self->recordOpenProjects();
      self->recordWindowStates();
    }
    _stopEverythingAndReply(target);
  });
}

// Last clean-up, after the decision to quit. Errors are logged and do not hold up the remaining
// steps.
void ZDOSXAppDelegate::applicationWillTerminate(zdui::appkit::Application& application) {
  // What this run changed in the user's store (the last save folder among others) is kept.
  if (auto error = _defaults->synchronize()) {
    ZDErr("The user's settings could not be written: %@", error->message);
  }
  // The launcher's badge goes with the application.
  if (auto error = application.setBadgeLabel(QString())) {
    ZDErr("ZDOSXAppDelegate applicationWillTerminate: %@", error->message);
  }
  // The zip archives handed to the mail program leave the temporary folder.
  ZDOSXProjectWindowController::removeMailedArchives();
}

// True leaves the reopening to the platform, as a window is already showing. False tells it that
// the request was handled here, by the Organiser where there is a menu manager.
bool ZDOSXAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (hasVisibleWindows) {
    return true;
  }
  if (_mainMenuManager) {
    _mainMenuManager->showOrganiserIfNecessary();
  }
  return false;
}

ZDOSXAppDelegate::URLRoute ZDOSXAppDelegate::routeForURL(QString const& urlText) {
  URLRoute route;
  if (urlText.isEmpty()) {
    return route;
  }
  QUrl const url(urlText);
  QString const path = url.path();
  if (url.host() == QLatin1String("projects")) {
    QString const id = path.startsWith('/') ? path.mid(1) : path;
    if (id.isEmpty()) {
      return route;
    }
    // A malformed id ends here with an empty route. It does not fall through to the host route
    // below, so the application controller sees neither the id nor the URL.
    if (!zd::AppController::isValidProjectPubId(zdui::appkit::toHXString(id))) {
      ZDErr("ZDOSXAppDelegate handleURLEvent: not a project id: %@", zdui::appkit::toHXString(id));
      return route;
    }
    route.kind = URLRoute::Kind::project;
    route.path = id;
    return route;
  }
  route.kind = URLRoute::Kind::host;
  route.host = url.host();
  route.path = path;
  return route;
}

void ZDOSXAppDelegate::handleURLEvent(QString const& urlText) {
  URLRoute const route = routeForURL(urlText);
  // An empty route and a missing application controller both give null, so one test covers both.
  auto app = route.kind == URLRoute::Kind::none ? nullptr : zd::AppController::thisApplication();
  if (!app) {
    return;
  }
  if (route.kind == URLRoute::Kind::project) {
    app->navigateToVanethProject(zdui::appkit::toHXString(route.path));
  } else {
    app->handleURL(zdui::appkit::toHXString(route.host), zdui::appkit::toHXString(route.path));
  }
}

// Each URL is taken separately: one that is not a local file, or whose file system cannot be
// found, is logged and passed over, and the rest still open.
void ZDOSXAppDelegate::openURLs(std::vector<QUrl> const& urls) {
  for (auto const& url : urls) {
    if (!url.isLocalFile()) {
      ZDErr("[ZDOSXAppDelegate application:openURLs:] is passing over a non-file url: %@",
            zdui::appkit::toHXString(url.toString()));
      continue;
    }
    auto item = ZDOSXDocumentController::localItemForPath(url.toLocalFile());
    if (!item) {
      ZDErr("[ZDOSXAppDelegate application:openURLs:] File system nil for %@", zdui::appkit::toHXString(url.toLocalFile()));
      continue;
    }
    if (_documentController) {
      _documentController->performFullOpenWithUIForItem(item, nullptr, {});
    }
  }
}

// Takes over what another launch was asked to open: first its files, then its URLs. The Organiser
// is shown just for a launch that brought neither, so opening a file from outside does not bring
// it up as well.
void ZDOSXAppDelegate::handleForwardedLaunch(zdui::appkit::SingleInstance::Request const& request) {
  std::vector<QUrl> files;
  for (auto const& path : request.paths) {
    files.push_back(QUrl::fromLocalFile(path));
  }
  openURLs(files);
  for (auto const& url : request.urls) {
    handleURLEvent(url.toString());
  }
  if (request.paths.isEmpty() && request.urls.empty()) {
    _showOrganiserForEmptyLaunch();
  }
}

// Needs the document controller that init() makes; before that it does nothing.
void ZDOSXAppDelegate::reopenAutosavedDocuments() {
  if (!_documentController) {
    return;
  }
  for (auto const& path : _documentController->autosavedUntitledFiles()) {
    _documentController->reopenAutosavedDocument(path, {});
  }
}

void ZDOSXAppDelegate::showAppGuideIfNotSeen() {
  if (!_defaults->boolForKey(kAppGuideShownKey)) {
    showAppGuideWindow();
  }
}

// Shows the existing guide if there is one, else makes it. destroyAppGuide releases it after
// closing, so a later call starts with a new guide.
void ZDOSXAppDelegate::showAppGuideWindow() {
  if (!_appGuide) {
    _appGuide = std::make_unique<ZDOSXAppGuide>();
    std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
    _appGuide->setCloseHandler([weak] {
      // Released on the next turn of the loop, never inside its own close.
      QTimer::singleShot(0, qApp, [weak] {
        if (auto self = weak.lock()) {
          self->destroyAppGuide();
        }
      });
    });
  }
  // Recorded and written out as the guide is shown, not when it closes, so a run that ends
  // abruptly does not bring it up again at the next launch.
  _defaults->setBool(kAppGuideShownKey, true);
  if (auto error = _defaults->synchronize()) {
    ZDErr("The user's settings could not be written: %@", error->message);
  }
  _appGuide->show();
}

void ZDOSXAppDelegate::destroyAppGuide() { _appGuide.reset(); }

void ZDOSXAppDelegate::windowControllerCreated() {
  if (_mainMenuManager) {
    _mainMenuManager->closeOrganiser();
  }
}

// The delegate answers just these two actions. It stands near the end of the chain, so a project
// window that handles closeCurrentTab: gets it first.
bool ZDOSXAppDelegate::respondsToAction(std::string_view action) const {
  return action == "showAppGuide:" || action == "closeCurrentTab:";
}

bool ZDOSXAppDelegate::validateAction(std::string_view action) const {
  // Close Tab with no project window in the chain closes the front window, when there is one.
  return action != "closeCurrentTab:" || QApplication::activeWindow() != nullptr;
}

void ZDOSXAppDelegate::performAction(std::string_view action, QObject* sender) {
  if (action == "showAppGuide:") {
    showAppGuideWindow();
  } else if (action == "closeCurrentTab:") {
    // No project window answered: the front window is asked to close, as its close button does.
    (void)zdui::appkit::ResponderChain::shared().sendAction("performClose:", sender);
  }
}

void ZDOSXAppDelegate::navigateToVanethSignin(int32_t reason) {
  if (reason == 0) {
    if (_mainMenuManager) {
      _mainMenuManager->showOrganiserAndNavigateToVanethAccountPane();
    }
    return;
  }
  ZDErr("navigateToVanethSignin: unimplemented branch %@", hxc::String(static_cast<long long>(reason)));
}

void ZDOSXAppDelegate::navigateToBundleManagerBundle(std::shared_ptr<zd::BundleListBundle> const& bundle) {
  ZDOSXPreferences::sharedPreferences().openBundleManagerPaneOnBundle(bundle);
}

void ZDOSXAppDelegate::navigateToTexlivePage() { ZDOSXPreferences::sharedPreferences().openTexDistributionPane(); }

void ZDOSXAppDelegate::navigateToHelpPage(QString const& identifier, int32_t mode) {
  (void)mode;
  ZDOSXHelpCentre::defaulHelpCentre().showHelpAtArticle(identifier);
}

void ZDOSXAppDelegate::revealWorkspaceControllerDisplay(std::shared_ptr<zd::WorkspaceControllerDisplay> const& display) {
  // The project's window comes forward through its own display, its editor taking the keys; a
  // display whose window has closed does nothing.
  if (display) {
    display->setFocussedElement(zd::kFocussedElementEditor, true);
  }
}

// Nothing happens for an empty path or an unknown file system: the item's path must first be
// turned into a path on the local disk by the file system it belongs to.
void ZDOSXAppDelegate::navigateToItem(std::shared_ptr<zd::FileSystemItem> const& item) {
  if (!item || item->path.length() == 0) {
    return;
  }
  auto manager = zd::FileSystemManager::globalManager();
  auto fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    return;
  }
  (void)zd::ui::revealInFileManager(QString::fromStdString(fileSystem->localDiskPathForItem(item).getStdString()));
}

std::shared_ptr<hxc::BaseError<>> ZDOSXAppDelegate::openLinkInBrowser(QString const& link) {
  return zdui::appkit::openLink(QUrl(link));
}

// Modal but shown with show(), so the call returns at once while the dialog blocks the other
// windows. It has neither buttons nor a close button; the caller ends it with the returned
// function.
std::function<void()> ZDOSXAppDelegate::showBlockingMessageAndReturnDismissingBlock(zd::UserAlertMessage const& message) {
  auto* dialog = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QString::fromStdString(message.title.getStdString()));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(QString::fromStdString(message.text.getStdString())));
  dialog->setModal(true);
  dialog->show();
  // The dialog deletes itself on closing. The guarded pointer then turns null, so calling the
  // returned function late or twice does nothing.
  QPointer<QDialog> held = dialog;
  return [held] {
    if (held) {
      held->close();
    }
  };
}

std::function<void()> ZDOSXAppDelegate::showUserAndAutoCancellableMessage(zd::UserAlertMessage const& message,
                                                                          QString const& buttonTitle,
                                                                          std::function<void()> dismiss) {
  auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(message.title.getStdString()),
                              QString::fromStdString(message.text.getStdString()));
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* button = box->addButton(buttonTitle.isEmpty() ? QStringLiteral("OK") : buttonTitle, QMessageBox::AcceptRole);
  // Shared by the button and the returned function, which may outlive the box. The function sets
  // it before closing, so a message withdrawn by the program does not also run dismiss, which
  // stands for the user's own click.
  auto cancelled = std::make_shared<bool>(false);
  QObject::connect(button, &QPushButton::clicked, box, [cancelled, dismiss] {
    if (!*cancelled && dismiss) {
      dismiss();
    }
  });
  box->show();
  QPointer<QMessageBox> held = box;
  return [held, cancelled] {
    *cancelled = true;
    if (held) {
      held->close();
    }
  };
}

void ZDOSXAppDelegate::installFileSystemServices() { zdosx::installCloudServices(); }

// ---- User notifications ----

void ZDOSXAppDelegate::setUserNotificationCentre(std::shared_ptr<zdui::appkit::UserNotificationCentre> centre) {
  zdosxNotificationCentre() = std::move(centre);
}

void ZDOSXAppDelegate::postUserNotificationWithTitle(QString const& title, QString const& subtitle, QString const& text) {
  // A reference, not a copy: the centre made below must land in the shared slot, so that later
  // notifications reuse it. A centre set beforehand is kept and no desktop session is opened.
  auto& centre = zdosxNotificationCentre();
  if (!centre) {
    centre = std::make_shared<zdui::appkit::UserNotificationCentre>(
        zdui::appkit::DesktopNotifier::session(QStringLiteral("Zendri")));
  }
  if (auto error = centre->deliver(title, subtitle, text)) {
    ZDErr("The notification \"%@\" was not shown: %@", zdui::appkit::toHXString(title), error->message);
  }
}

// Posts only for a typeset the user started, while the application is in the background and the
// setting is on. The result tells whether a notification was posted, not whether it appeared: a
// failed delivery is logged and the answer is still true.
bool ZDOSXAppDelegate::postTypesetCompletedNotificationIfWanted(bool applicationActive, bool userStarted,
                                                                QString const& rootDocumentName) {
  auto settings = zd::Settings::sharedSettings();
  if (applicationActive || !userStarted || !settings || !settings->osxPostOSNotificationWhenTypesetCompletes()) {
    return false;
  }
  QString const title = QString::fromStdString(ZDLocalisationManager::defaultManager()->typesetCompleted().getStdString());
  postUserNotificationWithTitle(title, rootDocumentName, QString());
  return true;
}
