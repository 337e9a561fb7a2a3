/*
 * Builds the bar's buttons, labels and tiles once in the constructor; afterwards it changes which
 * tiles are active, the icons, the texts and the enabled states. State comes in through setters,
 * which store it and refresh the matching controls. Clicks go out through private methods that ask
 * liveDelegate() first, so a click after the delegate's object has died reaches nobody. Typed
 * numbers take another route, from the popover's text field to zoomControllerSetValue, with a tag
 * telling page from zoom. The update methods use buttons and tiles without null checks, so all of
 * them must exist before the first update.
 */
#include "ui/viewer/ZDOSXPDFViewToolbar.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <cmath>

#include "core/settings/Image.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/appearance/ZDColour.h"
#include "ui/kit/base/ZDOSXControl.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/viewer/ZDViewerText.h"

namespace {

// Turns a piece of artwork into a button image in one flat colour. Missing artwork gives a
// transparent image instead of a null one, so callers can build an icon without checking.
QImage ZDToolbarArtwork(std::shared_ptr<zd::Image> const& image, std::shared_ptr<zd::ZDColour> const& colour) {
  if (!image || !image->platformImage()) {
    QImage fallback(12, 12, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels, so it must be filled before use.
    fallback.fill(Qt::transparent);
    return fallback;
  }
  return zd::ui::imageRecolouredWithColour(zdui::appkit::imageFromPlatformImage(*image->platformImage()), colour);
}

// The page label: "Page 2 of 10" when that fits the label's width on one line, else "2 of 10",
// else "2/10"; the long form would otherwise wrap onto a second line of a narrow pane's bar. The
// tooltip of the view the label sits in (the label lets the mouse through) has the long form.
class ZDOSXPDFPageLabel final : public ZDOSXLabel {
public:
  using ZDOSXLabel::ZDOSXLabel;

  // The label must already sit in its container when this runs, since the tooltip goes on the
  // parent widget and is skipped without one. The numbers are stored first because _chooseForm
  // reads them from the fields.
  void setPage(int64_t page, int64_t count) {
    _page = page;
    _count = count;
    if (QWidget* holder = parentWidget()) holder->setToolTip(QStringLiteral("Page %1 of %2").arg(page).arg(count));
    _chooseForm();
  }

protected:
  // The room for the text changes with the frame, so the form is chosen again: a widened label can
  // go back from "2/10" to "Page 2 of 10".
  void frameSizeChanged(hxc::Size const& oldSize) override {
    ZDOSXLabel::frameSizeChanged(oldSize);
    _chooseForm();
  }

private:
  // Tries the forms from longest to shortest and stops at the first that fits. If none fits, the
  // loop ends with the shortest still in shown, and the label's ellipsis setting deals with the
  // overflow. Nothing happens before the first setPage or while there is no font to measure with.
  void _chooseForm() {
    if (_page < 0 || !font()) return;
    double const room = textRect().size.width;
    QString shown;
    for (char const* form : {"Page %1 of %2", "%1 of %2", "%1/%2"}) {
      shown = QString::fromLatin1(form).arg(_page).arg(_count);
      if (font()->widthOfText(shown) <= room) break;
    }
    // This runs on each resize, so the text is set only when the chosen form or the numbers differ
    // from what is shown.
    if (shown != text()) setText(shown);
  }

  // A negative page means that no page has been set yet; _chooseForm then leaves the text alone.
  int64_t _page = -1;
  int64_t _count = -1;
};

} // namespace

// ---- The entry popover ----

ZDOSXPDFViewToolbarInputController::ZDOSXPDFViewToolbarInputController(ZDOSXPDFToolbarDelegate* delegate,
                                                                       QObject* delegateObject, int64_t tag)
    : _delegate(delegate), _delegateObject(delegateObject), _tag(tag) {
  auto font = zd::ui::AppAppearance::defaultAppearance().largeFont();
  _textField = new QLineEdit(this);
  _textField->setFrame(false);
  _textField->setAlignment(Qt::AlignCenter);
  _textField->setAttribute(Qt::WA_MacShowFocusRect, false);
  if (font) {
    _textField->setFont(font->platformFont());
  }
  // The pattern accepts an empty field too, so the user can clear it before typing a new number.
  // The text field is the validator's parent and deletes it.
  _textField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _textField));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(int(_padding), int(_padding), int(_padding), int(_padding));
  layout->addWidget(_textField);
  // The delegate receives this controller and can read tag() to learn which value is wanted; the
  // tag is already set by the initialiser list. Without a living delegate object the field starts
  // at 0.
  uint64_t const value = _delegateObject ? _delegate->getDisplayValueForZoomController(this) : 0;
  _textField->setText(QString::number(value));
  // Connected after the initial setText, so filling in the current value is not sent back to the
  // delegate as if the user had typed it.
  QObject::connect(_textField, &QLineEdit::textChanged, this, [this](QString const& text) { textDidChange(text); });
  hxc::Size const size = recommendedSize();
  resize(int(size.width), int(size.height));
}

