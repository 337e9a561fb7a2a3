// ZDOSXAutoCompleteInfoView: the description of one completion item.
#include "ui/editor/ZDOSXAutoCompleteInfoView.h"

#include <QPushButton>
#include <algorithm>

#include "core/documents/DocumentLinks.h"
#include "core/editor/AutocompleteItem.h"
#include "core/settings/Image.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/editor/ZDTextFormatting.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace zd {

// Builds a column of tiles once, then switches them on or off and sizes the view for each item it
// is given. The constructor makes the widgets and hands their tiles to the root tessellation;
// setItem stores the item and calls relayoutPopover, which asks the show methods what the item
// calls for. An image excludes both the description and the jump button. The window size is merely
// stored when set, so it has to be set before setItem or relayoutPopover to take effect.
ZDOSXAutoCompleteInfoView::ZDOSXAutoCompleteInfoView(hxc::Rect const& frame, QString const& title,
                                                     bool useTransparentBackground)
    : ZDOSXView(frame) {
  using zdui::appkit::kViewHeightSizable;
  using zdui::appkit::kViewWidthSizable;
  auto const& appearance = ui::AppAppearance::defaultAppearance();
  setBorderComponents(hxc::EBorderComponents::None);
  // The pointer is the open hand over the whole view.
  setCursorKind(zdui::appkit::CursorKind::openHand);
  _rootTessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
  _rootTessellation->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _rootTessellation->setBorderComponents(hxc::EBorderComponents::None);
  addSubview(_rootTessellation);
  if (!useTransparentBackground) {
    _rootTessellation->setBackgroundColour(appearance.lightBackgroundColour());
  }
  std::vector<ZDOSXTilePtr> tiles;
  // With an empty title neither the label nor its tile is made: showTitle answers from the label,
  // and relayoutPopover checks the tile for null.
  if (!title.isEmpty()) {
    _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
    _titleField->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    _titleField->setFont(appearance.normalFont()->boldVersion());
    _titleField->setTextColour(appearance.heavyForegroundColour());
    _titleField->setHorizontalAlignment(ui::kAlignCentre);
    _titleField->setVerticalAlignment(1);
    _titleField->setText(title);
    auto tile = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 10), ZDEdgeInsets{}, _titleField);
    tile->addBorder(hxc::EBorderComponents::MinYEdge);
    _titleTile = tile;
    tiles.push_back(_titleTile);
  }
  _imageView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10));
  _imageView->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _imageView->setHorizontalAlignment(2);
  _imageView->setVerticalAlignment(1);
  _imageTile = std::make_shared<ZDOSXTile>(hxc::Size(0, 10), ZDEdgeInsets{}, _imageView);
  tiles.push_back(_imageTile);
  // The separator has no view, just a border on a tile one unit high; no field keeps it, as
  // relayoutPopover neither switches nor resizes it.
  auto separator = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, 1), ZDEdgeInsets{}, nullptr);
  separator->addBorder(hxc::EBorderComponents::MaxYEdge);
  tiles.push_back(separator);

  _descriptionFieldTextView = new QTextEdit();
  _descriptionFieldTextView->setReadOnly(true);
  _descriptionFieldTextView->setFrameShape(QFrame::NoFrame);
  _descriptionFieldTextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _descriptionFieldTextView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _descriptionFieldTextView->setLineWrapMode(QTextEdit::WidgetWidth);
  // Viewport, widget and style sheet are each made transparent so that the root tessellation's
  // background, or what lies behind a transparent view, shows through the text.
  _descriptionFieldTextView->viewport()->setAutoFillBackground(false);
  _descriptionFieldTextView->setAttribute(Qt::WA_TranslucentBackground);
  _descriptionFieldTextView->setStyleSheet(QStringLiteral("background: transparent"));
  _descriptionFieldTextView->setFocusPolicy(Qt::NoFocus);
  QPalette palette = _descriptionFieldTextView->palette();
  palette.setColor(QPalette::Text, appearance.heavyForegroundColour()->platformColour());
  _descriptionFieldTextView->setPalette(palette);
  auto* descriptionHost = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 10, 10), _descriptionFieldTextView);
  descriptionHost->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  _descriptionTile = std::make_shared<ZDOSXTile>(hxc::Size(10, kHeightOfDescriptionTile), ZDEdgeInsets{5, 5, 5, 5},
                                                 descriptionHost);
  tiles.push_back(_descriptionTile);

  QString const jumpTitle = QString::fromStdString(ZDLocalisationManager::defaultManager()->jumpTo().getStdString());
  _jumpToButton = new QPushButton(jumpTitle);
  _jumpToButton->setFont(appearance.smallFont()->platformFont());
  _jumpToButton->setFocusPolicy(Qt::NoFocus);
  double const buttonWidth = appearance.smallFont()->widthOfText(jumpTitle) + 20;
  // The button is the connection's context object, so the connection ends with it; the lambda
  // itself holds a bare pointer to this view.
  QObject::connect(_jumpToButton, &QPushButton::clicked, _jumpToButton, [this] { jumpClicked(); });
  auto* buttonHost = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, buttonWidth, 20), _jumpToButton);
  auto jumpTile = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(0, kHeightOfJumpToButtonTile), ZDEdgeInsets{},
                                                             buttonHost, ZDOSXTilePayloadPlacementCentre);
  jumpTile->addBorder(hxc::EBorderComponents::MaxYEdge);
  _jumpToTile = jumpTile;
  tiles.push_back(_jumpToTile);
  _rootTessellation->setHeadTiles(tiles);
}

