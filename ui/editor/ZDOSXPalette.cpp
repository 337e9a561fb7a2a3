// The symbol palette.
#include "ui/editor/ZDOSXPalette.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/libraries/SymbolTable.h"
#include "core/settings/Image.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace zd {

namespace {

// Places a kit view (y upwards) at a rectangle given top-down in its plain Qt parent, which
// does not place its children again when it changes size.
void zdPalettePlace(zdui::appkit::View* view, QWidget* parent, QRectF const& topDown) {
  // setParent hides a widget, so show() has to follow it; views already in place skip both.
  if (view->parentWidget() != parent) {
    view->setParent(parent);
    view->show();
  }
  // Flips the vertical axis: in a parent 200 high, a rectangle at 30 from the top and 40 high gets
  // the kit position 200 - 30 - 40 = 130.
  view->setFrame(hxc::Rect(topDown.x(), parent->height() - topDown.y() - topDown.height(), topDown.width(), topDown.height()));
  view->setGeometry(topDown.toAlignedRect());
}

ui::FontPtr const& zdPaletteDescriptionFont() {
  // Made once on first use and shared by the tiles' labels and by the width measurement in
  // overhangForName, so both work with the same font.
  static ui::FontPtr font;
  static std::once_flag once;
  std::call_once(once, [] { font = ui::Font::systemFontAtSize(10); });
  return font;
}

// The symbol's picture for the screen's scale ("@2x" on screens of scale 2).
QImage zdPalettePicture(Symbol& symbol, double scale) {
  // The path is split into folder, base name and suffix, so the loader can look for the variant
  // that suits the scale.
  QFileInfo const file(zdui::appkit::toQString(symbol.imagePath()));
  return zdui::appkit::loadResourceImage(file.path(), file.completeBaseName(), file.suffix(), scale);
}

} // namespace

// ---- Headers ----

double ZDOSXPaletteHeaderView::requiredHeight() {
  // The 2 points are the label's inset of 1 above and below, which makes a header at least 16
  // high.
  return ui::AppAppearance::defaultAppearance().smallFont()->oneLineHeightAtLeast(14) + 2;
}

ZDOSXPaletteHeaderView::ZDOSXPaletteHeaderView(QRectF const& originalFrame, QString const& text)
    : ZDOSXControl(hxc::Rect(0, 0, originalFrame.width(), originalFrame.height())), _originalFrame(originalFrame) {
  // The view itself starts at the origin. _originalFrame keeps its place in the scrolled content,
  // from which updateForVisibleRect works out each new position.
  hxc::Rect const b = bounds();
  _label = new ZDOSXLabel(hxc::Rect(b.origin.x + 2, b.origin.y + 1, b.size.width - 4, b.size.height - 2));
  _label->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
  _label->setFont(ui::AppAppearance::defaultAppearance().smallFont());
  _label->setTextColour(ZDColour::colourWithWhite(1, 1));
  _label->setHorizontalAlignment(ui::kAlignCentre);
  _label->setVerticalAlignment(1);
  _label->setMultiline(false);
  _label->setOutlineShape(kOutlineShapeRoundedRectangle);
  _label->setBorderComponents(hxc::EBorderComponents::None);
  _label->setText(text);
  addSubview(_label);
  // Headers stacked at the edges lie over the tiles scrolling beneath them: each is opaque over
  // its whole frame (the gaps around its rounded bar included), so no tile shows through.
  setBackgroundColour(ui::AppAppearance::defaultAppearance().basicBackgroundColour());
  setAccessibilityLabel(text);
  // Gives the label its resting colour, which otherwise would be set only after the mouse had
  // entered and left.
  coloursForMouseOut();
  setRespondToMouseOver(true);
}

void ZDOSXPaletteHeaderView::coloursForMouseIn() {
  _label->setBackgroundColour(ui::AppAppearance::defaultAppearance().fainterStandardHighlightColour());
}

void ZDOSXPaletteHeaderView::coloursForMouseOut() {
  _label->setBackgroundColour(ui::AppAppearance::defaultAppearance().mediumForegroundColour());
}