// The width is fixed and the height follows the large font. Without a font the line counts as 16
// high, which with a padding of 5 above and below gives 100 by 26.
hxc::Size ZDOSXPDFViewToolbarInputController::recommendedSize() const {
  auto font = zd::ui::AppAppearance::defaultAppearance().largeFont();
  double const lineHeight = font ? font->lineHeight() : 16;
  return hxc::Size(100, lineHeight + 2 * _padding);
}

// An empty replacement passes, so deleting text is allowed. Only the ASCII digits 0 to 9 count;
// digits of other scripts are refused.
bool ZDOSXPDFViewToolbarInputController::shouldChangeText(QString const& replacement) {
  for (QChar const c : replacement) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
      return false;
    }
  }
  return true;
}

// Typing 150 sends 1, then 15, then 150, so the delegate must cope with intermediate values. An
// empty field sends nothing and the last value stays in force. No range is checked here, and
// toULongLong gives 0 for a number too large for 64 bits, so the delegate has to handle 0 and
// out-of-range values.
void ZDOSXPDFViewToolbarInputController::textDidChange(QString const& text) {
  if (text.isEmpty() || !_delegateObject) {
    return;
  }
  _delegate->zoomControllerSetValue(this, text.toULongLong());
}

// ---- The toolbar ----

