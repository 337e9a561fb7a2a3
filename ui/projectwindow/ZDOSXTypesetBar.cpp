/*
 * Shows a project's typeset state in one horizontal strip of tiles: the kind of typesetting, the
 * configured chain, a settings button, an optional padlock and the error counts. Setters store
 * what they are given, and those that change what the strip shows then call relayout(), which
 * refreshes the child views from the stored state and tells observers that the width may have
 * changed. currentWidth() answers from the views' required widths, while the tiles take those
 * widths when the frame changes. Settings clicks and configuration summaries go to a sheet handler
 * that is held weakly, so each use locks it first and does nothing when it is gone.
 */
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/shared/ZDOSXSSBSlideshows.h"
#include "ui/shared/ZDOSXSSBUtils.h"

#include <QPainter>
#include <cmath>

#include "common/core/Streams.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetSettings.h"
#include "ui/kit/categories/ZDOSXPlatformChecks.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/shared/ZDOSXTypesetBarViews.h"

using zd::ui::AppAppearance;

namespace {

// A closed padlock, 12 points square, in the heavy foreground colour (the platform's locked
// padlock template has no counterpart on Linux desktops).
QImage typesetBarPadlockImage() {
  // 24 pixels at a ratio of 2 give 12 logical points. The ratio is set before the painter opens,
  // so all coordinates below are in points.
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  // A new QImage holds uninitialised pixels, so it must be cleared before drawing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  auto const colour = AppAppearance::defaultAppearance().heavyForegroundColour();
  QColor const ink = colour ? colour->platformColour() : QColor(Qt::black);
  painter.setPen(QPen(ink, 1.3));
  painter.setBrush(Qt::NoBrush);
  // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse. Its
  // centre is at y = 1.2 + 7 / 2 = 4.7, where the two straight legs below take over; they run on
  // to y = 6, past the body's top edge at 5.5, so no gap shows.
  painter.drawArc(QRectF(3.2, 1.2, 5.6, 7), 0, 180 * 16);
  painter.drawLine(QPointF(3.2, 4.7), QPointF(3.2, 6));
  painter.drawLine(QPointF(8.8, 4.7), QPointF(8.8, 6));
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawRoundedRect(QRectF(2, 5.5, 8, 5.8), 1.2, 1.2);
  return image;
}

} // namespace

// Builds the bar in two phases, because the constructor leaves the child views and their tiles
// unset. Returns null when the width observable cannot be initialised, before any bar is
// allocated, so callers must check the result.
ZDOSXTypesetBar* ZDOSXTypesetBar::create(std::shared_ptr<zd::TypesetSettings> const& settings, std::optional<bool> sandboxed) {
  (void)settings; // stored later by the window controller (setTypesetSettings)
  auto observable = std::make_shared<hxc::BaseObservable<>>();
  if (observable->safeInit() != nullptr) {
    hxc::cerr << "ZDOSXTypesetBar::create: the width observable could not be made" << "\n";
    return nullptr;
  }
  auto* bar = new ZDOSXTypesetBar(sandboxed.value_or(ZDOSXSSBUtils::sandboxed()));
  // relayout() uses the observable and the child views without null checks, so both this and
  // completeInitialLayout() must come before it.
  bar->_widthObservable = std::move(observable);
  bar->completeInitialLayout();
  bar->_overflowItem = new QAction(QStringLiteral("Typeset Configuration"), bar);
  QObject::connect(bar->_overflowItem, &QAction::triggered, bar, [bar] { bar->settingsButtonPressed(); });
  bar->relayout();
  return bar;
}

// Makes only the background and the empty tessellation. On the isMojave() path a dead button draws
// the background and the view has no border; otherwise the view draws its own rounded outline.
ZDOSXTypesetBar::ZDOSXTypesetBar(bool sandboxed) : ZDOSXView(hxc::Rect(0, 0, 100, kHeight)), _sandboxed(sandboxed) {
  setBorderComponents(hxc::EBorderComponents::None);
  if (zdosx::isMojave()) {
    _backdrop = new ZDOSXDeadButton(this);
    _backdrop->setGeometry(0, 0, 100, static_cast<int>(kHeight));
  } else {
    auto const& appearance = AppAppearance::defaultAppearance();
    setBorderComponents(hxc::EBorderComponents::All);
    setOutlineShape(kOutlineShapeRoundedRectangle);
    setBorderWidth(appearance.standardBorderWidth());
    setBorderColour(appearance.lightForegroundColour());
    setBackgroundColour(appearance.basicBackgroundColour());
  }
  _mainTessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationHorizontal);
  _mainTessellation->setBorderComponents(hxc::EBorderComponents::None);
  _mainTessellation->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_mainTessellation);
}