void ZDOSXPaletteHeaderView::mouseOccupancyChanged() {
  if (mouseIsInside()) {
    coloursForMouseIn();
  } else {
    coloursForMouseOut();
  }
}

void ZDOSXPaletteHeaderView::mousePressEvent(QMouseEvent* event) {
  // An event left unaccepted would travel on to the parent widget.
  event->accept();
  (void)invokeTargetAction(nullptr);
}

// ---- Tiles ----

double ZDOSXPaletteCharacterView::overhangForName(QString const& name, double width, double gap) {
  // A point to spare: the label centres the line on the pixel grid.
  double const needed = std::ceil(zdPaletteDescriptionFont()->widthOfText(name)) + 1;
  // Half the missing width goes on each side, never more than the gap. For a cell of 60, a name
  // 71.3 wide needs 73 and gets ceil(6.5) = 7; one needing 101 is held at a gap of 10 and its
  // label shortens it.
  return std::clamp(std::ceil((needed - width) / 2), 0.0, gap);
}

ZDOSXPaletteCharacterView::ZDOSXPaletteCharacterView(hxc::Size size, std::shared_ptr<Symbol> const& symbol, double overhang)
    : ZDOSXControl(hxc::Rect(0, 0, size.width, size.height)), _symbol(symbol) {
  QString const code = zdui::appkit::toQString(symbol->latexEquivalent());
  setToolTip(code);
  setAccessibilityLabel(code);
  setBorderComponents(hxc::EBorderComponents::None);
  // Kit coordinates run upwards, so y 0 puts the name at the bottom of the tile and the picture
  // above it.
  _descriptionLabel = new ZDOSXLabel(hxc::Rect(0, 0, size.width, kDescriptionHeight));
  _descriptionLabel->setFont(zdPaletteDescriptionFont());
  _descriptionLabel->setText(code);
  _descriptionLabel->setHorizontalAlignment(ui::kAlignCentre);
  _descriptionLabel->setVerticalAlignment(1);
  _descriptionLabel->setTruncateWithEllipsis(true);
  _descriptionLabel->setMultiline(false);
  // The overhang widens the tile for its name only; taking it off again here keeps the picture the
  // same width in every tile of a section.
  _imageView = new ZDOSXImageView(
      hxc::Rect(overhang, kDescriptionHeight, size.width - 2 * overhang, size.height - kDescriptionHeight));
  _imageView->setHorizontalAlignment(2);
  _imageView->setVerticalAlignment(1);
  double const scale = std::max(1.0, devicePixelRatioF());
  QImage const picture = zdPalettePicture(*symbol, scale);
  _imageView->setImage(picture);
  // A square box for most symbols; a wide one (\iff, the long arrows) gets a box as wide as its
  // shape asks, up to most of the cell, so that it is not shrunk to a dash.
  double const width = _imageView->frame().size.width;
  double const box = 0.3 * width;
  // A missing or zero-height picture counts as square, which also avoids dividing by zero.
  double const aspect = picture.isNull() || picture.height() == 0 ? 1.0 : double(picture.width()) / picture.height();
  // For a width of 60 the box is 18 high. Shapes up to 1.5 times as wide as high keep a width of
  // 18; an aspect of 4.5 asks for 54 and is limited to 48.
  _imageView->setImageBox(hxc::Size(std::min(0.8 * width, box * std::max(1.0, aspect / 1.5)), box));
  // Sets colours on both the label and the picture, so it can run only once both exist.
  coloursForMouseOut();
  addSubview(_imageView);
  addSubview(_descriptionLabel);
  setRespondToMouseOver(true);
}

void ZDOSXPaletteCharacterView::coloursForMouseIn() {
  auto const& appearance = ui::AppAppearance::defaultAppearance();
  _descriptionLabel->setTextColour(appearance.standardHighlightColour());
  _imageView->setTintColour(appearance.standardHighlightColour());
}

