// The example project opened by the program's own start-up and typeset with our engine while
// the TeX distribution is still being asked about: the window takes keys all the while, and the
// PDF shows once the distribution has answered; what the typeset bar shows while the document is
// read; and duplicated tabs, which leave no noise on the error stream.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "core/texdist/TexDistributionIndex.h"
#include "core/documents/DocumentModel.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"
#include "ui/projectwindow/ZDOSXWorkspaceTabBar.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

class ZendriLaunchTypesetting : public ZendriApplicationFixture {
protected:
  void TearDown() override {
    QFile gateFile(gate);
    if (gateFile.open(QIODevice::WriteOnly)) {
      gateFile.close(); // a kpsewhich still waiting ends
    }
    ZendriApplicationFixture::TearDown();
    held.reset();
    zd::TexDistributionIndex::useAsShared(nullptr);
  }

  QString gate;
  // Held until the fixture has closed everything (the window controller going away inside its
  // own window's close is a fault of its own, mended elsewhere).
  std::shared_ptr<ZDOSXProjectWindowController> held;
};

// The first typesetting of a project asked kpsewhich eleven times and scanned the TeX tree on
// the main thread: the window stood still for seconds. Here kpsewhich does not answer until the
// test lets it; the window goes on taking keys, and the typeset run waits on its own thread.
TEST_F(ZendriLaunchTypesetting, TheWindowTakesKeysWhileTheDistributionIsAskedAndThePdfShowsAfter) {
  QString const kpsewhich = "/usr/bin/kpsewhich";
  if (!QFile::exists(kpsewhich)) {
    GTEST_SKIP() << "no kpsewhich";
  }
  gate = folder.filePath("gate");
  QString const asked = folder.filePath("asked");
  QString const program = writeFile(QStringLiteral("bin/kpsewhich"),
                                    QStringLiteral("#!/bin/sh\n"
                                                   "echo \"$*\" >> '%1'\n"
                                                   "n=0\n"
                                                   "while [ ! -e '%2' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n"
                                                   "exec '%3' \"$@\"\n")
                                        .arg(asked, gate, kpsewhich)
                                        .toUtf8());
  ::chmod(program.toUtf8().constData(), 0755);
  auto index = std::make_shared<zd::TexDistributionIndex>(
      zd::TexDistributionIndex::Options{program.toStdString(), std::string(), std::chrono::milliseconds(2000)});
  zd::TexDistributionIndex::useAsShared(index);

  auto* controller = openProject(copyExampleProject());
  ASSERT_NE(controller, nullptr);
  held = controller->shared_from_this();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(asked); }, 30000)) << "the typeset run asked the distribution";
  EXPECT_FALSE(index->filesReady());

  // The main loop runs and the editor takes keys while kpsewhich has not answered.
  zd::ZDOSXTextView* text = textView(*controller);
  ASSERT_NE(text, nullptr);
  bool turned = false;
  QTimer::singleShot(0, [&] { turned = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return turned; }, 2000));
  typeAtEnd(*controller, QStringLiteral("% typed while waiting"));
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("% typed while waiting")));
  EXPECT_FALSE(index->filesReady()) << "all of it while kpsewhich still waited";

  QFile gateFile(gate);
  ASSERT_TRUE(gateFile.open(QIODevice::WriteOnly));
  gateFile.close();
  auto* views = controller->zdWindow()->pdfViews();
  EXPECT_TRUE(QTest::qWaitFor([&] { return views->primaryPDFView()->displayingDocument(); }, 120000));
  EXPECT_TRUE(index->filesReady());
}

// Opening the example showed "MANUAL | pdfLaTeX" on the typeset bar until the document had been
// read, then the sensed route. Every state the bar shows from the window's first appearance on
// names the project's own behaviour, and either no engine or the sensed one.
TEST_F(ZendriLaunchTypesetting, TheTypesetBarNamesNoGuessedRouteWhileTheDocumentIsRead) {
  launch();
  ASSERT_TRUE(app);
  QString const root = copyExampleProject();
  app->delegate()->openURLs({QUrl::fromLocalFile(root)});
  struct Shown {
    int32_t kind;
    QString chain;
    bool interim;
  };
  std::vector<Shown> shown;
  ZDOSXTypesetBar* bar = nullptr;
  std::shared_ptr<hxc::Deferred> token;
  auto record = [&] {
    auto const configuration = bar->displayedConfiguration();
    if (configuration) {
      shown.push_back({bar->typesetKind(), bar->typesetChainsView()->texEngineLabel()->text(), configuration->interim()});
    }
  };
  ZDOSXProjectWindowController* controller = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!bar) {
          controller = projectWindowFor(root);
          auto* toolbar = controller && controller->zdWindow() ? controller->zdWindow()->projectToolbar() : nullptr;
          bar = toolbar ? toolbar->typesetBar() : nullptr;
          if (!bar) {
            return false;
          }
          held = controller->shared_from_this();
          token = bar->widthObservable()->addObserverBlock(record);
          record();
        }
        auto const configuration = bar->displayedConfiguration();
        auto const model = controller->workspaceController()->rootDocumentModel();
        return configuration && !configuration->interim() && model && model->firstParseComplete();
      },
      30000));
  auto const settings = controller->workspaceController()->typesetSettings()->params();
  int32_t const projectKind = settings->location() == zd::TypesetLocationCloud          ? zd::TypesetKindCloud
                              : settings->behaviour() == zd::TypesetBehaviourLive      ? zd::TypesetKindLive
                              : settings->behaviour() == zd::TypesetBehaviourAutomatic ? zd::TypesetKindAuto
                                                                                       : zd::TypesetKindManual;
  QString const sensed = bar->typesetChainsView()->texEngineLabel()->text();
  EXPECT_NE(sensed, QStringLiteral("Analysing document..."));
  ASSERT_FALSE(shown.empty());
  for (auto const& state : shown) {
    if (state.interim) {
      EXPECT_EQ(state.chain, QStringLiteral("Analysing document...")) << "no route is guessed";
    } else {
      EXPECT_EQ(state.chain, sensed) << "only the sensed route";
    }
    // Live typesetting may show its caching or paused states on the way; never another behaviour.
    if (projectKind != zd::TypesetKindLive || (state.kind != zd::TypesetKindCaching && state.kind != zd::TypesetKindPaused)) {
      EXPECT_EQ(state.kind, projectKind) << state.chain.toStdString();
    }
  }
  token.reset();
}

} // namespace

namespace {

// Duplicating tabs printed "DocumentModelRegistry::documentModelForKey: could not find key N" on
// the error stream: the Window menu's new tab and the tab bar's own Duplicate, each twice, then
// switching between the tabs and typing in one, leave no such line.
TEST_F(ZendriLaunchTypesetting, DuplicatedTabsLeaveNoRegistryNoise) {
  auto* controller = openProject(copyExampleProject());
  ASSERT_NE(controller, nullptr);
  held = controller->shared_from_this();
  auto* tabs = controller->zdWindow()->tabbar();
  ASSERT_NE(tabs, nullptr);
  testing::internal::CaptureStderr();
  controller->createTab();
  controller->createTab();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->tabItems().size() >= 3; }, 5000));
  tabs->tabItems().front()->duplicate();
  tabs->tabItems().back()->duplicate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->tabItems().size() >= 5; }, 5000));
  controller->goToNextTab();
  controller->goToNextTab();
  typeAtEnd(*controller, QStringLiteral("% typed in a duplicated tab"));
  bool turned = false;
  QTimer::singleShot(200, [&] { turned = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return turned; }, 5000));
  std::string const errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.find("could not find key"), std::string::npos) << errors;
}

} // namespace
