/*
 * Ties outline cells to the markers and marker sets they show. A process-wide map, keyed by marker
 * address, holds the caret handlers, while each tracker remembers just the ids it gave out and can
 * so take back its own. An entry cell drops its old handler in acceptObjectValue() and registers
 * for the new marker at the end of recomputeContentViewTessellation(), so a reused cell must pass
 * through both. A header cell has no caret handler; it swaps an observer token instead and
 * recounts. Icons are converted through a bounded cache, and drawing switches an entry between its
 * plain and white picture.
 */
#include "ui/sidebar/ZDOSXProjectSidebarStructureCells.h"

#include <QColor>
#include <QCursor>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

// ---- The caret ----

namespace {

// Every cell handler of every marker shown, on the main thread: a marker's one cursor change
// handler passes its state to all of them.
struct ZDProjectSidebarCursorHandlers {
  // Weak, so that the map keeps no marker alive, and so that an entry left by a dead marker can be
  // told from a new marker allocated at the same address.
  std::weak_ptr<zd::Marker> marker;
  std::map<ZDProjectSidebarCursorTracker::HandlerId, ZDProjectSidebarCursorTracker::Handler> handlers;
};

// The map is allocated once and never deleted, so a tracker destroyed late, during static
// destruction at exit, can still reach it.
std::unordered_map<zd::Marker const*, ZDProjectSidebarCursorHandlers>& zdProjectSidebarCursorHandlers() {
  static auto* const handlers = new std::unordered_map<zd::Marker const*, ZDProjectSidebarCursorHandlers>();
  return *handlers;
}

} // namespace

// Works on a copy because removeCursorChangeHandler() erases from _installed, which would
// invalidate the iterator of a loop running over the member itself.
ZDProjectSidebarCursorTracker::~ZDProjectSidebarCursorTracker() {
  auto const installed = _installed;
  for (auto const& [id, marker] : installed) removeCursorChangeHandler(marker, id);
}

// Returns 0 and registers nothing for a null marker or an empty handler; real ids start at 1, so
// callers can use 0 for "none". The counter is shared by all trackers, which keeps ids unique in
// the shared map: two trackers showing the same marker get, say, 7 and 8 and cannot remove each
// other's handler.
ZDProjectSidebarCursorTracker::HandlerId ZDProjectSidebarCursorTracker::setCursorChangeHandler(
    std::shared_ptr<zd::Marker> const& marker, Handler handler) {
  if (!marker || !handler) return 0;
  static HandlerId nextId = 1;
  HandlerId const id = nextId++;
  auto& entry = zdProjectSidebarCursorHandlers()[marker.get()];
  // Also covers an entry that operator[] has just made: its weak pointer is empty, so it differs
  // from the marker and is filled in here.
  if (entry.marker.lock() != marker) entry = ZDProjectSidebarCursorHandlers{marker, {}}; // a dead marker's address
  entry.handlers[id] = std::move(handler);
  _installed[id] = marker.get();
  // The callback captures the bare address and uses it purely as a lookup key. Capturing the
  // shared pointer would let the marker's own callback keep the marker alive.
  zd::Marker const* const key = marker.get();
  // Set again for each new cell, so that the new one hears the present state (the others hear it
  // once more, which changes nothing).
  marker->setCursorChangeHandler([key](bool inside) {
    auto& all = zdProjectSidebarCursorHandlers();
    auto const found = all.find(key);
    if (found == all.end()) return;
    // Handlers may drop cells (and so handlers): call copies.
    auto const handlers = found->second.handlers;
    // Since this runs over the copy, a handler removed by an earlier one in the same round is
    // still called. Cell handlers must therefore cope with their cell being gone, which the entry
    // cell does with a QPointer.
    for (auto const& [handlerId, cellHandler] : handlers) cellHandler(inside);
  });
  return id;
}

// Ignores an id this tracker does not hold, or one held for a different marker, so a second
// removal does nothing. The marker pointer is compared and looked up but not dereferenced, so it
// may already dangle.
void ZDProjectSidebarCursorTracker::removeCursorChangeHandler(zd::Marker const* marker, HandlerId id) {
  auto const mine = _installed.find(id);
  if (mine == _installed.end() || mine->second != marker) return;
  _installed.erase(mine);
  auto& all = zdProjectSidebarCursorHandlers();
  auto const found = all.find(marker);
  // The erase happens inside this condition, and going past it means the last handler has just
  // gone. With handlers 7 and 8 on a marker, removing 7 returns here and leaves the marker's
  // callback in place; removing 8 continues and takes it away.
  if (found == all.end() || found->second.handlers.erase(id) == 0 || !found->second.handlers.empty()) return;
  // Locked before the map entry is erased, because the entry holds the weak pointer. A marker that
  // has already died gives null and needs no callback cleared.
  auto const shown = found->second.marker.lock();
  all.erase(found);
  if (shown) shown->setCursorChangeHandler({});
}