ZDOSXPDFViewToolbar::ZDOSXPDFViewToolbar(hxc::Rect const& frame, bool mainView, ZDOSXPDFToolbarDelegate* delegate)
    : ZDOSXView(frame), _delegate(delegate), _mainView(mainView) {
  // The delegate interface is not a QObject, so its lifetime is followed through the object it
  // names. With a null delegate the guarded pointer stays null and liveDelegate() returns null.
  if (delegate != nullptr) {
    _delegateObject = delegate->toolbarDelegateObject();
  }
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  setBorderComponents(hxc::EBorderComponents::MinYEdge);
  setBorderWidth(std::numeric_limits<double>::max());
  setBorderColour(appearance.borderColour());
  setBackgroundColour(appearance.basicBackgroundColour());

  _tessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationHorizontal);
  _tessellation->setDebugIdentifier(QStringLiteral("pdfbar"));
  _tessellation->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  addSubview(_tessellation);

  // Shared by both labels, because the page label is of its own class and cannot come from
  // makeLabel.
  auto configureLabel = [&appearance](ZDOSXLabel* label) {
    label->setFont(appearance.smallFont());
    label->setTextColour(appearance.heavyForegroundColour());
    label->setVerticalAlignment(1);
    label->setHorizontalAlignment(2);
    label->setMultiline(false);
    label->setTruncateWithEllipsis(true);
    label->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    // Lets the mouse press through to the clickable container, whose handler opens the popover.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  };
  auto makeLabel = [&configureLabel]() {
    auto* label = new ZDOSXLabel(hxc::Rect(0, 0, 30, 30));
    configureLabel(label);
    return label;
  };
  // The label handlers capture this guarded pointer instead of a raw one, so a handler that runs
  // after the toolbar is gone does nothing.
  QPointer<ZDOSXPDFViewToolbar> weak(this);

  _pageLabelContainer = new ZDOSXClickableView(hxc::Rect(0, 0, 50, 30));
  // Must stay a ZDOSXPDFPageLabel: setPageNumberCount casts _pageLabel to that class without a
  // check.
  _pageLabel = new ZDOSXPDFPageLabel(hxc::Rect(0, 0, 30, 30));
  configureLabel(_pageLabel);
  // Replaces the provisional 30 by 30 frame with the container's 50 by 30; from there the
  // autoresizing mask set in configureLabel applies.
  _pageLabel->setFrame(_pageLabelContainer->bounds());
  _pageLabel->setAccessibleName(QStringLiteral("Page Display"));
  _pageLabelContainer->addSubview(_pageLabel);
  _pageLabelContainer->setMouseDownHandler([weak](QMouseEvent*) {
    if (weak) {
      // The tag 1 marks a page entry and 0 a zoom entry. The toolbar just passes it on; the
      // delegate tells the two apart by it.
      weak->showControllerOfType(1, weak->_pageLabel);
    }
  });
  _zoomLabelContainer = new ZDOSXClickableView(hxc::Rect(0, 0, 30, 30));
  _zoomLabel = makeLabel();
  _zoomLabel->setFrame(_zoomLabelContainer->bounds());
  _zoomLabel->setAccessibilityLabel(QStringLiteral("PDF Zoom Level"));
  _zoomLabelContainer->addSubview(_zoomLabel);
  _zoomLabelContainer->setMouseDownHandler([weak](QMouseEvent*) {
    if (weak) {
      weak->showControllerOfType(0, weak->_zoomLabel);
    }
  });
  _pageLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(30, 0), ZDEdgeInsets{}, _pageLabelContainer);
  _pageLabelTile->setPriority(0);
  // Wider than the page label's minimum so that "1000%" fits on its line.
  _zoomLabelTile = std::make_shared<ZDOSXTile>(hxc::Size(40, 0), ZDEdgeInsets{}, _zoomLabelContainer);
  _zoomLabelTile->setPriority(0);

  ZDEdgeInsets const two{2, 2, 2, 2};
  ZDEdgeInsets const none{};
  // Each _makeButton call returns the button and also fills the tile passed by address, so these
  // calls must come before the tile lists below are put together.
  _firstPageButton = _makeButton({12, 12}, false, "Go to first page", "Go to first page", &ZDOSXPDFViewToolbar::_firstClicked,
                                 &_firstPageButtonTile, 18, two, 1);
  _previousPageButton = _makeButton({12, 12}, false, "Go to previous page", "Go to previous page",
                                    &ZDOSXPDFViewToolbar::_previousClicked, &_previousPageButtonTile, 18, two, 3);
  _nextPageButton = _makeButton({12, 12}, false, "Go to next page", "Go to next page", &ZDOSXPDFViewToolbar::_nextClicked,
                                &_nextPageButtonTile, 18, two, 3);
  _lastPageButton = _makeButton({12, 12}, false, "Go to last page", "Go to last page", &ZDOSXPDFViewToolbar::_lastClicked,
                                &_lastPageButtonTile, 18, two, 1);
  _revealPDFInFinderButton = _makeButton({12, 12}, false, ZD_VIEWER_TEXT(revealPDFInFinder), ZD_VIEWER_TEXT(revealPDFInFinder),
                                         &ZDOSXPDFViewToolbar::_revealClicked, &_openInFinderTile, 18, two,
                                         ZDOSXTile::highestPossiblePriority());
  _gridModeButton = _makeButton({16, 12}, true, ZD_VIEWER_TEXT(showAll), ZD_VIEWER_TEXT(showAll), &ZDOSXPDFViewToolbar::_gridClicked,
                                &_gridModeTile, 24, none, 7);
  _zoomInButton = _makeButton({12, 12}, false, ZD_VIEWER_TEXT(zoomInOnPdf), QStringLiteral("PDF Zoom In Button"),
                              &ZDOSXPDFViewToolbar::_zoomInClicked, &_zoomInTile, 18, none, 4);
  _zoomOutButton = _makeButton({12, 12}, false, ZD_VIEWER_TEXT(zoomOutOnPdf), QStringLiteral("PDF Zoom Out Button"),
                               &ZDOSXPDFViewToolbar::_zoomOutClicked, &_zoomOutTile, 18, none, 4);
  _externalDisplaysButton = _makeButton({16, 12}, false, ZD_VIEWER_TEXT(externalMonitors), ZD_VIEWER_TEXT(externalMonitors),
                                        &ZDOSXPDFViewToolbar::_screenMenuClicked, &_externalDisplaysTile, 24, none, 5);
  // Made for a main pane as well, although its tile is placed only on other panes; the
  // external-displays and reveal buttons are the reverse case. That way updateControlls can set
  // all the images without asking which kind of bar this is.
  _closeExternalDisplayButton = _makeButton({16, 12}, false, ZD_VIEWER_TEXT(close), ZD_VIEWER_TEXT(close),
                                            &ZDOSXPDFViewToolbar::_closeClicked, &_closeExternalDisplayTile, 24, none,
                                            ZDOSXTile::highestPossiblePriority());
  _editorPDFScrollLockButton = _makeButton({16, 12}, true, ZD_VIEWER_TEXT(scrollLock), ZD_VIEWER_TEXT(scrollLock),
                                           &ZDOSXPDFViewToolbar::_scrollLockClicked, &_editorPDFScrollLockTile, 24, none, 6);
  // The tooltip is left empty because updateLiveTypesetPauseButton sets it according to the state,
  // first through updateControlls at the end of this constructor.
  _liveTypesetPauseButton = _makeButton({16, 12}, true, QString(), QStringLiteral("Pause Live Typeset"),
                                        &ZDOSXPDFViewToolbar::_pauseClicked, &_liveTypesetPauseButtonTile, 18, ZDEdgeInsets{0, 0, 0, 4},
                                        ZDOSXTile::highestPossiblePriority());

  _rightOfZoomSeparator = std::make_shared<ZDOSXMiniToolbarSeparator>();
  _rightOfZoomSeparator->setPriority(2);
  _rightOfPageGroupSeparator = std::make_shared<ZDOSXMiniToolbarSeparator>();
  _rightOfPageGroupSeparator->setPriority(2);

  _tessellation->setHeadTiles({_gridModeTile, _zoomOutTile, _zoomLabelTile, _zoomInTile, _rightOfZoomSeparator,
                               _firstPageButtonTile, _previousPageButtonTile, _pageLabelTile});
  if (_mainView) {
    _tessellation->setTailTiles({_liveTypesetPauseButtonTile, _externalDisplaysTile, _openInFinderTile, _editorPDFScrollLockTile,
                                 _rightOfPageGroupSeparator, _lastPageButtonTile, _nextPageButtonTile});
  } else {
    _tessellation->setTailTiles({_liveTypesetPauseButtonTile, _closeExternalDisplayTile, _editorPDFScrollLockTile,
                                 _rightOfPageGroupSeparator, _lastPageButtonTile, _nextPageButtonTile});
  }
  _tessellation->designateTileAsMainTile(_pageLabelTile, hxc::Size(30, 0));
  // INT64_MAX stands for "not known", so the bar starts without page information.
  setPageNumberCount(INT64_MAX, INT64_MAX);
  // Needed although the line above deals with page information: the flags already start as false,
  // so the setter returns early and changes no tile. This call hides the page and zoom groups
  // until real values arrive.
  updateControlVisibility();
  updateControlls();
}

