// The project window as the host of its sidebar's file browser, over a real workspace controller
// on a two-file project in a scratch folder: the Files tab lists the project's folder; renaming a
// file and moving a folder through the browser carry the open documents along, so that an edit
// then saves to the moved file; jumps and new tabs reach the project; questions and alerts show as
// sheets of the window; in the sandbox the browser's "Grant Access" reaches the window's request.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/UserDefaults.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/filesystems/LocalSharedLocationServices.h"
#include "core/parser/SubfilePool.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowFileBrowserHost.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/shared/ZDOSXSSBUtils.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserControls.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileItemCells.h"

namespace {

using zd::test::runMainLoopUntil;

struct ProjectWindowFileBrowserFixture : ::testing::Test {
  zd::test::ScratchFolder folder;
  std::shared_ptr<zd::test::WorkspaceTestController> workspace;
  std::shared_ptr<ZDOSXProjectWindowController> controller;
  ZDOSXProjectSidebarFileBrowserView* browser = nullptr;

  void SetUp() override {
    zd::test::writeFile(folder.path("main.tex"),
                        "\\documentclass{article}\n\\begin{document}\n\\input{chapters/two}\n\\end{document}\n");
    zd::test::writeFile(folder.path("chapters/two.tex"), "\\section{Two}\nText.\n");
    zd::test::writeFile(folder.path("parts/keep.txt"), "kept\n");
    // Included files open as a fresh process opens them, whatever opener an earlier test's
    // application installed.
    zd::SubfilePool::setDocumentOpener(nullptr);
    workspace = zd::test::openWorkspaceTestController(folder.path("main.tex"));
    ASSERT_NE(workspace, nullptr);
    workspace->setCloseTimeout(std::chrono::milliseconds(5000));
    controller = ZDOSXProjectWindowController::makeWithWorkspaceController(workspace);
    ASSERT_NE(controller, nullptr);
    auto* sidebar = controller->zdWindow()->sidebar();
    ASSERT_NE(sidebar, nullptr);
    browser = sidebar->fileBrowserView();
    ASSERT_NE(browser, nullptr) << "a project window's Files tab holds the real browser";
    // The included file is opened by the project's parse.
    ASSERT_TRUE(runMainLoopUntil([&] { return document("chapters/two.tex") != nullptr; }));
    browser->documentLoadingDidComplete();
  }
  void TearDown() override {
    ZDOSXSSBUtils::setEnvironment({});
    ZDOSXProjectWindowController::setServices({});
    controller.reset();
    if (workspace && workspace->state() != zd::kZDWorkspaceControllerStateClosed) {
      zd::test::closeWorkspaceTestController(workspace);
    }
  }

  [[nodiscard]] std::shared_ptr<zd::DocumentCommon> document(std::string const& relative) const {
    hxc::String const path(folder.path(relative));
    for (auto const& open : workspace->allDocumentCommons()) {
      if (open && open->filePath() == path) return open;
    }
    return nullptr;
  }
  [[nodiscard]] std::shared_ptr<zd::FileSystemItem> item(std::string const& relative) const {
    return zd::test::workspaceTestItem(folder.path(relative));
  }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarFileItemRowData> row(std::string const& relative) const {
    return std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(
        browser->rowForItemIdentifier(item(relative)->identifier()));
  }
  // The shown rows' titles in display order, indented by two spaces a level.
  [[nodiscard]] std::vector<std::string> shownTitles() const {
    std::vector<std::string> titles;
    auto* outline = browser->table()->underlyingOutlineView();
    for (size_t i = 0; i < outline->numberOfRows(); ++i) {
      std::string const indent(static_cast<size_t>(outline->levelForRow(i)) * 2, ' ');
      titles.push_back(indent + outline->itemAtRow(i)->primaryCell()->title().toStdString());
    }
    return titles;
  }
  [[nodiscard]] std::string read(std::string const& relative) const {
    QFile file(QString::fromStdString(folder.path(relative)));
    if (!file.open(QIODevice::ReadOnly)) return "(missing)";
    return file.readAll().toStdString();
  }
  // The window's message sheet shown now, or null.
  [[nodiscard]] QMessageBox* shownSheet() const {
    for (auto* box : controller->zdWindow()->findChildren<QMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }
};

TEST(ProjectWindowFileBrowserHostPaths, AMovedItemCarriesTheDocumentsAtOrBelowIt) {
  struct Case {
    char const* document;
    char const* from;
    char const* to;
    char const* expected; // empty: the document stays
  };
  Case const cases[] = {
      {"/p/a.tex", "/p/a.tex", "/p/b.tex", "/p/b.tex"},
      {"/p/ch/one.tex", "/p/ch", "/p/parts/ch", "/p/parts/ch/one.tex"},
      {"/p/ch/deep/two.tex", "/p/ch/", "/p/x", "/p/x/deep/two.tex"},
      {"/p/chapter.tex", "/p/ch", "/p/x", ""},
      {"/p/b.tex", "/p/a.tex", "/p/c.tex", ""},
      {"/p", "/p/ch", "/p/x", ""},
      {"", "/p/ch", "/p/x", ""},
  };
  for (auto const& test : cases) {
    auto const moved = ZDOSXProjectWindowFileBrowserHost::movedDocumentPath(hxc::String(test.document),
                                                                            hxc::String(test.from), hxc::String(test.to));
    std::string const got = moved ? moved->getStdString() : std::string();
    EXPECT_EQ(got, test.expected) << test.document << " when " << test.from << " moved to " << test.to;
  }
}

// Each step moves the included file through the browser; the open document follows, the old
// path is gone, and an edit then saves to the file's new place.
TEST_F(ProjectWindowFileBrowserFixture, FilesTabListsTheProjectAndMovedFilesKeepTheirOpenDocuments) {
  std::string const projectFolder =
      hxc::String(folder.path("main.tex")).stringByDeletingLastPathComponent().lastPathComponent().getStdString();
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{projectFolder, "  chapters", "  main.tex", "  parts"}));
  auto const open = document("chapters/two.tex");
  ASSERT_NE(open, nullptr);
  browser->table()->expandRow(row("chapters"), false);
  EXPECT_NE(row("chapters/two.tex"), nullptr);

