// The application shell: start-up in order, quitting that saves and awaits (with a time-out),
// the application URLs, the adaptor with its delegate gone, the document layer over the core
// documents, the menu bar (titles, key equivalents without collisions, items enabled exactly
// when a responder answers, the data submenus), About and the help centre.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <set>

#include "common/platform/Bundle.h"
#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/parser/SubfilePool.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/DocumentWriteQueue.h"
#include "platform/appkit/KeyEquivalents.h"
#include "platform/appkit/Responder.h"
#include "tests/core/settings/RecordingAlertPresenter.h"
#include "tests/ui/shell/ShellTestDelegate.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/shared/ZDOSXGlobals.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/shell/ZDOSXAboutPanel.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/shell/ZDOSXAppGuide.h"
#include "ui/shell/ZDOSXMainMenuManager.h"
#include "ui/shell/ZDOSXPlatformAppControllerAdaptor.h"
#include "ui/shell/ZDUpdater.h"

struct ShellAppFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXAppDelegate> delegate;

  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String((folder.path() + "/defaults.json").toStdString()));
    delegate = makeDelegate();
  }
  void TearDown() override {
    // The projects a test opened close with it (their windows typeset live and would keep the
    // next test's main loop busy).
    if (auto app = zd::AppController::thisApplication()) {
      auto open = std::make_shared<std::atomic<int>>(0);
      for (auto const& controller : app->workspaceControllers()) {
        ++*open;
        controller->closeWorkspaceWithCompletion([open] { --*open; });
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return open->load() == 0; }, 20000));
    }
    ZDOSXDocumentController::setSharedDocumentController(nullptr);
    zd::SubfilePool::setDocumentOpener(nullptr); // the opener over the document controller
    if (auto app = zd::AppController::thisApplication()) {
      app->registerDisplay(nullptr);
    }
  }
  std::shared_ptr<ZDOSXAppDelegate> makeDelegate() {
    ZDOSXAppDelegate::Options options = shellTestDelegateOptions(folder, defaults.get());
    options.saveTimeout = std::chrono::milliseconds(300);
    auto made = std::make_shared<ZDOSXAppDelegate>(options);
    made->init();
    return made;
  }
  QString writeFile(QString const& name, QByteArray const& bytes) {
    QString const path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static QByteArray readFile(QString const& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static hxc::PlatformEncoding shellLatin1() {
    return hxc::platformEncodingFromHXCEncoding(hxc::Encoding::ISOLatin1).first;
  }
};

TEST_F(ShellAppFixture, StartUpStepsRunInOrderAndTheGuideShowsOnce) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  EXPECT_EQ(delegate->startupSteps(),
            (std::vector<std::string>{"A.redirectLogs", "A.backgroundInitialisation", "A.distributionCheck",
                                      "B.closeOrganiserOnProjectWindow", "B.showOrganiser", "B.urlHandler",
                                      "B.startPreload", "B.registerDisplay", "B.setupUpdater", "B.appGuide"}));
  ASSERT_NE(delegate->appGuide(), nullptr);
  EXPECT_TRUE(defaults->boolForKey(ZDOSXAppDelegate::kAppGuideShownKey));
  auto* guide = delegate->appGuide()->container();
  EXPECT_TRUE(ZDOSXAppGuideContainer::pathForPage(0).endsWith("osx-quick-guide/welcome.html"));
  EXPECT_TRUE(QFile::exists(ZDOSXAppGuideContainer::pathForPage(10))) << ZDOSXAppGuideContainer::pathForPage(10).toStdString();
  int const loads = guide->loadCount();
  guide->showPreviousSlide(); // on the first page: nothing reloads
  EXPECT_EQ(guide->loadCount(), loads);
  guide->showLastSlide();
  EXPECT_EQ(guide->currentSlideIndex(), 10u);
  EXPECT_TRUE(guide->webView()->toPlainText().size() > 0);
  guide->showNextSlide();
  EXPECT_EQ(guide->loadCount(), loads + 1);
  delegate->destroyAppGuide();

  // A second launch with the same defaults shows no guide.
  auto second = makeDelegate();
  zdui::appkit::Application secondApplication;
  second->applicationDidFinishLaunching(secondApplication);
  EXPECT_EQ(second->appGuide(), nullptr);
  // The core reaches the interface through the registered adaptor.
  EXPECT_NE(second->platformAdaptor(), nullptr);
}

// A controller that cannot be made whole is not handed to the application controller, which then
// answers the open as failed, instead of opening the project on it.
TEST(ShellWorkspaceFactory, AControllerThatCannotBeMadeWholeIsNoController) {
  testing::internal::CaptureStderr();
  auto const controller = ZDOSXAppDelegate::makeWorkspaceController(nullptr, nullptr, nullptr);
  std::string const said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(controller, nullptr);
  EXPECT_NE(said.find("the workspace controller could not be made: WorkspaceController::safeInit: no workspace record"),
            std::string::npos)
      << said;
}

TEST(ShellURLs, RoutesProjectsAndHostsAndValidatesProjectIds) {
  using Kind = ZDOSXAppDelegate::URLRoute::Kind;
  struct Case {
    char const* url;
    Kind kind;
    char const* host;
    char const* path;
  };
  Case const cases[] = {
      {"zendri://projects/abc123", Kind::project, "", "abc123"},
      {"zendri://projects/", Kind::none, "", ""},
      {"zendri://projects", Kind::none, "", ""},
      {"zendri://projects//abc", Kind::none, "", ""},         // "/abc" is not a project id
      {"zendri://projects/a;rm%20-rf", Kind::none, "", ""},   // neither is this
      {"zendri://newdocument/tex/hex/414243", Kind::host, "newdocument", "/tex/hex/414243"},
      {"zendri://elsewhere/x", Kind::host, "elsewhere", "/x"},
      {"", Kind::none, "", ""},
  };
  for (auto const& each : cases) {
    auto const route = ZDOSXAppDelegate::routeForURL(QString::fromUtf8(each.url));
    EXPECT_EQ(route.kind, each.kind) << each.url;
    if (each.kind == Kind::project) {
      EXPECT_EQ(route.path.toStdString(), each.path) << each.url;
    } else if (each.kind == Kind::host) {
      EXPECT_EQ(route.host.toStdString(), each.host) << each.url;
      EXPECT_EQ(route.path.toStdString(), each.path) << each.url;
    }
  }
}

