// The project window toolbar's scenes of zendri-shot.
#include "platform/appkit/Application.h"
#include "tools/ShotProjectWindowBarScenes.h"
#include "tools/ShotSceneEnvironment.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <iostream>

#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetParams.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/TypesetSettings.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/XvfbServer.h"
#include "ui/editor/ZDOSXShareButton.h"
#include "ui/editor/ZDOSXTypesetButton.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"

namespace zdshot {

namespace {

// A finished run's log with given numbers of errors and other issues.
class ShotCountedLog : public zd::TypesetLog {
public:
  // safeInit() runs in the constructor, so a log from make_shared is ready to hand to a bar. The
  // configurations and settings below need that call as a second step.
  ShotCountedLog(size_t errors, size_t warnings) : _errors(errors), _warnings(warnings) { safeInit(); }
  // The number becomes the length of the list: ShotCountedLog(3, 12) answers 3 entries here and 12
  // from nonErrors(). The entries are default-made and carry nothing of a real run.
  Issues errors() override { return Issues(_errors); }
  Issues nonErrors() override { return Issues(_warnings); }

private:
  size_t _errors, _warnings;
};

// Answers a new object on each call, so a row may go on changing its configuration (runs, a build
// script, the interim mark) without touching another row's.
std::shared_ptr<zd::TypesetConfig> shotConfig(zd::TypesetBehaviour behaviour, zd::TypesetLocation location) {
  auto config = std::make_shared<zd::TypesetConfig>();
  config->safeInit();
  config->params()->setBehaviour(behaviour);
  config->params()->setLocation(location);
  config->params()->setFormat(zd::TypesetFormatLatex);
  // A live configuration keeps the engine that safeInit() gave it; the other behaviours get the
  // PDF engine.
  if (behaviour != zd::TypesetBehaviourLive) config->params()->setTypesetEngine(zd::TypesetEnginePdf);
  return config;
}

// Jumps the bar's fades to their end, so that the picture shows a settled state and not one half
// way. Ending one fade may start the next, so the running fade is asked for anew in each round;
// the bound of 8 keeps a chain that restarts itself from looping for ever.
void shotFinishFades(ZDOSXTypesetBar* bar) {
  for (int i = 0; i < 8; ++i) {
    QVariantAnimation* fade = bar->typesetKindView()->runningFade();
    if (!fade || fade->state() != QAbstractAnimation::Running) return;
    // Reaching its full duration ends a Qt animation at once, without waiting for the event loop.
    fade->setCurrentTime(fade->duration());
  }
}

// One row of the stacked states: a caption, the typeset button and the bar.
struct ShotRow {
  // Plain pointers to views that were added to the window's content; the row itself deletes
  // nothing.
  ZDOSXTypesetButton* button;
  ZDOSXTypesetBar* bar;
};

// The top is counted down from the content's upper edge, while the y of a frame falls as the top
// grows. In a content 500 high, top 16 gives y = 500 - 16 - 24 = 460, and the next row's top of 50
// gives 426.
ShotRow addShotRow(zdui::appkit::View* content, double top, QString const& caption) {
  auto* label = new ZDOSXLabel(hxc::Rect(16, content->bounds().size.height - top - 24, 150, 24));
  label->setText(caption);
  label->setMultiline(false);
  label->setBorderComponents(hxc::EBorderComponents::None);
  label->setFont(zd::ui::AppAppearance::defaultAppearance().normalFont());
  label->setTextColour(zd::ui::AppAppearance::defaultAppearance().mediumForegroundColour());
  content->addSubview(label);
  auto* button = new ZDOSXTypesetButton(hxc::Rect(170, content->bounds().size.height - top - 24, 34, 24));
  // The typesetting row turns the cogs itself with tick() calls. Ticks from a timer would make the
  // picture depend on how long the scene waits.
  button->overView()->setSchedulesTicks(false);
  content->addSubview(button);
  ZDOSXTypesetBar* bar = ZDOSXTypesetBar::create(nullptr, false);
  content->addSubview(bar);
  // 214 is the button's right edge (170 + 34) and a gap of 10. The width is that of a bar without
  // a configuration, so placeShotBar() has to set it again once the row has its state.
  bar->setFrame(hxc::Rect(214, content->bounds().size.height - top - 24, bar->currentWidth(), 24));
  return {button, bar};
}

// Call this last for a row: a configuration, log or state set afterwards could change the width
// again. The fades are ended before currentWidth() is read, and the origin is kept, so the bars
// stay aligned on the left.
void placeShotBar(ShotRow const& row) {
  shotFinishFades(row.bar);
  hxc::Rect frame = row.bar->frame();
  frame.size.width = row.bar->currentWidth();
  row.bar->setFrame(frame);
}

// grab() renders a widget with its children but not other top-level windows, so popovers are
// painted on top here. Global positions give the offset: a window at (60, 60) and an overlay at
// (400, 90) put the overlay at (340, 30). What lies outside the window's own picture is cut off.
QImage composeShot(QWidget* window, std::vector<QWidget*> const& overlays) {
  QPixmap base = window->grab();
  QImage picture = base.toImage();
  // The image keeps the pixmap's device pixel ratio, so the painter takes the offsets in points on
  // a scaled screen too.
  QPainter painter(&picture);
  QPoint const origin = window->mapToGlobal(QPoint(0, 0));
  for (QWidget* overlay : overlays) {
    if (overlay == nullptr || !overlay->isVisible()) continue;
    QPoint const at = overlay->mapToGlobal(QPoint(0, 0)) - origin;
    painter.drawPixmap(at, overlay->grab());
  }
  // The painter has to let go of the image before the image is returned, since it must not stay
  // active on one that is moved away.
  painter.end();
  return picture;
}

// Writes PNG whatever the path's extension is. The path and size go to standard output and a
// failure to standard error, so a caller can read the two apart.
bool saveShot(QImage const& picture, std::string const& output) {
  if (!picture.save(QString::fromStdString(output), "PNG")) {
    std::cerr << "zendri-shot: cannot write " << output << "\n";
    return false;
  }
  std::cout << output << " (" << picture.width() << " x " << picture.height() << " pixels, "
            << QGuiApplication::platformName().toStdString() << ")\n";
  return true;
}

// Gives the real toolbar and the stacked rows their states first, shows both windows after that,
// and joins three grabs (window, narrowed toolbar, overflow menu) into one picture. The toolbars
// are declared after their windows and so are destroyed before them.
bool runTypesetBarScene(std::string const& output) {
  zdui::appkit::Window window(hxc::Rect(60, 60, 960, 560), zdui::appkit::kWindowStyleMaskTitled);
  window.setWindowTitle("Zendri typeset bar");
  ZDOSXProjectWindowToolbar toolbar(nullptr, false);
  zdui::appkit::Toolbar::setToolbarOfWindow(&window, toolbar.managedToolbar());
  toolbar.typesetBar()->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourAutomatic, zd::TypesetLocationLocal));
  toolbar.typesetBar()->updateTypesetLog(std::make_shared<ShotCountedLog>(0, 2));
  shotFinishFades(toolbar.typesetBar());
  toolbar.setSidebarOn(true);
  toolbar.setPaneLayout(1);
  toolbar.setBackwardEnabled(true);
  zdui::appkit::View* content = window.contentView();