ZDOSXPDFViewToolbar::~ZDOSXPDFViewToolbar() = default;

// Wraps the button in a host view 6 larger than the icon each way, puts the host in a new tile and
// hands that back through tile. A 12 by 12 icon gets an 18 by 18 host in an 18 wide tile. The
// toggle argument is true for the grid, scroll lock and pause buttons, whose checked state other
// methods read or set.
QToolButton* ZDOSXPDFViewToolbar::_makeButton(hxc::Size size, bool toggle, QString const& tooltip, QString const& accessibility,
                                              void (ZDOSXPDFViewToolbar::*action)(), ZDOSXTilePtr* tile, double tileWidth,
                                              ZDEdgeInsets insets, int64_t priority) {
  auto* button = new QToolButton();
  zdosx::applyStylingForContentType(button, 1, toggle);
  button->setToolTip(tooltip);
  button->setAccessibleName(accessibility);
  button->setIconSize(QSize(int(size.width), int(size.height)));
  // Keeps a click on the bar from taking the keyboard focus away from the widget that has it.
  button->setFocusPolicy(Qt::NoFocus);
  // With the toolbar as context object, Qt drops the connection when the toolbar is destroyed, so
  // the captured this cannot dangle.
  QObject::connect(button, &QToolButton::clicked, this, [this, action] { (this->*action)(); });
  auto* host = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, size.width + 6, size.height + 6), button);
  *tile = std::make_shared<ZDOSXTile>(hxc::Size(tileWidth, 0), insets, host, ZDOSXTilePayloadPlacementCentre);
  (*tile)->setPriority(priority);
  return button;
}

