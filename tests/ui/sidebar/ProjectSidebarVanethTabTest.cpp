// The sidebar's Vaneth tab: the cloud-project pane is made for every project (with or without an
// account or a host), shows the project's cloud view only for an item of the signed-in user's
// cloud file system, and its document merger reaches the window through the sidebar.
#include <gtest/gtest.h>

#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "tests/ui/sidebar/ProjectSidebarTestSupport.h"
#include "tests/ui/sidebar/VanethPaneTestSupport.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethProjectView.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethView.h"
#include "web/ProjectManager.h"

namespace {

// A pane host whose cloud file system the test makes once signed in.
class SidebarVanethTabHost : public zdvanethtest::RecordingVanethPaneHost {
public:
  std::shared_ptr<zd::VanethFileSystem> vanethFileSystem() override { return fileSystem; }
  std::shared_ptr<zd::VanethFileSystem> fileSystem;
};

std::shared_ptr<zd::FileSystemItem> sidebarVanethTabItem(std::string const& path, hxc::String const& fileSystem) {
  auto item = std::make_shared<zd::FileSystemItem>();
  item->safeInit(hxc::String(path), fileSystem);
  return item;
}

constexpr char const* kSidebarVanethTabDocument = "\\documentclass{article}\\begin{document}x\\end{document}";

} // namespace

TEST(ProjectSidebarVanethTab, ThePaneIsMadeWithoutAccountOrHostAndOffersTheImport) {
  SidebarParsedProject project(kSidebarVanethTabDocument);
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();
  // No services at all: the tab and the offer still show, the merger is null.
  ZDOSXProjectSidebar bare(hxc::Rect(0, 0, 300, 600), project.metadata, project.workspace, delegate);
  ASSERT_NE(bare.vanethView(), nullptr);
  EXPECT_NE(bare.vanethView()->nonVanethView(), nullptr);
  EXPECT_EQ(bare.vanethDocumentMerger(), nullptr);
  ASSERT_EQ(bare.vanethViewTabIndex(), 2);
  auto* tab = bare.tabContainerView()->tabs()[2];
  EXPECT_EQ(tab, bare.vanethTab());
  EXPECT_EQ(tab->underlyingView(), bare.vanethView());
  EXPECT_EQ(tab->title().toStdString(), "Vaneth");
  ASSERT_NE(tab->iconView(), nullptr);
  EXPECT_EQ(tab->iconView()->toolTip().toStdString(), "Vaneth Project Management");
  EXPECT_EQ(tab->accessibleName().toStdString(), "Vaneth");
  bare.showVanethPane();
  EXPECT_EQ(bare.tabContainerView()->currentTabIndex(), 2);

  // A host but nobody signed in: the same offer.
  auto host = std::make_shared<SidebarVanethTabHost>();
  ZDProjectSidebarServices services;
  services.vanethHost = host;
  ZDOSXProjectSidebar signedOut(hxc::Rect(0, 0, 300, 600), project.metadata, project.workspace, delegate, services);
  ASSERT_NE(signedOut.vanethView()->nonVanethView(), nullptr);
  EXPECT_EQ(signedOut.vanethDocumentMerger(), nullptr);
  EXPECT_EQ(ZDOSXProjectSidebar::vanethProject(project.workspace, host), nullptr);
  EXPECT_EQ(ZDOSXProjectSidebar::vanethProject(nullptr, nullptr), nullptr);
}

TEST(ProjectSidebarVanethTab, ACloudProjectShowsItsViewAndHandsOnItsMerger) {
  zdorgtest::WebAccountFixture web;
  auto const pubId = web.service.projectStore().addProject("Shared");
  auto host = std::make_shared<SidebarVanethTabHost>();
  host->manager = web.makeManager();
  ASSERT_NE(host->manager, nullptr);
  ASSERT_TRUE(web.signInDirectly(host->manager));
  ASSERT_TRUE(zdorgtest::pumpUntil([&] {
    auto manager = host->manager->projectManagerSnapshot();
    return manager && manager->projectByPubId(hxc::String(pubId)) != nullptr;
  }));
  host->fileSystem = std::make_shared<zd::VanethFileSystem>();
  ASSERT_EQ(host->fileSystem->init(host->vanethAccount()), nullptr);
  ZDProjectSidebarServices services;
  services.vanethHost = host;
  auto delegate = std::make_shared<SidebarRecordingJumpDelegate>();

  // The root file of the cloud project, on the cloud file system.
  SidebarParsedProject cloud(kSidebarVanethTabDocument);
  cloud.workspace->setItem(sidebarVanethTabItem(pubId + "/main.tex", host->fileSystem->identifier()));
  auto const project = ZDOSXProjectSidebar::vanethProject(cloud.workspace, host);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->pub_id.getStdString(), pubId);
  ZDOSXProjectSidebar sidebar(hxc::Rect(0, 0, 300, 600), cloud.metadata, cloud.workspace, delegate, services);
  ASSERT_NE(sidebar.vanethView()->vanethView(), nullptr);
  EXPECT_EQ(sidebar.vanethView()->nonVanethView(), nullptr);
  EXPECT_NE(sidebar.vanethDocumentMerger(), nullptr);
  EXPECT_EQ(sidebar.vanethDocumentMerger(), sidebar.vanethView()->vanethView()->documentMerger());
  EXPECT_EQ(sidebar.vanethViewTabIndex(), 2) << "a saved project's Vaneth tab stays third";

  // A local folder named like the project is not the cloud project; nor is an unknown project.
  SidebarParsedProject local(kSidebarVanethTabDocument);
  local.workspace->setItem(sidebarVanethTabItem(pubId + "/main.tex", zd::FileSystem::kIdentifierLocal));
  EXPECT_EQ(ZDOSXProjectSidebar::vanethProject(local.workspace, host), nullptr);
  ZDOSXProjectSidebar localSidebar(hxc::Rect(0, 0, 300, 600), local.metadata, local.workspace, delegate, services);
  EXPECT_NE(localSidebar.vanethView()->nonVanethView(), nullptr);
  EXPECT_EQ(localSidebar.vanethDocumentMerger(), nullptr);
  SidebarParsedProject unknown(kSidebarVanethTabDocument);
  unknown.workspace->setItem(sidebarVanethTabItem("no-such-project/main.tex", host->fileSystem->identifier()));
  EXPECT_EQ(ZDOSXProjectSidebar::vanethProject(unknown.workspace, host), nullptr);
}
