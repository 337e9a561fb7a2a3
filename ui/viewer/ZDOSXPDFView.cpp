/*
 * Builds an output pane from tiles and keeps its toolbar, notice and page viewer in step. Toolbar
 * presses and typed values go down to the viewer as scales or page jumps; the viewer reports
 * scrolls, zooms and clicks back through delegate calls, which refresh the toolbar and reach the
 * source sync hub by way of the manager. What fills the pane rests on two flags, whether the
 * document is typesettable and whether the viewer accepted it, while the notice also depends on
 * the last typesetting state received. A pane without a manager still shows pages, but skips the
 * steps that need one.
 */
#include "ui/viewer/ZDOSXPDFView.h"

#include <QMenu>
#include <algorithm>
#include <climits>
#include <cmath>

#include "common/core/Streams.h"
#include "core/display/Displayable.h"
#include "core/settings/Image.h"
#include "core/settings/Settings.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/viewer/ZDOSXDisplayFrame.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"
#include "ui/viewer/ZDViewerText.h"

// The rungs must stay in ascending order, because both searches below stop at or remember a rung
// by its position. The end rungs, 0.1 and 20.0, are repeated as fallbacks there and equal
// minZoomPercentage and maxZoomPercentage divided by 100.
std::vector<double> const& ZDOSXPDFView::zoomLadder() {
  static std::vector<double> const ladder = {0.1, 0.2, 0.4, 0.6, 0.8, 0.9, 1.0, 1.1, 1.2, 1.4,
                                             1.6, 1.8, 2.0, 2.5, 3.0, 3.5, 4.0, 5.0, 10.0, 20.0};
  return ladder;
}

// Takes the first rung more than 0.01 above the current scale, so rounding in a computed scale
// cannot make a press land on the rung it already stands on. From 0.995 the limit is 1.005, which
// passes over 1.0 and gives 1.1. At 20.0 or above no rung qualifies and the answer is 20.0.
double ZDOSXPDFView::zoomInScale(double current) {
  double const x = current + 0.01;
  for (double rung : zoomLadder()) {
    if (rung > x) {
      return rung;
    }
  }
  return 20.0;
}

// The mirror of zoomInScale: the last rung more than 0.01 below the current scale wins, as the
// loop keeps overwriting the answer. From 1.005 the limit is 0.995, so the result is 0.9 and not
// 1.0. At 0.1 nothing lies below the limit and the scale stays 0.1.
double ZDOSXPDFView::zoomOutScale(double current) {
  double const x = current - 0.01;
  double answer = 0.1;
  bool found = false;
  for (double rung : zoomLadder()) {
    if (rung < x) {
      answer = rung;
      found = true;
    }
  }
  return found ? answer : 0.1;
}

