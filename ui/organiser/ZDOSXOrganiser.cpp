/*
 * Builds the Organiser's window and manages its life from opening to delayed release. The manager
 * owns at most one current Organiser, which owns the window; the window lays out the logo,
 * version, update button and two panes. A close travels upwards: the window's closeEvent calls
 * willClose, which calls the Organiser's close handler, which ends in the manager's
 * organiserDidClose. There the object is parked until the event loop turns, because the close may
 * have started in its own code. The pending update is kept by the manager too, so it outlives each
 * window.
 */
#include "ui/organiser/ZDOSXOrganiser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/settings/ApplicationFacts.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/organiser/ZDOSXOrganiserPanes.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/shared/ZDOSXGlobals.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXPreferencesSet.h"

using zdui::appkit::kViewHeightSizable;
using zdui::appkit::kViewWidthSizable;
using zdui::appkit::kWindowStyleMaskMiniaturizable;
using zdui::appkit::kWindowStyleMaskResizable;

// Posts the block to the application's thread and never runs it inline, even when called from that
// thread. The guard is held weakly and checked on delivery: if it has been destroyed by then, or
// was null from the start, the block is dropped.
void zdOrganiserOnMainQueue(QObject* guard, std::function<void()> block) {
  QPointer<QObject> weak(guard);
  QObject* context = qApp != nullptr ? static_cast<QObject*>(qApp) : guard;
  if (context == nullptr) return;
  QMetaObject::invokeMethod(
      context,
      [weak, block = std::move(block)] {
        if (weak) block();
      },
      Qt::QueuedConnection);
}

// Without a localisation manager the key itself is returned, so callers still have some text to
// show.
QString zdOrgLocalised(char const* key) {
  auto* manager = ZDLocalisationManager::defaultManager();
  return manager != nullptr ? zdui::appkit::toQString(manager->getLocalisedString(hxc::String(key))) : QString::fromUtf8(key);
}