// ---- Clicks ----

void ZDOSXPDFViewToolbar::_gridClicked() {
  // Qt flips a checkable button before it emits clicked, so isChecked() is already the state the
  // user wants: checked enters the grid, unchecked returns to the earlier view. _gridMode is not
  // touched here; it changes when setGridMode is called.
  if (auto* delegate = liveDelegate()) {
    if (_gridModeButton->isChecked()) {
      delegate->gridModePressed();
    } else {
      delegate->showLastStateBeforeEnteringGridMode();
    }
  }
}

void ZDOSXPDFViewToolbar::_pauseClicked() {
  // Flipped before the delegate is told, so if the delegate pushes the same state back at once,
  // setLiveTypesetPaused finds nothing changed and returns.
  _liveTypesetCurrentlyPaused = !_liveTypesetCurrentlyPaused;
  updateLiveTypesetPauseButton();
  if (auto* delegate = liveDelegate()) {
    delegate->liveTypesetPauseStateChanged(_liveTypesetCurrentlyPaused);
  }
}

// Defines a click method that makes one delegate call. The call argument is a whole expression, so
// its own arguments are evaluated at click time and only when the delegate is alive.
#define ZD_TOOLBAR_FORWARD(method, call)                                                           \
  void ZDOSXPDFViewToolbar::method() {                                                             \
    if (auto* delegate = liveDelegate()) {                                                         \
      delegate->call;                                                                              \
    }                                                                                              \
  }
// These methods change nothing in the bar itself. The scroll lock, for example, keeps its stored
// state until setEditorPDFScrollLockOn is called. The screen menu gets the cursor position in
// global coordinates, read at the moment of the click.
ZD_TOOLBAR_FORWARD(_firstClicked, firstPageButtonPressed())
ZD_TOOLBAR_FORWARD(_previousClicked, previousPageButtonPressed())
ZD_TOOLBAR_FORWARD(_nextClicked, nextPageButtonPressed())
ZD_TOOLBAR_FORWARD(_lastClicked, lastPageButtonPressed())
ZD_TOOLBAR_FORWARD(_revealClicked, clickedRevealPDFInFinder())
ZD_TOOLBAR_FORWARD(_zoomInClicked, zoomInPressed())
ZD_TOOLBAR_FORWARD(_zoomOutClicked, zoomOutPressed())
ZD_TOOLBAR_FORWARD(_screenMenuClicked, clickedScreenMenu(QCursor::pos()))
ZD_TOOLBAR_FORWARD(_closeClicked, clickedCloseMonitor())
ZD_TOOLBAR_FORWARD(_scrollLockClicked, editorPDFScrollLockPressed())
#undef ZD_TOOLBAR_FORWARD

// ---- Display state ----

void ZDOSXPDFViewToolbar::setPageNumberCount(int64_t page, int64_t count) {
  // INT64_MAX in either argument means there is no page information. The label keeps its old text,
  // but its tile is made inactive.
  if (page == INT64_MAX || count == INT64_MAX) {
    setHavePageInformation(false);
    return;
  }
  setHavePageInformation(true);
  static_cast<ZDOSXPDFPageLabel*>(_pageLabel)->setPage(page, count);
  // Pages count from 1. On page 1 of 10 the first and previous buttons are disabled, on page 10 of
  // 10 the next and last buttons, and in a one-page document all four.
  _firstPageButton->setEnabled(page > 1);
  _previousPageButton->setEnabled(page > 1);
  _nextPageButton->setEnabled(page < count);
  _lastPageButton->setEnabled(page < count);
}

// The scale is a factor, shown as a rounded percentage: 1.256 becomes 126%. The stored scale
// starts at -1000, so the first real scale differs from it and brings up the zoom controls.
void ZDOSXPDFViewToolbar::setPdfScaleFactor(double scale) {
  if (scale == _pdfScaleFactor) {
    return;
  }
  _pdfScaleFactor = scale;
  setHaveZoomInformation(true);
  _zoomLabel->setText(QStringLiteral("%1%").arg(static_cast<int64_t>(std::lround(scale * 100))));
  // Counts the times the text is set, not the times it looks different: going from 1.001 to 1.002
  // adds one although both read 100%.
  _zoomLabelTextChanges += 1;
}

