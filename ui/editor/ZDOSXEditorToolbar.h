// ZDOSXEditorToolbar: the path bar above the editor's text. It shows where the shown document
// lies: the project's root document, the folders below the root document's folder that hold
// the document, then the document, whose name is marked while it has unsaved changes. An
// unsaved project shows "Unsaved document" and a Save button instead; the palette button ends
// the bar. A document whose file system has gone shows its name alone.
//
// Main thread only; the document is held weakly, its observations through tokens.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace zd {

class DocumentCommon;
class FileSystem;
class FileSystemItem;
class Workspace;
class ZDOSXPaletteButton;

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
  [[nodiscard]] ZDOSXPaletteButton* paletteButton() const { return _paletteButton; }
  void setDocumentDirty(bool dirty);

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
  ZDOSXPaletteButton* _paletteButton = nullptr;
  bool _dirty = false;
};

} // namespace zd