  double top = 16;
  // Moves top on as it hands out a row: 24 for the row and 10 for the gap. After the call, top
  // belongs to the following row, and the current one stands at top - 34.
  auto next = [&top, content](QString const& caption) {
    ShotRow row = addShotRow(content, top, caption);
    top += 34;
    return row;
  };
  {
    ShotRow row = next("Idle (manual)");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourManual, zd::TypesetLocationLocal));
    row.bar->updateTypesetLog(std::make_shared<ShotCountedLog>(0, 0));
    placeShotBar(row);
  }
  {
    // A live project just opened: its document is still being read.
    ShotRow row = next("Opening, live");
    // The settings say live while the configuration given to the bar below is a manual one. The
    // row needs both, as it shows a project whose own settings are known before its document has
    // been read.
    auto settings = std::make_shared<zd::TypesetSettings>();
    settings->safeInit();
    settings->params()->setBehaviour(zd::TypesetBehaviourLive);
    row.bar->setTypesetSettings(settings);
    auto interim = shotConfig(zd::TypesetBehaviourManual, zd::TypesetLocationLocal);
    interim->params()->setFormat(zd::TypesetFormatLatex);
    interim->params()->setTypesetEngine(zd::TypesetEnginePdf);
    // Without this mark the bar would get the same manual configuration as the idle row.
    interim->setInterim(true);
    row.bar->setDisplayedConfiguration(interim);
    placeShotBar(row);
  }
  {
    ShotRow row = next("Typesetting");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourAutomatic, zd::TypesetLocationLocal));
    // The flags go by position: the first and the last are set here, the second in the caching
    // row, the third in the paused row and the fourth in the updating row. A change to the order
    // of the struct's members must be followed in all four.
    row.bar->updateState(zd::WorkspaceDisplayTypesetState{true, false, false, false, true});
    row.button->setSpinning(true);
    // A fixed number of ticks turns the cogs equally far in each run, so pictures can be compared.
    for (int i = 0; i < 9; ++i) row.button->overView()->tick();
    placeShotBar(row);
  }
  {
    ShotRow row = next("Errors and warnings");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourManual, zd::TypesetLocationLocal));
    // Two different numbers, so that a mix-up of errors and other issues shows in the picture.
    row.bar->updateTypesetLog(std::make_shared<ShotCountedLog>(3, 12));
    placeShotBar(row);
  }
  {
    ShotRow row = next("Warnings only");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourAutomatic, zd::TypesetLocationLocal));
    row.bar->updateTypesetLog(std::make_shared<ShotCountedLog>(0, 5));
    placeShotBar(row);
  }
  {
    ShotRow row = next("Live");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourLive, zd::TypesetLocationLocal));
    row.bar->updateTypesetLog(std::make_shared<ShotCountedLog>(0, 0));
    placeShotBar(row);
  }
  {
    ShotRow row = next("Live, caching");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourLive, zd::TypesetLocationLocal));
    row.bar->updateState(zd::WorkspaceDisplayTypesetState{false, true, false, false, false});
    placeShotBar(row);
  }
  {
    ShotRow row = next("Live, paused");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourLive, zd::TypesetLocationLocal));
    row.bar->updateState(zd::WorkspaceDisplayTypesetState{false, false, true, false, false});
    placeShotBar(row);
  }
  {
    ShotRow row = next("Live, updating");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourLive, zd::TypesetLocationLocal));
    row.bar->updateState(zd::WorkspaceDisplayTypesetState{false, false, false, true, false});
    placeShotBar(row);
  }
  {
    ShotRow row = next("Cloud");
    row.bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourManual, zd::TypesetLocationCloud));
    placeShotBar(row);
  }
  {
    ShotRow row = next("With runs");
    // Held in a variable because the runs have to be in the parameters before the bar gets the
    // configuration. One bibliography run and two indexer runs give the bar a chain of several
    // parts to show.
    auto config = shotConfig(zd::TypesetBehaviourManual, zd::TypesetLocationLocal);
    config->params()->setFormat(zd::TypesetFormatLatex);
    config->params()->setTypesetEngine(zd::TypesetEnginePdf);
    config->params()->setBibliographyRuns({zd::BibliographyRun::defaultBibliographyRun()});
    config->params()->setIndexerRuns({zd::IndexerRun::glossaries(), zd::IndexerRun::nomenclature()});
    row.bar->setDisplayedConfiguration(config);
    row.bar->updateTypesetLog(std::make_shared<ShotCountedLog>(1, 0));
    placeShotBar(row);
  }
  {
    ShotRow row = next("Build script");
    auto config = shotConfig(zd::TypesetBehaviourManual, zd::TypesetLocationLocal);
    // This is a reserved name taken from TypesetParams, not the path of a script, so no such file
    // has to exist.
    config->params()->setBuildScript(zd::TypesetParams::localBuildScriptReservedName());
    row.bar->setDisplayedConfiguration(config);
    placeShotBar(row);
  }
  {
    ShotRow row = next("Sandboxed");
    // The flag that differs here is an argument of create(), so the row's bar is replaced rather
    // than changed. The old bar goes with a deferred delete, which the waits before the picture
    // deliver; row.bar must not be used from here on.
    row.bar->deleteLater();
    ZDOSXTypesetBar* bar = ZDOSXTypesetBar::create(nullptr, true);
    content->addSubview(bar);
    // next() has already moved top on. This is the thirteenth row, so top is 458 and the row
    // itself stands at 458 - 34 = 424.
    bar->setFrame(hxc::Rect(214, content->bounds().size.height - (top - 34) - 24, bar->currentWidth(), 24));
    bar->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourAutomatic, zd::TypesetLocationLocal));
    placeShotBar({row.button, bar});
  }

  // The same toolbar narrowed: its overflow menu holds what does not fit.
  zdui::appkit::Window narrow(hxc::Rect(60, 700, 330, 60), zdui::appkit::kWindowStyleMaskTitled);
  // A toolbar of its own, as the first one stays with the wide window. 330 points are too few for
  // its items, which is what fills the overflow menu.
  ZDOSXProjectWindowToolbar narrowToolbar(nullptr, false);
  zdui::appkit::Toolbar::setToolbarOfWindow(&narrow, narrowToolbar.managedToolbar());

  window.show();
  narrow.show();
  (void)QTest::qWaitForWindowExposed(&window, 5000);
  (void)QTest::qWaitForWindowExposed(&narrow, 5000);
  // Runs the event loop for a while, so that layout and painting are done before the grabs.
  QTest::qWait(300);
  // Composed in pixels: every part at the ratio of the screen.
  QImage main = composeShot(&window, {});
  QImage small = composeShot(&narrow, {});
  // popup() returns at once, where exec() would block until the menu closes, so the menu can be
  // grabbed while it is open and hidden afterwards.
  QMenu* overflow = narrow.toolbarStrip()->overflowMenu();
  overflow->popup(narrow.mapToGlobal(QPoint(narrow.width() - 30, zdui::appkit::ToolbarStrip::kHeight)));
  QTest::qWait(200);
  QImage menu = overflow->grab().toImage();
  overflow->hide();
  // The picture: the window, then the narrowed toolbar with its overflow menu beside it.
  double const ratio = main.devicePixelRatio();
  // With the ratios set to 1, sizes and positions below count device pixels and the parts join
  // without scaling. The ratio itself is read first, because the gaps still need it.
  main.setDevicePixelRatio(1);
  small.setDevicePixelRatio(1);
  menu.setDevicePixelRatio(1);
  // The extra height is the taller of the two lower parts and a margin of 10 points above and
  // below. At ratio 2, a main picture 1120 high and a menu 300 high give 1120 + 300 + 40 = 1460.
  // The width is the main picture's alone, so a menu reaching past it would be cut.
  QImage picture(main.width(), main.height() + static_cast<int>((std::max(small.height(), menu.height()) + 20 * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
  picture.fill(QApplication::palette().color(QPalette::Window));
  QPainter painter(&picture);
  painter.drawImage(0, 0, main);
  int const below = main.height() + static_cast<int>(10 * ratio);
  painter.drawImage(static_cast<int>(10 * ratio), below, small);
  painter.drawImage(static_cast<int>(10 * ratio) + small.width() + static_cast<int>(20 * ratio), below, menu);
  painter.end();
  return saveShot(picture, output);
}

bool runExportPopoverScene(std::string const& output) {
  zdui::appkit::Window window(hxc::Rect(60, 60, 980, 360), zdui::appkit::kWindowStyleMaskTitled);
  window.setWindowTitle("Zendri export popover");
  ZDOSXProjectWindowToolbar toolbar(nullptr, false);
  zdui::appkit::Toolbar::setToolbarOfWindow(&window, toolbar.managedToolbar());
  toolbar.typesetBar()->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourLive, zd::TypesetLocationLocal));
  toolbar.typesetBar()->updateTypesetLog(std::make_shared<ShotCountedLog>(0, 0));
  shotFinishFades(toolbar.typesetBar());
  toolbar.setPaneLayout(1);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window, 5000);
  toolbar.shareButton()->didPushToolbarButton(); // opened in mode 0 ...
  toolbar.shareButton()->setTypesetMode(1);      // ... and the project turns live: the rows follow
  // The popover is checked right after the push, so it has to open within didPushToolbarButton()
  // itself, not in a later turn of the event loop.
  auto* popover = toolbar.shareButton()->currentPopover();
  if (popover == nullptr || !popover->isShown()) {
    std::cerr << "zendri-shot: the export popover did not open\n";
    return false;
  }
  auto rows = toolbar.shareButton()->controller()->actionsView()->rows();
  // The pointer is passed straight to the row's view, so the hover does not depend on where the
  // real pointer is. With fewer than two rows the picture is taken without a hover.
  if (rows.size() > 1) rows[1]->rowBackingView()->trackPointer(hxc::Point(30, 10), true); // hovered
  QTest::qWait(300);
  // The popover is handed over as an overlay because the window's own grab does not hold it. The
  // window is tall enough to leave it room below the toolbar.
  return saveShot(composeShot(&window, {popover}), output);
}

