// The project window controller over a real workspace controller on a temporary project: the
// binding order, the display operations, the adaptor once the controller is gone (its
// completions still run), the two-step close while a slow PDF is written, a project closed by
// the core, a lightweight window, a range with astral characters through the editor's adaptor,
// and export failures shown to the user.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "common/platform/UserDefaults.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/EditorController.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/core/settings/RecordingAlertPresenter.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/projectwindow/WorkspaceControllerDisplayCocoaAdaptor.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {

using zd::test::runMainLoopUntil;

struct ProjectWindowControllerFixture : ::testing::Test {
  zd::test::ScratchFolder folder;
  std::shared_ptr<zd::test::WorkspaceTestController> workspace;
  std::shared_ptr<ZDOSXProjectWindowController> controller;

  void SetUp() override {
    zd::test::writeFile(folder.path("main.tex"),
                        "\\documentclass{article}\n"
                        "\\begin{document}\n"
                        "% \xF0\x9D\x94\xB8\xF0\x9D\x94\xB9 are two letters outside the basic plane\n"
                        "\\section{One}\n"
                        "\\input{chapters/two}\n"
                        "\\end{document}\n");
    zd::test::writeFile(folder.path("chapters/two.tex"), "\\section{Two}\nText.\n");
    zd::test::writeFile(folder.path("refs.bib"), "@book{a, title={A}, year={2000}}\n");
    workspace = zd::test::openWorkspaceTestController(folder.path("main.tex"));
    ASSERT_NE(workspace, nullptr);
    workspace->setCloseTimeout(std::chrono::milliseconds(5000));
  }
  void TearDown() override {
    ZDOSXProjectWindowController::setPdfWriteSlownessQuery({});
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    ZDOSXProjectWindowController::setServices({});
    controller.reset();
    if (workspace && workspace->state() != zd::kZDWorkspaceControllerStateClosed) {
      auto closed = std::make_shared<std::atomic<bool>>(false);
      workspace->closeWorkspaceWithCompletion(zd::test::workspaceTestCloseFlag(closed));
      EXPECT_TRUE(runMainLoopUntil([&] { return closed->load(); }, std::chrono::milliseconds(20000)));
    }
  }
  void bind() {
    controller = ZDOSXProjectWindowController::makeWithWorkspaceController(workspace);
    ASSERT_NE(controller, nullptr);
  }
  [[nodiscard]] QString editorText() const { return controller->zdWindow()->editor()->textView()->toPlainText(); }
};

TEST_F(ProjectWindowControllerFixture, BindsInOrderAndTheCoreDrivesTheWindow) {
  bool createdBeforeAdaptor = false;
  int created = 0;
  ZDOSXProjectWindowController::setWindowCreatedObserver([&](ZDOSXProjectWindowController& made) {
    ++created;
    createdBeforeAdaptor = made.zdWindow() != nullptr && workspace->workspaceDisplay() == nullptr;
  });
  bind();
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(createdBeforeAdaptor) << "the creation is announced after the window exists and before the adaptor";
  auto adaptor = controller->displayAdaptor();
  ASSERT_NE(adaptor, nullptr);
  EXPECT_EQ(workspace->workspaceDisplay(), adaptor);
  EXPECT_EQ(controller->workspaceController(), workspace);
  // The window's editor display was given to the core, which shows the root document in it.
  ASSERT_NE(workspace->editorController(), nullptr);
  EXPECT_TRUE(editorText().contains("\\section{One}"));
  EXPECT_EQ(adaptor->editorDisplay(), controller->editorDisplay());
  // The pane layout goes through the adaptor to the window and back.
  adaptor->setDisplayPaneLayout(hxc::kProjectDisplayPaneLayoutOutputOnly);
  EXPECT_EQ(controller->zdWindow()->currentMainViewLayout(), hxc::kProjectDisplayPaneLayoutOutputOnly);
  EXPECT_EQ(adaptor->displayPaneLayout(), hxc::kProjectDisplayPaneLayoutOutputOnly);
  adaptor->setDisplayPaneLayout(hxc::kProjectDisplayPaneLayoutEditorOnly);
  EXPECT_EQ(adaptor->visiblePages(), hxc::Range(0, 0)) << "no output shown in the editor-only layout";
  EXPECT_TRUE(adaptor->capableOfSplitScreen());

  // A typeset starts: the core's continuation waits for the button's spin-up; an unchanged
  // state continues at once.
  zd::WorkspaceDisplayTypesetState running;
  running.typesetting = true;
  int continued = 0;
  adaptor->setDisplayedTypesettingState(running, [&] { ++continued; });
  EXPECT_TRUE(controller->typesetSpinning());
  EXPECT_EQ(continued, 0);
  ASSERT_TRUE(runMainLoopUntil([&] { return continued == 1; }));
  adaptor->setDisplayedTypesettingState(running, [&] { ++continued; });
  EXPECT_EQ(continued, 2);

  // The project's search results reach the controller through the search child.
  auto outcome = std::make_shared<zd::GlobalSearchOutcome>();
  adaptor->globalSearchDisplay()->updateSearchResults(outcome);
  EXPECT_EQ(controller->cachedGlobalSearchOutcome(), outcome);
  adaptor->globalSearchDisplay()->clearSearchResults();
  EXPECT_EQ(controller->cachedGlobalSearchOutcome(), nullptr);
}