ZDOSXPDFView::ZDOSXPDFView(hxc::Rect const& frame, bool mainView) : ZDOSXView(frame), _mainView(mainView) {
  uint32_t const fill = zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable;
  _tessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _tessellation->setAutoresizingMask(fill);
  addSubview(_tessellation);

  _contentCarrier = new zdui::appkit::View(hxc::Rect(0, 0, 10, 10));
  _contentCarrier->setAutoresizingMask(fill);
  _contentCarrierTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 20), ZDEdgeInsets{}, _contentCarrier);

  _placeholderView = new ZDOSXPlaceholderView(_contentCarrier->bounds());
  auto iconAppearance = zd::PlaceholderMessageAppearance::defaultAppearance();
  iconAppearance.auxiliaryViewSize = hxc::Size(40, 36);
  QImage icon;
  // Without artwork the icon stays a null image, and the two text messages are still set.
  if (auto image = zd::ArtworkManager::globalManager()->pdfViewPlaceholderViewGearIcon(); image && image->platformImage()) {
    icon = zdui::appkit::imageFromPlatformImage(*image->platformImage());
  }
  _placeholderView->setMessages({ZDPlaceholderMessage::withIcon(icon, iconAppearance),
                                 ZDPlaceholderMessage::withTitle(ZD_VIEWER_TEXT(pdfDoesNotExist), zd::PlaceholderMessageAppearance::defaultAppearance()),
                                 ZDPlaceholderMessage::withTitle(ZD_VIEWER_TEXT(pdfDoesNotExistDetail), zd::PlaceholderMessageAppearance::defaultAppearance())});
  _placeholderView->setAutoresizingMask(fill);
  _contentCarrier->addSubview(_placeholderView);
  _placeholderView->show();

  _displayView = new ZDOSXDisplayableView(_contentCarrier->bounds());
  _displayView->setAutoresizingMask(fill);
  _displayView->setDelegate(this, this);
  _contentCarrier->addSubview(_displayView);

  _toolbar = new ZDOSXPDFViewToolbar(hxc::Rect(0, 0, 10, 10), mainView, this);
  double const barHeight = zd::ui::AppAppearance::defaultAppearance().topUtilityBarHeight();
  _toolbarTile = std::make_shared<ZDOSXTile>(hxc::Size(0, barHeight), ZDEdgeInsets{}, _toolbar);
  _noticeLabel = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  _noticeLabel->setMultiline(true);
  _noticeLabel->setFont(zd::ui::AppAppearance::defaultAppearance().smallFont());
  _noticeLabel->setTextColour(zd::ui::AppAppearance::defaultAppearance().errorRedColour());
  _noticeLabel->setHorizontalAlignment(zd::ui::kAlignCentre);
  // The notice tile is made with no height and is left out of the head tiles below; _layoutNotice
  // adds it, with a measured height, once there is text.
  _noticeTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 0), ZDEdgeInsets{}, _noticeLabel);
  _tessellation->setHeadTiles({_toolbarTile});
  _tessellation->setTailTiles({_contentCarrierTile});
  _tessellation->designateTileAsMainTile(_contentCarrierTile, hxc::Size(0, 20));
  _tessellation->retile();

  auto settings = zd::Settings::sharedSettings();
  // This has to come last: it writes to the toolbar and may ask the viewer for its position, so
  // both must exist. No manager is set yet, so a lock restored as on reports nothing to the hub
  // here.
  setEditorPDFScrollLockOn(settings ? settings->lastEditorPDFScrollLockOn() : false);
}

ZDOSXPDFView::~ZDOSXPDFView() {
  if (_displayFrame) {
    auto frame = std::move(_displayFrame);
    frame->setPdfView(nullptr); // this pane is going: the frame has no pane to tell
    frame->didRemoveFrame();
  }
}

// A null document skips the viewer and counts as not accepted, which brings up the placeholder.
// The flag must be set before the visibility update reads it, and the notice is redone because its
// wording depends on whether pages show. The result is true even when the document was refused.
bool ZDOSXPDFView::showDisplayable(std::shared_ptr<zd::DisplayableDocument> document) {
  _documentAccepted = document && _displayView->showDisplayable(std::move(document));
  _updateContentVisibility();
  _updateNotice();
  visiblePagesDidChange();
  return true;
}

// At most one of the two views is visible. For a document that is not typesettable both are
// hidden, whatever the viewer accepted.
void ZDOSXPDFView::_updateContentVisibility() {
  _displayView->setVisible(_documentAccepted && _documentTypesettable);
  _placeholderView->setVisible(!_documentAccepted && _documentTypesettable);
}

void ZDOSXPDFView::setDocumentTypesettable(bool typesettable) {
  if (typesettable == _documentTypesettable) {
    return;
  }
  _documentTypesettable = typesettable;
  _updateContentVisibility();
  _updateNotice();
  // _updateNotice lays out again only when the text changes. With an empty notice before and
  // after, the toolbar would otherwise keep its place when the pane turns untypesettable, or stay
  // away when it turns back.
  _layoutNotice();
}

void ZDOSXPDFView::bringIntoFocus() {
  _displayView->setFocus(Qt::OtherFocusReason);
}

// ---- Zoom ----

void ZDOSXPDFView::setZoomScale(double scale) {
  // The scale here is relative to the fitted page, while the toolbar gets the real one. With a
  // fitted page scale of 0.5, a real scale of 1.0 arrives as 2.0 and the toolbar is given 2.0 *
  // 0.5 = 1.0.
  double x = std::clamp(scale, _displayView->minimumMagnification(), _displayView->maximumMagnification());
  _cachedZoomScale = x;
  _toolbar->setPdfScaleFactor(x * _displayView->fittedPageScale());
  // contentViewZoomChanged passes the viewer's own scale back into this method. The tolerance ends
  // that round trip: the toolbar is refreshed, but the viewer is not set again to the scale it
  // already has.
  if (std::abs(x - _displayView->zoomScale()) > 0.001) {
    _displayView->setZoomScale(x);
  }
}

uint64_t ZDOSXPDFView::getDisplayValueForZoomController(ZDOSXPDFViewToolbarInputController* controller) {
  return displayValueForTag(controller != nullptr ? controller->tag() : -1);
}