// ---- Group headers ----

namespace {
QImage zdStructureTemplateIcon(std::shared_ptr<zd::Image> const& image) { return zdSidebarImage(image); }

// The set's own picture. The artwork manager is made first: the sets reach the pictures through it.
std::shared_ptr<zd::Image> zdStructureMarkerSetIcon(std::shared_ptr<zd::DocumentStructure::MarkerSet> const& markerSet) {
  (void)zd::ArtworkManager::globalManager();
  return markerSet ? markerSet->icon() : nullptr;
}
} // namespace

// The base class is initialised before _markerSet, so the title, icon and count are read from the
// parameter before it is moved from. A null set gives the localised "unknown" title, no icon and
// an empty badge.
ZDOSXProjectSidebarStructureHeaderCellData::ZDOSXProjectSidebarStructureHeaderCellData(
    std::shared_ptr<zd::DocumentStructure::MarkerSet> markerSet)
    : ZDOSXTableBadgedCellData(
          markerSet ? zdui::appkit::toQString(markerSet->title()) : zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()),
          markerSet ? zdStructureTemplateIcon(zdStructureMarkerSetIcon(markerSet)) : QImage(),
          markerSet ? QString::number(static_cast<qlonglong>(markerSet->markers().size())) : QString()),
      _markerSet(std::move(markerSet)) {}

ZDOSXProjectSidebarStructureHeaderCellView::ZDOSXProjectSidebarStructureHeaderCellView(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarStructureHeaderCellData> data)
    : ZDOSXTableHeaderCellView(frame) {
  setObjectValue(data);
}

// Refuses null and data of another type, and stores nothing unless the base class accepts the
// value too. Being given the same data object again keeps the present observer and skips the
// recount.
bool ZDOSXProjectSidebarStructureHeaderCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto header = std::dynamic_pointer_cast<ZDOSXProjectSidebarStructureHeaderCellData>(value);
  if (!header || !ZDOSXTableHeaderCellView::acceptObjectValue(value)) return false;
  bool const changed = header != _headerData;
  _headerData = std::move(header);
  if (changed) {
    observeMarkerSet();
    refreshCount();
  }
  return true;
}

// The old token is dropped first, so that a header given data without a set, or a set without an
// observable, does not go on listening to its former set. The block holds a QPointer and does
// nothing once the view is destroyed.
void ZDOSXProjectSidebarStructureHeaderCellView::observeMarkerSet() {
  _markerSetObserverToken.reset();
  auto const set = _headerData ? _headerData->markerSet() : nullptr;
  if (!set || !set->observable()) return;
  QPointer<ZDOSXProjectSidebarStructureHeaderCellView> weakSelf(this);
  _markerSetObserverToken = set->observable()->addObserverBlock([weakSelf] {
    if (weakSelf) weakSelf->refreshCount();
  });
}

// Writes the count into the cell data before the relayout, so the layout finds the new text there.
// A set titled "Figures" with 3 markers gets the badge "3" and the accessibility label "Figures
// with 3 items"; without a set both are empty.
void ZDOSXProjectSidebarStructureHeaderCellView::refreshCount() {
  if (!_headerData) return;
  QString accessibility;
  if (auto const set = _headerData->markerSet()) {
    auto const count = static_cast<qlonglong>(set->markerCount());
    _headerData->setBadge(QString::number(count));
    accessibility = QStringLiteral("%1 with %2 items").arg(_headerData->title()).arg(count);
  } else {
    _headerData->setBadge(QString());
  }
  relayoutContent();
  if (badgeField()) badgeField()->setAccessibilityLabel(accessibility);
}

// ---- Entries ----

