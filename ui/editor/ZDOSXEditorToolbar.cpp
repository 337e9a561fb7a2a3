// ZDOSXEditorToolbar: the path of the shown document above the editor.
#include "ui/editor/ZDOSXEditorToolbar.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "common/core/ObservableValue.h"
#include "common/system/Log.h"
#include "core/documents/DocumentCommon.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/Image.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/DesktopServices.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/utilities/ZDImageUtilities.h"
#include "ui/kit/utilities/ZDRevealInFileManager.h"
#include "platform/appkit/Responder.h"
#include "ui/editor/ZDOSXPalette.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/resources/ZDLocalisationManager.h"

namespace zd {

namespace {

// A missing image at either stage gives a null QImage, which the callers test with isNull.
QImage zdToolbarImage(std::shared_ptr<Image> const& image) {
  std::shared_ptr<images::PlatformImage> const platform = image ? image->platformImage() : nullptr;
  return platform ? zdui::appkit::imageFromPlatformImage(*platform) : QImage();
}

// A component's icon at 16 points: the root-file mark (a template, drawn in the text colour) for
// the root document when another document is shown, else the item's own icon.
QImage zdToolbarComponentImage(std::shared_ptr<FileSystemItem> const& item, hxc::String const& localPath, bool rootMark) {
  QImage image;
  if (rootMark) {
    image = zdToolbarImage(ArtworkManager::globalManager()->editorToolbarRootFile());
    if (!image.isNull()) {
      image = ui::imageRecolouredWithColour(image, ui::AppAppearance::defaultAppearance().primaryForegroundColour());
    }
  } else {
    // The item's own icon is tried first, then one chosen by the file's local path. Without a
    // local path there is no second try.
    image = zdToolbarImage(iconForFileSystemItem(item));
    if (image.isNull() && localPath.length() > 0) {
      // A file system manager made before the application gave it its icons.
      image = zdToolbarImage(ArtworkManager::globalManager()->iconForFile(localPath));
    }
  }
  // A null image is passed on unscaled, so the caller can leave the icon out.
  return image.isNull() ? image : ui::imageProportionallyScaledIntoImageOfSize(image, hxc::Size(16, 16));
}
} // namespace

// The entry shares ownership of its item, so the item outlives a rebuild of the breadcrumbs for as
// long as the menu is kept.
ZDOSXEditorToolbarPathControlMenuItem::ZDOSXEditorToolbarPathControlMenuItem(QString const& title,
                                                                             std::shared_ptr<FileSystemItem> item,
                                                                             QObject* parent)
    : QAction(title, parent), _fileSystemItem(std::move(item)) {}

ZDOSXEditorToolbar::ZDOSXEditorToolbar(std::shared_ptr<Workspace> workspace, QWidget* parent)
    : QWidget(parent), _workspace(std::move(workspace)),
      _reveal([](QString const& path) { (void)zd::ui::revealInFileManager(path); }) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 6, 2);
  row->setSpacing(4);
  _pathControl = new QWidget(this);
  _pathLayout = new QHBoxLayout(_pathControl);
  _pathLayout->setContentsMargins(0, 0, 0, 0);
  _pathLayout->setSpacing(0);
  // The stretch stays last in the layout. Components are inserted before it, which packs them to
  // the left.
  _pathLayout->addStretch(1);
  row->addWidget(_pathControl, 1);
  _unsavedView = new QWidget(this);
  auto* unsaved = new QHBoxLayout(_unsavedView);
  unsaved->setContentsMargins(10, 0, 0, 0);
  unsaved->addWidget(new QLabel(QStringLiteral("Unsaved document"), _unsavedView));
  _saveButton = new QPushButton(zdui::appkit::toQString(ZDLocalisationManager::defaultManager()->save()), _unsavedView);
  // Without focus on click, saving leaves the keyboard where it was, for instance in the text.
  _saveButton->setFocusPolicy(Qt::NoFocus);
  _saveButton->setFont(ui::AppAppearance::defaultAppearance().smallFont()->platformFont());
  unsaved->addWidget(_saveButton);
  // Saving is the document's: the click travels the responder chain from the button.
  QObject::connect(_saveButton, &QPushButton::clicked, this, [this] {
    if (!zdui::appkit::ResponderChain::shared().sendAction("saveDocument:", _saveButton, _saveButton)) {
      ZDErr("ZDOSXEditorToolbar: nothing in the responder chain saves the document");
    }
  });
  unsaved->addStretch(1);
  row->addWidget(_unsavedView, 1);
  _paletteButton = new ZDOSXPaletteButton(this);
  row->addWidget(_paletteButton);
  // Comes last because it reaches _updateTiles, which needs both views. With no document it
  // settles which view shows and makes no components.
  setCurrentBarDocument(nullptr);
}