TEST_F(ProjectWindowControllerFixture, TheAdaptorAnswersSafelyAndRunsCompletionsOnceTheControllerIsGone) {
  bind();
  auto adaptor = controller->displayAdaptor();
  auto editor = adaptor->editorDisplay();
  auto output = adaptor->outputDisplay();
  auto search = adaptor->globalSearchDisplay();
  controller.reset();
  ASSERT_FALSE(adaptor->hasTarget());
  EXPECT_FALSE(adaptor->pdfExternallyDisplayed());
  EXPECT_FALSE(adaptor->projectOutlineVisible());
  EXPECT_FALSE(adaptor->capableOfSplitScreen());
  EXPECT_EQ(adaptor->displayPaneLayout(), hxc::kProjectDisplayPaneLayoutEditorOnly);
  EXPECT_EQ(adaptor->visiblePages(), hxc::Range(0, 0));
  // The children stay the same objects, and do nothing themselves.
  EXPECT_EQ(adaptor->editorDisplay(), editor);
  EXPECT_EQ(adaptor->outputDisplay(), output);
  EXPECT_EQ(adaptor->globalSearchDisplay(), search);
  EXPECT_FALSE(output->showDisplayable(nullptr));
  EXPECT_EQ(output->currentPDFState(), nullptr);
  search->clearSearchResults();
  editor->setSelectedRange(hxc::Range(0, 1));
  // Commands do nothing; completions run at once, so a continuation of the core never waits
  // for a window that closed in the middle of a typeset.
  adaptor->showBlockingMessage("Generating PDF...", "Generating PDF...");
  adaptor->setDisplayedTypesettingState(zd::WorkspaceDisplayTypesetState{}, nullptr);
  int shown = 0;
  zd::WorkspaceDisplayTypesetState running;
  running.typesetting = true;
  adaptor->setDisplayedTypesettingState(running, [&] { ++shown; });
  EXPECT_EQ(shown, 1);
  workspace->setDisplayedTypesettingState(running, [&] { ++shown; });
  EXPECT_EQ(shown, 2) << "the same through the core";
  std::optional<zd::SSBSolicitationUserChoice> answer;
  adaptor->suggestSolicitationOfSSBOnPath("/tmp", zd::kSSBSolicitationPurposeSubfileInclusion,
                                          [&](zd::SSBSolicitationUserChoice choice) { answer = choice; });
  EXPECT_EQ(answer, zd::kSSBSolicitationUserChoiceCancel);
}

TEST_F(ProjectWindowControllerFixture, ASlowPdfWriteKeepsTheWindowOpenOnceThenItClosesByItself) {
  int asked = 0;
  ZDOSXProjectWindowController::setPdfWriteSlownessQuery([&](zd::WorkspaceController&) {
    ++asked;
    return true;
  });
  bind();
  auto* window = controller->zdWindow();
  window->show();
  std::weak_ptr<ZDOSXProjectWindowController> weak = controller;
  controller->performClose();
  EXPECT_TRUE(window->isVisible()) << "the first close waits for the PDF";
  EXPECT_TRUE(controller->alreadyTriedToWritePDFPreClose());
  EXPECT_FALSE(controller->closeHasStarted());
  // The write ends, and the close request it posts passes.
  ASSERT_TRUE(runMainLoopUntil([&] { return !window->isVisible(); }, std::chrono::milliseconds(10000)));
  EXPECT_TRUE(controller->closeHasStarted());
  EXPECT_EQ(asked, 2);
  // The core closes the project and answers prepareToClose: the project is let go.
  ASSERT_TRUE(zd::test::waitUntilWorkspaceState(workspace, zd::kZDWorkspaceControllerStateClosed));
  EXPECT_EQ(controller->workspaceController(), nullptr);
  EXPECT_TRUE(controller->windowShouldClose()) << "without a project a close passes at once";
}

