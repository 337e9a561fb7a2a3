// The application's workspace controller over a temporary project: the root document opened
// through the document layer (and listed among the recent documents), the already-open root of
// another window, decoding and missing-file failures, an untitled project, the search folders of
// the settings and of the TeX distribution, no offer to create a file inside the
// document-revisions store, the window controller released when the workspace closes, and the
// save that starts an import waiting for the included files to open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/UserDefaults.h"
#include "common/system/QueueManager.h"
#include "core/app/AppState.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/parser/SubfileDocumentOpener.h"
#include "core/parser/SubfilePool.h"
#include "core/settings/Settings.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/workspace/SearchPaths.h"
#include "tests/core/settings/RecordingAlertPresenter.h"
#include "tests/core/workspace/WorkspaceControllerTestSupport.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDProjectWindowContext.h"

namespace zd {
namespace {

std::vector<std::string> mwcPaths(SearchPaths::Folders const& folders) {
  std::vector<std::string> paths;
  for (auto const& folder : folders) {
    paths.push_back(test::workspaceTestDiskPath(folder).getStdString());
  }
  return paths;
}

// Restores a string setting when the test ends.
// Opens included files through the core opener, but only once the test lets them go.
class HoldingSubfileOpener : public SubfileDocumentOpener {
public:
  void openDocument(std::shared_ptr<FileSystemItem> const& item, Completion const& completion) override {
    held.emplace_back(item, completion);
  }
  void release() {
    auto const waiting = std::move(held);
    held.clear();
    for (auto const& [item, completion] : waiting) {
      inner.openDocument(item, completion);
    }
  }
  // Touched on the application queue only (the test's thread).
  std::vector<std::pair<std::shared_ptr<FileSystemItem>, Completion>> held;
  CoreSubfileDocumentOpener inner;
};

struct MacWorkspaceSettingGuard {
  explicit MacWorkspaceSettingGuard(void (Settings::*setter)(hxc::String const&), hxc::String const& saved)
      : _setter(setter), _saved(saved) {}
  ~MacWorkspaceSettingGuard() { (Settings::sharedSettings().get()->*_setter)(_saved); }
  void (Settings::*_setter)(hxc::String const&);
  hxc::String _saved;
};

} // namespace

struct MacWorkspaceFixture : ::testing::Test {
  QTemporaryDir folder;
  std::unique_ptr<hxc::UserDefaults> defaults;
  std::shared_ptr<ZDOSXDocumentController> documents;

  void SetUp() override {
    defaults = std::make_unique<hxc::UserDefaults>(hxc::String((folder.path() + "/defaults.json").toStdString()));
    documents = std::make_shared<ZDOSXDocumentController>(folder.path() + "/Autosave", defaults.get());
    // The document layer is handed to the workspace controllers through the application's
    // context for project windows.
    auto context = std::make_shared<ZDProjectWindowContext>();
    context->documentController = documents;
    ZDProjectWindowContext::installShared(context);
  }
  void TearDown() override { ZDProjectWindowContext::installShared(nullptr); }

  std::string write(char const* name, QByteArray const& bytes) {
    QString const path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path.toStdString();
  }
  // A controller of the record, opened; the open code comes back through code.
  static std::shared_ptr<MacWorkspaceController> open(std::shared_ptr<Workspace> const& record, EZDDocumentOpenCode& code) {
    auto controller = std::make_shared<MacWorkspaceController>();
    EXPECT_EQ(controller->safeInit(record, nullptr), nullptr);
    bool answered = false;
    controller->initiateOpenFromRootDocumentFullLoadHandler(
        [&](EZDDocumentOpenCode result) {
          code = result;
          answered = true;
        },
        {});
    EXPECT_TRUE(answered);
    return controller;
  }
};

TEST_F(MacWorkspaceFixture, OpensTheRootThroughTheDocumentLayerAndReleasesTheWindowControllerOnClose) {
  std::string const root = write("main.tex", "\\documentclass{article}\n\\begin{document}\nHi\n\\end{document}\n");
  EZDDocumentOpenCode code = EZDDocumentOpenCodeFailed;
  auto controller = open(test::workspaceTestRecord(root), code);
  ASSERT_EQ(code, EZDDocumentOpenCodeOpened);
  auto core = controller->rootDocumentCommon();
  ASSERT_NE(core, nullptr);
  auto platform = documents->documentForDocCommon(core);
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform, controller->rootPlatformDocument());
  EXPECT_TRUE(platform->noteAsRecentPath);
  EXPECT_EQ(documents->recentDocumentPaths(), QStringList{zdui::appkit::DocumentController::canonicalPath(QString::fromStdString(root))});