ZDOSXEditorToolbar::~ZDOSXEditorToolbar() = default;

// Reads the view's own setting, so the answer holds even while the bar itself is not on screen.
bool ZDOSXEditorToolbar::showingUnsavedView() const { return !_unsavedView->isHidden(); }

void ZDOSXEditorToolbar::_updateTiles() {
  if (!_workspace) {
    return;
  }
  // Asked afresh on each call, so a project that has since been saved changes over the next time
  // the bar's document is set.
  bool const unsaved = _workspace->unsavedWorkspace();
  _pathControl->setVisible(!unsaved);
  _unsavedView->setVisible(unsaved);
}

// The list runs from the outermost component to the document. With the root "proj/main.tex" and
// the item "proj/ch/one.tex", the walk collects one.tex, then ch, and stops at "proj"; the root is
// then put in front, giving main.tex, ch, one.tex.
std::vector<std::shared_ptr<FileSystemItem>> ZDOSXEditorToolbar::breadcrumbsForItem(
    std::shared_ptr<FileSystemItem> const& item, std::shared_ptr<FileSystemItem> const& root, bool fileSystemKnown) {
  std::vector<std::shared_ptr<FileSystemItem>> list;
  if (!item) {
    return list;
  }
  if (!fileSystemKnown) {
    // The item's file system has gone (an unmounted drive, a signed-out account): the
    // document's name alone, rather than ending the process with unsaved work open.
    list.push_back(item);
    return list;
  }
  // Compared by identifier and not by pointer, as two objects may stand for the same item.
  bool const isRoot = root && item->identifier() == root->identifier();
  hxc::String const folder = root ? root->path.stringByDeletingLastPathComponent() : hxc::String();
  std::string path = item->path.getStdString();
  if (!path.empty() && path[0] == '/') {
    path.erase(0, 1);
  }
  std::string const rootFolder = folder.getStdString();
  // Searching backwards from position 0 can match at the very start alone, so this tests whether
  // the path begins with the root's folder.
  if (root && path.rfind(rootFolder, 0) == 0) {
    // Paths are compared without a leading "/", as the document's was, and the walk never
    // climbs above the root document's folder.
    auto stripped = [](hxc::String const& text) {
      std::string value = text.getStdString();
      if (!value.empty() && value[0] == '/') {
        value.erase(0, 1);
      }
      return value;
    };
    // The walk ends at the root's folder, at an empty path or when there is no parent, whichever
    // comes first.
    for (auto walk = item; walk && !stripped(walk->path).empty() && stripped(walk->path) != rootFolder;
         walk = walk->parent()) {
      // The walk goes from the document outwards, so each folder is put in front of what is
      // already listed.
      list.insert(list.begin(), walk);
    }
  } else {
    // A document outside the root's folder is listed without its own folders.
    list.push_back(item);
  }
  // When the root is itself the document it is already in the list, and adding it again would show
  // it twice.
  if (root && !isRoot) {
    list.insert(list.begin(), root);
  }
  return list;
}

void ZDOSXEditorToolbar::setCurrentBarDocument(std::shared_ptr<DocumentCommon> const& document) {
  _updateTiles();
  if (document) {
    // The path observer calls this method again with the same document. Comparing first keeps that
    // observation in place instead of replacing its token while its block is running. The
    // comparison must come before _currentDocument is set below.
    if (_currentDocument.lock() != document) {
      // QPointer turns null when the bar is destroyed, so a late notice does nothing.
      QPointer<ZDOSXEditorToolbar> self(this);
      std::shared_ptr<DocumentCommon> held = document;
      _pathToken = document->documentPathChangedObservable()->addObserverBlock([self, held] {
        if (self) {
          self->setCurrentBarDocument(held);
        }
      });
    }
  } else {
    _pathToken.reset();
  }
  _currentDocument = document;
  std::shared_ptr<FileSystemItem> const root = _workspace ? _workspace->item() : nullptr;
  if (!document || !root) {
    _dirtyToken.reset();
    return;
  }
  _breadcrumbs.clear();
  QPointer<ZDOSXEditorToolbar> self(this);
  // Renewed on each call, even for the same document. The block takes no value with it;
  // _updateDocumentDirty reads the present state from the current document.
  _dirtyToken = document->documentDirtyStateObservable()->observable()->addObserverBlock([self] {
    if (self) {
      self->_updateDocumentDirty();
    }
  });
  std::shared_ptr<FileSystemItem> const item = document->fileSystemItem();
  // Looked up again each time, because a file system can go away while its document stays open.
  // Null here leads breadcrumbsForItem to list the document alone.
  _currentDocumentItemFileSystem =
      item ? FileSystemManager::globalManager()->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  if (item && !_currentDocumentItemFileSystem) {
    ZDErr("File system is nil for item %@", item->identifier());
  }
  _breadcrumbs = breadcrumbsForItem(item, root, _currentDocumentItemFileSystem != nullptr);
  // The components must exist before the dirty state is applied, as that changes the last cell and
  // uses the two icons prepared with it.
  _rebuildComponents();
  _updateDocumentDirty();
}