ZDOSXTypesetBar::~ZDOSXTypesetBar() = default;

// Creates the child views and the tile list, in display order from left to right. Must run once,
// before the first relayout() or frame change, since both use these members unchecked.
void ZDOSXTypesetBar::completeInitialLayout() {
  _settingsView = new ZDOSXTypesetBarRevealView(hxc::Rect(0, 0, 13, 13));
  QObject::connect(_settingsView->button(), &QToolButton::clicked, this, [this] { settingsButtonPressed(); });
  _typesetKindView = new ZDOSXTypesetBarTypesetKindView();
  _errorStatusView = new ZDOSXTypesetBarErrorStatusView();
  // The callback is a plain closure that Qt does not disconnect when the bar is destroyed, hence
  // the guarded pointer.
  QPointer<ZDOSXTypesetBar> self(this);
  _errorStatusView->setJumptToTypesetIssuesCallback([self] {
    if (self) self->jumptToTypesetIssues();
  });
  _typesetChainsView = new ZDOSXTypesetBarTypesetChainsView();

  auto padding = [] { return std::make_shared<ZDOSXTile>(hxc::Size(kPaddingTileWidth, kHeight), ZDEdgeInsets{}, nullptr); };
  _typesetKindViewTile = std::make_shared<ZDOSXTile>(hxc::Size(ZDOSXTypesetBarTypesetKindView::requiredWidth(), kHeight), ZDEdgeInsets{},
                                                     _typesetKindView, ZDOSXTilePayloadPlacementCentre);
  // The width of 10 is provisional, here and for the error tile; frameSizeChanged() replaces it
  // with the view's required width.
  _typesetChainsViewTile = std::make_shared<ZDOSXTile>(hxc::Size(10, kHeight), ZDEdgeInsets{}, _typesetChainsView);
  auto settingsTile = std::make_shared<ZDOSXTile>(hxc::Size(kSettingsButtonTileWidth, kHeight), ZDEdgeInsets{}, _settingsView);
  _errorStatusViewTile = std::make_shared<ZDOSXTile>(hxc::Size(10, kHeight), ZDEdgeInsets{}, _errorStatusView);
  auto const kindSeparator = std::make_shared<ZDOSXTypesetBarSeparator>();
  auto const chainsSeparator = std::make_shared<ZDOSXTypesetBarSeparator>();
  // Names the separator directly before the error tile. With a padlock it is reassigned below, and
  // this first one then stands between the settings button and the padlock.
  ZDOSXTilePtr resultSeparator = std::make_shared<ZDOSXTypesetBarSeparator>();
  std::vector<ZDOSXTilePtr> tiles{padding(),       _typesetKindViewTile, kindSeparator, _typesetChainsViewTile,
                                  chainsSeparator, settingsTile,         resultSeparator};
  // currentWidth() multiplies these counts instead of measuring the tiles, so a change to the tile
  // list must be matched here. The separators number 3 without the padlock and 4 with it.
  _numberOfPaddingTiles = 2;
  _numberOfSeparators = 3;
  if (_sandboxed) {
    auto* host = new zdui::appkit::View(hxc::Rect(0, 0, 12, 12));
    _ssbLockButton = new QToolButton(host);
    _ssbLockButton->setGeometry(0, 0, 12, 12);
    _ssbLockButton->setIcon(QIcon(QPixmap::fromImage(typesetBarPadlockImage())));
    zdosx::applyStylingForContentType(_ssbLockButton, 1, false);
    _ssbLockButton->setToolTip(QStringLiteral("Zendri running in Sandboxed version. Click for more information."));
    _ssbLockButton->setAccessibleName(QStringLiteral("Sandboxing information button"));
    _ssbLockButton->setAccessibleDescription(QStringLiteral("Sandboxing information button"));
    QObject::connect(_ssbLockButton, &QToolButton::clicked, this, [this] { ssbLockButtonClicked(); });
    tiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(kSsbLockButtonTileWidth, kHeight), ZDEdgeInsets{0, 4, 0, 4}, host,
                                                ZDOSXTilePayloadPlacementCentre));
    resultSeparator = std::make_shared<ZDOSXTypesetBarSeparator>();
    tiles.push_back(resultSeparator);
    ++_numberOfPaddingTiles;
    ++_numberOfSeparators;
  }
  tiles.push_back(_errorStatusViewTile);
  tiles.push_back(padding());
  // The tiles that setDocumentTypesettable() switches off, shared with the tessellation. The
  // padlock and the separator before it are left out, so they stay when the document is not
  // typeset.
  _typesetStateTiles = {_typesetKindViewTile, kindSeparator, _typesetChainsViewTile, chainsSeparator, resultSeparator,
                        _errorStatusViewTile};
  _mainTessellation->setHeadTiles(std::move(tiles));
}

