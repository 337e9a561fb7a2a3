/*
 * Builds the rows of the granted-locations list and the bar that adds to it and removes from it. A
 * cell data object copies one location record and turns it into title, detail and icon; the cell
 * view takes that data through acceptObjectValue and shows it, with the link date in place of the
 * path. The context menu's revealing and copying are done here, but revoking goes out through
 * handlers given at construction, so the rows never change the list themselves. The bar works the
 * same way: its buttons only call the handlers of its owner.
 */
#include "ui/organiser/ZDOSXSSBManagementRows.h"

#include <QIcon>
#include <QMenu>
#include <QPushButton>

#include "common/core/Streams.h"
#include "core/filesystems/FileSystemManager.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/StringBridge.h"
#include "platform/appkit/WidgetHostView.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/bars/ZDOSXImageView.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/kit/utilities/ZDRevealInFileManager.h"
#include "ui/kit/utilities/ZDThemedButton.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/shared/ZDOSXPreferencesSet.h"
#include "ui/shared/ZDOSXSSBUtils.h"

namespace {

// Gives a null image when there is no artwork manager, the path is empty or no icon is found. A
// null image is returned as it is, without going through the scaler; a real one is fitted into 22
// x 22, the size of the row's image view.
QImage zdSSBRowIcon(hxc::String const& path) {
  auto* artwork = zd::ArtworkManager::globalManager();
  auto icon = artwork != nullptr && path.length() > 0 ? artwork->iconForFile(path) : nullptr;
  QImage const image = icon ? zdPrefsArtworkIcon(icon) : QImage();
  return image.isNull() ? image : zd::ui::imageProportionallyScaledIntoImageOfSize(image, hxc::Size(22, 22));
}

ZDOSXLabel* zdSSBRowLabel() {
  auto* label = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  label->setTruncateWithEllipsis(true);
  label->setMultiline(false);
  label->setVerticalAlignment(0);
  label->setHorizontalAlignment(zd::ui::kAlignLeft);
  return label;
}

} // namespace

// ---- Cell data ---------------------------------------------------------------------------------

ZDOSXSSBManagementCellData::ZDOSXSSBManagementCellData(zd::LocalSharedFileSystem::URL url, uint64_t index)
    : ZDOSXTableDetailCellData(zdui::appkit::toQString(url.path.lastPathComponent()), zdui::appkit::toQString(url.path), zdSSBRowIcon(url.path)), _url(std::move(url)),
      _index(index) {
  // The base class is initialised before _url, so the title, detail and icon are read from the
  // parameter before it is moved from. From here on only _url may be read. A blank path is logged,
  // but the row is still made.
  if (_url.path.length() == 0) hxc::cerr << "ZDOSXSSBManagementCellData inited with blank path." << std::endl;
}

QString ZDOSXSSBManagementCellData::path() const { return zdui::appkit::toQString(_url.path); }

// Title and detail are searched separately, and the detail is the full path, so "DOCS" keeps
// /home/u/docs/a.tex through its folder. The "Linked on" text that the row shows is not part of
// the search.
bool ZDOSXSSBManagementCellData::survivesFilter(QString const& filter) const {
  if (filter.isEmpty()) return true;
  QString const lower = filter.toLower();
  return title().toLower().contains(lower) || detail().toLower().contains(lower);
}

// ---- Cell view ---------------------------------------------------------------------------------