namespace {

// An outline holds thousands of entries over a dozen pictures: each picture is turned into a
// platform image once and shared (a QImage copy shares its pixels). Main thread only.
QImage zdStructureIconImage(std::shared_ptr<zd::Image> const& image) {
  if (!image) return QImage();
  struct CachedPicture {
    std::weak_ptr<zd::Image> source;
    QImage picture;
  };
  static std::unordered_map<zd::Image const*, CachedPicture> cache;
  auto const found = cache.find(image.get());
  // A matching address is not enough, since a freed image's address can be reused: the stored weak
  // pointer must still lead to this very image. A stale entry is replaced further down.
  if (found != cache.end() && found->second.source.lock() == image) return found->second.picture;
  // Bounds the cache at 64 entries. Pictures whose source has died go first; if 64 live ones
  // remain, everything is dropped and converted again on demand. Copies already handed out stay
  // valid, as a QImage shares ownership of its pixels.
  if (cache.size() >= 64) std::erase_if(cache, [](auto const& entry) { return entry.second.source.expired(); });
  if (cache.size() >= 64) cache.clear();
  QImage picture = zdSidebarImage(image);
  cache[image.get()] = CachedPicture{image, picture};
  return picture;
}
// The marker's own picture, else the generic one. The artwork manager is made first: the
// markers reach the pictures through it.
std::shared_ptr<zd::Image> zdStructureMarkerIcon(std::shared_ptr<zd::Marker> const& marker) {
  // The marker is dereferenced unchecked, so callers must rule out null first, as the cell data
  // constructor does.
  auto* artwork = zd::ArtworkManager::globalManager();
  if (auto own = marker->icon()) return own;
  return artwork->tocMarkerGeneric();
}
} // namespace

// Title and icon are taken from the marker before the member initialiser moves it. A null marker
// gives the "unknown" title and a null icon, for which the cell lays out no icon tile.
ZDOSXProjectSidebarDocumentStructureCellData::ZDOSXProjectSidebarDocumentStructureCellData(
    std::shared_ptr<zd::Marker> marker, hxc::String kind, uint64_t index)
    : ZDOSXTableCellData(marker ? zdui::appkit::toQString(marker->title()) : zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->unknown()),
                         marker ? zdStructureIconImage(zdStructureMarkerIcon(marker)) : QImage()),
      _marker(std::move(marker)),
      _kind(std::move(kind)),
      _index(index) {}

// Both values go in through a single arg() call, which substitutes in one pass, so a "%1" or "%2"
// inside the title is left as it stands.
QString ZDOSXProjectSidebarDocumentStructureCellData::rowDescription() const {
  return QStringLiteral("%1 row: %2").arg(zdui::appkit::toQString(_kind), title());
}

QImage zdosxStructureSelectedIcon(QImage const& icon) {
  // White where the icon is dark, clear where it is light: a badge's letter shows in the
  // selection's colour on a white disc (the whole badge whited out was a blank disc), and a dark
  // glyph without a letter is simply white.
  QImage shown = icon.convertToFormat(QImage::Format_ARGB32);
  // The loops write to a converted copy, so the caller's icon keeps its pixels. A null icon has
  // height 0 and comes back null.
  for (int y = 0; y < shown.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < shown.width(); ++x) {
      QRgb const pixel = line[x];
      double const lightness = QColor::fromRgb(pixel).lightnessF();
      // The new alpha is the old one scaled by darkness: opaque black keeps 255, opaque white
      // drops to 0 and a mid grey of 128 gives 127. Black at alpha 128 stays at 128, so soft edges
      // survive. ARGB32 is not premultiplied, so the lightness read here does not depend on the
      // pixel's alpha.
      int const alpha = static_cast<int>(std::lround(qAlpha(pixel) * std::clamp(1.0 - lightness, 0.0, 1.0)));
      line[x] = qRgba(255, 255, 255, alpha);
    }
  }
  return shown;
}

ZDOSXProjectSidebarDocumentStructureCellView::ZDOSXProjectSidebarDocumentStructureCellView(
    hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarDocumentStructureCellData> data,
    std::weak_ptr<ZDProjectSidebarCursorTracker> tracker)
    : ZDOSXTableCellView(frame), _tracker(std::move(tracker)) {
  _titleField = new ZDOSXLabel(hxc::Rect(0, 0, 100, 30));
  _titleField->setMultiline(false);
  _titleField->setTruncateWithEllipsis(true);
  _titleField->setVerticalAlignment(1);
  _titleField->setHorizontalAlignment(1);
  _indicator = new ZDOSXView(hxc::Rect(0, 0, 10, 30));
  _indicator->setBackgroundColour(zd::ui::AppAppearance::defaultAppearance().fainterStandardHighlightColour());
  _indicator->setBorderComponents(hxc::EBorderComponents::None);
  _titleTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), defaultTextInsets(), _titleField);
  _indicatorTile = std::make_shared<ZDOSXTile>(hxc::Size(5, 0), ZDEdgeInsets{2, 0, 2, 0}, _indicator);
  // The indicator starts inactive and is switched on when the tracker reports the caret inside the
  // marker.
  _indicatorTile->setActive(false);
  setupContextMenu();
  // Comes last because taking data and laying it out use the label and tiles made above.
  setObjectValue(std::move(data));
}

