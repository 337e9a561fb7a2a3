// ZDOSXProjectSidebarSubfilesView: the Subfiles tab of the Contents pane: the project's root file
// as a header row and, nested beneath it, every file it includes (and those files' includes),
// as the core's file tree reports them. A row swaps its icon for a tinted one while its document
// has unsaved changes; a click shows the file in the editor, a double click also focuses the
// editor. While the root includes nothing, and before the first file tree exists, a two-line
// placeholder stands in for the table. Every new tree rebuilds the rows, all expanded.
//
// The pane follows the core's file tree (the document structure's tree and its observable),
// copied into ZDProjectSidebarFileTree, the form its rows are made from.
//
// Threads: the main thread.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/Deferred.h"
#include "common/core/ObservableValue.h"
#include "core/commands/DocumentStructure.h"
#include "core/commands/ProjectMetadata.h"
#include "core/parser/Marker.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDProjectSidebarSupport.h"

class ZDOSXFilterField;
class ZDOSXImageView;
class ZDOSXLabel;
class ZDOSXPlaceholderView;

// One file of the project's include tree.
struct ZDProjectSidebarFileTreeNode {
  std::shared_ptr<zd::DocumentMarker> marker;
  std::vector<std::shared_ptr<ZDProjectSidebarFileTreeNode>> children;
};

class ZDProjectSidebarFileTree {
public:
  explicit ZDProjectSidebarFileTree(std::shared_ptr<ZDProjectSidebarFileTreeNode> root) : _root(std::move(root)) {}
  // The core's tree in this form; null for none.
  [[nodiscard]] static std::shared_ptr<ZDProjectSidebarFileTree> fromDocumentTree(
      std::shared_ptr<zd::DocumentStructure::DocumentTree> const& tree);
  [[nodiscard]] std::shared_ptr<ZDProjectSidebarFileTreeNode> const& root() const { return _root; }
  // Every node's marker, the root first, then each child's subtree in order.
  [[nodiscard]] std::vector<std::shared_ptr<zd::DocumentMarker>> flatListOfFiles() const;

private:
  std::shared_ptr<ZDProjectSidebarFileTreeNode> _root;
};

class ZDOSXProjectSidebarSubfilesRowData : public ZDOSXTableRowData {
public:
  using ZDOSXTableRowData::ZDOSXTableRowData;
  [[nodiscard]] bool selectable() const override { return true; }
  [[nodiscard]] bool collapsable() const override { return false; }
};

class ZDOSXProjectSidebarSubfilesHeaderCellData : public ZDOSXTableHeaderCellData {
public:
  explicit ZDOSXProjectSidebarSubfilesHeaderCellData(std::shared_ptr<zd::ProjectMetadata> metadata);
  [[nodiscard]] std::shared_ptr<zd::ProjectMetadata> const& metadata() const { return _metadata; }
  // The last path component of the project title, recomputed on every call.
  [[nodiscard]] QString displayTitle() const;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarSubfilesHeaderCellData"); }

private:
  std::shared_ptr<zd::ProjectMetadata> _metadata;
};

class ZDOSXProjectSidebarSubfilesCellData : public ZDOSXTableCellData {
public:
  explicit ZDOSXProjectSidebarSubfilesCellData(std::shared_ptr<zd::Marker> marker);
  [[nodiscard]] std::shared_ptr<zd::Marker> const& marker() const { return _marker; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarSubfilesCellData"); }

private:
  std::shared_ptr<zd::Marker> _marker;
};

class ZDOSXProjectSidebarSubfilesCellView : public ZDOSXTableCellView {
public:
  // The row follows the saved state of its file's document (a file not open as a document keeps
  // the saved icon).
  ZDOSXProjectSidebarSubfilesCellView(hxc::Rect const& frame, std::shared_ptr<ZDOSXProjectSidebarSubfilesCellData> data);
  [[nodiscard]] ZDOSXTableCellDataPtr data() const override { return _data; }
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override { return {_titleField}; }
  [[nodiscard]] ZDOSXImageView* iconImageView() const { return _iconImageView; }
  [[nodiscard]] bool showsUnsavedIcon() const { return _showsUnsaved; }
  void updateDocumentDirty();

protected:
  bool acceptObjectValue(ZDOSXTableCellDataPtr const& value) override;
  void recomputeContentViewTessellation() override;

private:
  void observeDocumentDirtyState();

  std::shared_ptr<ZDOSXProjectSidebarSubfilesCellData> _data;
  // The dirty state of the file's document, while it is open.
  std::weak_ptr<hxc::ObservableValue<bool>> _documentDirtyState;
  ZDOSXLabel* _titleField;
  ZDOSXImageView* _iconImageView = nullptr;
  QImage _savedIcon;
  QImage _unsavedIcon;
  bool _showsUnsaved = false;
  std::shared_ptr<hxc::Deferred> _documentDirtyToken;
};

class ZDOSXProjectSidebarSubfilesUtilityBar : public ZDOSXUtilityBar {
public:
  explicit ZDOSXProjectSidebarSubfilesUtilityBar(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 29));
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }

private:
  ZDOSXFilterField* _filterField;
};

class ZDOSXProjectSidebarSubfilesView : public ZDOSXView {
public:
  static constexpr double kSingleRowHeight = 22;

  ZDOSXProjectSidebarSubfilesView(hxc::Rect const& frame, std::shared_ptr<zd::ProjectMetadata> metadata,
                                  std::weak_ptr<ZDProjectSidebarJumpDelegate> jumpDelegate);
  ~ZDOSXProjectSidebarSubfilesView() override;

  // A new file tree (null before the root has been analysed: the placeholder shows).
  void documentTreeDidChange(std::shared_ptr<ZDProjectSidebarFileTree> tree);
  [[nodiscard]] std::shared_ptr<ZDProjectSidebarFileTree> const& documentTree() const { return _tree; }

  [[nodiscard]] std::vector<ZDOSXTableRowDataPtr> childRowsForNode(std::shared_ptr<ZDProjectSidebarFileTreeNode> const& node) const;
  void recomputeProjectFileListRow(std::shared_ptr<ZDProjectSidebarFileTree> const& tree);
  void reloadTable();

  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] ZDOSXTableRowDataPtr const& documentTreeRow() const { return _documentTreeRow; }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarSubfilesHeaderCellData> headerCell() const { return _headerCell; }

private:
  void setupTable();

  std::shared_ptr<zd::ProjectMetadata> _metadata;
  std::weak_ptr<ZDProjectSidebarJumpDelegate> _jumpDelegate;
  ZDOSXPlaceholderView* _placeholderView;
  ZDOSXTableView* _table;
  ZDOSXTableRowDataPtr _rootRow;
  ZDOSXTableRowDataPtr _documentTreeRow;
  std::shared_ptr<ZDOSXProjectSidebarSubfilesHeaderCellData> _headerCell;
  std::shared_ptr<ZDProjectSidebarFileTree> _tree;
  std::shared_ptr<hxc::Deferred> _titleObserverToken;
  std::shared_ptr<hxc::Deferred> _documentTreeObserverToken;
};