ZDOSXSSBManagementCellView::ZDOSXSSBManagementCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXSSBManagementCellData> data,
                                                       UnlinkHandler unlinkHandler, ClearAllHandler clearAllHandler)
    : ZDOSXTableCellView(frame), unlinkSSBItemHandler(std::move(unlinkHandler)), clearAllSSBItemsHandler(std::move(clearAllHandler)) {
  _titleField = zdSSBRowLabel();
  _statField = zdSSBRowLabel();
  _iconImageView = new ZDOSXImageView(hxc::Rect(0, 0, 22, 22));
  _iconImageView->setVerticalAlignment(2);
  _iconImageView->setHorizontalAlignment(2);

  // The title and the link date are stacked at 20 each, which gives the 40 of requiredHeight, the
  // height that the list sets for its rows. Changing one of the two heights must go through the
  // constants, or the rows and their contents no longer agree.
  auto* column = new ZDOSXTessellation(hxc::Rect(0, 0, 10, 40), ZDOSXTessellationOrientationVertical);
  auto titleTile = std::make_shared<ZDOSXTile>(hxc::Size(0, titleHeight), ZDEdgeInsets{2, 0, 0, 0}, _titleField);
  auto statTile = std::make_shared<ZDOSXTile>(hxc::Size(0, descriptionHeight), ZDEdgeInsets{2, 0, 0, 0}, _statField);
  column->setHeadTiles({titleTile});
  column->setTailTiles({statTile});
  column->designateTileAsMainTile(statTile, statTile->size());
  auto iconTile = std::make_shared<ZDOSXTile>(hxc::Size(30, 0), ZDEdgeInsets{2, 0, 0, 0}, _iconImageView);
  auto textTile = std::make_shared<ZDOSXTile>(hxc::Size(20, 0), ZDEdgeInsets{}, column);
  auto spacer = std::make_shared<ZDOSXTile>(hxc::Size(30, 0), ZDEdgeInsets{},
                                            new ZDOSXTessellation(hxc::Rect(0, 0, 10, 10), ZDOSXTessellationOrientationVertical));
  contentView()->setHeadTiles({iconTile, textTile, spacer});
  contentView()->designateTileAsMainTile(textTile, hxc::Size(20, 0));

  styleAllLabels();
  // The title's larger font is set after the general styling, so that the styling cannot replace
  // it.
  _titleField->setFont(zd::ui::AppAppearance::defaultAppearance().largeFont());

  // The menu has no parent widget, so this view owns it and deletes it in the destructor, which
  // takes its actions and their connections along.
  _menu = new QMenu(QStringLiteral("ZDOSXSSBManagementCellView-context-menu"));
  QPointer<ZDOSXSSBManagementCellView> weakSelf(this);
  // Wraps a member function as a slot. The connections below name no receiver object, so Qt would
  // not end them with the view; the weak pointer is checked at the moment the action fires
  // instead.
  auto act = [weakSelf](void (ZDOSXSSBManagementCellView::*action)()) {
    return [weakSelf, action] {
      if (weakSelf) (weakSelf.data()->*action)();
    };
  };
  QObject::connect(_menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, act(&ZDOSXSSBManagementCellView::revealInFinderSelected));
  QObject::connect(_menu->addAction(QStringLiteral("Copy Full Path")), &QAction::triggered, act(&ZDOSXSSBManagementCellView::copyFullPathSelected));
  _menu->addSeparator();
  QObject::connect(_menu->addAction(QStringLiteral("Revoke Access")), &QAction::triggered, act(&ZDOSXSSBManagementCellView::unlinkItem));
  QObject::connect(_menu->addAction(QStringLiteral("Revoke Access to All")), &QAction::triggered, act(&ZDOSXSSBManagementCellView::clearList));
  setContextMenu(_menu);
  // This comes last because acceptObjectValue writes to the labels and the image view without
  // checking them, so they must exist before any data is handed over.
  setObjectValue(std::move(data));
}

ZDOSXSSBManagementCellView::~ZDOSXSSBManagementCellView() { delete _menu; }

// Data of another type is refused before anything is changed, so the view keeps the row it was
// showing. The index is used only for the accessibility names, as in "Accessible Item 3 Title".
bool ZDOSXSSBManagementCellView::acceptObjectValue(ZDOSXTableCellDataPtr const& value) {
  auto data = std::dynamic_pointer_cast<ZDOSXSSBManagementCellData>(value);
  if (!data) return false;
  _data = std::move(data);
  setToolTip(_data->detail());
  _titleField->setText(_data->title());
  _statField->setText(QStringLiteral("Linked on %1").arg(zdui::appkit::toQString(_data->url().linkDateString())));
  _iconImageView->setImage(_data->icon());
  QString const label = QStringLiteral("Accessible Item %1").arg(static_cast<qulonglong>(_data->index()));
  setAccessibleName(label);
  _titleField->setAccessibleName(QStringLiteral("%1 Title").arg(label));
  _titleField->setAccessibleDescription(_titleField->text());
  _statField->setAccessibleName(QStringLiteral("%1 Detail").arg(label));
  _statField->setAccessibleDescription(_statField->text());
  return true;
}

std::vector<ZDOSXLabel*> ZDOSXSSBManagementCellView::primaryLabels() const {
  return _titleField != nullptr ? std::vector<ZDOSXLabel*>{_titleField} : std::vector<ZDOSXLabel*>{};
}

std::vector<ZDOSXLabel*> ZDOSXSSBManagementCellView::secondaryLabels() const {
  return _statField != nullptr ? std::vector<ZDOSXLabel*>{_statField} : std::vector<ZDOSXLabel*>{};
}

// The icon is not among the labels that primaryLabels and secondaryLabels report to the base
// class, so its white drawing is switched here, on for style 1 and off for any other value.
void ZDOSXSSBManagementCellView::setBackgroundStyle(int64_t style) {
  ZDOSXTableCellView::setBackgroundStyle(style);
  if (_iconImageView != nullptr) _iconImageView->setWhiteout(style == 1);
}