TEST(ShellAdaptor, WithTheDelegateGoneEverySlotAnswersSafely) {
  std::weak_ptr<ZDOSXAppDelegate> gone;
  {
    ZDOSXAppDelegate::Options options;
    gone = std::make_shared<ZDOSXAppDelegate>(options);
  }
  std::unique_ptr<zd::PlatformAppController> base = std::make_unique<zd::PlatformAppControllerCocoaAdaptor>(gone);
  auto* adaptor = static_cast<zd::PlatformAppControllerCocoaAdaptor*>(base.get());
  EXPECT_NE(adaptor->openLinkReportingError("https://example.org"), nullptr);
  auto dismiss = adaptor->showBlockingMessageAndReturnDismissingBlock({"Title", "Text"});
  ASSERT_TRUE(static_cast<bool>(dismiss));
  dismiss();
  bool dismissed = false;
  auto cancel = adaptor->showUserAndAutoCancellableMessage({"Title", "Text"}, "OK", [&] { dismissed = true; });
  ASSERT_TRUE(static_cast<bool>(cancel));
  cancel();
  EXPECT_FALSE(dismissed);
  int completions = 0;
  adaptor->createWorkspaceDisplayForController(nullptr, [&](auto display) {
    ++completions;
    EXPECT_EQ(display, nullptr);
  });
  EXPECT_EQ(completions, 1);
  adaptor->navigateToVanethSignin(0);
  adaptor->navigateToHelpPage("osx-home", 3);
  adaptor->navigateToItem(nullptr);
  base.reset(); // through the interface's virtual destructor
}

TEST_F(ShellAppFixture, DelegateOpensLinksOnlyForWebAndMail) {
  EXPECT_NE(delegate->openLinkInBrowser("file:///etc/passwd"), nullptr);
  EXPECT_NE(delegate->openLinkInBrowser("javascript:alert(1)"), nullptr);
  std::vector<QString> opened;
  // A desktop with a browser.
  zdui::appkit::setTypeHandlerQuery([](QString const&) { return true; });
  zdui::appkit::setUrlOpener([&](QUrl const& url) {
    opened.push_back(url.toString());
    return true;
  });
  EXPECT_EQ(delegate->openLinkInBrowser("https://zendri.app/"), nullptr);
  zdui::appkit::setUrlOpener([](QUrl const&) { return false; });
  EXPECT_NE(delegate->openLinkInBrowser("https://zendri.app/"), nullptr);
  zdui::appkit::setUrlOpener({});
  zdui::appkit::setTypeHandlerQuery({});
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ShellAppFixture, DocumentLayerOpensEditsSavesAndRefusesDuplicateMoves) {
  auto controller = delegate->documentController();
  QString const path = writeFile("chapter.tex", "\\section{One}\n");
  auto item = ZDOSXDocumentController::localItemForPath(path);
  ASSERT_NE(item, nullptr);
  std::shared_ptr<ZDOSXDocument> document;
  controller->openDocument(item, std::nullopt, [&](zd::EZDDocumentOpenCode code, auto opened) {
    EXPECT_EQ(code, zd::EZDDocumentOpenCodeOpened);
    document = opened;
  });
  ASSERT_NE(document, nullptr);
  auto core = document->documentCommon();
  EXPECT_EQ(controller->documentForDocCommon(core), document);
  EXPECT_EQ(core->model()->contents().getStdString(), "\\section{One}\n");
  // The same file again answers the open document; another letter case is another file.
  controller->openDocument(item, std::nullopt, [&](auto, auto again) { EXPECT_EQ(again, document); });
  writeFile("Chapter.tex", "other");
  controller->openDocument(ZDOSXDocumentController::localItemForPath(folder.filePath("Chapter.tex")), std::nullopt,
                           [&](auto code, auto other) {
                             EXPECT_EQ(code, zd::EZDDocumentOpenCodeOpened);
                             EXPECT_NE(other, document);
                           });

  // An edit through the core marks the document edited; saving through the core writes it.
  core->internalReplaceCharactersInRangeWithString(hxc::Range(0, 0), "% edited\n");
  EXPECT_TRUE(document->isDocumentEdited());
  bool saved = false;
  core->saveUnsavedChanges([&](auto error) {
    EXPECT_EQ(error, nullptr);
    saved = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, 10000));
  EXPECT_EQ(readFile(path), "% edited\n\\section{One}\n");

  // A move onto an open document's path is refused, and the program goes on; the error log has
  // the report with the stack it came from. So has a move to no path.
  testing::internal::CaptureStderr();
  auto error = document->setFileURL(folder.filePath("Chapter.tex"));
  EXPECT_NE(error, nullptr);
  EXPECT_EQ(document->filePath(), path);
  EXPECT_NE(document->setFileURL(QString()), nullptr);
  EXPECT_EQ(document->filePath(), path);
  std::string const said = testing::internal::GetCapturedStderr();
  for (char const* line : {"Duplicated file detected when performing file rename", "  Stack trace: \n  ",
                           "[ZDOSXDocument setFileURL:]: open document being moved to nil url, backtrace follows\n  "}) {
    EXPECT_NE(said.find(line), std::string::npos) << line << " in " << said;
  }

  // Only a project's root document enters the recent list, and the menu shows it.
  delegate->mainMenuManager()->updateRecentDocumentsMenu(delegate->mainMenuManager()->recentMenu(),
                                                         delegate->mainMenuManager()->item("clearRecentDocumentsListMenuItem"));
  EXPECT_EQ(delegate->mainMenuManager()->recentMenu()->actions().size(), 1);
  controller->noteNewRecentDocument(*document);
  EXPECT_TRUE(controller->recentDocumentPaths().isEmpty());
  document->noteAsRecentPath = true;
  controller->noteNewRecentDocument(*document);
  EXPECT_EQ(controller->recentDocumentPaths(), QStringList{zdui::appkit::DocumentController::canonicalPath(path)});
  delegate->mainMenuManager()->updateRecentDocumentsMenu(delegate->mainMenuManager()->recentMenu(),
                                                         delegate->mainMenuManager()->item("clearRecentDocumentsListMenuItem"));
  EXPECT_EQ(delegate->mainMenuManager()->recentMenu()->actions().front()->text(), "chapter.tex");

  // A folder is refused with the directory error, in the user's language (a regression test: the
  // text was fixed English whatever the string table said).
  zd::GLM()->setStringTable([](hxc::String const& key) -> std::optional<hxc::String> {
    return key == "ZD:zendriCannotOpenDirectories" ? std::optional<hxc::String>(hxc::String("Zendri ouvre pas les dossiers"))
                                                   : std::nullopt;
  });
  bool refused = false;
  hxc::String refusal;
  controller->openDocumentWithContentsOfPath(folder.path(), [&](auto workspace, auto root, auto failure) {
    refused = !workspace && !root && failure;
    refusal = failure ? failure->message : hxc::String();
  });
  zd::GLM()->setStringTable([](hxc::String const&) { return std::optional<hxc::String>(); });
  EXPECT_TRUE(refused);
  EXPECT_EQ(refusal, "Zendri ouvre pas les dossiers");
  // Undecodable bytes answer the encoding code that starts encoding recovery.
  QString const latin = writeFile("latin.tex", QByteArray("caf\xe9\n"));
  zd::EZDDocumentOpenCode code = zd::EZDDocumentOpenCodeOpened;
  controller->openDocument(ZDOSXDocumentController::localItemForPath(latin), std::nullopt,
                           [&](auto answered, auto) { code = answered; });
  if (auto settings = zd::Settings::sharedSettings(); settings && settings->extendedEncoding() == hxc::kPlatformEncodingUTF8) {
    EXPECT_EQ(code, zd::EZDDocumentOpenCodeEncodingUnreadable);
  }
}

