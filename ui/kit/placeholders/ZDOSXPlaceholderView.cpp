/*
 * Shows a column of messages, each a title with an optional icon, progress indicator or custom
 * view. A shared message object holds the content and notifies observers when its title changes; a
 * message view turns it into at most two tiles, and the placeholder view stacks those views in a
 * tessellation it positions itself. Heights depend on width, because titles are measured as
 * wrapped text. Sizes are therefore computed first, then the tessellation's frame, and then the
 * tiles are laid out.
 */
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"

#include <algorithm>
#include <mutex>

#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/status/ZDOSXStatusView.h"

// ---- Message ----

ZDPlaceholderMessage::ZDPlaceholderMessage(QString const& title, QImage const& icon, zd::PlaceholderMessageAppearance const& appearance)
    : _title(title), _icon(icon), _appearance(appearance), _observable(std::make_shared<hxc::BaseObservable<>>()) {}

// Once the view has a parent, deleting it is left to that parent, which avoids a double delete.
ZDPlaceholderMessage::~ZDPlaceholderMessage() {
  // A custom view never placed in a message view is the message's own.
  if (_customAuxView && !_customAuxView->parentWidget()) delete _customAuxView.data();
}

ZDPlaceholderMessagePtr ZDPlaceholderMessage::withTitle(QString const& title, zd::PlaceholderMessageAppearance const& appearance) {
  return std::make_shared<ZDPlaceholderMessage>(title, QImage(), appearance);
}

ZDPlaceholderMessagePtr ZDPlaceholderMessage::withIcon(QImage const& icon, zd::PlaceholderMessageAppearance const& appearance) {
  return std::make_shared<ZDPlaceholderMessage>(QString(), icon, appearance);
}

ZDPlaceholderMessagePtr ZDPlaceholderMessage::withProgressIndicatorAndTitle(QString const& title, zd::PlaceholderMessageAppearance const& appearance) {
  auto message = std::make_shared<ZDPlaceholderMessage>(title, QImage(), appearance);
  // Set before the message is handed out, since a message view reads this flag once, while it is
  // being built.
  message->_usesProgressIndicator = true;
  return message;
}

ZDPlaceholderMessagePtr ZDPlaceholderMessage::withTitleAndCustomAuxView(QString const& title, zdui::appkit::View* view,
                                                                       zd::PlaceholderMessageAppearance const& appearance) {
  auto message = std::make_shared<ZDPlaceholderMessage>(title, QImage(), appearance);
  message->_customAuxView = view;
  return message;
}

void ZDPlaceholderMessage::setTitle(QString const& title) {
  // Qt treats a null string and an empty one as equal, so the null check lets a first title
  // through even when it is empty. Setting an equal title again notifies nobody.
  if (!_title.isNull() && _title == title) return;
  _title = title;
  _observable->notify();
}

// ---- Message view ----

int32_t ZDOSXPlaceholderMessageView::clampedScale(int32_t scale) { return std::clamp(scale, 0, 3); }

// The fonts are made once, on first use, and shared by all message views. Scales 0 to 3 give 12,
// 14, 22 and 26 points; a scale of 7 is clamped to 3 and gets 26, and a negative one gets 12.
zd::ui::FontPtr ZDOSXPlaceholderMessageView::fontForScale(int32_t scale) {
  static std::once_flag once;
  static zd::ui::FontPtr fonts[4];
  std::call_once(once, [] {
    double const sizes[4] = {12, 14, 22, 26};
    for (int i = 0; i < 4; ++i) fonts[i] = zd::ui::Font::systemFontAtSize(sizes[i]);
  });
  return fonts[clampedScale(scale)];
}

zd::ui::ColourPtr ZDOSXPlaceholderMessageView::colourForScale(int32_t scale) {
  static std::once_flag once;
  static zd::ui::ColourPtr colours[3];
  std::call_once(once, [] {
    for (auto& colour : colours) colour = zd::ui::AppAppearance::defaultAppearance().heavyForegroundColour();
  });
  // There are four scales but three colours, so scale 3 shares the entry of scale 2.
  return colours[std::min(clampedScale(scale), 2)];
}

// A null message must be stopped here, because the constructor reads the message's appearance
// before its body runs.
ZDOSXPlaceholderMessageView* ZDOSXPlaceholderMessageView::create(hxc::Rect const& frame, ZDPlaceholderMessagePtr message) {
  if (!message) return nullptr;
  return new ZDOSXPlaceholderMessageView(frame, std::move(message));
}