QString ZDOSXSSBManagementCellView::description() const {
  // The three-argument form of arg fills the places in one pass, so a title that itself contains
  // "%3" is left as it is. The result looks like "{5f3a10} a.tex (/home/u/a.tex)".
  return QStringLiteral("{%1} %2 (%3)")
      .arg(QString::number(reinterpret_cast<quintptr>(this), 16), _data ? _data->title() : QString(), _data ? _data->detail() : QString());
}

// Reveals the path only if a file system claims it and can make an item from it. The item serves
// only as that check; what is revealed is the path itself. A failure is logged and the user sees
// nothing: (1) means that no manager or file system was found, (2) that no item could be made.
void ZDOSXSSBManagementCellView::revealInFinderSelected() {
  if (!_data) return;
  hxc::String const path = _data->url().path;
  auto const manager = ZDOSXSSBUtils::fileSystemManager();
  if (!manager) {
    hxc::cerr << "URL does not belong to a file system (1): " << path << std::endl;
    return;
  }
  auto const [fileSystem, error] = manager->localSharedFileSystemByLocalPath(path);
  if (error || !fileSystem) {
    hxc::cerr << "URL does not belong to a file system (1): " << path << std::endl;
    return;
  }
  if (auto const [item, itemError] = fileSystem->makeItemFromPath(path); itemError || !item) {
    hxc::cerr << "URL does not belong to a file system (2): " << path << std::endl;
    return;
  }
  // A set handler replaces the desktop's file manager entirely; the two are never both called.
  if (revealHandler) {
    revealHandler(zdui::appkit::toQString(path));
  } else {
    (void)zd::ui::revealInFileManager(zdui::appkit::toQString(path));
  }
}

void ZDOSXSSBManagementCellView::copyFullPathSelected() {
  if (!_data) return;
  zdui::appkit::Pasteboard::clear();
  zdui::appkit::Pasteboard::setString(_data->path());
}

// url() returns a copy of the record, so what the handler receives stays valid even if revoking
// rebuilds the list and drops this row's data.
void ZDOSXSSBManagementCellView::unlinkItem() {
  if (_data && unlinkSSBItemHandler) unlinkSSBItemHandler(_data->url());
}

// Needs no data of its own, since it concerns the whole list and not the row whose menu was used.
void ZDOSXSSBManagementCellView::clearList() {
  if (clearAllSSBItemsHandler) clearAllSSBItemsHandler();
}

// ---- Utility bar -------------------------------------------------------------------------------

ZDOSXSSBManagementUtilityBar::ZDOSXSSBManagementUtilityBar(hxc::Rect const& frame, std::function<void()> linkHandler,
                                                           std::function<void()> unlinkHandler)
    : ZDOSXUtilityBar(frame), linkNewSSBPathHandler(std::move(linkHandler)), unlinkSelectedSSBItemsHandler(std::move(unlinkHandler)) {
  // Without an artwork manager the icon stays null and the filter field is made all the same.
  QImage filterIcon;
  if (auto* artwork = zd::ArtworkManager::globalManager()) filterIcon = zdPrefsArtworkIcon(artwork->tableFilter());
  _filterField = standardFilterFieldWithIcon(filterIcon);
  (void)addLeftItem(_filterField, minimumFilterFieldWidth(), ZDEdgeInsets{4, 3, 3, 3}, true);
  _addButton = zd::ui::flatThemedIconButton(QStringLiteral("list-add"), QStringLiteral("+"), QStringLiteral("Add a new item on this list..."));
  _removeButton =
      zd::ui::flatThemedIconButton(QStringLiteral("list-remove"), QStringLiteral("\u2212"), QStringLiteral("Remove all selected items from this list..."));
  // Each button is the context object of its own connection, so the connection ends with the
  // button. The lambdas hold a bare pointer to the bar, which must therefore live as long as its
  // buttons can be clicked.
  QObject::connect(_addButton, &QPushButton::clicked, _addButton, [this] { linkNewItemButtonPressed(); });
  QObject::connect(_removeButton, &QPushButton::clicked, _removeButton, [this] { unlinkItemsButtonPressed(); });
  // Right items are laid from the bar's right end: the remove button goes first, so that the add
  // button stands to its left.
  for (auto* button : {_removeButton, _addButton}) {
    (void)addRightItem(new zdui::appkit::WidgetHostView(hxc::Rect(0, 0, 20, 20), button), standardIconWidth(), ZDEdgeInsets{4, 0, 3, 0},
                       false);
  }
}

// The handler is looked up at each press, so one assigned after construction takes effect at once.
// With none set, the press does nothing.
void ZDOSXSSBManagementUtilityBar::linkNewItemButtonPressed() {
  if (linkNewSSBPathHandler) linkNewSSBPathHandler();
}

void ZDOSXSSBManagementUtilityBar::unlinkItemsButtonPressed() {
  if (unlinkSelectedSSBItemsHandler) unlinkSelectedSSBItemsHandler();
}
