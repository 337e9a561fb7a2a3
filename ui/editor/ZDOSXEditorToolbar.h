// ZDOSXEditorToolbar: the path bar above the editor's text. It shows where the shown document
// lies: the project's root document (the root-file mark when another document is shown), the
// folders below the root document's folder that hold the document, then the document, each with
// its icon; the document's icon darkens while it has unsaved changes. An unsaved project shows
// "Unsaved document" and a Save button instead, which sends "saveDocument:" down the responder
// chain (to the window's document); the palette button ends the bar. A document whose file
// system has gone shows its name alone.
//
// Main thread only; the document is held weakly, its observations through tokens.
#pragma once

#include <QAction>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace zd {

class DocumentCommon;
class FileSystem;
class FileSystemItem;
class Workspace;
class ZDOSXPaletteButton;

// An entry of a path component's menu: the item it stands for.
class ZDOSXEditorToolbarPathControlMenuItem : public QAction {
public:
  ZDOSXEditorToolbarPathControlMenuItem(QString const& title, std::shared_ptr<FileSystemItem> item, QObject* parent);
  [[nodiscard]] std::shared_ptr<FileSystemItem> const& fileSystemItem() const { return _fileSystemItem; }

private:
  std::shared_ptr<FileSystemItem> _fileSystemItem;
};

class ZDOSXEditorToolbar : public QWidget {
public:
  ZDOSXEditorToolbar(std::shared_ptr<Workspace> workspace, QWidget* parent = nullptr);
  ~ZDOSXEditorToolbar() override;

  void setCurrentBarDocument(std::shared_ptr<DocumentCommon> const& document);
  [[nodiscard]] std::vector<std::shared_ptr<FileSystemItem>> const& currentDocumentBreadcrumbs() const {
    return _breadcrumbs;
  }
  // The components' titles as shown, outermost first.
  [[nodiscard]] std::vector<QString> componentTitles() const;
  [[nodiscard]] bool documentDirtyShown() const { return _dirty; }
  [[nodiscard]] bool showingUnsavedView() const;
  [[nodiscard]] QPushButton* saveButton() const { return _saveButton; }
  // The icon a component shows (null when it has none), for checking what is drawn.
  [[nodiscard]] QIcon componentIcon(size_t index) const;
  [[nodiscard]] ZDOSXPaletteButton* paletteButton() const { return _paletteButton; }
  void setDocumentDirty(bool dirty);

  // ---- Component menus ----
  // A click on a component pops up the menu of its item and every folder above it, innermost
  // first; choosing an entry shows it in the file manager. Cloud projects have no menus. Menus
  // are made once per item and kept, at most ten.
  void currentEditorItemPathControlSingleClicked(int tag);
  // The menu of a component (cached, or made now); null when there are no components.
  [[nodiscard]] QMenu* menuForComponent(int tag);
  void fileSystemItemMenuClicked(QAction* sender);
  [[nodiscard]] std::vector<QMenu*> const& itemMenus() const { return _itemMenus; }
  [[nodiscard]] QMenu* lastShownMenu() const { return _lastShownMenu; }
  // How an item is shown in the file manager (the desktop's file manager unless replaced).
  void setRevealHandler(std::function<void(QString const& localDiskPath)> handler) { _reveal = std::move(handler); }

  // The components of an item under the root document's item: the root (unless it is the
  // document) and, when the document lies below the root document's folder, each folder down
  // to it, then the document. Without the item's file system, the document alone.
  [[nodiscard]] static std::vector<std::shared_ptr<FileSystemItem>> breadcrumbsForItem(
      std::shared_ptr<FileSystemItem> const& item, std::shared_ptr<FileSystemItem> const& root,
      bool fileSystemKnown = true);

private:
  void _updateTiles();
  void _rebuildComponents();
  void _updateDocumentDirty();

  std::shared_ptr<Workspace> _workspace;
  std::weak_ptr<DocumentCommon> _currentDocument;
  std::vector<std::shared_ptr<FileSystemItem>> _breadcrumbs;
  std::shared_ptr<FileSystem> _currentDocumentItemFileSystem;
  std::shared_ptr<hxc::Deferred> _pathToken;
  std::shared_ptr<hxc::Deferred> _dirtyToken;
  QWidget* _pathControl = nullptr;
  QHBoxLayout* _pathLayout = nullptr;
  std::vector<QToolButton*> _cells;
  QWidget* _unsavedView = nullptr;
  QPushButton* _saveButton = nullptr;
  QIcon _savedIcon;
  QIcon _unsavedIcon;
  ZDOSXPaletteButton* _paletteButton = nullptr;
  bool _dirty = false;
  std::vector<QMenu*> _itemMenus;
  QMenu* _lastShownMenu = nullptr;
  std::function<void(QString const&)> _reveal;
};

} // namespace zd