QString zdOrgCapitalised(QString text) {
  // The test comes first because an empty text has no element 0 to change. Only the first UTF-16
  // unit is touched: "install" becomes "Install".
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// ---------------------------------------------------------------------------------------------

ZDOSXOrganiserWindow::ZDOSXOrganiserWindow(ZDOSXOrganiserContext context)
    : ZDOSXUtilityWindow(standardRect(), ZDOSXGlobals::styleMaskForModernWindow() & ~(kWindowStyleMaskResizable | kWindowStyleMaskMiniaturizable)),
      _context(std::move(context)) {
  // Read from the member, as the constructor's parameter has already been moved from.
  installUpdate = _context.installUpdate;
  contentView()->setAutoresizesSubviews(true);
  _containerView = new ZDOSXView(contentView()->bounds());
  _containerView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _containerView->setAutoresizesSubviews(true);
  contentView()->addSubview(_containerView);
  setAccessibleName(QStringLiteral("Zendri Organiser Window"));
  setWindowTitle(QString());
}

ZDOSXOrganiserWindow::~ZDOSXOrganiserWindow() = default;

// A null item is valid and means no update. Either way the contents are built anew, since the
// logo's size and the left pane's height depend on it.
void ZDOSXOrganiserWindow::setPendingUpdateItem(std::shared_ptr<ZDOSXPendingUpdateItem> item) {
  _pendingUpdateItem = std::move(item);
  layoutContents();
}

void ZDOSXOrganiserWindow::installUpdatesIfAvailable() {
  if (installUpdate) installUpdate();
}

void ZDOSXOrganiserWindow::showVanethAccountPane() {
  if (_leftPane != nullptr) _leftPane->showVanethAccountPane();
}

// Builds the whole content from scratch for the current pending state, replacing any earlier row.
// The left pane takes what the rows above it leave: with bounds 600 high it gets 440 without an
// update (600 - 0 - 100 - 20 - 40) and 452 with one (600 - 24 - 64 - 20 - 40).
void ZDOSXOrganiserWindow::layoutContents() {
  auto const& appearance = zd::ui::AppAppearance::defaultAppearance();
  bool const pending = _pendingUpdateItem != nullptr;
  auto* artwork = zd::ArtworkManager::globalManager();
  QImage logo;
  if (artwork != nullptr) logo = zdPrefsArtworkIcon(pending ? artwork->macOrganiserLogoSmall() : artwork->macOrganiserLogoLarge());
  double const logoHeight = pending ? 64 : 100;
  double const updateRowHeight = pending ? 24 : 0;
  hxc::Rect const bounds = _containerView->bounds();
  double const leftPaneHeight = bounds.size.height - updateRowHeight - logoHeight - 20 - 40;

  // The earlier row goes first, so that two rows never lie in the container together. On the first
  // layout there is none.
  if (_primaryRow) {
    _primaryRow->removeFromSuperview();
    delete _primaryRow.data();
  }
  auto* primaryRow = new ZDOSXTessellation(bounds, 1);
  primaryRow->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _containerView->addSubview(primaryRow);
  _primaryRow = primaryRow;
  _leftColumn = new ZDOSXTessellation(hxc::Rect(0, 0, 100, 100), 2);

  _logoView = new ZDDragthroughImageView(hxc::Rect(0, 0, 10, 10));
  _logoView->setImageBox(hxc::Size(logoHeight, logoHeight));
  _logoView->setImage(logo);
  // The logo is shown as drawn: our artwork is a coloured badge with the letter knocked out in
  // white, and a tint (as a mark of one colour would take) flattens it into a plain grey disc.
  _logoView->setVerticalAlignment(1);
  _logoView->setHorizontalAlignment(2);

  _versionLabel = new ZDOSXLabel(hxc::Rect(0, 0, 200, 22));
  _versionLabel->setHorizontalAlignment(2);
  _versionLabel->setText(zdui::appkit::toQString(zd::zendriPlatformVersionString()));
  _versionLabel->setFont(appearance.smallFont());
  _versionLabel->setTextColour(appearance.primaryForegroundColour());

  auto* updateHost = new ZDOSXPreferenceButton(QString());
  _installUpdateButton = updateHost->button();
  if (pending) {
    QString const install = zdOrgCapitalised(zdOrgLocalised("install"));
    _installUpdateButton->setText(QStringLiteral("%1 %2").arg(install, _pendingUpdateItem->title));
    // 200 points wide, or wider when the title needs it in this font.
    double const width = std::max(200.0, static_cast<double>(_installUpdateButton->sizeHint().width()));
    // The cap of 360 keeps the button inside the 380-point column: a hint of 150 gives 200, 280
    // stays 280, and 500 gives 360.
    updateHost->setFrameSize(hxc::Size(std::min(width, 360.0), updateRowHeight));
  }
  // Goes through the method, so installUpdate is read at the click and an empty one does nothing.
  updateHost->setAction([this] { installUpdatesIfAvailable(); });
  auto installTile = std::make_shared<ZDOSXTile>(hxc::Size(0, updateRowHeight), ZDEdgeInsets{}, updateHost);
  installTile->setPayloadPlacement(2);
  // The tile is in the column in both states; without an update it is inactive and its height is
  // 0.
  installTile->setActive(pending);
  if (!pending) _installUpdateButton = nullptr;

  _leftPane = new ZDOSXOrganiserLeftPane(hxc::Rect(0, 0, 380, leftPaneHeight), _context);
  _leftColumn->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{}, nullptr),
                             std::make_shared<ZDOSXTile>(hxc::Size(0, logoHeight), ZDEdgeInsets{}, _logoView),
                             std::make_shared<ZDOSXTile>(hxc::Size(200, 22), ZDEdgeInsets{}, _versionLabel),
                             installTile,
                             std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{}, nullptr)});
  _leftColumn->setTailTiles({std::make_shared<ZDOSXTile>(hxc::Size(0, leftPaneHeight), ZDEdgeInsets{}, _leftPane)});

  _rightPane = new ZDOSXOrganiserRightPane(_context);
  _rightPane->setBorderComponents(hxc::EBorderComponents(8));
  _rightPane->setBorderColour(appearance.borderColour());
  _rightPane->setBorderWidth(1);

  primaryRow->setHeadTiles({std::make_shared<ZDOSXTile>(hxc::Size(380, 0), ZDEdgeInsets{}, _leftColumn)});
  // The right pane gets the width the 380-point left column leaves: 620 in bounds 1000 wide.
  hxc::Size const rightSize(bounds.size.width - 380, 0);
  auto rightTile = std::make_shared<ZDOSXTile>(rightSize, ZDEdgeInsets{}, _rightPane);
  primaryRow->setTailTiles({rightTile});
  primaryRow->designateTileAsMainTile(rightTile, rightSize);
  primaryRow->update();
}

void ZDOSXOrganiserWindow::closeEvent(QCloseEvent* event) {
  ZDOSXUtilityWindow::closeEvent(event);
  // The base class has its say first, and a refused close does not report willClose. The handler
  // is called through a copy, because it leads to code that may clear willClose, and a function
  // object must not be destroyed while it runs.
  if (event->isAccepted() && willClose) {
    auto handler = willClose;
    handler();
  }
}

// ---------------------------------------------------------------------------------------------

ZDOSXOrganiser::ZDOSXOrganiser(ZDOSXOrganiserContext context) {
  _window = std::make_unique<ZDOSXOrganiserWindow>(std::move(context));
  _window->centre();
  _window->willClose = [this] {
    if (_closeHandler) {
      // Copied for the same reason: organiserDidClose calls setCloseHandler(nullptr) while this
      // very handler is running.
      auto handler = _closeHandler;
      handler();
    }
  };
}