void ZDOSXPDFView::zoomControllerSetValue(ZDOSXPDFViewToolbarInputController* controller, uint64_t value) {
  setValueForTag(controller != nullptr ? controller->tag() : -1, value);
}

uint64_t ZDOSXPDFView::displayValueForTag(int64_t tag) {
  if (tag == 0) {
    // Rounded, not cut off: 0.29 * 100 comes out just under 29 in floating point and would
    // otherwise show as 28.
    return static_cast<uint64_t>(std::lround(realScale() * 100));
  }
  if (tag == 1) {
    return currentPageEstimationPosition().page + 1;
  }
  // An unknown tag, or the -1 that stands for a null controller, reads as 0; setValueForTag
  // ignores such tags.
  return 0;
}

void ZDOSXPDFView::setValueForTag(int64_t tag, uint64_t value) {
  if (tag == 0) {
    double v = static_cast<double>(value);
    // A typed 5 becomes 10 percent, a real scale of 0.1. setZoomScale then clamps once more to the
    // viewer's magnification range, so the scale reached can still differ from the one typed.
    v = std::clamp(v, minZoomPercentage, maxZoomPercentage);
    setRealScale(v / 100);
  } else if (tag == 1) {
    // Page entries count from one and the viewer's jump from zero. In a document of 12 pages, 0
    // goes to index 0 and 99 to index 11. The check for no pages must come first, since p would
    // become 0 and p - 1 would wrap around to a huge index.
    uint64_t const count = _displayView->numberOfPages();
    if (count == 0) {
      return;
    }
    uint64_t p = std::max<uint64_t>(value, 1);
    p = std::min(p, count);
    _displayView->jumpToPage(p - 1);
  }
}

// ---- Pages ----

zd::ViewerPosition ZDOSXPDFView::currentPageEstimationPosition() const {
  return _displayView->currentInterpolatedPagePosition(ZDOSXDisplayableView::pagePositionEstimationPoint());
}

std::pair<int64_t, int64_t> ZDOSXPDFView::currentPageInfo() const {
  if (!_displayView->showingSomething()) {
    // INT64_MAX in both places marks that nothing is shown; visiblePagesDidChange hands the pair
    // to the toolbar unchanged.
    return {INT64_MAX, INT64_MAX};
  }
  return {static_cast<int64_t>(currentPageEstimationPosition().page) + 1, static_cast<int64_t>(_displayView->numberOfPages())};
}

// Probes the top and bottom edges of the pane at the same horizontal place and counts both end
// pages: top 3 and bottom 5 give (3, 3). If the bottom probe answers with an earlier page than the
// top, the count falls back to 1, so it is never zero.
std::pair<uint64_t, uint64_t> ZDOSXPDFView::visiblePages() const {
  double const x = ZDOSXDisplayableView::pageTopPoint().x;
  uint64_t const top = _displayView->currentInterpolatedPagePosition(hxc::Point(x, 0.0)).page;
  uint64_t const bottom = _displayView->currentInterpolatedPagePosition(hxc::Point(x, 1.0)).page;
  return {top, bottom >= top ? bottom - top + 1 : 1};
}

void ZDOSXPDFView::visiblePagesDidChange() {
  auto const [page, count] = currentPageInfo();
  _toolbar->setPageNumberCount(page, count);
  notifyLiveTypesetOfChange();
}

void ZDOSXPDFView::notifyLiveTypesetOfChange() {
  if (_visibilityHandler) {
    _visibilityHandler();
  }
}

// ---- Scroll lock and sync ----

void ZDOSXPDFView::setEditorPDFScrollLockOn(bool on) {
  _editorPDFScrollLockOn = on;
  if (auto settings = zd::Settings::sharedSettings()) {
    // The settings are written only on a real change, so restoring the stored value in the
    // constructor does not write it back.
    if (settings->lastEditorPDFScrollLockOn() != on) {
      settings->setLastEditorPDFScrollLockOn(on);
    }
  }
  // The toolbar must take the new value before the update below, because thisViewAutosyncing reads
  // the lock from the toolbar. Turning the lock on therefore reports the current position at once,
  // without waiting for a scroll.
  _toolbar->setEditorPDFScrollLockOn(on);
  editorPDFScrollLockUpdate();
}

void ZDOSXPDFView::editorPDFScrollLockUpdate() {
  if (!thisViewAutosyncing()) {
    return;
  }
  zd::ViewerPosition const position = currentInterpolatedPagePosition();
  if (auto* owner = manager()) {
    if (auto hub = owner->synctexController()) {
      hub->viewerDidScrollToPosition(position);
    }
  }
}