  struct Step {
    char const* name;
    std::function<void()> perform;
    char const* newPath;
    char const* goneFrom;
  };
  Step const steps[] = {
      {"rename the file",
       [&] { EXPECT_EQ(browser->renameItem(row("chapters/two.tex")->fileCell(), "three.tex"), nullptr); },
       "chapters/three.tex", "chapters/two.tex"},
      {"move the folder holding it",
       [&] { EXPECT_EQ(browser->moveItemIntoFolderOfTarget(item("chapters"), item("parts"), true), nullptr); },
       "parts/chapters/three.tex", "chapters"},
      {"move the file up again",
       [&] { EXPECT_EQ(browser->moveItemIntoFolderOfTarget(item("parts/chapters/three.tex"), item("main.tex"), false), nullptr); },
       "three.tex", "parts/chapters/three.tex"},
  };
  int edit = 0;
  for (auto const& step : steps) {
    SCOPED_TRACE(step.name);
    step.perform();
    EXPECT_EQ(open->filePath().getStdString(), folder.path(step.newPath));
    EXPECT_EQ(document(step.newPath), open) << "the project knows the document by its new path";
    EXPECT_EQ(read(step.goneFrom), "(missing)");
    // The row's click shows the moved file in the editor; an edit of the document follows.
    controller->fileBrowserHost()->jumpToItem(item(step.newPath));
    auto* text = controller->zdWindow()->editor()->textView();
    ASSERT_TRUE(runMainLoopUntil([&] { return text->toPlainText().contains("\\section{Two}"); }));
    std::string const added = "%" + std::to_string(++edit);
    auto backend = std::dynamic_pointer_cast<zd::FileDocumentBackend>(open->backend());
    ASSERT_NE(backend, nullptr);
    backend->editText(hxc::Range(0, 0), hxc::String(added));
    bool saved = false;
    std::shared_ptr<hxc::BaseError<>> failure;
    open->saveUnsavedChanges([&](std::shared_ptr<hxc::BaseError<>> error) {
      failure = error;
      saved = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return saved; }));
    EXPECT_EQ(failure, nullptr);
    EXPECT_EQ(read(step.newPath).rfind(added, 0), 0U) << "the edit went to the moved file";
    EXPECT_EQ(read(step.goneFrom), "(missing)") << "nothing was written at the old path";
  }
}