TEST_F(ProjectWindowControllerFixture, AProjectClosedByTheCoreClosesItsWindowOnce) {
  bind();
  auto* window = controller->zdWindow();
  window->show();
  auto closed = std::make_shared<std::atomic<bool>>(false);
  workspace->closeWorkspaceWithCompletion(zd::test::workspaceTestCloseFlag(closed));
  ASSERT_TRUE(runMainLoopUntil([&] { return closed->load(); }, std::chrono::milliseconds(20000)));
  EXPECT_EQ(controller->workspaceController(), nullptr);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(controller->closeHasStarted());
  EXPECT_FALSE(controller->alreadyTriedToWritePDFPreClose()) << "a write that is not slow does not hold the close";
  // Every command that needs the project now does nothing.
  controller->typesetMenuItemSelected();
  controller->toggleAutoTypeset();
  controller->createTab();
  controller->exportProjectAsZip();
}

TEST_F(ProjectWindowControllerFixture, ARangeWithAstralCharactersRoundTripsThroughTheEditorsAdaptor) {
  bind();
  auto editor = controller->displayAdaptor()->editorDisplay();
  ASSERT_NE(editor, nullptr);
  std::string const text = workspace->rootDocumentCommon()->model()->contents().getStdString();
  hxc::String const contents(text);
  // The second astral letter, in code points: "\documentclass{article}\n\begin{document}\n% " then 𝔸.
  int64_t const second = static_cast<int64_t>(hxc::String("\\documentclass{article}\n\\begin{document}\n% ").length()) + 1;
  editor->setSelectedRange(hxc::Range(second, 1));
  EXPECT_EQ(editor->selectedRange(), hxc::Range(second, 1));
  auto* view = controller->zdWindow()->editor()->textView();
  EXPECT_EQ(view->textCursor().selectedText(), QString::fromUtf8("\xF0\x9D\x94\xB9"));
  EXPECT_EQ(view->textCursor().selectedText().size(), 2) << "two UTF-16 units";
  // An edit after the astral letters lands where the code points say.
  editor->replaceTextInRangeWithString(hxc::Range(second + 1, 0), "!");
  EXPECT_TRUE(view->toPlainText().contains(QString::fromUtf8("\xF0\x9D\x94\xB8\xF0\x9D\x94\xB9! are")));
}