// When the state tiles are inactive the sum below would still count them, so the tessellation is
// asked instead. Otherwise the views are asked directly, because their tiles keep the old sizes
// until the next frame change.
double ZDOSXTypesetBar::currentWidth() const {
  if (!_documentTypesettable) {
    return _mainTessellation->requiredSpan();
  }
  return (_sandboxed ? kSsbLockButtonTileWidth : 0) + _errorStatusView->requiredWidth() + kSettingsButtonTileWidth +
         _typesetChainsView->requiredWidth() + _typesetKindViewTile->size().width +
         static_cast<double>(_numberOfPaddingTiles) * kPaddingTileWidth +
         static_cast<double>(_numberOfSeparators) * ZDOSXTypesetBarSeparator::requiredWidth();
}

// The tiles must have their new widths before retile() places them. Their heights are kept.
void ZDOSXTypesetBar::frameSizeChanged(hxc::Size const& oldSize) {
  _errorStatusViewTile->setSize(hxc::Size(_errorStatusView->requiredWidth(), _errorStatusViewTile->size().height));
  _typesetChainsViewTile->setSize(hxc::Size(_typesetChainsView->requiredWidth(), _typesetChainsViewTile->size().height));
  if (_backdrop) _backdrop->setGeometry(0, 0, static_cast<int>(std::lround(bounds().size.width)), static_cast<int>(std::lround(bounds().size.height)));
  ZDOSXView::frameSizeChanged(oldSize);
  _mainTessellation->retile();
}

// The views are updated before the notification, so that an observer calling currentWidth() reads
// the new widths.
void ZDOSXTypesetBar::relayout() {
  ++_relayoutCount;
  _errorStatusView->updateErrorCount(errorCount(), warningCount());
  _errorStatusView->setTypesetRunning(_typesetRunning);
  _typesetChainsView->update(_typesetConfiguration);
  _typesetKindView->setStatus(typesetKind());
  _widthObservable->notify();
  _mainTessellation->retile();
}

uint64_t ZDOSXTypesetBar::errorCount() const { return _typesetLog ? _typesetLog->errors().size() : 0; }

// Whatever the log does not class as an error is counted as a warning; without a log both counts
// are 0.
uint64_t ZDOSXTypesetBar::warningCount() const { return _typesetLog ? _typesetLog->nonErrors().size() : 0; }

// Picks the kind by precedence. A cloud location wins over every behaviour and flag. For live
// typesetting, a bundle update beats paused, which beats caching: with livePaused and liveCaching
// both set the result is Paused, and Update if bundleManagerUpdating is set too. Automatic looks
// only at the paused flag. Without a configuration or its params the kind is Caching.
int32_t ZDOSXTypesetBar::typesetKind() const {
  if (!_typesetConfiguration || !_typesetConfiguration->params()) return zd::TypesetKindCaching;
  auto params = _typesetConfiguration->params();
  // Before the document's requirements are sensed the stand-in's behaviour is no one's choice:
  // the project's own settings say how it typesets.
  if (_typesetConfiguration->interim() && _typesetSettings && _typesetSettings->params()) {
    params = _typesetSettings->params();
  }
  if (params->location() == zd::TypesetLocationCloud) return zd::TypesetKindCloud;
  switch (params->behaviour()) {
  case zd::TypesetBehaviourLive:
    if (_bundleManagerUpdating) return zd::TypesetKindUpdate;
    if (_livePaused) return zd::TypesetKindPaused;
    if (_liveTypesetCaching) return zd::TypesetKindCaching;
    return zd::TypesetKindLive;
  case zd::TypesetBehaviourAutomatic: return _livePaused ? zd::TypesetKindPaused : zd::TypesetKindAuto;
  default: return zd::TypesetKindManual;
  }
}

void ZDOSXTypesetBar::updateState(zd::WorkspaceDisplayTypesetState state) {
  // An unchanged state returns early and so causes no relayout or width notification. A field
  // added to the state must join both this comparison and the copies below.
  if (state.liveCaching == _liveTypesetCaching && state.livePaused == _livePaused &&
      state.bundleManagerUpdating == _bundleManagerUpdating && state.typesetting == _typesetRunning) {
    return;
  }
  _typesetRunning = state.typesetting;
  _liveTypesetCaching = state.liveCaching;
  _livePaused = state.livePaused;
  _bundleManagerUpdating = state.bundleManagerUpdating;
  relayout();
}

// There is no comparison with the previous log, so passing the same object again refreshes the
// counts. Null clears them.
void ZDOSXTypesetBar::updateTypesetLog(std::shared_ptr<zd::TypesetLog> log) {
  _typesetLog = std::move(log);
  relayout();
}