void ZDOSXPaletteCharacterView::coloursForMouseOut() {
  auto const& appearance = ui::AppAppearance::defaultAppearance();
  _descriptionLabel->setTextColour(appearance.heavyForegroundColour());
  _imageView->setTintColour(appearance.primaryForegroundColour());
}

void ZDOSXPaletteCharacterView::mouseOccupancyChanged() {
  if (mouseIsInside()) {
    coloursForMouseIn();
  } else {
    coloursForMouseOut();
  }
}

void ZDOSXPaletteCharacterView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  (void)invokeTargetAction(nullptr);
}

// ---- Segments ----

ZDOSXPaletteSegment::ZDOSXPaletteSegment(QWidget* hostView, std::vector<std::shared_ptr<Symbol>> symbols, double yBase,
                                         double width, int64_t columns, ZDOSXPaletteBackingViewDelegate* delegate)
    : _hostView(hostView), _symbols(std::move(symbols)), _columnCount(std::max<int64_t>(columns, 1)),
      _characterWidth(width / static_cast<double>(std::max<int64_t>(columns, 1))),
      _characterHeight(_characterWidth * 0.8 + ZDOSXPaletteCharacterView::kDescriptionHeight), _delegate(delegate) {
  // Ordered by code, which fixes the tiles' positions in the grid; symbols with equal codes keep
  // the order of their category.
  std::stable_sort(_symbols.begin(), _symbols.end(),
                   [](auto const& a, auto const& b) { return a->latexEquivalent() < b->latexEquivalent(); });
  // The rectangle is known without building any tile, so the palette's full height and the
  // visibility test work while the section has no view.
  _ourRect = QRectF(0, yBase, width, static_cast<double>(rows()) * _characterHeight);
}

ZDOSXPaletteSegment::~ZDOSXPaletteSegment() { setOnScreen(false); }

int64_t ZDOSXPaletteSegment::rows() const {
  // A count that fills its last row exactly still gets one empty row more.
  return static_cast<int64_t>(_symbols.size()) / _columnCount + 1;
}

void ZDOSXPaletteSegment::setOnScreen(bool onScreen) {
  // Called for every section on each scroll step, so an unchanged state must cost nothing and must
  // not build a second view.
  if (onScreen == this->onScreen()) {
    return;
  }
  if (onScreen) {
    _currentView = createView();
    // A child added to a parent that is already visible stays hidden until it is shown.
    _currentView->show();
  } else {
    // Deletes the tiles along with their container, so only sections in or near view hold widgets;
    // the symbols remain and createView can build them again.
    delete _currentView;
    _currentView = nullptr;
  }
}

QWidget* ZDOSXPaletteSegment::createView() {
  auto* view = new QWidget(_hostView);
  view->setGeometry(_ourRect.toAlignedRect());
  for (size_t k = 0; k < _symbols.size(); ++k) {
    // Fills row by row: with 6 columns, symbol 8 goes to column 2 of row 1, both counted from
    // zero.
    int64_t const column = static_cast<int64_t>(k) % _columnCount;
    int64_t const row = static_cast<int64_t>(k) / _columnCount;
    QRectF cell = QRectF(static_cast<double>(column) * _characterWidth, static_cast<double>(row) * _characterHeight,
                         _characterWidth, _characterHeight)
                      .adjusted(10, 10, -10, -10);
    // The 10 matches the inset just taken off each side of the cell. Neighbouring tiles are 20
    // apart and each may grow by 10 towards the other, so they can meet but not overlap.
    double const overhang = ZDOSXPaletteCharacterView::overhangForName(
        zdui::appkit::toQString(_symbols[k]->latexEquivalent()), cell.width(), 10);
    cell.adjust(-overhang, 0, overhang, 0);
    auto* tile = new ZDOSXPaletteCharacterView(hxc::Size(cell.width(), cell.height()), _symbols[k], overhang);
    zdPalettePlace(tile, view, cell);
    // The handler holds its own reference to the symbol and does not depend on the segment. The
    // delegate is a plain pointer and has to live as long as the tiles.
    std::shared_ptr<Symbol> const symbol = _symbols[k];
    ZDOSXPaletteBackingViewDelegate* delegate = _delegate;
    tile->setClickHandler([delegate, symbol](QObject*) { delegate->symbolSelected(symbol); });
  }
  return view;
}