// The notice a live project shows when the core turns live typesetting off for its document:
// below the bar, inside the window, wherever the window stands (also at the top of the screen,
// and after the window has moved with the notice up).
bool runLiveOffNoticeScene(std::string const& output, bool atTopOfScreen, bool moved = false) {
  zdui::appkit::Window window(hxc::Rect(60, 200, 980, 240), zdui::appkit::kWindowStyleMaskTitled);
  window.setWindowTitle("Zendri live typesetting turned off");
  ZDOSXProjectWindowToolbar toolbar(nullptr, false);
  zdui::appkit::Toolbar::setToolbarOfWindow(&window, toolbar.managedToolbar());
  toolbar.typesetBar()->setDisplayedConfiguration(shotConfig(zd::TypesetBehaviourLive, zd::TypesetLocationLocal));
  toolbar.typesetBar()->updateTypesetLog(std::make_shared<ShotCountedLog>(0, 0));
  shotFinishFades(toolbar.typesetBar());
  window.show();
  (void)QTest::qWaitForWindowExposed(&window, 5000);
  QScreen* const screen = window.screen();
  if (atTopOfScreen && screen != nullptr) {
    // The window's frame (its title bar too, under a window manager) against the screen's top.
    QRect const available = screen->availableGeometry();
    // move() places the frame, not the content, so the left edge comes from frameGeometry() too. A
    // window manager may carry out the move later, hence the wait.
    window.move(window.frameGeometry().left(), available.top());
    (void)QTest::qWaitFor([&] { return window.frameGeometry().top() == available.top(); }, 2000);
    QTest::qWait(100);
  }
  // Raised after the move to the top, so that the notice is placed for the window's final
  // position.
  toolbar.typesetBar()->notifySwitchingOutOfLiveMode();
  auto* notice = toolbar.typesetBar()->liveModeNotice();
  if (notice == nullptr || !notice->isShown()) {
    std::cerr << "zendri-shot: the live typesetting notice did not open\n";
    return false;
  }
  QTest::qWait(300);
  if (moved) {
    // The position is noted before the window moves, to see the notice leave it. The wait's answer
    // is dropped, so it is the picture that tells whether the notice followed.
    QPoint const before = notice->pos();
    window.move(window.pos() + QPoint(160, 90));
    (void)QTest::qWaitFor([&] { return notice->pos() != before; }, 2000);
    QTest::qWait(200);
  }
  // The picture holds the window and the notice (its own window, over the window's). At the top
  // of the screen it holds only what is on the screen, as a person sees it.
  QRect const windowArea(window.mapToGlobal(QPoint(0, 0)), window.size());
  QRect const noticeArea(notice->mapToGlobal(QPoint(0, 0)), notice->size());
  // The union of content, frame and notice with a margin of 10 points, so a notice reaching past
  // the window is still in the picture. With content and frame at (60, 200) and the notice inside
  // them, the area starts at (50, 190).
  QRect area = windowArea.united(window.frameGeometry()).united(noticeArea).adjusted(-10, -10, 10, 10);
  if ((atTopOfScreen || moved) && screen != nullptr) {
    // Under X the pixels come from the screen and there are none beyond its edge. On other
    // platforms the picture is composed below, cut to the same area.
    area = area.intersected(screen->geometry());
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
      // The screen itself, the window manager's frame and the notice's own window included.
      return saveShot(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(), output);
    }
  }
  QPixmap const windowPixels = window.grab();
  double const ratio = windowPixels.devicePixelRatio();
  // The image is made in device pixels and then told its ratio, so the painting below works in
  // points.
  QImage picture(static_cast<int>(area.width() * ratio), static_cast<int>(area.height() * ratio),
                 QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::darkGray);
  QPainter painter(&picture);
  // Offsets are taken from the area's corner: a window at (60, 200) in an area from (50, 190) is
  // drawn at (10, 10). Whatever neither pixmap covers stays dark grey.
  painter.drawPixmap(windowArea.topLeft() - area.topLeft(), windowPixels);
  painter.drawPixmap(noticeArea.topLeft() - area.topLeft(), notice->grab());
  painter.end();
  return saveShot(picture, output);
}

} // namespace