TEST_F(ProjectWindowFileBrowserFixture, JumpsNewTabsAndInsertsReachTheProject) {
  auto host = controller->fileBrowserHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->rootItem()->identifier(), item("main.tex")->identifier());
  auto const paths = host->documentFilePaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), hxc::String(folder.path("chapters/two.tex"))), paths.end());
  auto* text = controller->zdWindow()->editor()->textView();

  // A click on a row moves the editor to that file.
  host->jumpToItem(item("chapters/two.tex"));
  EXPECT_TRUE(runMainLoopUntil([&] { return text->toPlainText().contains("\\section{Two}"); }));

  size_t const tabsBefore = workspace->tabs().size();
  host->jumpToItem(item("main.tex"));
  ASSERT_TRUE(runMainLoopUntil([&] { return text->toPlainText().contains("\\documentclass"); }));
  browser->createNewTabForItem(item("chapters/two.tex"));
  EXPECT_EQ(workspace->tabs().size(), tabsBefore + 1);
  EXPECT_TRUE(runMainLoopUntil([&] { return text->toPlainText().contains("\\section{Two}"); }))
      << "the new tab shows the file";

  // Inserting a file puts a reference to it at the caret; a name LaTeX cannot read is alerted.
  zd::test::writeFile(folder.path("chapters/50%.tex"), "x\n");
  struct Case {
    char const* file;
    char const* inserted; // empty: refused with an alert
  };
  Case const cases[] = {{"chapters/two.tex", "\\include{chapters/two}"}, {"chapters/50%.tex", ""}};
  for (auto const& test : cases) {
    SCOPED_TRACE(test.file);
    QString const before = text->toPlainText();
    host->insertItemIntoEditor(item(test.file));
    if (*test.inserted != 0) {
      EXPECT_TRUE(runMainLoopUntil([&] { return text->toPlainText().contains(QString::fromUtf8(test.inserted)); }));
      EXPECT_EQ(shownSheet(), nullptr);
    } else {
      EXPECT_EQ(text->toPlainText(), before);
      QMessageBox* box = shownSheet();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), QStringLiteral("The file could not be inserted."));
      box->buttons().front()->click();
    }
  }
}

TEST_F(ProjectWindowFileBrowserFixture, QuestionsAndAlertsAreSheetsOfTheWindow) {
  auto host = controller->fileBrowserHost();
  struct Case {
    char const* name;
    bool pressConfirm; // else Escape
    bool expected;
  };
  Case const cases[] = {{"the confirming button", true, true}, {"Escape", false, false}};
  for (auto const& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<bool> answers;
    host->confirm("Confirm delete", "Move it to the trash?", "Move to Trash", [&](bool yes) { answers.push_back(yes); });
    QMessageBox* box = shownSheet();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Confirm delete"));
    EXPECT_TRUE(answers.empty()) << "answered only when the sheet ends";
    QAbstractButton* confirmButton = nullptr;
    for (auto* button : box->buttons()) {
      if (button->text() == QStringLiteral("Move to Trash")) confirmButton = button;
    }
    ASSERT_NE(confirmButton, nullptr);
    if (test.pressConfirm) {
      confirmButton->click();
    } else {
      QTest::keyClick(box, Qt::Key_Escape);
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return shownSheet() == nullptr; }));
    EXPECT_EQ(answers, std::vector<bool>{test.expected}) << "answered once";
  }

  // A failed rename (the name is taken) is alerted on the window.
  browser->table()->expandRow(row("chapters"), false);
  zd::test::writeFile(folder.path("chapters/taken.tex"), "x\n");
  EXPECT_NE(browser->renameItem(row("chapters/two.tex")->fileCell(), "taken.tex"), nullptr);
  QMessageBox* box = shownSheet();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Failed to rename the item."));
  EXPECT_TRUE(box->informativeText().contains("taken.tex"));
  box->buttons().front()->click();
  EXPECT_NE(document("chapters/two.tex"), nullptr) << "a failed rename leaves the document where it was";
}

// Saving the root under another name gives the project a new root file: the Files tab follows.
TEST_F(ProjectWindowFileBrowserFixture, TheFilesTabFollowsTheRootSavedUnderAnotherName) {
  auto root = std::dynamic_pointer_cast<zd::FileDocumentBackend>(workspace->rootDocumentCommon()->backend());
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->saveAs(hxc::String(folder.path("thesis.tex"))), nullptr);
  EXPECT_TRUE(runMainLoopUntil([&] {
    return browser->rootItem() && browser->rootItem()->identifier() == item("thesis.tex")->identifier();
  }));
  EXPECT_NE(browser->rowForItemIdentifier(item("thesis.tex")->identifier()), nullptr);
}