TEST_F(ShellAppFixture, BackendWithItsDocumentGoneAnswersFailure) {
  auto controller = delegate->documentController();
  auto document = controller->makeUntitledDocument();
  ASSERT_NE(document, nullptr);
  auto core = document->documentCommon();
  auto backend = core->backend();
  document->close();
  document.reset();
  ASSERT_EQ(std::static_pointer_cast<zd::ZDDocumentProtocolBackend>(backend)->document(), nullptr);
  EXPECT_EQ(backend->filePath().length(), 0u);
  EXPECT_FALSE(backend->fileStamp().exists);
  EXPECT_EQ(backend->documentDirtyStateObservable(), nullptr);
  int saves = 0;
  backend->saveUnsavedChangesCompletion([&](auto error) {
    ++saves;
    EXPECT_NE(error, nullptr);
  });
  int closes = 0;
  backend->closeDocumentCompletion([&](bool closed) {
    ++closes;
    EXPECT_FALSE(closed);
  });
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(closes, 1);
}

// Regression: the autosave file was deleted as soon as the project existed, before the restored
// document had written its own autosave: a kill in between lost the text.
TEST_F(ShellAppFixture, ReopeningAnAutosaveKeepsItAsTheRestoredDocumentsAutosave) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  QDir().mkpath(folder.path() + "/Autosave");
  QString const autosave = folder.path() + "/Autosave/Untitled-1-1.tex";
  QFile file(autosave);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QString::fromUtf8("Gr\u00fc\u00dfe\n").toUtf8());
  file.close();
  std::shared_ptr<zd::DocumentCommon> root;
  bool answered = false;
  delegate->documentController()->reopenAutosavedDocument(autosave, [&](auto workspace, auto document, auto error) {
    answered = true;
    EXPECT_EQ(error, nullptr);
    EXPECT_NE(workspace, nullptr);
    root = document;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(QString::fromStdString(root->model()->contents().getStdString()), QString::fromUtf8("Gr\u00fc\u00dfe\n"));
  // The restored text is unsaved work of its own, and the file is its autosave: one file, never none.
  auto platform = delegate->documentController()->documentForDocCommon(root);
  ASSERT_NE(platform, nullptr);
  EXPECT_TRUE(platform->isDocumentEdited());
  EXPECT_EQ(platform->autosavedContentsPath(), autosave);
  EXPECT_EQ(readFile(autosave), QString::fromUtf8("Gr\u00fc\u00dfe\n").toUtf8());
  EXPECT_EQ(delegate->documentController()->autosavedUntitledFiles(), QStringList{autosave});
  // A file that cannot be read answers an error and nothing is deleted.
  bool failed = false;
  delegate->documentController()->reopenAutosavedDocument(folder.path() + "/Autosave/missing.tex",
                                                          [&](auto, auto, auto error) { failed = error != nullptr; });
  EXPECT_TRUE(failed);
}

TEST_F(ShellAppFixture, QuitSavesEditsAsksWhenAWriteHangsAndEnds) {
  zdui::appkit::Application application;
  application.setDelegate(delegate);
  QString const path = writeFile("essay.tex", "before");
  int questions = 0;
  bool sawTimeOut = false;
  delegate->quitWithUnsavedQuestion = [&](QStringList const& names, bool timedOut) {
    ++questions;
    sawTimeOut = timedOut;
    EXPECT_EQ(names, QStringList{path});
    if (questions == 1) {
      return false; // the first time the user stays
    }
    zdui::appkit::DocumentWriteQueue::shared().resume();
    return true;
  };
  std::shared_ptr<ZDOSXDocument> document;
  // Quit again once the first answer ("stay") has been taken: a Quit while the application still
  // waits for that answer is ignored, and how long the hung write's time-out and the question
  // take depends on the machine.
  QTimer again;
  QObject::connect(&again, &QTimer::timeout, [&] {
    if (questions == 1 && !application.isAwaitingTerminateReply()) {
      again.stop();
      EXPECT_TRUE(application.isRunning());
      application.terminate();
    }
  });
  QTimer::singleShot(0, [&] {
    if (auto app = zd::AppController::thisApplication()) {
      app->setQueueStopper([](std::function<void()> done) { done(); });
    }
    delegate->documentController()->openDocument(ZDOSXDocumentController::localItemForPath(path), std::nullopt,
                                                 [&](auto, auto opened) { document = opened; });
    ASSERT_NE(document, nullptr);
    document->documentCommon()->internalReplaceCharactersInRangeWithString(hxc::Range(6, 0), " and after");
    zdui::appkit::DocumentWriteQueue::shared().suspend();
    application.terminate();
    // The first answer is "stay": the application goes on; then quit again.
    again.start(20);
  });
  EXPECT_EQ(application.run(), 0);
  EXPECT_EQ(questions, 2);
  EXPECT_TRUE(sawTimeOut);
  ASSERT_TRUE(QTest::qWaitFor([&] { return zdui::appkit::DocumentWriteQueue::shared().pending() == 0; }, 10000));
  EXPECT_EQ(readFile(path), "before and after");
}

TEST_F(ShellAppFixture, MenuTitlesKeysAndResponderValidation) {
  auto* menus = delegate->mainMenuManager();
  ASSERT_NE(menus, nullptr);
  QStringList titles;
  for (QAction* top : menus->rootMenu()->actions()) {
    titles.append(top->text());
  }
  EXPECT_EQ(titles, QStringList({"File", "Edit", "Typeset", "Workspace", "Window", "Help"}));
  EXPECT_EQ(menus->item("aboutZendriMenuItem")->text(), "About Zendri");
  EXPECT_EQ(menus->item("openMenuItem")->text(), "Open...");
  EXPECT_EQ(menus->item("editorPreviewSwitchMenuItem")->text(), QString::fromUtf8("Editor \u2194 Preview"));
  // Save As is stripped; the duplicate item stands right before the project's duplicate.
  EXPECT_EQ(menus->item("saveAsMenuItem"), nullptr);
  EXPECT_EQ(menus->item("duplicateDocumentMenuItem")->text(), "Duplicate this file...");

  // No two items share a shortcut (any of an item's shortcuts), and the fixed table has no
  // collisions.
  std::map<QString, QString> seen;
  for (QAction* each : menus->allItems()) {
    for (QKeySequence const& shortcut : each->shortcuts()) {
      QString const keys = shortcut.toString();
      EXPECT_EQ(seen.count(keys), 0u) << keys.toStdString() << ": " << each->objectName().toStdString() << " and "
                                      << seen[keys].toStdString();
      seen[keys] = each->objectName();
      EXPECT_FALSE(zdui::appkit::isReservedByDesktop(shortcut)) << keys.toStdString();
      // A whole key: a modifier without its key answers nothing.
      EXPECT_EQ(shortcut.count(), 1) << keys.toStdString() << ": " << each->objectName().toStdString();
      EXPECT_NE(shortcut[0].key(), Qt::Key_unknown) << keys.toStdString() << ": " << each->objectName().toStdString();
    }
  }
  // Regression: the key of Check Document Now, Ctrl+semicolon, was read as two keys split at its
  // semicolon, and the item had none.
  EXPECT_EQ(menus->item("checkDocumentNowForSpellingMenuItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Semicolon));
  EXPECT_EQ(menus->item("showSpellingAndGrammarMenuItem")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Colon));
  EXPECT_EQ(menus->item("redoMenuItem")->shortcuts(), QList<QKeySequence>({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
  EXPECT_TRUE(zdui::appkit::keyEquivalentCollisions(zdui::appkit::keyEquivalentTable()).empty());
  EXPECT_EQ(menus->item("openOrganiserMenuItem")->shortcut(), QKeySequence("Ctrl+Shift+O"));
  EXPECT_EQ(menus->item("blockIndentMenuItem")->shortcut(), QKeySequence("Ctrl+]"));
  // A settings change reapplies them.
  menus->item("blockIndentMenuItem")->setShortcut(QKeySequence("F9"));
  menus->updateMenuItemSelectionsFromSettings();
  EXPECT_EQ(menus->item("blockIndentMenuItem")->shortcut(), QKeySequence("Ctrl+]"));
  QAction* typeset = nullptr;
  QAction* force = nullptr;
  for (QAction* each : menus->typesetMenu()->actions()) {
    if (each->objectName() == "typeset") typeset = each;
    if (each->objectName() == "forceFullTypeset") force = each;
  }
  ASSERT_TRUE(typeset && force);
  EXPECT_EQ(typeset->shortcut(), QKeySequence("Ctrl+T"));
  EXPECT_EQ(force->shortcut(), QKeySequence("Ctrl+Alt+Shift+T"));
  EXPECT_EQ(menus->item("toggleFullScreenMenuItem")->shortcut(), QKeySequence("F11"));

  // Enabled exactly when a responder answers: no project window, so Typeset is off; New
  // Document (the document controller) and the guide (the delegate) are on.
  QWidget window;
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  std::vector<QAction*> items = menus->allItems();
  zdui::appkit::validateItems(QList<QAction*>(items.begin(), items.end()), &window);
  EXPECT_FALSE(typeset->isEnabled());
  EXPECT_TRUE(menus->item("NewDocumentMenuItem")->isEnabled());
  EXPECT_TRUE(menus->item("guideMenuItem")->isEnabled());
  EXPECT_FALSE(menus->item("clearRecentDocumentsListMenuItem")->isEnabled()); // nothing recent yet
  auto responder = std::make_shared<zdui::appkit::ActionTableResponder>();
  int typesets = 0;
  responder->addAction("typesetMenuItemSelected:", [&](QObject*) { ++typesets; });
  zdui::appkit::ResponderChain::shared().setWindowResponders(&window, {responder});
  zdui::appkit::validateItems(QList<QAction*>(items.begin(), items.end()), &window);
  EXPECT_TRUE(typeset->isEnabled());
  // Synthesised: Ctrl+T on the window reaches the responder through the menu item.
  window.addAction(typeset);
  QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(typesets, 1);
}

// The widest run of background columns between the first and the last ink of an item's row: the
// space between its title and its key.
int shellWidestGapInRow(QImage const& image, QRect const& row) {
  int const y0 = row.top() + row.height() / 4;
  int const y1 = row.bottom() - row.height() / 4;
  // Inside the menu's frame: the first columns of the row, where an item without a check mark
  // has none, are its background.
  int const left = row.left() + 4;
  int const right = row.right() - 4;
  QColor const background = image.pixelColor(left, row.center().y());
  auto const inked = [&](int x) {
    for (int y = y0; y <= y1; ++y) {
      QColor const c = image.pixelColor(x, y);
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) > 120) {
        return true;
      }
    }
    return false;
  };
  int first = -1;
  int last = -1;
  for (int x = left; x <= right; ++x) {
    if (inked(x)) {
      first = first < 0 ? x : first;
      last = x;
    }
  }
  int widest = 0;
  int run = 0;
  for (int x = first; first >= 0 && x <= last; ++x) {
    run = inked(x) ? 0 : run + 1;
    widest = std::max(widest, run);
  }
  return widest;
}

// Regression: in the Spelling submenu the widest title ran into its key ("Show Spelling and
// Grammar Ctrl+:"): a menu leaves room for three average characters or more between them.
TEST_F(ShellAppFixture, AMenuItemsTitleStandsClearOfItsKey) {
  auto* menus = delegate->mainMenuManager();
  QAction* show = menus->item("showSpellingAndGrammarMenuItem");
  ASSERT_NE(show, nullptr);
  auto* menu = qobject_cast<QMenu*>(show->parent());
  ASSERT_NE(menu, nullptr);
  menu->ensurePolished();
  menu->adjustSize();
  QImage const image = menu->grab().toImage();
  int const gap = shellWidestGapInRow(image, menu->actionGeometry(show));
  EXPECT_GE(gap, 3 * QFontMetrics(menu->font()).averageCharWidth()) << "gap of " << gap << " pixels, average character " << QFontMetrics(menu->font()).averageCharWidth();
}

TEST_F(ShellAppFixture, EncodingSnippetAndTemplateSubmenus) {
  auto* menus = delegate->mainMenuManager();
  auto settings = zd::Settings::sharedSettings();
  ASSERT_NE(settings, nullptr);
  int checked = 0;
  int items = 0;
  for (QAction* each : menus->encodingMenu()->actions()) {
    if (each->isSeparator()) continue;
    ++items;
    if (each->isChecked()) {
      ++checked;
      EXPECT_EQ(each->data().toULongLong(), static_cast<qulonglong>(settings->extendedEncoding()));
    }
  }
  EXPECT_GT(items, 3);
  EXPECT_EQ(checked, 1);
  EXPECT_FALSE(menus->snippetMenu()->actions().isEmpty());
  EXPECT_FALSE(menus->templateMenu()->actions().isEmpty());

  // Changing the encoding re-encodes the open files; one that cannot be encoded changes nothing.
  hxc::PlatformEncoding const before = settings->extendedEncoding();
  auto controller = delegate->documentController();
  QString const path = writeFile("greek.tex", QString::fromUtf8("\u03b1\u03b2\n").toUtf8());
  std::shared_ptr<ZDOSXDocument> document;
  controller->openDocument(ZDOSXDocumentController::localItemForPath(path), std::nullopt,
                           [&](auto, auto opened) { document = opened; });
  ASSERT_NE(document, nullptr);
  zd::test::InstalledPresenter alerts;
  auto errors = menus->setDocumentEncoding(shellLatin1());
  EXPECT_FALSE(errors.empty());
  // The file is named to the user (and the message is shown before the next test's).
  ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.presenter->shownCount() == 1; }, 10000));
  EXPECT_EQ(alerts.presenter->shown[0].title, "Encoding Error");
  EXPECT_EQ(settings->extendedEncoding(), before);
  EXPECT_EQ(readFile(path), QString::fromUtf8("\u03b1\u03b2\n").toUtf8());
  document->close();
  QString const plain = writeFile("plain.tex", QString::fromUtf8("caf\u00e9\n").toUtf8());
  controller->openDocument(ZDOSXDocumentController::localItemForPath(plain), std::nullopt,
                           [&](auto, auto opened) { document = opened; });
  ASSERT_NE(document, nullptr);
  errors = menus->setDocumentEncoding(shellLatin1());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(settings->extendedEncoding(), shellLatin1());
  EXPECT_EQ(readFile(plain), QByteArray("caf\xe9\n"));
  settings->setExtendedEncoding(before);
  document->close();
}