// ---- The backing view ----

ZDOSXPaletteBackingView::ZDOSXPaletteBackingView(std::vector<std::shared_ptr<SymbolCategory>> const& categories,
                                                 double width, int64_t columns, ZDOSXPaletteBackingViewDelegate* delegate) {
  double const h = ZDOSXPaletteHeaderView::requiredHeight();
  // Made without a parent because the controller later lays it over the scroll area; the
  // destructor deletes it if that has not happened.
  _headerCarryingView = new QWidget();
  _segmentCarryingView = new QWidget(this);
  double y = 0;
  for (size_t i = 0; i < categories.size(); ++i) {
    auto* header = new ZDOSXPaletteHeaderView(QRectF(0, y, width, h), zdui::appkit::toQString(categories[i]->name()));
    // Leaves room for the i headers stacked above this one. With headers 16 high, section 2 at y
    // 400 scrolls to 368, where headers 0 and 1 fill 368 to 400 and its own follows directly.
    double const target = y - static_cast<double>(i) * h;
    header->setClickHandler([delegate, target](QObject*) { delegate->paletteScrollTo(target); });
    auto segment = std::make_unique<ZDOSXPaletteSegment>(_segmentCarryingView, categories[i]->symbols(), y + h, width,
                                                         columns, delegate);
    y = y + h + segment->ourRect().height();
    _headers.push_back(header);
    _segments.push_back(std::move(segment));
  }
  // The scroll area takes its range from this size, so it covers all sections, including those
  // without tiles.
  setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(y)));
  _segmentCarryingView->setGeometry(rect());
  _headerCarryingView->resize(size());
  for (ZDOSXPaletteHeaderView* header : _headers) {
    header->setParent(_headerCarryingView);
  }
}

ZDOSXPaletteBackingView::~ZDOSXPaletteBackingView() {
  // Removes the tile views while the widget that hosts them still exists.
  _segments.clear();
  // The header layer belongs to the controller's view once it is laid over the scroll area.
  if (_headerCarryingView && !_headerCarryingView->parent()) {
    delete _headerCarryingView.data();
  }
}

void ZDOSXPaletteBackingView::updateForVisibleRect(QRectF const& visible) {
  for (auto const& segment : _segments) {
    // Creates the tiles of sections that touch the visible area and deletes those of the others.
    segment->setOnScreen(segment->ourRect().intersects(visible));
  }
  if (!_headerCarryingView) {
    return;
  }
  // Headers of sections above the area stack under its top edge, those below above its bottom
  // edge; a header inside it stays at its place in the content.
  std::vector<QRectF> frames;
  double top = visible.top();
  for (ZDOSXPaletteHeaderView* header : _headers) {
    QRectF r = header->originalFrame();
    // First pass, downwards. With the area starting at 300 and headers 16 high, headers from 0 and
    // 200 go to 300 and 316, while one at 500 stays there.
    if (r.y() < top) {
      r.moveTop(top);
    }
    frames.push_back(r);
    // Grows for every header, stuck or not, so each one leaves room for all those before it.
    top += r.height();
  }
  double bottom = visible.bottom() - ZDOSXPaletteHeaderView::requiredHeight();
  QRegion shapes;
  QWidget* layer = _headerCarryingView;
  // Second pass, from the last header up, so the last gets the lowest slot. With the area ending
  // at 700, headers at 900 and 1200 go to 668 and 684. Testing before decrementing lets the
  // unsigned index stop after 0.
  for (size_t i = _headers.size(); i-- > 0;) {
    QRectF r = frames[i];
    r.moveTop(std::min(bottom, r.y()));
    // The header layer stands still over the visible area.
    QRectF const inLayer(r.x() - visible.x(), r.y() - visible.y(), r.width(), r.height());
    zdPalettePlace(_headers[i], layer, inLayer);
    shapes += inLayer.toAlignedRect();
    bottom -= r.height();
  }
  // The mask limits the layer to its headers, so clicks and wheel turns between them reach the
  // tiles below. An empty region would remove the mask and let the layer cover everything, hence
  // the single pixel.
  layer->setMask(shapes.isEmpty() ? QRegion(0, 0, 1, 1) : shapes);
}