// Ask this before running a scene: the run function takes a name it does not know for the export
// popover. A new scene needs its name both here and in the choice there.
bool isProjectToolbarShotScene(std::string const& scene) {
  return scene == "typeset-bar" || scene == "export-popover" || scene == "live-off-notice" || scene == "live-off-notice-top" ||
         scene == "live-off-notice-moved";
}

int runProjectToolbarShotScene(std::string const& scene, std::string const& output, bool offscreen, int argc, char** argv) {
  // Declared outside the block below, so the server outlives the QApplication that is connected to
  // it.
  zdui::appkit::XvfbServer xvfb;
  if (!prepareShotDisplay(xvfb, offscreen, 1280, 1000)) {
    return 1;
  }
  bool saved = false;
  {
    QApplication qtApplication(argc, argv);
    // Whatever the scene's windows and controllers leave posted goes before the application does.
    zdui::appkit::PostedEventsDeliveryAtExit const deliveryAtExit;
    // Qt draws the Fusion style itself, so the picture does not follow the desktop's theme.
    QApplication::setStyle(QStringLiteral("Fusion"));
    saved = scene == "typeset-bar"      ? runTypesetBarScene(output)
            : scene == "live-off-notice" ? runLiveOffNoticeScene(output, false)
            : scene == "live-off-notice-top" ? runLiveOffNoticeScene(output, true)
            : scene == "live-off-notice-moved" ? runLiveOffNoticeScene(output, false, true)
                                             : runExportPopoverScene(output);
    QApplication::closeAllWindows();
  }
  // The application has ended with the block above; stopping the server earlier would cut the
  // display from under it.
  xvfb.stop();
  return saved ? 0 : 1;
}

} // namespace zdshot