  // A second project of the same root file (another window) answers 0 with the open document.
  auto record = std::make_shared<Workspace>();
  record->safeInit(test::workspaceTestItem(root));
  EZDDocumentOpenCode again = EZDDocumentOpenCodeFailed;
  auto second = open(record, again);
  EXPECT_EQ(again, EZDDocumentOpenCodeOpened);
  EXPECT_EQ(second->rootDocumentCommon(), core);
  test::closeWorkspaceTestController(second);

  // The window controller and this controller keep each other until the workspace closes. (A
  // stand-in object is held through the window controller's pointer type.)
  auto windowOwner = std::make_shared<int>(1);
  std::weak_ptr<int> watch = windowOwner;
  controller->setAssociatedWindowController(std::shared_ptr<ZDOSXProjectWindowController>(windowOwner, nullptr));
  windowOwner.reset();
  EXPECT_FALSE(watch.expired());
  test::closeWorkspaceTestController(controller);
  EXPECT_EQ(controller->associatedWindowController(), nullptr);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(controller->rootPlatformDocument(), nullptr);
}

TEST_F(MacWorkspaceFixture, FailuresAnswerTheirCodesAndAnUntitledProjectGetsANewDocument) {
  EZDDocumentOpenCode code = EZDDocumentOpenCodeOpened;
  auto missing = open(test::workspaceTestRecord(folder.filePath("absent.tex").toStdString()), code);
  EXPECT_EQ(code, EZDDocumentOpenCodeFailed);
  EXPECT_EQ(missing->rootDocumentCommon(), nullptr);

  if (Settings::sharedSettings()->extendedEncoding() == hxc::kPlatformEncodingUTF8) {
    std::string const latin = write("latin.tex", QByteArray("caf\xe9\n"));
    auto undecodable = open(test::workspaceTestRecord(latin), code);
    EXPECT_EQ(code, EZDDocumentOpenCodeEncodingUnreadable);
    EXPECT_EQ(undecodable->rootDocumentCommon(), nullptr);
  }

  auto untitledRecord = std::make_shared<Workspace>();
  untitledRecord->safeInit(nullptr);
  auto untitled = open(untitledRecord, code);
  EXPECT_EQ(code, EZDDocumentOpenCodeOpened);
  ASSERT_NE(untitled->rootDocumentCommon(), nullptr);
  auto platform = documents->documentForDocCommon(untitled->rootDocumentCommon());
  ASSERT_NE(platform, nullptr);
  EXPECT_TRUE(platform->isUntitled());
  EXPECT_TRUE(documents->recentDocumentPaths().isEmpty());
  test::closeWorkspaceTestController(untitled);

  // Without a document layer nothing opens.
  ZDProjectWindowContext::installShared(nullptr);
  auto bare = open(test::workspaceTestRecord(write("bare.tex", "x")), code);
  EXPECT_EQ(code, EZDDocumentOpenCodeFailed);
}