void ZDOSXEditorToolbar::_rebuildComponents() {
  for (QToolButton* cell : _cells) {
    // Deleting a cell also takes it out of the layout and ends its click connection, so the layout
    // is left with its stretch alone.
    delete cell;
  }
  _cells.clear();
  for (size_t i = 0; i < _breadcrumbs.size(); ++i) {
    auto* cell = new QToolButton(_pathControl);
    cell->setAutoRaise(true);
    cell->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cell->setIconSize(QSize(16, 16));
    // The mark needs a second component. When the root is the shown document it stands alone and
    // keeps its own icon.
    bool const rootMark = i == 0 && _breadcrumbs.size() > 1 && _workspace && _workspace->item() &&
                          _breadcrumbs[0]->identifier() == _workspace->item()->identifier();
    hxc::String const localPath =
        _currentDocumentItemFileSystem ? _currentDocumentItemFileSystem->localDiskPathForItem(_breadcrumbs[i]) : hxc::String();
    QImage const image = zdToolbarComponentImage(_breadcrumbs[i], localPath, rootMark);
    if (!image.isNull()) {
      cell->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    // The last component is the document. Both of its icons are made now, so a change of the dirty
    // state merely swaps them; without an image both stay null.
    if (i + 1 == _breadcrumbs.size()) {
      _savedIcon = cell->icon();
      _unsavedIcon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(ui::imageTintedForUnsavedStatus(image)));
    }
    QString title = zdui::appkit::toQString(_breadcrumbs[i]->path.lastPathComponent());
    // A first component whose path has no last part shows the whole path, so the cell is not
    // blank.
    if (title.isEmpty() && _cells.empty()) {
      title = zdui::appkit::toQString(_breadcrumbs[i]->path);
    }
    // The separator belongs to the shown text alone. The property keeps the bare title, so
    // "main.tex" can be read back without stripping anything.
    cell->setText(i + 1 < _breadcrumbs.size() ? title + QStringLiteral("  ›") : title);
    cell->setProperty("zdTitle", title);
    cell->setProperty("zdTag", static_cast<int>(i));
    // The lambda holds the index by value. It fits both _breadcrumbs and _cells, which have one
    // entry for each component after a rebuild.
    int const tag = static_cast<int>(i);
    QObject::connect(cell, &QToolButton::clicked, this, [this, tag] { currentEditorItemPathControlSingleClicked(tag); });
    // Index i comes before the trailing stretch: two cells take places 0 and 1 and push the
    // stretch to 2.
    _pathLayout->insertWidget(static_cast<int>(i), cell);
    _cells.push_back(cell);
  }
  if (!_cells.empty()) {
    _pathControl->setAccessibleName(QStringLiteral("Current Editor Document Name"));
    // The bar is described by its last component, the document's name, without the separator or
    // the unsaved mark.
    _pathControl->setAccessibleDescription(_cells.back()->property("zdTitle").toString());
  }
}

std::vector<QString> ZDOSXEditorToolbar::componentTitles() const {
  std::vector<QString> titles;
  for (QToolButton* cell : _cells) {
    titles.push_back(cell->property("zdTitle").toString());
  }
  return titles;
}

void ZDOSXEditorToolbar::_updateDocumentDirty() {
  // The document is held weakly. Once it has gone, the bar keeps the last state it showed.
  if (auto document = _currentDocument.lock()) {
    setDocumentDirty(document->documentDirtyStateObservable()->value());
  }
}

void ZDOSXEditorToolbar::setDocumentDirty(bool dirty) {
  // Recorded even when there are no components, so documentDirtyShown still answers with the last
  // state set.
  _dirty = dirty;
  if (_cells.empty()) {
    return;
  }
  QToolButton* last = _cells.back();
  // Starting from the bare title each time keeps a repeated call from adding a second mark.
  QString const title = last->property("zdTitle").toString();
  // The icon darkens while there are unsaved changes; a document without an icon marks its name.
  if (!_savedIcon.isNull()) {
    last->setIcon(dirty ? _unsavedIcon : _savedIcon);
    last->setText(title);
  } else {
    // For a document named "notes.tex" without an icon, this shows the name followed by a bullet
    // until its changes are saved.
    last->setText(dirty ? title + QStringLiteral(" \u2022") : title);
  }
}