// Without this the shared map would keep a dead cell's handler, and the marker would go on
// watching for it.
ZDOSXProjectSidebarDocumentStructureCellView::~ZDOSXProjectSidebarDocumentStructureCellView() { removeCursorHandler(); }

bool ZDOSXProjectSidebarDocumentStructureCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto entry = std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(value);
  if (!entry) return false;
  // The same data again counts as accepted and keeps the installed handler, which spares a removal
  // and a new registration.
  if (entry == _data) return true;
  // New data: the old marker's handler goes before the new one is installed.
  removeCursorHandler();
  _data = std::move(entry);
  return true;
}

// Lays the line out as icon, title, indicator, and does nothing before data has arrived. It can
// run many times for the same data, so the steps below must bear repeating.
void ZDOSXProjectSidebarDocumentStructureCellView::recomputeContentViewTessellation() {
  if (!_data) return;
  _titleField->setText(_data->title());
  std::vector<ZDOSXTilePtr> head;
  if (!_data->icon().isNull()) {
    // The image view is made with the first icon and then kept. Data without an icon merely leaves
    // its tile out of the head tiles, and later data with one uses it again.
    if (!_iconImageView) {
      _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 10, 10));
      _iconImageView->setHorizontalAlignment(2);
      _iconImageView->setVerticalAlignment(1);
      _iconTile = std::make_shared<ZDOSXTile>(hxc::Size(21, 0), ZDEdgeInsets{0, 0, 0, 1}, _iconImageView);
    }
    // Follows the style last drawn, so a relayout of a selected row does not bring the dark icon
    // back.
    _iconImageView->setImage(_iconWhite ? zdosxStructureSelectedIcon(_data->icon()) : _data->icon());
    head.push_back(_iconTile);
  }
  head.push_back(_titleTile);
  head.push_back(_indicatorTile);
  contentView()->setHeadTiles(head);
  // The main tile grows to the free width: its minimum is its first size, not its current one.
  contentView()->designateTileAsMainTile(_titleTile, hxc::Size(20, 0));
  // Spoken text joins kind, index and the marker's accessibility title: "Section", 3 and "Methods"
  // give "Section 3: Methods".
  if (_data->marker()) {
    setCellAccessibilityLabel(QStringLiteral("%1 %2: %3")
                                  .arg(zdui::appkit::toQString(_data->kind()))
                                  .arg(static_cast<qulonglong>(_data->index()))
                                  .arg(zdui::appkit::toQString(_data->marker()->accessibilityTitle())));
  }
  // A non-zero id means the handler is already in place. Without the test each relayout would
  // register another one, and the cell would lose the ids of those before.
  if (!_handlerId) installCursorHandler();
}

// Without a live tracker or a marker it leaves _handlerId at 0, so the next layout tries again.
void ZDOSXProjectSidebarDocumentStructureCellView::installCursorHandler() {
  auto tracker = _tracker.lock();
  if (!tracker || !_data || !_data->marker()) return;
  QPointer<ZDOSXProjectSidebarDocumentStructureCellView> weakSelf(this);
  _handlerMarker = _data->marker().get();
  _handlerId = tracker->setCursorChangeHandler(_data->marker(), [weakSelf](bool inside) {
    if (weakSelf) weakSelf->cursorOccupancyChanged(inside);
  });
}

// The id is cleared even if the tracker is gone, since the tracker's destructor has then removed
// the handler itself. Clearing it is also what lets the next layout install one for new data.
void ZDOSXProjectSidebarDocumentStructureCellView::removeCursorHandler() {
  if (auto tracker = _tracker.lock(); tracker && _handlerId) tracker->removeCursorChangeHandler(_handlerMarker, _handlerId);
  _handlerId = 0;
  _handlerMarker = nullptr;
}