ZDOSXAutoCompleteInfoView::~ZDOSXAutoCompleteInfoView() = default;

// Raises each side to its minimum separately: 300 x 50 gives 300 x 150, while 320 x 320 stays as
// it is.
hxc::Size ZDOSXAutoCompleteInfoView::requiredWindowSize() const {
  return {std::max(_windowSize.width, kMinimumWidth), std::max(_windowSize.height, kMinimumHeight)};
}

bool ZDOSXAutoCompleteInfoView::showImage() const { return _item && _item->thumbnailImage() != nullptr; }

// The image wins: an item with both a thumbnail and a location gets no button. Without an item
// this is false too.
bool ZDOSXAutoCompleteInfoView::showJumpToButton() const {
  if (showImage()) {
    return false;
  }
  return _item && _item->modelLocation() != nullptr;
}

// What the fixed tiles leave of the height. While an image shows, the description and button take
// nothing, so 320 x 320 with a title gives 320 x 280.
hxc::Size ZDOSXAutoCompleteInfoView::sizeOfImageTile() const {
  hxc::Size const required = requiredWindowSize();
  double height = required.height;
  height -= showTitle() ? kHeightOfTitleTile : 0;
  height -= showDescription() ? kHeightOfDescriptionTile : 0;
  height -= showJumpToButton() ? kHeightOfJumpToButtonTile : 0;
  return {required.width, height};
}

void ZDOSXAutoCompleteInfoView::setItem(std::shared_ptr<AutocompleteItem> item) {
  _item = std::move(item);
  relayoutPopover();
}

// The order matters: tiles are switched first, then those in use are filled and sized, and the
// frames and the retiling come last, since tiling depends on both. With no item the description
// shows empty and the button is off.
void ZDOSXAutoCompleteInfoView::relayoutPopover() {
  hxc::Size const size = requiredWindowSize();
  if (_titleTile) {
    _titleTile->setActive(showTitle());
  }
  _imageTile->setActive(showImage());
  _descriptionTile->setActive(showDescription());
  _jumpToTile->setActive(showJumpToButton());
  if (showDescription()) {
    _rootTessellation->designateTileAsMainTile(_descriptionTile, hxc::Size(0, 20));
  } else {
    _rootTessellation->designateTileAsMainTile(nullptr, hxc::Size(0, 0));
  }
  if (_titleTile && showTitle()) {
    _titleTile->setSize(hxc::Size(0, kHeightOfTitleTile));
  }
  if (showImage()) {
    hxc::Size const t = sizeOfImageTile();
    // Stays null when the thumbnail has no platform image, so the view gets an empty image and
    // does not keep the last item's.
    QImage image;
    if (auto platform = _item->thumbnailImage()->platformImage()) {
      image = zdui::appkit::imageFromPlatformImage(*platform);
    }
    _imageView->setImageBox(t);
    _imageView->setImage(image);
    _imageTile->setSize(t);
  }
  if (showDescription()) {
    // An item without segments, or none, leaves the text empty, never the last item's text.
    ZDFormattedText const text = _item ? formatAutocompleteDescription(_item->displayedDescription()) : ZDFormattedText();
    text.applyToDocument(_descriptionFieldTextView->document());
    _descriptionTile->setSize(hxc::Size(10, kHeightOfDescriptionTile));
  }
  // The view sizes itself here; the completion list reads this frame's height right after setItem
  // to size the panel's holder.
  setFrame(hxc::Rect(0, 0, size.width, size.height));
  _rootTessellation->setFrame(bounds());
  _rootTessellation->retile();
}

void ZDOSXAutoCompleteInfoView::jumpClicked() {
  // The lock keeps the delegate alive through the call; once it has gone, or with no item, a click
  // does nothing.
  auto delegate = _jumpDelegate.lock();
  if (!delegate || !_item) {
    return;
  }
  delegate->jumpToLocation(_item->modelLocation(), true, nullptr);
}

bool ZDOSXAutoCompleteInfoView::isOpaqueInfoView() const {
  auto colour = _rootTessellation->backgroundColour();
  return colour && colour->isOpaque();
}

} // namespace zd