// Outside the sandbox the folder is never inaccessible; with the switch forced on, the Files tab
// offers "Grant Access" until a grant covers the project's folder, asks through the window's
// request sheet, and shows the tree once the folder was granted.
TEST_F(ProjectWindowFileBrowserFixture, GrantAccessReachesTheWindowInTheSandbox) {
  auto host = controller->fileBrowserHost();
  EXPECT_FALSE(host->parentFolderIsInaccessible());
  std::vector<bool> granted;
  host->requestFolderAccess(hxc::String(folder.path("")), [&](bool yes) { granted.push_back(yes); });
  EXPECT_EQ(granted, std::vector<bool>{false}) << "nothing is asked outside the sandbox";

  QTemporaryDir scratch;
  hxc::UserDefaults defaults(hxc::String(scratch.filePath("defaults.json").toStdString()));
  auto cache = std::make_shared<zd::LocalSharedFileSystemCache>();
  ASSERT_EQ(cache->init(hxc::String(scratch.filePath("grants.json").toStdString())), nullptr);
  zd::FileSystemManager::Services services;
  services.sharedLocations = std::make_shared<zd::LocalSharedLocationServices>(cache);
  services.sandboxEnabled = [] { return true; };
  auto grants = std::make_shared<zd::FileSystemManager>();
  ASSERT_EQ(grants->init(services), nullptr);
  QString const projectFolder = QString::fromStdString(
      hxc::String(folder.path("main.tex")).stringByDeletingLastPathComponent().getStdString());
  std::vector<QString> panels;
  ZDOSXSSBUtils::Environment environment;
  environment.sandboxed = [] { return true; };
  environment.defaults = &defaults;
  environment.manager = grants;
  environment.openPanel = [&](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
    panels.push_back(request.startFolder);
    done(true, {projectFolder});
  };
  ZDOSXSSBUtils::setEnvironment(environment);
  ASSERT_TRUE(host->parentFolderIsInaccessible()) << "no grant covers the scratch folder";
  browser->updateTableForRootItem();
  EXPECT_EQ(browser->placeholderTitle(), QStringLiteral("No Folder Access"));

  browser->ssbSolicitationButtonPressed();
  auto* requests = controller->ssbHost();
  ASSERT_NE(requests, nullptr);
  ASSERT_NE(requests->solicitationSlideshow(), nullptr) << "the request is a sheet of the project window";
  EXPECT_EQ(requests->solicitationSlideshow()->suggestedPath(), projectFolder);
  requests->solicitationSlideshow()->container()->grantButton()->click();
  EXPECT_EQ(panels, std::vector<QString>{projectFolder});
  EXPECT_FALSE(host->parentFolderIsInaccessible());
  EXPECT_TRUE(runMainLoopUntil([&] { return browser->placeholderTitle().isEmpty(); })) << "the tree replaces the placeholder";
}

// In the sandbox, revealing the PDF of a project whose folder was never granted asks for the
// folder through the window's request sheet first and shows nothing; declined, nothing follows;
// once the panel grants the folder, the PDF is revealed.
TEST_F(ProjectWindowFileBrowserFixture, RevealingThePDFAsksForTheFolderFirstInTheSandbox) {
  zd::test::writeFile(folder.path("main.pdf"), "%PDF-1.4\n%%EOF\n");
  QString const pdfPath = QString::fromStdString(hxc::String(folder.path("main.pdf")).getStdString());
  std::vector<QString> revealed;
  ZDOSXProjectWindowController::Services services;
  services.revealPath = [&](QString const& path) { revealed.push_back(path); };
  ZDOSXProjectWindowController::setServices(services);

  QTemporaryDir scratch;
  hxc::UserDefaults defaults(hxc::String(scratch.filePath("defaults.json").toStdString()));
  auto cache = std::make_shared<zd::LocalSharedFileSystemCache>();
  ASSERT_EQ(cache->init(hxc::String(scratch.filePath("grants.json").toStdString())), nullptr);
  zd::FileSystemManager::Services managerServices;
  managerServices.sharedLocations = std::make_shared<zd::LocalSharedLocationServices>(cache);
  managerServices.sandboxEnabled = [] { return true; };
  auto grants = std::make_shared<zd::FileSystemManager>();
  ASSERT_EQ(grants->init(managerServices), nullptr);
  QString const projectFolder = QFileInfo(pdfPath).absolutePath();
  std::vector<QString> panels;
  ZDOSXSSBUtils::Environment environment;
  environment.sandboxed = [] { return true; };
  environment.defaults = &defaults;
  environment.manager = grants;
  environment.openPanel = [&](ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
    panels.push_back(request.startFolder);
    done(true, {projectFolder});
  };
  ZDOSXSSBUtils::setEnvironment(environment);

  // Declined: nothing is asked of the panel and nothing revealed.
  controller->revealPDFInFinderBuildIfNecessary();
  auto* requests = controller->ssbHost();
  ASSERT_NE(requests, nullptr);
  ASSERT_NE(requests->solicitationSlideshow(), nullptr) << "the folder is asked for as a sheet of the project window";
  requests->solicitationSlideshow()->container()->declineButton()->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(panels.empty());
  EXPECT_TRUE(revealed.empty()) << "nothing is revealed without a grant";

  controller->revealPDFInFinderBuildIfNecessary();
  ASSERT_NE(requests->solicitationSlideshow(), nullptr) << "asked again";
  QCoreApplication::processEvents();
  EXPECT_TRUE(revealed.empty()) << "nothing is revealed before the grant";
  requests->solicitationSlideshow()->container()->grantButton()->click();
  EXPECT_EQ(panels.size(), 1u);
  ASSERT_TRUE(runMainLoopUntil([&] { return !revealed.empty(); }));
  EXPECT_EQ(revealed, std::vector<QString>{pdfPath});
}