// The present state is repeated to existing cells whenever another cell registers for the same
// marker; the early return saves them a needless retile.
void ZDOSXProjectSidebarDocumentStructureCellView::cursorOccupancyChanged(bool inside) {
  if (_indicatorTile->active() == inside) return;
  _indicatorTile->setActive(inside);
  contentView()->retile();
}

std::vector<ZDOSXLabel*> ZDOSXProjectSidebarDocumentStructureCellView::primaryLabels() const { return {_titleField}; }

void ZDOSXProjectSidebarDocumentStructureCellView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  bool const white = backgroundStyle() == 1;
  // The icon is converted only when the style has changed since the last drawing, not on each
  // paint. The swap comes before the base class draws.
  if (_iconImageView && _data && white != _iconWhite) {
    _iconWhite = white;
    _iconImageView->setImage(white ? zdosxStructureSelectedIcon(_data->icon()) : _data->icon());
  }
  ZDOSXTableCellView::drawRect(painter, dirty);
}

void ZDOSXProjectSidebarDocumentStructureCellView::setCellAccessibilityLabel(QString const& label) {
  setAccessibilityLabel(label);
  _titleField->setAccessibilityLabel(label);
}

void ZDOSXProjectSidebarDocumentStructureCellView::setupContextMenu() {
  // The menu is a child of the cell and dies with it, so its action can capture `this`.
  auto* menu = new QMenu(QStringLiteral("ZDOSXProjectSidebarDocumentStructureCellView-context-menu"), this);
  menu->addAction(QStringLiteral("Copy to Clipboard"), [this] { copyToClipboard(); });
  setContextMenu(menu);
}

void ZDOSXProjectSidebarDocumentStructureCellView::copyToClipboard() {
  // Does nothing until a block has been set; what copying means is left to the block, which
  // receives the cell's data.
  if (_copyToClipboardPressed) _copyToClipboardPressed(_data);
}

// ---- The utility bar ----

ZDOSXProjectSidebarStructureUtilityBar::ZDOSXProjectSidebarStructureUtilityBar(hxc::Rect const& frame)
    : ZDOSXUtilityBar(frame) {
  auto* artwork = zd::ArtworkManager::globalManager();
  _filterField = new ZDOSXFilterField(hxc::Rect(0, 0, 100, 30), zdSidebarImage(artwork->tableFilter()));
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 0}, true);
  _settingsButton = new QPushButton();
  _settingsButton->setFlat(true);
  QImage const icon = zdSidebarImage(artwork->structureMarkerSettings());
  // With no artwork the button falls back to the text "...", so that it still shows something to
  // press.
  if (icon.isNull()) {
    _settingsButton->setText(QStringLiteral("..."));
  } else {
    _settingsButton->setIcon(QIcon(QPixmap::fromImage(icon)));
  }
  _settingsButton->setIconSize(QSize(12, 12));
  _settingsButton->setToolTip(QStringLiteral("Choose the level of detail..."));
  _settingsButton->setAccessibleName(QStringLiteral("Document Structure Settings"));
  auto* host = new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 12, 12), _settingsButton);
  (void)addLeftItem(host, standardIconWidth(), ZDEdgeInsets{4, 0, 3, 0}, false);
  // With the bar as context object, Qt drops the connection when the bar is destroyed.
  QObject::connect(_settingsButton, &QPushButton::clicked, this, [this] { settingsButtonPressed(); });
}

ZDOSXProjectSidebarStructureUtilityBar::~ZDOSXProjectSidebarStructureUtilityBar() = default;

// The menu has no parent widget; the unique_ptr owns it, so callers must not delete the pointer
// they get. The font is set once, when the menu is made.
QMenu* ZDOSXProjectSidebarStructureUtilityBar::settingsMenu() {
  if (!_settingsMenu) {
    _settingsMenu = std::make_unique<QMenu>(QStringLiteral("Table of Contents Filter Menu"));
    if (auto font = zd::ui::AppAppearance::defaultAppearance().normalFont()) _settingsMenu->setFont(font->platformFont());
  }
  return _settingsMenu.get();
}

// Tests the member instead of calling settingsMenu(), which would create an empty menu. popup()
// does not wait for a choice, so true means that a menu exists, not that an item was picked.
bool ZDOSXProjectSidebarStructureUtilityBar::settingsButtonPressed(bool popUp) {
  if (!_settingsMenu) return false;
  if (popUp) _settingsMenu->popup(QCursor::pos());
  return true;
}
