// The cloud-project pane: the project view for a cloud project, the import offer for any other,
// the quota strip only while signed in, and the import started from the offer (asked first, a
// failure alerted, nothing asked once the workspace is gone).
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTest>

#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "tests/ui/sidebar/VanethPaneTestSupport.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tiles/ZDOSXTile.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectView.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethView.h"
#include "web/ProjectManager.h"

using zdorgtest::pumpUntil;

// A workspace with one local file that is both its root and its sole document. Saving and closing
// finish at once, so an import started in a test never waits for them.
class VanethPaneLocalWorkspace : public zd::VanethImportWorkspace {
public:
  explicit VanethPaneLocalWorkspace(QString const& rootPath) : _rootPath(rootPath.toStdString()) {
    _item = std::make_shared<zd::FileSystemItem>();
    (void)_item->safeInit(_rootPath, zd::FileSystem::kIdentifierLocal);
  }
  std::shared_ptr<zd::FileSystemItem> rootItem() const override { return _item; }
  hxc::String rootDocumentFilePath() const override { return _rootPath; }
  hxc::String rootDocumentText() const override { return hxc::String(); }
  std::vector<hxc::String> documentFilePaths() const override { return {_rootPath}; }
  // The completion runs before the call returns, so whatever the caller does after saving runs
  // within its own call. closeWorkspace works the same way.
  void saveAllUnsaved(std::function<void()> completion) override { completion(); }
  void closeWorkspace(std::function<void()> completion) override { completion(); }
  void showBlockingMessage(hxc::String const&) override { ++blockingMessages; }
  void hideBlockingMessage() override {}
  int blockingMessages = 0;

private:
  hxc::String _rootPath;
  std::shared_ptr<zd::FileSystemItem> _item;
};

class VanethPaneTest : public ::testing::Test {
protected:
  // Puts a real document on disk so that the workspace's root path names an existing file. If the
  // file cannot be opened, the fatal assertion ends SetUp and the test body does not run.
  void SetUp() override {
    QString const root = folder.filePath(QStringLiteral("main.tex"));
    QFile file(root);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\\documentclass{article}\\begin{document}x\\end{document}\n");
    file.close();
    workspace = std::make_shared<VanethPaneLocalWorkspace>(root);
  }

  // The host gets the manager only after the sign-in has worked, so a false result leaves the host
  // signed out. Panes built before this call saw no account.
  bool signIn() {
    auto manager = web.makeManager();
    if (!manager || !web.signInDirectly(manager)) return false;
    host->manager = manager;
    return true;
  }

  // Keeps the order of the messages and an entry for each one, including those without a title, so
  // positions can be compared.
  static std::vector<std::string> messageTitles(ZDOSXPlaceholderView* view) {
    std::vector<std::string> titles;
    for (auto const& message : view->messages()) titles.push_back(message->title().toStdString());
    return titles;
  }

  // Members are destroyed in reverse order, so the folder goes last, after the workspace that
  // points into it. The web fixture likewise outlasts the host's hold on its manager.
  QTemporaryDir folder;
  zdorgtest::WebAccountFixture web;
  std::shared_ptr<zdvanethtest::RecordingVanethPaneHost> host = std::make_shared<zdvanethtest::RecordingVanethPaneHost>();
  std::shared_ptr<VanethPaneLocalWorkspace> workspace;
};