TEST_F(MacWorkspaceFixture, SearchFoldersComeFromTheSettingsTheProjectAndTheDistribution) {
  auto settings = Settings::sharedSettings();
  MacWorkspaceSettingGuard texGuard(&Settings::setTexinputsPath, settings->texinputsPath());
  MacWorkspaceSettingGuard bibGuard(&Settings::setBibinputsPath, settings->bibinputsPath());
  MacWorkspaceSettingGuard bstGuard(&Settings::setBstinputsPath, settings->bstinputsPath());
  std::string const base = folder.path().toStdString();
  settings->setTexinputsPath(hxc::String(base + "/a:" + base + "/b;" + base + "/c"));
  settings->setBibinputsPath(hxc::String(base + "/refs"));
  settings->setBstinputsPath(hxc::String(""));

  std::string const root = write("main.tex", "\\documentclass{article}\n");
  EZDDocumentOpenCode code = EZDDocumentOpenCodeFailed;
  auto controller = open(test::workspaceTestRecord(root), code);
  ASSERT_EQ(code, EZDDocumentOpenCodeOpened);

  // Three folders of the TeX input path, each for every TeX kind, in the listed order.
  auto user = controller->userSearchPaths();
  ASSERT_NE(user, nullptr);
  std::vector<std::string> const texFolders{base + "/a", base + "/b", base + "/c"};
  for (auto type : {EZDDocumentIncludeFileTypeTex, EZDDocumentIncludeFileTypePackage, EZDDocumentIncludeFileTypeImage,
                    EZDDocumentIncludeFileTypeDocumentClass}) {
    EXPECT_EQ(mwcPaths(user->searchPathsForType(type)), texFolders) << type;
  }
  EXPECT_EQ(mwcPaths(user->searchPathsForType(EZDDocumentIncludeFileTypeBibliography)),
            std::vector<std::string>{base + "/refs"});
  EXPECT_EQ(mwcPaths(user->searchPathsForType(EZDDocumentIncludeFileTypeBibliographySecondary)),
            std::vector<std::string>{base + "/refs"});
  EXPECT_TRUE(user->searchPathsForType(EZDDocumentIncludeFileTypeBibliographyStyle).empty());
  // The user folders follow the settings at every call.
  settings->setTexinputsPath(hxc::String(base + "/d"));
  EXPECT_EQ(mwcPaths(controller->userSearchPaths()->searchPathsForType(EZDDocumentIncludeFileTypeTex)),
            std::vector<std::string>{base + "/d"});

  // The platform folders: the root file's folder for every kind, then the distribution's; made
  // once, so a distribution chosen later does not reach the open project.
  auto platform = controller->platformSearchPaths();
  auto const bst = mwcPaths(platform->searchPathsForType(EZDDocumentIncludeFileTypeBibliographyStyle));
  ASSERT_FALSE(bst.empty());
  EXPECT_EQ(bst.front(), QFileInfo(QString::fromStdString(root)).absolutePath().toStdString());
  auto distributions = TexliveDistributionManager::defaultManager();
  if (auto active = distributions ? distributions->activeDistribution() : nullptr; active && !active->texSearchPaths().empty()) {
    // The distribution's folders that the local disk holds are searched. The distribution may
    // refine its list after the project made its folders (its tools answer later on a loaded
    // machine), so the project must hold the distribution's folders, not each of today's.
    auto const tex = mwcPaths(platform->searchPathsForType(EZDDocumentIncludeFileTypeTex));
    EXPECT_GT(tex.size(), 1u);
    bool anyOfTheDistribution = false;
    for (auto const& wanted : active->texSearchPaths()) {
      if (wanted.hasPrefix("/") && QFileInfo(QString::fromStdString(wanted.getStdString())).isDir()) {
        std::string const canonical = QFileInfo(QString::fromStdString(wanted.getStdString())).absoluteFilePath().toStdString();
        anyOfTheDistribution = anyOfTheDistribution || std::find(tex.begin(), tex.end(), canonical) != tex.end();
      }
    }
    EXPECT_TRUE(anyOfTheDistribution);
  }
  auto const before = mwcPaths(platform->searchPathsForType(EZDDocumentIncludeFileTypeTex));
  controller->setDistributionManager(nullptr);
  EXPECT_EQ(controller->platformSearchPaths(), platform);
  EXPECT_EQ(mwcPaths(controller->platformSearchPaths()->searchPathsForType(EZDDocumentIncludeFileTypeTex)), before);
  test::closeWorkspaceTestController(controller);

  // In the sandbox: the user's folders are made on the shared locations (where a folder the user
  // never granted gives no item), and the distribution's folders stay out.
  auto record = std::make_shared<Workspace>();
  record->safeInit(test::workspaceTestItem(root));
  auto sandboxed = std::make_shared<MacWorkspaceController>();
  sandboxed->setSandboxEnabled([] { return true; });
  ASSERT_EQ(sandboxed->safeInit(record, nullptr), nullptr);
  auto confined = sandboxed->userSearchPaths();
  if (confined) {
    EXPECT_TRUE(confined->searchPathsForType(EZDDocumentIncludeFileTypeTex).empty());
  }
  auto const folders = mwcPaths(sandboxed->platformSearchPaths()->searchPathsForType(EZDDocumentIncludeFileTypeTex));
  auto const ownFolders = mwcPaths(sandboxed->WorkspaceController::platformSearchPaths()->searchPathsForType(EZDDocumentIncludeFileTypeTex));
  // The base's folders and at most the project folder; none of the distribution's.
  EXPECT_LE(folders.size(), ownFolders.size() + 1);
  if (auto active = distributions ? distributions->activeDistribution() : nullptr) {
    for (auto const& folder : active->texSearchPaths()) {
      std::string const canonical = QFileInfo(QString::fromStdString(folder.getStdString())).absoluteFilePath().toStdString();
      EXPECT_EQ(std::find(folders.begin(), folders.end(), canonical), folders.end()) << canonical;
    }
  }
}