// The base class is initialised before _message, so the parameter can still be read for the
// orientation and is moved from afterwards. Arrangements 2 and 3 are horizontal, and every other
// value is vertical.
ZDOSXPlaceholderMessageView::ZDOSXPlaceholderMessageView(hxc::Rect const& frame, ZDPlaceholderMessagePtr message)
    : ZDOSXTessellation(frame, (message->appearance().arrangement == 2 || message->appearance().arrangement == 3)
                                   ? ZDOSXTessellationOrientationHorizontal
                                   : ZDOSXTessellationOrientationVertical),
      _message(std::move(message)) {
  auto const appearance = _message->appearance();
  zdui::appkit::View* auxiliary = nullptr;
  int32_t placement = ZDOSXTilePayloadPlacementFill;
  // At most one auxiliary view is used: a custom view wins over the progress indicator, and that
  // over the icon. A custom view is centred in its tile, while the other two fill it.
  if (auto* custom = _message->customAuxView()) {
    auxiliary = custom;
    placement = ZDOSXTilePayloadPlacementCentre;
  } else if (_message->usesProgressIndicator()) {
    // The kit's activity indicator stands for the platform's spinning one; it animates for the
    // view's life while it is shown.
    _progressIndicator = new ZDOSXActivityView(hxc::Rect(0, 0, 20, 20));
    _progressIndicator->setAnimating(true);
    auxiliary = _progressIndicator;
  } else if (!_message->icon().isNull()) {
    _iconView = new ZDOSXImageView(hxc::Rect(0, 0, appearance.auxiliaryViewSize.width, appearance.auxiliaryViewSize.height));
    _iconView->setImage(_message->icon());
    _iconView->setVerticalAlignment(1);
    _iconView->setHorizontalAlignment(2);
    auxiliary = _iconView;
  }
  if (auxiliary) {
    // The tile size already includes the edge insets, so the payload keeps the size the appearance
    // asks for.
    _auxiliaryViewTile = std::make_shared<ZDOSXTile>(auxiliaryViewTileSize(), appearance.auxiliaryViewEdgeInsets, auxiliary, placement);
  }
  if (!_message->title().isEmpty()) {
    _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
    _titleField->setMultiline(false);
    _titleField->setFont(fontForScale(appearance.scale));
    _titleField->setText(_message->title());
    _titleField->setTextColour(colourForScale(appearance.scale));
    _titleField->setVerticalAlignment(1);
    _titleField->setHorizontalAlignment(appearance.horizontalTextAlignment);
    double const width = bounds().size.width;
    // _titleField must be assigned by now: while it is null, the height function returns just the
    // minimum without measuring the title.
    _titleTile = std::make_shared<ZDOSXTile>(hxc::Size(width, heightOfTitleTileWithParentWidth(width)),
                                             ZDEdgeInsets{0, titleTextEdgeInsets, 0, titleTextEdgeInsets}, _titleField);
  }
  // Turns an absent tile into an empty list, so no null tile reaches the tessellation.
  auto one = [](ZDOSXTilePtr const& tile) { return tile ? std::vector<ZDOSXTilePtr>{tile} : std::vector<ZDOSXTilePtr>{}; };
  // Even arrangements put the auxiliary tile at the head and the title at the tail, odd ones the
  // reverse. An arrangement outside 0 to 3 sets neither list.
  switch (appearance.arrangement) {
  case 0:
  case 2:
    setHeadTiles(one(_auxiliaryViewTile));
    setTailTiles(one(_titleTile));
    break;
  case 1:
  case 3:
    setHeadTiles(one(_titleTile));
    setTailTiles(one(_auxiliaryViewTile));
    break;
  default:
    break;
  }
  designateTileAsMainTile(_titleTile, _titleTile ? _titleTile->size() : hxc::Size());
  // The message is shared and can outlive this view, so the block holds a QPointer and does
  // nothing once the view is gone.
  QPointer<ZDOSXPlaceholderMessageView> weakSelf(this);
  _messageUpdateToken = _message->observable()->addObserverBlock([weakSelf] {
    if (weakSelf) weakSelf->messageUpdated();
  });
}

ZDOSXPlaceholderMessageView::~ZDOSXPlaceholderMessageView() { _messageUpdateToken.reset(); }