void ZDOSXPDFView::contentViewDidScroll() {
  editorPDFScrollLockUpdate();
  visiblePagesDidChange();
}

bool ZDOSXPDFView::handleLeftMouseDown(Qt::KeyboardModifiers modifiers, hxc::Point viewPoint) {
  auto settings = zd::Settings::sharedSettings();
  bool const singleClick = settings && settings->osxUseSingleClickToSyncPDFToEditor();
  // The platform's Command key is Ctrl here.
  if (singleClick || (modifiers & Qt::ControlModifier) != 0) {
    (void)handleSynctexFromMenuEvent(viewPoint);
    // The click counts as handled even if no page lies under it or no manager is there to pass the
    // jump on.
    return true;
  }
  return false;
}

bool ZDOSXPDFView::handleSynctexFromMenuEvent(hxc::Point viewPoint) {
  auto const [page, point] = _displayView->pageAndPositionForPoint(viewPoint);
  // Page 0 means that the point lies on no page, so numbers here start at one. The hub takes an
  // index from zero: a click on page 3 inspects page 3 for the text on both sides of the point,
  // then sends 2.
  if (page == 0) {
    hxc::cerr << "Could not find page for point\n";
    return false;
  }
  QString leading;
  QString trailing;
  _displayView->inspectPage(page, point, &leading, &trailing);
  if (auto* owner = manager()) {
    if (auto hub = owner->synctexController()) {
      hub->syncTexJumpEditorToPoint(point, page - 1, zdui::appkit::toHXString(leading), zdui::appkit::toHXString(trailing));
    }
  }
  return true;
}

// The two kinds of position take different routes. An interpolated one is aligned with the top of
// the pane and can be refused while the lock is off; an exact one is carried out whatever
// onlyIfAutosyncing says, and only it makes use of nearTop.
void ZDOSXPDFView::syncJump(zd::ViewerPosition const& position, bool onlyIfAutosyncing, bool nearTop) {
  if (position.interpolated) {
    if (onlyIfAutosyncing && !thisViewAutosyncing()) {
      return;
    }
    _displayView->alignVerticalLine(0.0, position);
    return;
  }
  _displayView->synctexJumpToViewerPosition(position, nearTop);
}

zd::ViewerPosition ZDOSXPDFView::currentInterpolatedPagePosition() const {
  return _displayView->currentInterpolatedPagePosition(ZDOSXDisplayableView::pageTopPoint());
}

// ---- Grid mode and state ----

void ZDOSXPDFView::gridModePressed() {
  // The state has to be taken before grid mode starts, or it would describe the grid. It is kept
  // after a return, so asking again restores the same state until the next press replaces it.
  _lastStateShowingBeforeEnteringGridMode = currentState();
  _displayView->setGridMode(true);
}

void ZDOSXPDFView::showLastStateBeforeEnteringGridMode() {
  if (_lastStateShowingBeforeEnteringGridMode) {
    restoreState(_lastStateShowingBeforeEnteringGridMode);
  }
}

void ZDOSXPDFView::restoreState(std::shared_ptr<zd::PDFViewState> const& state) {
  if (state) {
    _displayView->restoreState(state);
  }
}

// ---- Handlers ----

void ZDOSXPDFView::clickedRevealPDFInFinder() {
  if (_revealPDFHandler) {
    _revealPDFHandler();
  }
}

void ZDOSXPDFView::liveTypesetPauseStateChanged(bool paused) {
  if (_liveTypesetPauseStateChangeHandler) {
    _liveTypesetPauseStateChangeHandler(paused);
  }
}

// The three notice flags are stored, not just used, because showDisplayable and
// setDocumentTypesettable rebuild the notice later without a state at hand.
void ZDOSXPDFView::updateFromTypesetControllerState(zd::WorkspaceDisplayTypesetState const& state) {
  _toolbar->updatePdfDirty(state.pdfDirty);
  _toolbar->setLiveTypesetPaused(state.livePaused);
  _heldAfterCrash = state.heldAfterCrash;
  _pagesStale = state.pagesStale;
  _lastRunAborted = state.lastRunAborted;
  _updateNotice();
}