void ZDOSXPDFViewToolbar::setGridMode(bool gridMode) {
  if (gridMode == _gridMode) {
    return;
  }
  // Stored first, since both calls below read it. Grid mode hides the page and zoom groups
  // whatever information is held, and leaving it brings back those with information.
  _gridMode = gridMode;
  updateControlVisibility();
  updateGridModeImage();
}

// Returning early on an unchanged value spares a new layout each time the page number is updated.
void ZDOSXPDFViewToolbar::setHavePageInformation(bool have) {
  if (have == _havePageInformation) {
    return;
  }
  _havePageInformation = have;
  updateControlVisibility();
}

void ZDOSXPDFViewToolbar::setHaveZoomInformation(bool have) {
  if (have == _haveZoomInformation) {
    return;
  }
  _haveZoomInformation = have;
  updateControlVisibility();
}

// Only the icon's colour depends on this: the reveal button is drawn in the highlight colour while
// the PDF is dirty.
void ZDOSXPDFViewToolbar::updatePdfDirty(bool dirty) {
  _pdfIsDirty = dirty;
  updateOpenInFinderImage();
}

void ZDOSXPDFViewToolbar::setEditorPDFScrollLockOn(bool on) {
  _scrollLockOn = on;
  // setChecked does not emit clicked, so setting the state from outside is not reported to the
  // delegate as a user's click.
  _editorPDFScrollLockButton->setChecked(on);
  updateScrollLockImage();
}

// For state pushed from outside: unlike _pauseClicked it does not call the delegate, so a pushed
// state cannot echo back.
void ZDOSXPDFViewToolbar::setLiveTypesetPaused(bool paused) {
  if (paused == _liveTypesetCurrentlyPaused) {
    return;
  }
  _liveTypesetCurrentlyPaused = paused;
  updateLiveTypesetPauseButton();
}

// A group shows when its information is known and grid mode is off. With a known scale but no page
// count, the zoom tiles and their separator are active and the page tiles are not. The grid,
// pause, lock, display and reveal tiles are not switched here. All flags are set before the single
// retile, so the bar is laid out once.
void ZDOSXPDFViewToolbar::updateControlVisibility() {
  bool const zoom = shouldDisplayZoomControls();
  bool const pages = shouldDisplayPageControls();
  for (auto const& tile : {_zoomLabelTile, _zoomInTile, _zoomOutTile, _rightOfZoomSeparator}) {
    tile->setActive(zoom);
  }
  for (auto const& tile : {_lastPageButtonTile, _nextPageButtonTile, _previousPageButtonTile, _firstPageButtonTile,
                           _pageLabelTile, _rightOfPageGroupSeparator}) {
    tile->setActive(pages);
  }
  _tessellation->retile();
}

// ---- Images ----

void ZDOSXPDFViewToolbar::_setButtonImage(QToolButton* button, QImage const& image) {
  button->setIcon(QIcon(QPixmap::fromImage(image)));
}

// Draws all the icons anew. The colours become part of the pixmaps, so an icon keeps its old
// colour until it is drawn again. Buttons whose look depends on state go through their own
// methods, which the setters also use.
void ZDOSXPDFViewToolbar::updateControlls() {
  auto* artwork = zd::ArtworkManager::globalManager();
  auto const bar = zd::ui::AppAppearance::defaultAppearance().heavyForegroundColour();
  _setButtonImage(_closeExternalDisplayButton, ZDToolbarArtwork(artwork->pdfToolbarNoExternalMonitor(), bar));
  _setButtonImage(_externalDisplaysButton, ZDToolbarArtwork(artwork->pdfToolbarExternalMonitor(), bar));
  _setButtonImage(_zoomOutButton, ZDToolbarArtwork(artwork->pdfToolbarZoomOut(), bar));
  _setButtonImage(_zoomInButton, ZDToolbarArtwork(artwork->pdfToolbarZoomIn(), bar));
  _setButtonImage(_firstPageButton, ZDToolbarArtwork(artwork->pdfToolbarArrowHeadFirst(), bar));
  _setButtonImage(_previousPageButton, ZDToolbarArtwork(artwork->pdfToolbarArrowHeadPrevious(), bar));
  _setButtonImage(_nextPageButton, ZDToolbarArtwork(artwork->pdfToolbarArrowHeadNext(), bar));
  _setButtonImage(_lastPageButton, ZDToolbarArtwork(artwork->pdfToolbarArrowHeadLast(), bar));
  updateOpenInFinderImage();
  updateScrollLockImage();
  updateGridModeImage();
  updateLiveTypesetPauseButton();
}