// In the program's window the file browser's "Rename" and a double-click did nothing a person
// could see. Both go through the row as a person does: the context menu's Rename with its name
// sheet, and a double-click on a file's row.
TEST_F(ProjectWindowFileBrowserFixture, ContextMenuRenameAndDoubleClickOpenWorkInTheWindow) {
  controller->zdWindow()->show();
  browser->table()->expandRow(row("chapters"), false);
  browser->table()->expandRow(row("parts"), false);
  auto* outline = browser->table()->underlyingOutlineView();
  auto rowViewOf = [&](std::string const& relative) -> ZDOSXProjectSidebarFileItemCellView* {
    auto const found = row(relative);
    if (!found) return nullptr;
    auto* view = outline->rowViewAtRow(static_cast<size_t>(outline->rowForItem(found)));
    return view ? dynamic_cast<ZDOSXProjectSidebarFileItemCellView*>(view->cellViews().front()) : nullptr;
  };

  // Rename: the menu's item, the sheet's field, its Rename button.
  auto* cell = rowViewOf("chapters/two.tex");
  ASSERT_NE(cell, nullptr);
  QStringList titles;
  for (auto* action : cell->contextMenu()->actions()) titles << action->text();
  ASSERT_TRUE(titles.contains(QStringLiteral("Rename")));
  for (auto* action : cell->contextMenu()->actions()) {
    if (action->text() == QStringLiteral("Rename")) action->trigger();
  }
  auto* sheet = browser->currentSheet();
  ASSERT_NE(sheet, nullptr) << "Rename shows its name sheet";
  EXPECT_TRUE(runMainLoopUntil([&] { return sheet->isVisible(); }));
  EXPECT_EQ(sheet->currentTextFieldValue(), QStringLiteral("two.tex"));
  sheet->textField()->setText(QStringLiteral("three.tex"));
  sheet->okButtonPressed();
  EXPECT_TRUE(runMainLoopUntil([&] { return read("chapters/three.tex") != "(missing)"; }));
  EXPECT_EQ(read("chapters/two.tex"), "(missing)");
  // What shows is the offer to update the line that includes the file, not a failure.
  QMessageBox* offer = shownSheet();
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(offer->text().startsWith(QStringLiteral("Update the line that includes"))) << offer->text().toStdString();
  for (auto* button : offer->buttons()) {
    if (button->text() == QStringLiteral("Don't Update")) button->click();
  }
  EXPECT_TRUE(runMainLoopUntil([&] { return shownSheet() == nullptr; }));
  ASSERT_NE(document("chapters/three.tex"), nullptr) << "the open document follows the rename";

  // A double-click on a file of the project shows it in the editor.
  auto* text = controller->zdWindow()->editor()->textView();
  controller->fileBrowserHost()->jumpToItem(item("main.tex"));
  ASSERT_TRUE(runMainLoopUntil([&] { return text->toPlainText().contains("\\documentclass"); }));
  // Selecting the row (as the double-click's first press does) is a single click: it moves the
  // editor already; back to the root file, then the double-click the outline reports.
  outline->selectRowIndexes({static_cast<size_t>(outline->rowForItem(row("chapters/three.tex")))}, false);
  controller->fileBrowserHost()->jumpToItem(item("main.tex"));
  ASSERT_TRUE(runMainLoopUntil([&] { return text->toPlainText().contains("\\documentclass"); }));
  browser->table()->handleDoubleClick();
  EXPECT_TRUE(runMainLoopUntil([&] { return text->toPlainText().contains("\\section{Two}"); }));
}

} // namespace
