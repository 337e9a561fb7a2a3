// The typeset configuration sheet's scenes of zendri-shot.
#include "platform/appkit/Application.h"
#include "tools/ShotSceneEnvironment.h"
#include "tools/ShotTypesetConfigScene.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/TypesetSettings.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/XvfbServer.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/projectwindow/ZDOSXTypesetConfigSheet.h"

namespace zdshot {

namespace {

// The window as the screen shows it, with the sheet drawn where it sits on it.
bool typesetConfigShotSave(QWidget* window, QWidget* sheet, std::string const& output) {
  window->raise();
  (void)QTest::qWaitForWindowExposed(window, 5000);
  (void)QTest::qWaitForWindowExposed(sheet, 5000);
  QTest::qWait(600); // tab slides and the server's first drawing
  // The sheet is grabbed separately and painted over the window's picture, so the result does not
  // depend on the screen's contents.
  QPixmap picture = window->grab();
  QPixmap const sheetPicture = sheet->grab();
  {
    QPainter painter(&picture);
    // Both corners are taken in global coordinates, so their difference is the sheet's place in
    // the window's picture: a window at (60, 40) with its sheet at (260, 70) gives (200, 30). The
    // painter's own scope ends it before the picture is saved.
    QPoint const offset = sheet->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
    painter.drawPixmap(offset, sheetPicture);
  }
  if (!picture.save(QString::fromStdString(output), "PNG")) {
    std::cerr << "zendri-shot: cannot write " << output << "\n";
    return false;
  }
  std::cout << output << " (" << picture.width() << " x " << picture.height() << " pixels, "
            << QGuiApplication::platformName().toStdString() << ")\n";
  return true;
}

std::shared_ptr<zd::TypesetSettings> typesetConfigShotSettings(bool manual) {
  auto settings = std::make_shared<zd::TypesetSettings>();
  settings->safeInit();
  settings->groupChanges([&] {
    auto params = settings->params();
    params->setFormat(zd::TypesetFormatLatex);
    if (!manual) {
      params->setBehaviour(zd::TypesetBehaviourLive);
      // Leaves only the lambda: the live scene keeps the format and behaviour set so far, and the
      // settings are still returned below.
      return;
    }
    settings->setAutosenseRequirementsOn(false);
    params->setBehaviour(zd::TypesetBehaviourAutomatic);
    params->setFormat(zd::TypesetFormatLatex);
    params->setTypesetEngine(zd::TypesetEnginePdf);
    params->setHiddenDirectory(true);
    params->setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
    params->setBibliographyEngine(zd::BibliographyEngineBibtex);
    params->setIndexerRuns({zd::IndexerRun::makeindexBasedIndexForSubindex(hxc::String())});
  });
  return settings;
}

} // namespace

bool isTypesetConfigShotScene(std::string const& scene) {
  return scene == "typeset-configuration" || scene == "typeset-configuration-manual";
}

int runTypesetConfigShotScene(std::string const& scene, std::string const& output, bool offscreen, int argc,
                              char** argv) {
  QTemporaryDir home;
  // With false, the XDG config, data and cache variables keep the caller's values; only HOME and
  // the runtime folder move.
  if (!prepareShotHome(home, false)) {
    return 1;
  }
  zdui::appkit::XvfbServer xvfb;
  if (!prepareShotDisplay(xvfb, offscreen, 1280, 800)) {
    return 1;
  }
  bool saved = false;
  {
    QApplication qtApplication(argc, argv);
    // Whatever the scene's windows and controllers leave posted goes before the application does.
    zdui::appkit::PostedEventsDeliveryAtExit const deliveryAtExit;
    QApplication::setStyle(QStringLiteral("Fusion"));
    bool const manual = scene == "typeset-configuration-manual";
    auto settings = typesetConfigShotSettings(manual);
    ZDOSXTypesetConfigSheetEnvironment environment = ZDOSXTypesetConfigSheetEnvironment::standard();
    // These three answers are fixed, so the sheet shows the same choices whatever the standard
    // environment would report on this machine.
    environment.sandboxed = [] { return false; };
    environment.alwaysAutoTypeset = [] { return true; };
    environment.globalBuildScripts = [] { return std::vector<hxc::String>{"ePub", "latexmk"}; };
    ZDOSXTypesetConfigSheetPresenter presenter(environment);
    zd::TypesetConfig config;
    // init answers null on success. After an error the summary is not updated and the scene still
    // goes on.
    if (config.init(settings->params(), settings->autosenseRequirementsOn(), true) == nullptr) {
      presenter.updateSummary(config.summary());
    }
    // At (60, 40) with 1000 x 720 the window reaches to (1060, 760), inside the 1280 x 800 of the
    // private server.
    zdui::appkit::Window window(hxc::Rect(60, 40, 1000, 720),
                                zdui::appkit::kWindowStyleMaskTitled | zdui::appkit::kWindowStyleMaskClosable);
    window.setWindowTitle(QStringLiteral("paper.tex — Zendri"));
    window.show();
    // Either failure leaves saved false, so the run still closes its windows, stops the server and
    // exits with 1.
    if (!presenter.beginSheetForWindow(&window, settings, nullptr) || presenter.sheet() == nullptr) {
      std::cerr << "zendri-shot: the sheet did not begin\n";
    } else {
      if (manual) {
        // Tab indexes count from 0, so this is the second tab; it is chosen before the picture is
        // taken.
        presenter.sheet()->manualConfigOptionsTabView()->setCurrentTabIndex(1);
      }
      saved = typesetConfigShotSave(&window, presenter.sheet(), output);
      // Closed only after the picture, which needs the sheet still on its window, and also when
      // saving failed.
      presenter.sheet()->closeSheetAsDone();
    }
    QApplication::closeAllWindows();
  }
  // Stopped after the block, when the Qt application has already let go of the display.
  xvfb.stop();
  return saved ? 0 : 1;
}

} // namespace zdshot