ZDOSXOrganiser::~ZDOSXOrganiser() {
  // Cleared before the window goes, since the closure holds a bare pointer to this object and must
  // not run during its destruction.
  _window->willClose = nullptr;
  _window.reset();
}

void ZDOSXOrganiser::showWindow() {
  _window->show();
  _window->raise();
  _window->activateWindow();
  // The right pane exists only after layoutContents has run, hence the test.
  if (_window->rightPane() != nullptr) _window->rightPane()->focusCurrentTab();
}

void ZDOSXOrganiser::close() { _window->close(); }

// ---------------------------------------------------------------------------------------------

ZDOSXOrganiserManager::ZDOSXOrganiserManager(ZDOSXOrganiserContext context) : _context(std::move(context)) {
  // Put into the manager's own context, from which every Organiser is made, so the panes can ask
  // for a close without knowing the manager. The closure holds a bare pointer, so it must not be
  // called after the manager is gone.
  _context.closeOrganiser = [this] { closeOrganiser(); };
}

ZDOSXOrganiserManager::~ZDOSXOrganiserManager() {
  // Detached first, so that destroying the Organiser cannot call back into a manager that is
  // itself being destroyed.
  if (_organiser) _organiser->setCloseHandler(nullptr);
  _organiser.reset();
}

void ZDOSXOrganiserManager::showOrganiser() {
  if (_organiser) {
    // Behind another window, or minimised: brought to the front with the keys.
    if (_organiser->window()->isMinimized()) _organiser->window()->showNormal();
    _organiser->showWindow();
    return;
  }
  // Reached on the first showing and after each close, as organiserDidClose leaves _organiser
  // empty; a closed window is not reused.
  _organiser = std::make_unique<ZDOSXOrganiser>(_context);
  _organiser->setPendingUpdateItem(_pendingUpdateItem);
  _organiser->setCloseHandler([this] { organiserDidClose(); });
  _organiser->showWindow();
}

void ZDOSXOrganiserManager::showOrganiserIfNecessary() {
  if (otherWindowVisible && otherWindowVisible()) return;
  // Qt counts a minimised window as visible, so one in that state is left as it is here.
  if (_organiser && _organiser->window()->isVisible()) return;
  showOrganiser();
}

void ZDOSXOrganiserManager::showOrganiserAndNavigateToVanethAccountPane() {
  showOrganiser();
  if (_organiser) _organiser->showVanethAccountPane();
}

void ZDOSXOrganiserManager::closeOrganiser() {
  if (!_organiser) return;
  // The flag must surround the call: close() runs organiserDidClose before it returns, and that is
  // where the flag is read to tell a requested close from the user's.
  _closingByRequest = true;
  _organiser->close();
  _closingByRequest = false;
}

void ZDOSXOrganiserManager::organiserDidClose() {
  if (!_organiser) return;
  // The close may be running inside one of the Organiser's own handlers: release it once the
  // event loop comes round.
  _organiser->setCloseHandler(nullptr);
  // The move empties _organiser at once, so a showOrganiser in the same turn of the event loop
  // makes a new one while the old still exists.
  _closedOrganisers.push_back(std::move(_organiser));
  _justClosedByUser = !_closingByRequest;
  // With _releaseContext as the timer's context, the callback is dropped if that object is
  // destroyed first. Until it runs, _justClosedByUser stays true after a close by the user.
  QTimer::singleShot(0, &_releaseContext, [this] {
    _closedOrganisers.clear();
    _justClosedByUser = false;
  });
}

void ZDOSXOrganiserManager::setPendingUpdateItem(std::shared_ptr<ZDOSXPendingUpdateItem> item) {
  // Kept here as well as passed on, so that an Organiser opened later also gets it.
  _pendingUpdateItem = item;
  if (_organiser) _organiser->setPendingUpdateItem(std::move(item));
}

void ZDOSXOrganiserManager::handleForwardedLaunch(zdui::appkit::SingleInstance::Request const& request) {
  if (request.paths.isEmpty() && request.urls.empty()) {
    showOrganiserIfNecessary();
    // The call above returns early when the Organiser is already visible, so it is brought forward
    // here. The pointer may still be null, when another window made showing it unnecessary.
    if (_organiser) {
      _organiser->window()->raise();
      _organiser->window()->activateWindow();
    }
    return;
  }
  if (_context.documentOpener == nullptr) return;
  for (QString const& path : request.paths) {
    auto item = std::make_shared<zd::FileSystemItem>();
    // Forwarded paths are treated as local files, each with an item of its own, and opened in the
    // order they came.
    item->safeInit(zdui::appkit::toHXString(path), zd::FileSystem::kIdentifierLocal);
    _context.documentOpener->openItem(item);
  }
}