// Choosing an encoding in File > File Encoding rewrites every open file: with files open the
// program asks first, and No leaves the files, the setting and the menu's tick as they were.
// Regressions: the menu converted every file at once; after No two encodings were ticked.
TEST_F(ShellAppFixture, ChangingTheFileEncodingAsksFirstWhileFilesAreOpen) {
  auto* menus = delegate->mainMenuManager();
  auto settings = zd::Settings::sharedSettings();
  ASSERT_NE(settings, nullptr);
  hxc::PlatformEncoding const before = settings->extendedEncoding();
  ASSERT_NE(before, shellLatin1());
  QAction* latin1 = nullptr;
  for (QAction* each : menus->encodingMenu()->actions()) {
    if (!each->isSeparator() && each->data().toULongLong() == static_cast<qulonglong>(shellLatin1())) {
      latin1 = each;
    }
  }
  ASSERT_NE(latin1, nullptr);
  QString const plain = writeFile("plain.tex", QString::fromUtf8("caf\u00e9\n").toUtf8());
  std::shared_ptr<ZDOSXDocument> document;
  delegate->documentController()->openDocument(ZDOSXDocumentController::localItemForPath(plain), std::nullopt,
                                               [&](auto, auto opened) { document = opened; });
  ASSERT_NE(document, nullptr);
  zd::test::InstalledPresenter alerts;
  alerts.presenter->answers.push_back(zd::AlertResponse{zd::AlertResponse::kSecondButton, {}}); // No
  alerts.presenter->answers.push_back(zd::AlertResponse{zd::AlertResponse::kFirstButton, {}});  // Yes
  for (bool const yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    size_t const shown = alerts.presenter->shownCount();
    // As a click does: the item ticks itself and sends its action.
    latin1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.presenter->shownCount() > shown; }, 10000));
    auto const question = alerts.presenter->shown.back();
    EXPECT_EQ(question.title, "Verify change encoding");
    EXPECT_NE(question.text.getStdString().find("convert the character encoding from"), std::string::npos);
    EXPECT_NE(question.text.getStdString().find("Latin"), std::string::npos) << question.text.getStdString();
    if (!yes) {
      QTest::qWait(0);
      EXPECT_EQ(settings->extendedEncoding(), before);
      EXPECT_EQ(readFile(plain), QString::fromUtf8("caf\u00e9\n").toUtf8());
      // One encoding ticked, the one in force (No left the chosen one ticked too).
      QStringList ticked;
      for (QAction* each : menus->encodingMenu()->actions()) {
        if (!each->isSeparator() && each->isChecked()) ticked << each->text();
        if (each->isChecked()) {
          EXPECT_EQ(each->data().toULongLong(), static_cast<qulonglong>(before));
        }
      }
      EXPECT_EQ(ticked.size(), 1) << ticked.join(", ").toStdString();
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] { return settings->extendedEncoding() == shellLatin1(); }, 10000));
      EXPECT_EQ(readFile(plain), QByteArray("caf\xe9\n"));
    }
  }
  settings->setExtendedEncoding(before);
  document->close();
}