void ZDOSXPlaceholderMessageView::frameSizeChanged(hxc::Size const& oldSize) {
  // The title was first measured at the view's initial width (10 points for views of a column):
  // measure it again at the width the view now has, or its tile keeps a height made for a
  // one-character column.
  if (_titleTile && bounds().size.width != oldSize.width) {
    double const width = bounds().size.width;
    _titleTile->setSize(hxc::Size(width, heightOfTitleTileWithParentWidth(width)));
    // The main tile's size is passed separately from the tile's own, so both are updated together,
    // before the base class handles the resize.
    designateTileAsMainTile(_titleTile, _titleTile->size());
  }
  ZDOSXTessellation::frameSizeChanged(oldSize);
}

// Replaces the text alone; the title tile keeps its measured height until the view's width
// changes.
void ZDOSXPlaceholderMessageView::messageUpdated() {
  if (_titleField) _titleField->setText(_message->title());
}

// An auxiliary view of 32 by 32 with insets of 4 on each side gives a tile of 40 by 40.
hxc::Size ZDOSXPlaceholderMessageView::auxiliaryViewTileSize() const {
  auto const a = _message->appearance();
  return hxc::Size(a.auxiliaryViewSize.width + a.auxiliaryViewEdgeInsets.left + a.auxiliaryViewEdgeInsets.right,
                   a.auxiliaryViewSize.height + a.auxiliaryViewEdgeInsets.top + a.auxiliaryViewEdgeInsets.bottom);
}

double ZDOSXPlaceholderMessageView::widthOfTitleTileWithParentWidth(double width) const {
  return width - 2 * titleTextPadding - _message->appearance().auxiliaryViewSize.width;
}

double ZDOSXPlaceholderMessageView::heightOfTitleTileWithParentWidth(double width) const {
  if (!_titleField) return minimumHeightOfTitleTile;
  // The width left for text can fall below zero: a view still 10 wide with an auxiliary width of
  // 32 has none. Measuring then uses 1, so the font is not asked to wrap text in a negative width.
  double const textWidth = std::max(1.0, widthOfTitleTileWithParentWidth(width));
  // The padding counted here above and below the text is the one that retileWithFirstLineAlignment
  // relies on to find the first line, so the two must change together.
  double const height = fontForScale(_message->appearance().scale)->heightOfTextWithWidth(_message->title(), textWidth) + 2 * titleTextPadding;
  return std::max(height, minimumHeightOfTitleTile);
}

// Stacked parts add up and parts side by side take the taller one. With a title of 40, an
// auxiliary height of 32 and insets of 4 above and below, a vertical view needs 80 and a
// horizontal one 40. The auxiliary height comes from the appearance, also for a custom view.
hxc::Size ZDOSXPlaceholderMessageView::requiredSizeWithParentWidth(double width) const {
  double height = heightOfTitleTileWithParentWidth(width);
  if (_auxiliaryViewTile) {
    auto const a = _message->appearance();
    if (orientation() == ZDOSXTessellationOrientationVertical) {
      height += a.auxiliaryViewSize.height + a.auxiliaryViewEdgeInsets.top + a.auxiliaryViewEdgeInsets.bottom;
    } else {
      height = std::max(height, a.auxiliaryViewSize.height);
    }
  }
  return hxc::Size(width, height);
}

void ZDOSXPlaceholderMessageView::retileWithFirstLineAlignment() {
  auto const a = _message->appearance();
  double const lineHeight = fontForScale(a.scale)->lineHeight();
  // Applies when title and auxiliary view stand side by side and a text line is taller than the
  // auxiliary view; otherwise the tile keeps its placement and insets.
  if (_titleField && _auxiliaryViewTile && lineHeight > a.auxiliaryViewSize.height && orientation() == ZDOSXTessellationOrientationHorizontal) {
    _auxiliaryViewTile->setPayloadPlacement(ZDOSXTilePayloadPlacementEnd);
    // Centres the auxiliary view on the first line of the title: with a line height of 30 and an
    // auxiliary height of 20, the top inset is 5 plus the title padding plus the appearance's own
    // inset. Starting from the appearance, not from the tile's current insets, keeps repeated
    // calls from adding up.
    _auxiliaryViewTile->setEdgeInsets(ZDEdgeInsets{(lineHeight - a.auxiliaryViewSize.height) / 2 + titleTextPadding + a.auxiliaryViewEdgeInsets.top,
                                                   a.auxiliaryViewEdgeInsets.left, a.auxiliaryViewEdgeInsets.bottom,
                                                   a.auxiliaryViewEdgeInsets.right});
  }
  retile();
}

// ---- Placeholder view ----

