// The example project opened by the program's own start-up and typeset with our engine while
// the TeX distribution is still being asked about: the window takes keys all the while, and the
// PDF shows once the distribution has answered.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "core/texdist/TexDistributionIndex.h"
#include "tests/ui/shell/ZendriApplicationFixture.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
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

} // namespace