void ZDOSXTypesetBar::setDisplayedConfiguration(std::shared_ptr<zd::TypesetConfig> configuration) {
  _typesetConfiguration = std::move(configuration);
  if (auto const sheet = _sheetHandler.lock()) {
    // The sheet gets an empty summary for no configuration, a single analysing title for an
    // interim one, and the real summary otherwise.
    std::vector<hxc::String> summary;
    if (_typesetConfiguration) {
      summary = _typesetConfiguration->interim() ? std::vector<hxc::String>{ZDOSXTypesetBarTypesetChainsView::analysingTitle()}
                                                 : _typesetConfiguration->summary();
    }
    sheet->typesetBarUpdateSummary(summary);
    // Both cached flags are sent again, so a sheet attached after their setters ran still receives
    // them.
    sheet->typesetBarSetLocalBuildScriptExists(_cachedLocalBuildScriptExists);
    sheet->typesetBarSetLiveTypesetAvailable(_cachedLiveTypesetAvailable);
  }
  relayout();
}

// The bar itself does not show this flag, so no relayout is needed; it is kept for the next
// setDisplayedConfiguration().
void ZDOSXTypesetBar::setLocalBuildScriptExists(bool exists) {
  _cachedLocalBuildScriptExists = exists;
  if (auto const sheet = _sheetHandler.lock()) sheet->typesetBarSetLocalBuildScriptExists(exists);
}

void ZDOSXTypesetBar::setLiveTypesetAvailable(bool available) {
  _cachedLiveTypesetAvailable = available;
  if (auto const sheet = _sheetHandler.lock()) sheet->typesetBarSetLiveTypesetAvailable(available);
}

void ZDOSXTypesetBar::setDocumentTypesettable(bool typesettable) {
  if (typesettable == _documentTypesettable) return;
  _documentTypesettable = typesettable;
  // The kind, chain and result tiles and the separators beside them leave the bar, which keeps
  // its settings button (disabled) between its paddings.
  for (auto const& tile : _typesetStateTiles) tile->setActive(typesettable);
  _settingsView->setEnabled(typesettable);
  if (_overflowItem) _overflowItem->setEnabled(typesettable);
  setToolTip(typesettable ? QString() : QStringLiteral("This document is edited here, not typeset."));
  relayout();
}

// Reached from the button and from the overflow item, so the check here covers both. Without a
// sheet handler the press does nothing.
void ZDOSXTypesetBar::settingsButtonPressed() {
  if (!_documentTypesettable) return;
  if (auto const sheet = _sheetHandler.lock()) sheet->typesetBarWantsConfigurationSheet(this);
}

void ZDOSXTypesetBar::ssbLockButtonClicked() {
  if (_sandboxInformationHandler) {
    // Calls a copy, so the handler may replace or clear the member while it runs without
    // destroying itself. An installed handler takes the place of the built-in slideshow.
    Callback const handler = _sandboxInformationHandler;
    handler();
    return;
  }
  showSSBGeneralInfoSlideshow();
}

void ZDOSXTypesetBar::showSSBGeneralInfoSlideshow() {
  // Made on first use and kept for later clicks.
  if (!_ssbHost) _ssbHost = std::make_unique<ZDOSXSSBSlideshowHost>(this);
  _ssbHost->showSSBGeneralInfoSlideshow();
}

void ZDOSXTypesetBar::jumptToTypesetIssues() {
  if (_jumpCallback) {
    Callback const callback = _jumpCallback;
    callback();
  }
}

// Shows nothing while the configuration sheet is open, or when the bar is in no window and the
// popover would have nothing to point at.
void ZDOSXTypesetBar::notifySwitchingOutOfLiveMode() {
  if (auto const sheet = _sheetHandler.lock(); sheet && sheet->configurationSheetShowing()) return;
  if (!isInWindow()) return;
  auto* content = new ZDOSXMessageViewController(
      QStringLiteral("Your current document is not compatible with live typeset.  It has been turned off."), 320);
  // Below the bar, inside the window under its title and menu bar. It takes neither the keys nor
  // the mouse: a click anywhere closes it and still reaches what it was aimed at, and the notice
  // moves with its window.
  auto popover = std::make_unique<ZDOSXPopover>();
  popover->setRefuseFirstResponder(true);
  popover->setTransient(true);
  popover->setContentWidget(content);
  (void)popover->tryShowRelativeToRect(bounds(), this, zdui::appkit::PopoverEdge::minY);
  // The member keeps the popover alive after this method returns. Storing a new notice destroys
  // the previous one.
  _liveModeNotice = std::move(popover);
}