ZDOSXPlaceholderView::ZDOSXPlaceholderView(hxc::Rect const& frame) : ZDOSXView(frame) {
  // Left without a parent until setMessages adds it as a subview.
  _tessellation = new ZDOSXTessellation(bounds(), ZDOSXTessellationOrientationVertical);
}

ZDOSXPlaceholderView::~ZDOSXPlaceholderView() {
  // Covers a view that was never given messages; a tessellation with a parent is deleted by Qt
  // along with that parent.
  if (!_tessellation->parentWidget()) delete _tessellation;
}

// Rebuilds every message view and tile, with the tessellation detached meanwhile. It is added back
// even for an empty list, where its height is 0.
void ZDOSXPlaceholderView::setMessages(std::vector<ZDPlaceholderMessagePtr> messages) {
  if (_tessellation->parentWidget()) _tessellation->removeFromSuperview();
  _messages = std::move(messages);
  _messageTiles.clear();
  std::vector<ZDOSXTilePtr> tiles;
  double const width = bounds().size.width;
  for (auto const& message : _messages) {
    auto* view = ZDOSXPlaceholderMessageView::create(hxc::Rect(0, 0, 10, 10), message);
    // A null message gets no view and no spacing, but stays in _messages and so appears in the
    // description.
    if (!view) continue;
    // Spacers go between messages, not before the first: three messages make five tiles. They stay
    // out of _messageTiles, which is why requiredHeightOfTessellation adds the padding separately.
    if (!tiles.empty()) tiles.push_back(std::make_shared<ZDOSXTile>(hxc::Size(0, _interMessagePadding), ZDEdgeInsets{}, nullptr));
    // The view is created 10 wide, so its required size is computed from this view's width instead
    // of its own.
    auto tile = std::make_shared<ZDOSXTile>(view->requiredSizeWithParentWidth(width), ZDEdgeInsets{}, view);
    tiles.push_back(tile);
    _messageTiles.push_back(tile);
  }
  _tessellation->setHeadTiles(std::move(tiles));
  updateTessellationFrame();
  addSubview(_tessellation);
}

void ZDOSXPlaceholderView::setInterMessagePadding(double padding) {
  if (padding == _interMessagePadding) return;
  _interMessagePadding = padding;
  redraw();
}

// Heights of 60 and 40 with a padding of 10 give 110; a single message adds no padding, and no
// messages give 0.
double ZDOSXPlaceholderView::requiredHeightOfTessellation() const {
  double height = 0;
  for (auto const& tile : _messageTiles) height += tile->size().height;
  if (_messageTiles.size() > 1) height += _interMessagePadding * static_cast<double>(_messageTiles.size() - 1);
  return height;
}

// The tile sizes must be renewed first, because the frame's height is their sum.
void ZDOSXPlaceholderView::redraw() {
  recomputeTileSizes();
  updateTessellationFrame();
}

void ZDOSXPlaceholderView::recomputeTileSizes() {
  for (auto const& tile : _messageTiles) {
    if (auto* view = dynamic_cast<ZDOSXPlaceholderMessageView*>(tile->payload())) {
      tile->setSize(view->requiredSizeWithParentWidth(bounds().size.width));
    }
  }
}

void ZDOSXPlaceholderView::updateTessellationFrame() {
  hxc::Rect const b = bounds();
  double const required = requiredHeightOfTessellation();
  // Free space is split two to one: with 400 available and 100 required, y is 300 / 1.5 = 200,
  // which leaves 100 on the far side. When the messages do not fit, they start at the bounds'
  // origin and the frame extends past this view.
  double const y = b.size.height > required ? (b.size.height - required) / 1.5 : b.origin.y;
  _tessellation->setFrame(hxc::Rect(b.origin.x, y, b.size.width, required));
  _tessellation->retile();
  for (auto const& tile : _messageTiles) {
    // Comes after the outer retile, so each message view aligns its parts within the frame it has
    // just been given.
    if (auto* view = dynamic_cast<ZDOSXPlaceholderMessageView*>(tile->payload())) view->retileWithFirstLineAlignment();
  }
}

QString ZDOSXPlaceholderView::description() const {
  QStringList messages;
  for (auto const& message : _messages) messages.append(message ? message->description() : QStringLiteral("(null)"));
  return QStringLiteral("PlaceholderView with %1 messages: (%2)").arg(_messages.size()).arg(messages.join(QStringLiteral(", ")));
}

// A new width can change how titles wrap and a new height moves the column, so both sizes and
// position are computed again.
void ZDOSXPlaceholderView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  redraw();
}