// A file whose text the chosen encoding cannot hold stops the change after Yes: "Encoding
// Error" names the file, and neither the setting nor any file changes. Regression: the change
// ended with a message of its own ("The file encoding was not changed") that named no reason.
TEST_F(ShellAppFixture, AnOpenFileTheNewEncodingCannotHoldStopsTheChange) {
  auto* menus = delegate->mainMenuManager();
  auto settings = zd::Settings::sharedSettings();
  ASSERT_NE(settings, nullptr);
  hxc::PlatformEncoding const before = settings->extendedEncoding();
  QAction* latin1 = nullptr;
  for (QAction* each : menus->encodingMenu()->actions()) {
    if (!each->isSeparator() && each->data().toULongLong() == static_cast<qulonglong>(shellLatin1())) latin1 = each;
  }
  ASSERT_NE(latin1, nullptr);
  QByteArray const greek = QString::fromUtf8("\u03b1\u03b2\n").toUtf8();
  QString const path = writeFile("greek.tex", greek);
  std::shared_ptr<ZDOSXDocument> document;
  delegate->documentController()->openDocument(ZDOSXDocumentController::localItemForPath(path), std::nullopt,
                                               [&](auto, auto opened) { document = opened; });
  ASSERT_NE(document, nullptr);
  std::vector<QString> ownMessages;
  menus->showError = [&](QString const& title, QString const&) { ownMessages.push_back(title); };
  zd::test::InstalledPresenter alerts;
  alerts.presenter->answers.push_back(zd::AlertResponse{zd::AlertResponse::kFirstButton, {}}); // Yes
  latin1->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.presenter->shownCount() >= 2; }, 10000));
  EXPECT_EQ(alerts.presenter->shown[0].title, "Verify change encoding");
  auto const& error = alerts.presenter->shown[1];
  EXPECT_EQ(error.title, "Encoding Error");
  EXPECT_EQ(error.text, "An open document greek.tex contains characters that cannot be saved using the chosen encoding.  "
                        "Switching to this encoding could cause dataloss, so the change encoding operation will be aborted");
  EXPECT_TRUE(ownMessages.empty());
  EXPECT_EQ(settings->extendedEncoding(), before);
  EXPECT_EQ(readFile(path), greek);
  menus->showError = nullptr;
  document->close();
}