TEST_F(VanethPaneTest, ALocalProjectGetsTheImportOfferACloudProjectItsView) {
  auto const pubId = web.service.projectStore().addProject("Shared");
  // Signed out: the offer without the quota strip.
  ZDOSXProjectSidebarVanethView signedOut(hxc::Rect(0, 0, 280, 500), workspace, nullptr, host);
  ASSERT_NE(signedOut.nonVanethView(), nullptr);
  EXPECT_EQ(signedOut.vanethView(), nullptr);
  EXPECT_EQ(signedOut.documentMerger(), nullptr);
  // A flexible left margin keeps the pane at its parent's right edge with its width unchanged.
  EXPECT_EQ(signedOut.autoresizingMask(), zdui::appkit::kViewMinXMargin);
  auto* offer = signedOut.nonVanethView();
  EXPECT_EQ(messageTitles(offer->placeholderView()),
            (std::vector<std::string>{"", "Project not under Zendri Vaneth",
                                      "Connect your Zendri apps and streamline your workflow with Zendri Vaneth.", ""}));
  EXPECT_EQ(offer->importButton()->text().toStdString(), "Import to Vaneth");
  EXPECT_EQ(offer->importButton()->toolTip().toStdString(), "Import project to Zendri Vaneth...");
  // Signed out there is no quota view, but the tile around it exists and is merely inactive, so
  // quotaTile() can be used without a null check here.
  EXPECT_EQ(offer->quotaView(), nullptr);
  EXPECT_FALSE(offer->quotaTile()->active());

  // Signed in: the strip shows; a cloud project shows its view and hands on its merger.
  ASSERT_TRUE(signIn());
  ZDOSXProjectSidebarVanethView local(hxc::Rect(0, 0, 280, 500), workspace, nullptr, host);
  EXPECT_NE(local.nonVanethView()->quotaView(), nullptr);
  EXPECT_TRUE(local.nonVanethView()->quotaTile()->active());

  std::shared_ptr<zdw::Project> project;
  // The manager and its projects arrive some time after the sign-in, so events are pumped until
  // the project is found. The snapshot may still be null on early passes, and the lookup is
  // repeated on each one.
  ASSERT_TRUE(pumpUntil([&] {
    auto manager = host->manager->projectManagerSnapshot();
    project = manager ? manager->projectByPubId(hxc::String(pubId)) : nullptr;
    return project != nullptr;
  }));
  // The workspace is the same local one as before. The project passed in decides between the two
  // views: null gives the offer, a project gives its cloud view.
  ZDOSXProjectSidebarVanethView cloud(hxc::Rect(0, 0, 280, 500), workspace, project, host);
  ASSERT_NE(cloud.vanethView(), nullptr);
  EXPECT_EQ(cloud.nonVanethView(), nullptr);
  EXPECT_EQ(cloud.contentView(), cloud.vanethView());
  EXPECT_NE(cloud.documentMerger(), nullptr);
  EXPECT_EQ(cloud.documentMerger(), cloud.vanethView()->documentMerger());
}

TEST_F(VanethPaneTest, TheImportAsksFirstAndAFailureIsAlerted) {
  ASSERT_TRUE(signIn());
  auto pane = std::make_unique<ZDOSXProjectSidebarVanethView>(hxc::Rect(0, 0, 280, 500), workspace, nullptr, host);
  // This pointer serves all three clicks, so it relies on the pane keeping the same offer view
  // after a declined and a failed import.
  auto* button = pane->nonVanethView()->importButton();

  // Declined: nothing is imported.
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(host->questions.size(), 1U);
  EXPECT_EQ(host->questions[0].title, "Confirm import");
  EXPECT_EQ(host->questions[0].text, "Import this project, including all subfiles to Zendri Vaneth?");
  // The host has not been told to say yes, so the question must be put before the import starts
  // and a no must stop it.
  EXPECT_EQ(host->imports, 0);

  // Accepted, and the web client fails: the user is told, the pane stays the offer.
  host->answerYes = true;
  host->importFailure = "The service is unavailable.";
  QTest::mouseClick(button, Qt::LeftButton);
  // The failure arrives later, so events are pumped until the alert is recorded.
  ASSERT_TRUE(pumpUntil([&] { return !host->alerts.empty(); }));
  // One import over both clicks: the declined one added none.
  EXPECT_EQ(host->imports, 1);
  EXPECT_EQ(host->alerts[0].title, "Failed to import project");
  EXPECT_NE(pane->nonVanethView(), nullptr);
  EXPECT_TRUE(host->navigated.empty());

  // The project window closed its workspace: nothing is asked.
  host->questions.clear();
  // This drops the fixture's reference, and the pane must not keep the workspace alive with one of
  // its own. The host would still answer yes, so a question here would go on to an import.
  workspace.reset();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(host->questions.empty());
}

TEST_F(VanethPaneTest, ImportingWithoutAnAccountAsksToSignIn) {
  ZDOSXProjectSidebarVanethView pane(hxc::Rect(0, 0, 280, 500), workspace, nullptr, host);
  // The host would agree to the import, so the missing account is what stops it and not a declined
  // question.
  host->answerYes = true;
  pane.attemptToImportCurrentWorkspaceToVaneth();
  // Nothing is pumped after the call, so the account has to be checked, and the alert raised,
  // before the attempt returns.
  ASSERT_EQ(host->alerts.size(), 1U);
  EXPECT_EQ(host->alerts[0].title, "Sign in required");
  EXPECT_EQ(host->imports, 0);
}