// ---- The controller ----

ZDOSXPaletteViewController::ZDOSXPaletteViewController()
    : ZDOSXPaletteViewController(SymbolTable::sharedTable()->categories()) {}

ZDOSXPaletteViewController::ZDOSXPaletteViewController(std::vector<std::shared_ptr<SymbolCategory>> categories) {
  loadView(categories);
}

ZDOSXPaletteViewController::~ZDOSXPaletteViewController() = default;

void ZDOSXPaletteViewController::loadView(std::vector<std::shared_ptr<SymbolCategory>> const& categories) {
  resize(static_cast<int>(kWidth), static_cast<int>(kHeight));
  _scrollView = new QScrollArea(this);
  _scrollView->setFrameShape(QFrame::NoFrame);
  _scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _scrollView->setGeometry(rect());
  _scrollView->viewport()->setAutoFillBackground(false);
  // The bar is permanently shown, so its width can be taken off once and the columns never have to
  // be laid out again.
  double const width = kWidth - _scrollView->verticalScrollBar()->sizeHint().width();
  _paletteBackingView = new ZDOSXPaletteBackingView(categories, width, kColumns, this);
  _scrollView->setWidget(_paletteBackingView);
  QWidget* headers = _paletteBackingView->headerCarryingView();
  // From here on the controller owns the header layer. As a sibling of the scroll area it does not
  // move with the content, and raise() keeps it in front.
  headers->setParent(this);
  headers->setGeometry(0, 0, static_cast<int>(width), height());
  headers->show();
  headers->raise();
  QObject::connect(_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateViews(); });
  _scrollView->viewport()->installEventFilter(this);
  // The scroll bar has not moved yet, so without this call no tiles or header positions would
  // exist at first.
  updateViews();
}

bool ZDOSXPaletteViewController::eventFilter(QObject* watched, QEvent* event) {
  if (_scrollView && watched == _scrollView->viewport() && event->type() == QEvent::Resize) {
    // The viewport can change size on its own account, and the bottom header stack depends on its
    // height. The event is still passed on below.
    updateViews();
  }
  return QWidget::eventFilter(watched, event);
}

void ZDOSXPaletteViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize may come before loadView has made the scroll area.
  if (_scrollView) {
    _scrollView->setGeometry(rect());
    if (_paletteBackingView) {
      _paletteBackingView->headerCarryingView()->resize(_paletteBackingView->width(), height());
    }
    updateViews();
  }
}

void ZDOSXPaletteViewController::updateViews() {
  if (!_scrollView || !_paletteBackingView) {
    return;
  }
  double const top = _scrollView->verticalScrollBar()->value();
  // In content coordinates, since the scroll bar counts in pixels: its value is the y of the first
  // visible row.
  QRectF const visible(0, top, _paletteBackingView->width(), _scrollView->viewport()->height());
  _paletteBackingView->updateForVisibleRect(visible);
}