TEST_F(ShellAppFixture, AboutWindowAndHelpCentre) {
  auto* menus = delegate->mainMenuManager();
  std::vector<QString> opened;
  menus->openURL = [&](QString const& url) { opened.push_back(url); };
  menus->showAboutPanel();
  ASSERT_NE(menus->aboutPanel(), nullptr);
  auto* about = menus->aboutPanel()->window();
  EXPECT_EQ(about->size(), QSize(500, 220));
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
  EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
  // It opens in the middle of the screen (a regression test: it opened in the top left corner).
  QRect const area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(about->geometry().center().x() - area.center().x()), 3);
  EXPECT_LE(std::abs(about->geometry().center().y() - area.center().y()), 3);
  // The version and the notice can be selected to copy them (a regression test: the notice was a
  // disabled label, the version a plain one, and neither could be copied).
  for (char const* name : {"versionLabel", "noticeLabel"}) {
    auto* label = about->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_TRUE(label->isEnabled()) << name;
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << name;
    EXPECT_FALSE(label->textInteractionFlags() & Qt::TextEditable) << name;
  }
  // The tests' deployment sets no web site: the pages on it are not offered.
  EXPECT_FALSE(about->licenceButton->isVisibleTo(about));
  EXPECT_FALSE(about->acknowledgementsButton->isVisibleTo(about));
  EXPECT_FALSE(menus->item("releaseNotesMenuItem")->isVisible());
  // Where a site is set, the notes are those of this build: its build number (Info.json's
  // "CFBundleVersion"), not the short version "0.1" made "01".
  hxc::String const build = hxc::Bundle::main().infoValue(hxc::String("CFBundleVersion"));
  ASSERT_GT(build.length(), 0U) << "the tests run beside the build's Info.json";
  EXPECT_EQ(ZDOSXMainMenuManager::releaseNotesPage(),
            QStringLiteral("releasenotes/linux/") + QString::fromStdString(build.getStdString()).remove('.'));
  // Nor a support address: nobody to write to, and no address the deployment did not choose.
  EXPECT_FALSE(menus->item("contactUsMenuItem")->isVisible());
  // Nor the iOS edition's page, which lies on the web site too.
  EXPECT_FALSE(menus->item("zendriForIOSMenuItem")->isVisible());
  {
    ZDOSXAboutPanel withSite(QStringLiteral("https://www.deploy.test/"));
    withSite.openURL = [&](QString const& url) { opened.push_back(url); };
    QTest::mouseClick(withSite.window()->licenceButton, Qt::LeftButton);
    QTest::mouseClick(withSite.window()->acknowledgementsButton, Qt::LeftButton);
  }
  EXPECT_EQ(opened, (std::vector<QString>{"https://www.deploy.test/terms", "https://www.deploy.test/acknowledgements"}));
  EXPECT_TRUE(about->isVisible());
  auto* first = menus->aboutPanel();
  menus->showAboutPanel();
  EXPECT_EQ(menus->aboutPanel(), first);
  about->close();
  EXPECT_EQ(menus->aboutPanel(), nullptr);

  auto& help = ZDOSXHelpCentre::defaulHelpCentre();
  std::vector<QString> browsed;
  help.openURL = [&](QString const& url) { browsed.push_back(url); };
  // The help centre lives as long as the process: whatever an earlier test showed in it, the
  // menu's Help shows the quick start.
  ASSERT_TRUE(help.jumpToArticle("osx-home"));
  menus->showHelp();
  EXPECT_EQ(help.currentArticleIdentifier(), "osx-quick-start");
  EXPECT_FALSE(help.jumpToArticle("no-such-article"));
  EXPECT_EQ(help.currentArticleIdentifier(), "osx-quick-start");
  for (auto const& topic : help.tableOfContents()->rootRow()->childRows()) {
    EXPECT_TRUE(help.tableOfContents()->underlyingOutlineView()->isItemExpanded(topic));
  }
  // Links inside articles go to articles; web links to the browser; others nowhere.
  help.linkActivated(QUrl("zendri-help:osx-home"));
  EXPECT_EQ(help.currentArticleIdentifier(), "osx-home");
  help.linkActivated(QUrl("Quick%20Start.html"));
  EXPECT_EQ(help.currentArticleIdentifier(), "osx-quick-start");
  help.linkActivated(QUrl("https://www.ctan.org/"));
  help.linkActivated(QUrl("file:///etc/passwd"));
  help.linkActivated(QUrl("javascript:alert(1)"));
  EXPECT_EQ(browsed, std::vector<QString>{"https://www.ctan.org/"});
  EXPECT_EQ(help.currentArticleIdentifier(), "osx-quick-start");
  // Escape closes it, wherever its keys are (regression: it did nothing).
  ASSERT_TRUE(help.isVisible());
  help.activateWindow();
  QApplication::setActiveWindow(&help);
  ASSERT_TRUE(QTest::qWaitFor([&] { return help.isActiveWindow(); }, 5000));
  QWidget* keys = QApplication::focusWidget() && help.isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : &help;
  QTest::keyClick(keys, Qt::Key_Escape);
  EXPECT_FALSE(help.isVisible()) << "Escape went to " << keys->metaObject()->className();
  help.hide();
}