void ZDOSXPDFView::_updateNotice() {
  // Why nothing typesets comes first: the pages are an earlier run's then too.
  QString notice;
  if (!_documentTypesettable) {
    // Nothing of a typesetting state belongs to a document that is never typeset.
  } else if (_heldAfterCrash) {
    notice = QStringLiteral("Typesetting is paused: Zendri ended unexpectedly while typesetting this project. Check "
                            "your last changes (a very long line, a macro that calls itself, a file that is not "
                            "text), then click the red \u25B6 button above, or choose Typeset, to typeset again.");
  } else if (_lastRunAborted) {
    // Stopped by the user, not by the document: nothing of it is an error.
    notice = displayingDocument() ? QStringLiteral("Typesetting was aborted: these pages are from the typeset before. "
                                                   "They follow the text again at the next typeset.")
                                  : QStringLiteral("Typesetting was aborted before it made any page.");
  } else if (_pagesStale) {
    notice = displayingDocument()
                 ? QStringLiteral("These pages are out of date: the last typeset stopped at a fatal error (the "
                                  "issue list shows where). They follow the text again once a typeset gets past it.")
                 : QStringLiteral("The last typeset stopped at a fatal error before it made any page (the issue "
                                  "list shows where).");
  }
  // Typesetting states may repeat the same notice; comparing the text first spares a new
  // measurement and tiling.
  if (notice != _noticeLabel->text()) {
    _noticeLabel->setText(notice);
    _layoutNotice();
  }
}

QString ZDOSXPDFView::noticeText() const {
  return _noticeLabel->text();
}

void ZDOSXPDFView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  // Only the width changes how the text wraps, so a change of height alone keeps the measured
  // tile.
  if (!_noticeLabel->text().isEmpty() && oldSize.width != frame().size.width) {
    _layoutNotice();
  }
}

void ZDOSXPDFView::_layoutNotice() {
  if (!_documentTypesettable) {
    _tessellation->setHeadTiles({});
    return;
  }
  if (_noticeLabel->text().isEmpty()) {
    _tessellation->setHeadTiles({_toolbarTile});
    return;
  }
  // As tall as the text wrapped to the pane, in the label's own font, with half a line above
  // and below.
  auto const& font = _noticeLabel->font();
  // With a line height of 16 and a pane 400 wide, the padding is 8 and the text wraps at 384. Two
  // lines measure 32, which makes the tile 40 high with 4 above and 4 below. The wrap width is
  // held to at least one line height, so a very narrow pane cannot make it zero or negative.
  double const line = font ? font->lineHeight() : 14.0;
  double const padding = std::ceil(line / 2);
  double const width = std::max(line, frame().size.width - 2 * padding);
  double const text = font ? font->heightOfTextWithWidth(_noticeLabel->text(), width) : line;
  _noticeLabel->setHorizontalPadding(padding);
  _noticeLabel->setVerticalPadding(padding / 2);
  _noticeTile->setSize(hxc::Size(0, std::ceil(text + padding)));
  _tessellation->setHeadTiles({_toolbarTile, _noticeTile});
}

// ---- External screens ----

void ZDOSXPDFView::setAttachedDisplayFrame(std::shared_ptr<ZDOSXDisplayFrameScreen> frame) {
  // The old frame is moved out and the member cleared before didRemoveFrame runs, so a call back
  // into the pane finds no frame attached. Passing the same frame again does not remove it, and
  // null just detaches.
  if (_displayFrame && _displayFrame != frame) {
    auto old = std::move(_displayFrame);
    _displayFrame = nullptr;
    old->didRemoveFrame();
  }
  _displayFrame = std::move(frame);
}

// Closing goes through the manager, which owns the list of panes and ignores the request for the
// main one. The toolbar's close button takes this same path.
void ZDOSXPDFView::frameDidDie() {
  if (auto* owner = manager()) {
    owner->closeExternalPdfViewAndWindow(this);
  }
}

void ZDOSXPDFView::clickedCloseMonitor() {
  frameDidDie();
}

void ZDOSXPDFView::clickedScreenMenu(QPoint globalPosition) {
  if (auto* owner = manager()) {
    if (QMenu* menu = owner->displayMenuForWindow(window())) {
      menu->popup(globalPosition);
    }
  }
}

// The cast is sound because setManager accepts no other type. The QPointer turns null when the
// manager is destroyed, so callers must test the result.
ZDOSXPDFViewManager* ZDOSXPDFView::manager() const {
  return static_cast<ZDOSXPDFViewManager*>(_manager.data());
}

void ZDOSXPDFView::setManager(ZDOSXPDFViewManager* manager) {
  _manager = manager;
}