TEST_F(MacWorkspaceFixture, AnIncludedFileOpensAsAPlatformDocumentOfTheDocumentLayer) {
  documents->installAsSubfileDocumentOpener();
  std::string const chapter = write("chapter.tex", "\\section{Included}\n");
  std::string const root = write("main.tex", "\\documentclass{article}\n\\begin{document}\n\\input{chapter}\n\\end{document}\n");
  EZDDocumentOpenCode code = EZDDocumentOpenCodeFailed;
  auto controller = open(test::workspaceTestRecord(root), code);
  ASSERT_EQ(code, EZDDocumentOpenCodeOpened);
  // The parse finds the included file; the pool opens it through the document controller.
  QString const chapterPath = QString::fromStdString(chapter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return documents->documentForPath(chapterPath) != nullptr; }, 20000));
  auto platform = std::dynamic_pointer_cast<ZDOSXDocument>(documents->documentForPath(chapterPath));
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(platform->documentCommon()->model()->contents().getStdString(), "\\section{Included}\n");
  test::closeWorkspaceTestController(controller);
  SubfilePool::setDocumentOpener(nullptr);
}

// An import into a cloud project saves the project and then copies its documents. Asked for while
// an included file is still opening (straight after the window opened, or on a busy machine), it
// waits for it: the copy then has the chapter, not the root alone.
TEST_F(MacWorkspaceFixture, TheSaveBeforeAnImportWaitsForTheIncludedFilesToOpen) {
  auto const opener = std::make_shared<HoldingSubfileOpener>();
  SubfilePool::setDocumentOpener(opener);
  (void)write("chapter.tex", "\\section{Included}\n");
  std::string const root = write("main.tex", "\\documentclass{article}\n\\begin{document}\n\\input{chapter}\n\\end{document}\n");
  EZDDocumentOpenCode code = EZDDocumentOpenCodeFailed;
  auto controller = open(test::workspaceTestRecord(root), code);
  ASSERT_EQ(code, EZDDocumentOpenCodeOpened);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opener->held.size() == 1; }, 20000));

  bool saved = false;
  size_t heldWhenSaved = 0;
  std::vector<std::string> listed;
  std::static_pointer_cast<VanethImportWorkspace>(controller)->saveAllUnsaved([&] {
    saved = true;
    heldWhenSaved = opener->held.size();
    for (auto const& path : controller->documentFilePaths()) {
      listed.push_back(QFileInfo(QString::fromStdString(path.getStdString())).fileName().toStdString());
    }
  });
  // Whatever the save has queued by now runs before this.
  bool drained = false;
  hxc::QueueManager::applicationQueue()->dispatch([&drained] { drained = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return drained; }, 20000));
  EXPECT_FALSE(saved);

  opener->release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return saved; }, 20000));
  EXPECT_EQ(heldWhenSaved, 0u);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"chapter.tex", "main.tex"}));

  // Once the project is open, the save goes ahead at once.
  bool again = false;
  std::static_pointer_cast<VanethImportWorkspace>(controller)->saveAllUnsaved([&again] { again = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return again; }, 20000));
  test::closeWorkspaceTestController(controller);
  SubfilePool::setDocumentOpener(nullptr);
}

TEST_F(MacWorkspaceFixture, NoOfferToCreateAFileInsideTheDocumentRevisionsStore) {
  std::string const root = write("main.tex", "\\documentclass{article}\n");
  EZDDocumentOpenCode code = EZDDocumentOpenCodeFailed;
  auto controller = open(test::workspaceTestRecord(root), code);
  ASSERT_EQ(code, EZDDocumentOpenCodeOpened);
  controller->setAutocreateAppState(std::make_shared<AppState>());
  test::InstalledPresenter presenter;
  presenter.presenter->answers.push_back(AlertResponse{AlertResponse::kSecondButton, hxc::String()});
  MissingParserFile revisions;
  revisions.path = "/.DocumentRevisions-V100/PerUID/501/chapter.tex";
  controller->handleAutocreateMissingParserFile(revisions);
  MissingParserFile ordinary;
  ordinary.path = "chapter.tex";
  controller->handleAutocreateMissingParserFile(ordinary);
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.presenter->shownCount() >= 1; }, 10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(presenter.presenter->shownCount(), 1u);
  test::closeWorkspaceTestController(controller);
}

} // namespace zd