void ZDOSXPaletteViewController::paletteScrollTo(double y) {
  if (!_scrollView) {
    return;
  }
  // A running animation would go on writing the bar's value against the new one, so two quick
  // header clicks would compete.
  if (_scrollAnimation) {
    _scrollAnimation->stop();
    delete _scrollAnimation.data();
  }
  auto* animation = new QPropertyAnimation(_scrollView->verticalScrollBar(), "value", this);
  animation->setDuration(300);
  animation->setStartValue(_scrollView->verticalScrollBar()->value());
  // The scroll bar limits the value to its range, so headers near the end may stop short of their
  // target. Each step raises valueChanged, and updateViews moves headers and tiles along.
  animation->setEndValue(static_cast<int>(std::lround(y)));
  _scrollAnimation = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZDOSXPaletteViewController::symbolSelected(std::shared_ptr<Symbol> const& symbol) {
  // The text is entered before the palette closes. Closing does not depend on the handler, so a
  // choice closes the palette even if none is set.
  if (_textEntryHandler && symbol) {
    _textEntryHandler(zdui::appkit::toQString(symbol->latexEquivalent()));
  }
  if (_closeMe) {
    _closeMe();
  }
}

// ---- The button ----

ZDOSXPaletteButton::ZDOSXPaletteButton(QWidget* parent) : QToolButton(parent) {
  setCheckable(false);
  setAutoRaise(true);
  setToolTip(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->symbols()));
  setAccessibleName(toolTip());
  std::shared_ptr<Image> const icon = ArtworkManager::globalManager()->editorToolbarPalettePi();
  std::shared_ptr<images::PlatformImage> const platform = icon ? icon->platformImage() : nullptr;
  if (platform) {
    setIcon(QIcon(QPixmap::fromImage(zdui::appkit::imageFromPlatformImage(*platform))));
  } else {
    // Shows the letter pi when the artwork or its platform image is missing, so the button is not
    // blank.
    setText(QStringLiteral("\u03C0"));
  }
  QObject::connect(this, &QToolButton::clicked, this, [this] { openPopover(); });
}

ZDOSXPaletteButton::~ZDOSXPaletteButton() = default;

ZDOSXPaletteViewController* ZDOSXPaletteButton::paletteController() {
  // The popover and the controller are made together, so after this call _popover is set too,
  // which openPopover relies on. Building is put off until first use because it creates tiles and
  // loads pictures.
  if (!_lazyController) {
    _popover = std::make_unique<ZDOSXPopover>();
    _lazyController = new ZDOSXPaletteViewController();
    _popover->setContentWidget(_lazyController);
    // The callback is stored in the controller, so it holds a guarded pointer and does nothing
    // once the button is gone.
    QPointer<ZDOSXPaletteButton> self(this);
    _lazyController->setCloseMe([self] {
      if (self) {
        self->closePopover();
      }
    });
    _lazyController->setTextEntryHandler(_textEntryHandler);
  }
  return _lazyController;
}

void ZDOSXPaletteButton::setTextEntryHandler(std::function<void(QString const&)> handler) {
  // Kept here as well as passed on: a handler set before the palette exists is handed over when
  // paletteController builds it.
  _textEntryHandler = std::move(handler);
  if (_lazyController) {
    _lazyController->setTextEntryHandler(_textEntryHandler);
  }
}

void ZDOSXPaletteButton::openPopover() {
  (void)paletteController();
  // A click while the palette is open closes it, so the button works as a toggle.
  if (_popover->isShown()) {
    closePopover();
    return;
  }
  // Below the button, moved left as far as it takes to keep the palette inside the window.
  QRect anchor = rect();
  int const windowRight = mapFrom(window(), QPoint(window()->width(), 0)).x();
  // Assumes the palette is centred on the anchor and keeps 2 pixels clear. For a palette 300 wide,
  // a button centre at 15 and the window's edge at 100, the overflow is 15 + 150 + 2 - 100 = 67,
  // and the anchor moves left by that.
  int const overflow = anchor.center().x() + static_cast<int>(ZDOSXPaletteViewController::kWidth) / 2 + 2 - windowRight;
  if (overflow > 0) {
    anchor.translate(-overflow, 0);
  }
  if (!_popover->tryShowRelativeToWidgetRect(anchor, this, zdui::appkit::PopoverEdge::minY)) {
    (void)_popover->tryShowRelativeToWidgetRect(anchor, this, zdui::appkit::PopoverEdge::minY);
  }
  // Showing may have given the content its final size, so tiles and headers are placed again for
  // it.
  _lazyController->updateViews();
}

void ZDOSXPaletteButton::closePopover() {
  // Null until the palette has been opened or asked for once.
  if (_popover) {
    _popover->close();
  }
}

} // namespace zd