TEST_F(ProjectWindowControllerFixture, ExportFailuresAreShownAndNoMailGoesWithoutItsAttachment) {
  bind();
  zd::test::InstalledPresenter alerts;
  int mails = 0;
  ZDOSXProjectWindowController::Services services;
  services.savePanel = [&](QString const& name, QString const&, QStringList const&) {
    return QString::fromStdString(folder.path("missing-folder/")) + name;
  };
  services.folderPanel = [](QString const&, QString const&) { return QStringLiteral("/proc"); };
  services.mailAttachment = [&](QString const&) -> std::shared_ptr<hxc::BaseError<>> {
    ++mails;
    return nullptr;
  };
  ZDOSXProjectWindowController::setServices(services);
  struct Case {
    char const* name;
    std::function<void()> run;
  };
  Case const cases[] = {
      {"zip", [&] { controller->exportProjectAsZip(); }},
      {"zip with intermediate files", [&] { controller->exportProjectAsZipIncludingIntermediate(); }},
      {"PDF", [&] { controller->exportPDF(); }},
      {"folder", [&] { controller->exportProjectAsFolder(); }},
      {"e-mailed PDF before any typeset", [&] { controller->emailProjectOutputPDF(); }},
  };
  for (auto const& each : cases) {
    SCOPED_TRACE(each.name);
    size_t const before = alerts.presenter->shownCount();
    each.run();
    EXPECT_TRUE(runMainLoopUntil([&] { return alerts.presenter->shownCount() > before; }, std::chrono::milliseconds(10000)));
  }
  // The e-mailed archive: a temporary folder that cannot take it shows the failure and sends
  // nothing.
  services.temporaryFolder = [&] { return QString::fromStdString(folder.path("no-such-temporary-folder")); };
  ZDOSXProjectWindowController::setServices(services);
  size_t const before = alerts.presenter->shownCount();
  controller->emailProjectAsZip();
  EXPECT_TRUE(runMainLoopUntil([&] { return alerts.presenter->shownCount() > before; }, std::chrono::milliseconds(10000)));
  EXPECT_EQ(mails, 0);
  EXPECT_EQ(alerts.presenter->shown.back().title, "Failed to email zip.");

  // No mail program to hand the attachment to: the user is told, for the PDF and for the zip.
  // Regression: only the error log said so.
  // The zip e-mailed is in a folder of the test's own: handed over, it stays until the program
  // ends; refused, it goes at once (regression: every e-mailed zip stayed in the temporary folder).
  std::string const mailFolder = folder.path("mail-temporary");
  std::filesystem::create_directories(mailFolder);
  auto const zipsIn = [&] {
    int zips = 0;
    for (auto const& entry : std::filesystem::directory_iterator(mailFolder)) zips += entry.path().extension() == ".zip";
    return zips;
  };
  services.temporaryFolder = [&] { return QString::fromStdString(mailFolder); };
  ZDOSXProjectWindowController::setServices(services);
  controller->emailProjectAsZip();
  EXPECT_EQ(zipsIn(), 1) << "the mail program reads it after it has started";
  EXPECT_EQ(ZDOSXProjectWindowController::mailedArchives().size(), 1);
  ZDOSXProjectWindowController::removeMailedArchives();
  EXPECT_EQ(zipsIn(), 0) << "gone once the program ends";
  services.mailAttachment = [&](QString const&) -> std::shared_ptr<hxc::BaseError<>> {
    ++mails;
    return hxc::makeError("Cannot email the file (failed to find the default mail client).");
  };
  ZDOSXProjectWindowController::setServices(services);
  zd::test::writeFile(folder.path("main.pdf"), "%PDF-1.4\n%%EOF\n");
  for (auto const& [title, send] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"The PDF could not be e-mailed.", [&] { controller->emailProjectOutputPDF(); }},
           {"Failed to email zip.", [&] { controller->emailProjectAsZip(); }}}) {
    SCOPED_TRACE(title);
    size_t const shown = alerts.presenter->shownCount();
    int const tried = mails;
    send();
    ASSERT_TRUE(runMainLoopUntil([&] { return alerts.presenter->shownCount() > shown; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(mails, tried + 1);
    EXPECT_EQ(alerts.presenter->shown.back().title, title);
    EXPECT_NE(alerts.presenter->shown.back().text.getStdString().find("mail client"), std::string::npos);
  }
  EXPECT_EQ(zipsIn(), 0) << "a zip no mail program took is removed at once";
  services.temporaryFolder = {};
  ZDOSXProjectWindowController::setServices(services);
}

TEST(ProjectWindowLightweight, ShowsTheDocumentsTextAloneAndClosesAtOnce) {
  zd::test::ScratchFolder folder;
  zd::test::writeFile(folder.path("notes.tex"), "\\section{Notes}\nA document no project holds.\n");
  auto document = std::make_shared<ZDOSXDocument>();
  ASSERT_EQ(document->readFromPath(QString::fromStdString(folder.path("notes.tex"))), nullptr);
  auto controller = ZDOSXProjectWindowController::makeLightweightWithDocument(document);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->workspaceController(), nullptr);
  EXPECT_EQ(controller->displayAdaptor(), nullptr);
  EXPECT_TRUE(controller->zdWindow()->lightweightMode());
  EXPECT_EQ(controller->zdWindow()->editor()->textView()->toPlainText(),
            QStringLiteral("\\section{Notes}\nA document no project holds.\n"));
  EXPECT_EQ(controller->zdWindow()->currentMainViewLayout(), hxc::kProjectDisplayPaneLayoutEditorOnly);
  EXPECT_FALSE(controller->zdWindow()->outlineVisible());
  controller->zdWindow()->show();
  EXPECT_TRUE(controller->windowShouldClose());
  controller->performClose();
  EXPECT_FALSE(controller->zdWindow()->isVisible());
  controller->typesetMenuItemSelected();
  controller->exportPDF();
}

TEST(ProjectWindowLightweight, ADocumentNoProjectHoldsMakesItsOwnWindowAndShowsIt) {
  zd::test::ScratchFolder folder;
  zd::test::writeFile(folder.path("alone.tex"), "Alone.\n");
  auto document = std::make_shared<ZDOSXDocument>();
  ASSERT_EQ(document->readFromPath(QString::fromStdString(folder.path("alone.tex"))), nullptr);
  document->makeWindowControllers();
  ASSERT_EQ(document->windowControllers().size(), 1U);
  auto const controller = std::dynamic_pointer_cast<ZDOSXProjectWindowController>(document->windowControllers().front());
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(controller->zdWindow()->lightweightMode());
  document->addWindowController(controller); // added twice, held once
  EXPECT_EQ(document->windowControllers().size(), 1U);
  EXPECT_TRUE(document->showWindows());
  EXPECT_TRUE(controller->zdWindow()->isVisible());
  document->breakUndoCoalescing();
  controller->performClose();

  // Without a window and without a project there is nothing to show: the document closes.
  auto orphan = std::make_shared<ZDOSXDocument>();
  ASSERT_EQ(orphan->readFromPath(QString::fromStdString(folder.path("alone.tex"))), nullptr);
  EXPECT_FALSE(orphan->showWindows());
  EXPECT_TRUE(orphan->windowControllers().empty());
}

} // namespace