// The help centre lists its topics and articles in the kit's table: topic rows 28 points high in
// the bold normal font, article rows 22 high; a click on an article shows it, one on a topic
// does not; the bar's filter field filters the rows. Regression: the list was a plain tree with a
// line edit of its own, in the desktop's fonts and row heights.
TEST_F(ShellAppFixture, TheHelpCentreListsTopicsAndArticlesInTheKitsTable) {
  auto& help = ZDOSXHelpCentre::defaulHelpCentre();
  delegate->mainMenuManager()->showHelp();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
  ZDOSXTableView* table = help.tableOfContents();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->frame().size.width, 350);
  ZDOSXOutlineView* outline = table->underlyingOutlineView();
  auto const topics = table->rootRow()->childRows();
  ASSERT_GE(topics.size(), 2U) << "the help library has topics";
  ASSERT_FALSE(topics[0]->childRows().empty());
  ASSERT_EQ(outline->itemAtRow(0), topics[0]);
  EXPECT_TRUE(topics[0]->isGroup());
  EXPECT_DOUBLE_EQ(topics[0]->rowHeight().second, 28);
  EXPECT_DOUBLE_EQ(topics[0]->childRows()[0]->rowHeight().second, 22);
  auto titleOf = [&](size_t index) {
    auto* row = outline->rowViewAtRow(index);
    EXPECT_NE(row, nullptr);
    auto* cell = row && !row->cellViews().empty() ? dynamic_cast<ZDOSXHelpCentreTitleCellView*>(row->cellViews()[0]) : nullptr;
    EXPECT_NE(cell, nullptr) << "row " << index;
    return cell ? cell->titleField() : nullptr;
  };
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  ZDOSXLabel* topicTitle = titleOf(0);
  ZDOSXLabel* articleTitle = titleOf(1);
  ASSERT_TRUE(topicTitle && articleTitle);
  EXPECT_TRUE(topicTitle->font()->platformFont().bold());
  EXPECT_EQ(topicTitle->font()->pointSize(), appearance.normalFont()->pointSize());
  EXPECT_FALSE(articleTitle->font()->platformFont().bold());
  EXPECT_EQ(articleTitle->text(), QString::fromStdString(
                                      std::dynamic_pointer_cast<ZDOSXHelpCentreArticleCellData>(topics[0]->childRows()[0]->primaryCell())
                                          ->article()->title().getStdString()));

  auto centreOfRow = [&](size_t index) {
    return QPoint(100, static_cast<int>(outline->topOfRow(index) - outline->scrollOffset() + 8));
  };
  QString const before = help.currentArticleIdentifier();
  QTest::mouseClick(outline, Qt::LeftButton, {}, centreOfRow(0));
  EXPECT_EQ(help.currentArticleIdentifier(), before) << "a topic shows no article";
  auto first = std::dynamic_pointer_cast<ZDOSXHelpCentreArticleCellData>(topics[0]->childRows()[0]->primaryCell());
  ASSERT_NE(first, nullptr);
  QTest::mouseClick(outline, Qt::LeftButton, {}, centreOfRow(1));
  EXPECT_EQ(help.currentArticleIdentifier(), QString::fromStdString(first->article()->identifier().getStdString()));

  // Typing into the bar's field keeps the matching article and its topic. The title is copied
  // first: the first key filters the table, whose row views (and the label) go at once.
  size_t const all = outline->numberOfRows();
  QString const typed = articleTitle->text();
  articleTitle = nullptr;
  QTest::keyClicks(help.filterField()->underlyingTextField(), typed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return outline->numberOfRows() < all; }, 5000));
  EXPECT_EQ(outline->itemAtRow(0), topics[0]);
  EXPECT_EQ(outline->itemAtRow(1), topics[0]->childRows()[0]);
  help.filterField()->clear();
  EXPECT_EQ(outline->numberOfRows(), all);
  help.hide();
}