void ZDOSXPDFViewToolbar::updateScrollLockImage() {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _setButtonImage(_editorPDFScrollLockButton,
                  ZDToolbarArtwork(zd::ArtworkManager::globalManager()->pdfToolbarSyncLock(),
                                   _scrollLockOn ? appearance.standardHighlightColour() : appearance.heavyForegroundColour()));
}

// The tint follows _gridMode, not the button's checked state, so it changes when the pane confirms
// the mode and not at the click.
void ZDOSXPDFViewToolbar::updateGridModeImage() {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _setButtonImage(_gridModeButton,
                  ZDToolbarArtwork(zd::ArtworkManager::globalManager()->pdfToolbarGridMode(),
                                   _gridMode ? appearance.standardHighlightColour() : appearance.heavyForegroundColour()));
}

void ZDOSXPDFViewToolbar::updateOpenInFinderImage() {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  _setButtonImage(_revealPDFInFinderButton,
                  ZDToolbarArtwork(zd::ArtworkManager::globalManager()->pdfViewOpenFolderContainingPDF(),
                                   _pdfIsDirty ? appearance.standardHighlightColour() : appearance.heavyForegroundColour()));
}

// The icon shows what a click will do, not the present state: while paused it is the unpause
// artwork, in red. The accessible description names the state itself.
void ZDOSXPDFViewToolbar::updateLiveTypesetPauseButton() {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto* artwork = zd::ArtworkManager::globalManager();
  if (_liveTypesetCurrentlyPaused) {
    _setButtonImage(_liveTypesetPauseButton, ZDToolbarArtwork(artwork->pdfToolbarLiveTypesetUnpause(), appearance.errorRedColour()));
    _liveTypesetPauseButton->setToolTip(QStringLiteral("Live typeset currently paused. Click to start."));
    _liveTypesetPauseButton->setAccessibleDescription(QStringLiteral("Paused"));
  } else {
    _setButtonImage(_liveTypesetPauseButton, ZDToolbarArtwork(artwork->pdfToolbarLiveTypesetPause(), appearance.heavyForegroundColour()));
    _liveTypesetPauseButton->setToolTip(QStringLiteral("Pause live typeset"));
    _liveTypesetPauseButton->setAccessibleDescription(QStringLiteral("Live"));
  }
  // A click has already flipped the checked state, while a pushed state has not; setting it from
  // the flag makes both paths end the same.
  _liveTypesetPauseButton->setChecked(_liveTypesetCurrentlyPaused);
}

// ---- The entry popover ----

void ZDOSXPDFViewToolbar::showControllerOfType(int64_t tag, zdui::appkit::View* control) {
  // Closes an open entry before a new one is made, since _popover and _controller hold one entry
  // at a time.
  ZDOSXPopover::dismiss();
  _popover = std::make_unique<ZDOSXPopover>();
  // The controller gets the guarded object along with the delegate and checks it on each edit, so
  // typing after the delegate's object has died has no effect.
  _controller = new ZDOSXPDFViewToolbarInputController(_delegate, _delegateObject.data(), tag);
  _popover->setContentWidget(_controller);
  if (!_popover->tryShowRelativeToRect(control->bounds(), control, zdui::appkit::PopoverEdge::minY)) {
    (void)_popover->tryShowRelativeToRect(control->bounds(), control, zdui::appkit::PopoverEdge::minY);
  }
  // With the field focused and its content selected, the first digit typed replaces the shown
  // value: with 150 showing, typing 2 gives 2 and not 1502.
  _controller->textField()->setFocus();
  _controller->textField()->selectAll();
}

// The base class handles the new size first; then the tiles are placed again for the new width.
void ZDOSXPDFViewToolbar::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  _tessellation->retile();
}