QIcon ZDOSXEditorToolbar::componentIcon(size_t index) const {
  // An index past the end gives a null icon, the same answer as for a component without one.
  return index < _cells.size() ? _cells[index]->icon() : QIcon();
}

// ---- Component menus ----

void ZDOSXEditorToolbar::currentEditorItemPathControlSingleClicked(int tag) {
  std::shared_ptr<FileSystemItem> const root = _workspace ? _workspace->item() : nullptr;
  // The root item decides for the whole project, so the menus are refused whichever component was
  // clicked.
  if (root && FileSystemManager::globalManager()->isItemVanethItem(root)) {
    return;
  }
  QMenu* menu = menuForComponent(tag);
  // The tag is checked against the cells too, since the menu is placed by its cell and not by the
  // breadcrumb.
  if (!menu || tag < 0 || static_cast<size_t>(tag) >= _cells.size()) {
    return;
  }
  _lastShownMenu = menu;
  QToolButton* cell = _cells[static_cast<size_t>(tag)];
  // popup returns at once, and the choice arrives later through the entry's triggered signal. The
  // menu opens at the cell's lower left corner.
  menu->popup(cell->mapToGlobal(QPoint(0, cell->height())));
}

QMenu* ZDOSXEditorToolbar::menuForComponent(int tag) {
  if (_breadcrumbs.empty() || tag < 0 || static_cast<size_t>(tag) >= _breadcrumbs.size()) {
    return nullptr;
  }
  std::shared_ptr<FileSystemItem> const& clicked = _breadcrumbs[static_cast<size_t>(tag)];
  // The title serves as the cache key. It holds the item's identifier, so two files of the same
  // name in different folders get separate menus.
  QString const title = QStringLiteral("ZDOSXEditorToolbar-ItemMenu-") + zdui::appkit::toQString(clicked->identifier());
  for (QMenu* menu : _itemMenus) {
    if (menu->title() == title) {
      return menu;
    }
  }
  auto* menu = new QMenu(title, this);
  menu->setFont(ui::AppAppearance::defaultAppearance().smallFont()->platformFont());
  // Unlike the breadcrumbs, this walk climbs past the root document's folder. For "/a/b/c.tex" the
  // entries are c.tex, b and a; "/" gets none.
  for (std::shared_ptr<FileSystemItem> walk = clicked; walk && walk->path.length() > 0 && walk->path != hxc::String("/");
       walk = walk->parent()) {
    auto* entry = new ZDOSXEditorToolbarPathControlMenuItem(zdui::appkit::toQString(walk->path.lastPathComponent()), walk, menu);
    // An item without an icon still gets its entry, with the title alone.
    if (auto icon = iconForFileSystemItem(walk)) {
      if (auto platform = icon->platformImage()) {
        QImage const image = zdui::appkit::imageFromPlatformImage(*platform);
        entry->setIcon(QIcon(QPixmap::fromImage(ui::imageProportionallyScaledIntoImageOfSize(image, hxc::Size(16, 16)))));
      }
    }
    // The menu owns the entry, so the pointer captured here lives as long as the signal that uses
    // it.
    QObject::connect(entry, &QAction::triggered, this, [this, entry] { fileSystemItemMenuClicked(entry); });
    menu->addAction(entry);
  }
  // Added before the size is tested, so the menu taken out again at eleven is the one just made,
  // and the ten older ones stay.
  _itemMenus.push_back(menu);
  if (_itemMenus.size() > 10) {
    // Ten stay cached; the newest serves this click only.
    _itemMenus.pop_back();
    // Leaving the list drops just the pointer. The menu is still a child of the bar, and without
    // this it would stay in memory until the bar was destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
  }
  return menu;
}

void ZDOSXEditorToolbar::fileSystemItemMenuClicked(QAction* sender) {
  // The cast gives null for any other kind of action, which is then ignored.
  auto* entry = dynamic_cast<ZDOSXEditorToolbarPathControlMenuItem*>(sender);
  if (!entry || !entry->fileSystemItem() || !_currentDocumentItemFileSystem) {
    return;
  }
  // Where the file system's browse access is of another kind, choosing an entry does nothing.
  if (_currentDocumentItemFileSystem->fileBrowseAccessType() != revealInFinder) {
    return;
  }
  // An empty handler may have been set, and calling an empty std::function would throw.
  if (_reveal) {
    _reveal(zdui::appkit::toQString(_currentDocumentItemFileSystem->localDiskPathForItem(entry->fileSystemItem())));
  }
}

} // namespace zd