TEST_F(ShellAppFixture, UpdaterFindsNothingAndAFoundUpdateReachesTheMenu) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  QCoreApplication::processEvents(); // the silent check runs on the next turn of the loop
  EXPECT_EQ(delegate->mainMenuManager()->pendingUpdateItem(), nullptr);
  zdosx::foundUpdate("Zendri 0.2");
  ASSERT_NE(delegate->mainMenuManager()->pendingUpdateItem(), nullptr);
  EXPECT_EQ(delegate->mainMenuManager()->pendingUpdateItem()->title, "Zendri 0.2");
  zdosx::foundUpdate("Zendri 0.3");
  EXPECT_EQ(delegate->mainMenuManager()->pendingUpdateItem()->title, "Zendri 0.3");

  // The build scripts item has its own target: enabled with no project window.
  QString revealed;
  delegate->mainMenuManager()->typesetMenuManager().revealFolder = [&](QString const& folder) { revealed = folder; };
  QAction* manage = nullptr;
  for (QAction* each : delegate->mainMenuManager()->typesetMenu()->actions()) {
    if (each->objectName() == "manageGlobalBuildScripts") manage = each;
  }
  ASSERT_NE(manage, nullptr);
  EXPECT_EQ(manage->text(), "Manage Global Build Scripts...");
  std::vector<QAction*> items = delegate->mainMenuManager()->allItems();
  zdui::appkit::validateItems(QList<QAction*>(items.begin(), items.end()), nullptr);
  EXPECT_TRUE(manage->isEnabled());
  manage->trigger();
  EXPECT_FALSE(revealed.isEmpty());
}

// A "newdocument" link reaches the application controller, which asks first: declined, nothing
// opens; accepted, an untitled project holds the text, unsaved (so it autosaves).
TEST_F(ShellAppFixture, NewDocumentLinkAsksFirstThenOpensAnUntitledProject) {
  zdui::appkit::Application application;
  delegate->applicationDidFinishLaunching(application);
  zd::test::InstalledPresenter presenter;
  auto serveAlerts = [] {
    auto manager = zd::AlertInstanceManager::globalManager();
    return QTest::qWaitFor([&] { return manager->pendingCount() == 0 && manager->shownIdentifier() == 0; }, 10000);
  };
  auto app = zd::AppController::thisApplication();
  ASSERT_NE(app, nullptr);
  size_t const before = app->workspaceControllers().size();
  QString const link = QStringLiteral("zendri://newdocument/tex/hex/") + QByteArray("\\documentclass{article}").toHex();

  presenter.presenter->answers.push_back(zd::AlertResponse{zd::AlertResponse::kSecondButton, hxc::String()});
  delegate->handleURLEvent(link);
  ASSERT_TRUE(serveAlerts());
  EXPECT_EQ(presenter.presenter->shownCount(), 1u);
  EXPECT_EQ(app->workspaceControllers().size(), before);

  presenter.presenter->answers.push_back(zd::AlertResponse{zd::AlertResponse::kFirstButton, hxc::String()});
  delegate->handleURLEvent(link);
  ASSERT_TRUE(serveAlerts());
  EXPECT_EQ(presenter.presenter->shownCount(), 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app->workspaceControllers().size() == before + 1; }, 10000));
  auto root = app->workspaceControllers().back()->rootDocumentCommon();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->model()->contents().getStdString(), "\\documentclass{article}");
  auto platform = delegate->documentController()->documentForDocCommon(root);
  ASSERT_NE(platform, nullptr);
  EXPECT_TRUE(platform->isUntitled());
  EXPECT_TRUE(platform->hasUnautosavedChanges());
  bool closed = false;
  app->workspaceControllers().back()->closeWorkspaceWithCompletion([&] { closed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
  // Closing the project kept its unsaved text in an autosave.
  ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->documentController()->autosavedUntitledFiles().size() == 1; }, 10000));
  EXPECT_EQ(readFile(delegate->documentController()->autosavedUntitledFiles().front()), "\\documentclass{article}");
}