namespace {

// The window's folder-access requests and the padlock's explanation, with the sandbox switch
// forced on (and, at first, off): a request shows as a sheet of the project window and is
// answered once (1 after the grant-seeking panel for its path, 0 when declined by Escape);
// outside the sandbox nothing is asked and the answer is 0 at once.
TEST_F(ProjectWindowControllerFixture, FolderAccessRequestsShowOnTheWindowOnlyInTheSandbox) {
  bind();
  auto adaptor = controller->displayAdaptor();
  std::vector<int> answers;
  auto record = [&answers](zd::SSBSolicitationUserChoice choice) { answers.push_back(choice); };
  adaptor->suggestSolicitationOfSSBOnPath(hxc::String(folder.path("").c_str()), zd::kSSBSolicitationPurposeViewParentFolder, record);
  EXPECT_EQ(answers, std::vector<int>{0});
  EXPECT_TRUE(controller->ssbHost() == nullptr || controller->ssbHost()->solicitationSlideshow() == nullptr);
  controller.reset();
  workspace->setWorkspaceDisplay(nullptr);

  QTemporaryDir scratch;
  hxc::UserDefaults defaults(hxc::String(scratch.filePath("defaults.json").toStdString()));
  std::vector<QString> panels;
  ZDOSXSSBUtils::Environment environment;
  environment.sandboxed = [] { return true; };
  environment.defaults = &defaults;
  environment.openPanel = [&panels](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
    panels.push_back(request.startFolder);
    done(true, {});
  };
  ZDOSXSSBUtils::setEnvironment(environment);
  bind();
  adaptor = controller->displayAdaptor();
  answers.clear();
  adaptor->suggestSolicitationOfSSBOnPath(hxc::String("/papers/thesis"), zd::kSSBSolicitationPurposeViewParentFolder, record);
  adaptor->suggestSolicitationOfSSBOnPath(hxc::String("/papers/thesis/out.pdf"), zd::kSSBSolicitationPurposeTypesetPDFWrite, record);
  auto* host = controller->ssbHost();
  ASSERT_NE(host, nullptr);
  ASSERT_NE(host->solicitationSlideshow(), nullptr);
  auto* sheet = host->solicitationSlideshow()->window();
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal) << "a sheet of the project window";
  EXPECT_EQ(host->solicitationSlideshow()->suggestedPath(), QStringLiteral("/papers/thesis"));
  EXPECT_EQ(host->waitingRequests(), 1U) << "one request at a time";
  host->solicitationSlideshow()->container()->grantButton()->click();
  EXPECT_EQ(panels, std::vector<QString>{QStringLiteral("/papers/thesis")});
  EXPECT_EQ(answers, std::vector<int>{1}) << "reported once, after the panel";
  ASSERT_TRUE(runMainLoopUntil([&] { return host->solicitationSlideshow() != nullptr; }));
  EXPECT_EQ(host->solicitationSlideshow()->suggestedPath(), QStringLiteral("/papers/thesis/out.pdf"));
  QTest::keyClick(host->solicitationSlideshow()->window(), Qt::Key_Escape);
  EXPECT_EQ(answers, (std::vector<int>{1, 0}));

  // The padlock shows in the sandbox and explains it on the window.
  auto* bar = controller->zdWindow()->projectToolbar()->typesetBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->ssbLockButton(), nullptr);
  bar->ssbLockButton()->click();
  ASSERT_NE(bar->ssbHost(), nullptr);
  ASSERT_NE(bar->ssbHost()->generalInfoSlideshow(), nullptr);
  EXPECT_EQ(bar->ssbHost()->generalInfoSlideshow()->window()->windowTitle(), QStringLiteral("Using Zendri under Sandboxing"));
  bar->ssbHost()->generalInfoSlideshow()->container()->cancelButtonPressed();
  EXPECT_EQ(bar->ssbHost()->generalInfoSlideshow(), nullptr);
  ZDOSXSSBUtils::setEnvironment({});
}

} // namespace
