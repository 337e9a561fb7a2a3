// One row of the file browser's tree:
//   ZDOSXProjectSidebarFileItemCellData: the item a row shows, with its title, icon, badge
//     ("ROOT", "SUB", "OUTPUT" or "TEMP") and the flags the browser fixed for it.
//   ZDOSXProjectSidebarFileItemRowData: the row; selectable exactly when collapsable, dragged as
//     the table's own row and as the item's local path.
//   ZDOSXProjectSidebarFileItemCellView and its folder and file forms: draw the cell and offer
//     the item's context menu; every action is carried out by the browser the cell belongs to.
//
// Threads: the main thread.
#pragma once

#include <QMenu>
#include <QPointer>
#include <memory>

#include "core/filesystems/FileSystemItem.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableRowData.h"

class ZDOSXProjectSidebarFileBrowserView;
class ZDOSXProjectSidebarFileBrowserCreateMenuManager;
class QPushButton;
class ZDOSXTile;

class ZDOSXProjectSidebarFileItemCellData : public ZDOSXTableBadgedCellData {
public:
  struct Flags {
    bool isRoot = false;
    bool isProjectFile = false;
    bool isOutputPDF = false;
    bool deletable = false;
    bool isFolder = false;
    bool greyedOut = false;
    bool mayRevealInFinder = false;
  };

  // A null item shows "Unknown" with no icon and no badge.
  ZDOSXProjectSidebarFileItemCellData(std::shared_ptr<zd::FileSystemItem> item, Flags flags);

  [[nodiscard]] std::shared_ptr<zd::FileSystemItem> const& item() const { return _item; }
  // After a rename: the new item, its title and icon.
  void setItem(std::shared_ptr<zd::FileSystemItem> item);
  [[nodiscard]] Flags const& flags() const { return _flags; }
  [[nodiscard]] bool isRoot() const { return _flags.isRoot; }
  [[nodiscard]] bool isProjectFile() const { return _flags.isProjectFile; }
  [[nodiscard]] bool isOutputPDF() const { return _flags.isOutputPDF; }
  [[nodiscard]] bool deletable() const { return _flags.deletable; }
  [[nodiscard]] bool isFolder() const { return _flags.isFolder; }
  [[nodiscard]] bool greyedOut() const { return _flags.greyedOut; }
  [[nodiscard]] bool mayRevealInFinder() const { return _flags.mayRevealInFinder; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarFileItemCellData"); }

  [[nodiscard]] static QString badgeFor(std::shared_ptr<zd::FileSystemItem> const& item, Flags const& flags);
  // The desktop's icon for the item's MIME type (a folder icon for folders), 16 x 16 points.
  [[nodiscard]] static QImage iconFor(std::shared_ptr<zd::FileSystemItem> const& item, bool isFolder);

private:
  std::shared_ptr<zd::FileSystemItem> _item;
  Flags _flags;
};

class ZDOSXProjectSidebarFileItemRowData : public ZDOSXTableRowData {
public:
  ZDOSXProjectSidebarFileItemRowData(bool isGroup, bool collapsable);
  [[nodiscard]] bool selectable() const override { return _collapsable; }
  [[nodiscard]] bool collapsable() const override { return _collapsable; }
  // The item's local disk path as dragged text and file, made on first request; the local path
  // comes from `localPath` as the browser set it.
  [[nodiscard]] std::shared_ptr<ZDOSXTableRowDragDropAttributes> dragDropAttributes() const override;
  void setLocalPath(QString path) { _localPath = std::move(path); }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> fileCell() const;

private:
  bool _collapsable;
  QString _localPath;
  mutable std::shared_ptr<ZDOSXTableRowDragDropAttributes> _dragDropAttirbutes;
};

class ZDOSXProjectSidebarFileItemCellView : public ZDOSXTableBadgedCellView {
public:
  ZDOSXProjectSidebarFileItemCellView(hxc::Rect const& frame, ZDOSXTableRowDataPtr rowData,
                                      std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> cellData,
                                      ZDOSXProjectSidebarFileBrowserView* browser);

  [[nodiscard]] ZDOSXTableRowDataPtr const& rowData() const { return _rowData; }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> fileData() const;
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryLabels() const override;
  [[nodiscard]] std::vector<ZDOSXLabel*> primaryBoldLabels() const override;
  [[nodiscard]] std::vector<ZDOSXLabel*> greyedOutLabels() const override;
  [[nodiscard]] double iconTileWidth() const override { return 22; }
  [[nodiscard]] double iconWidth() const override { return 20; }

  void revealInFinderSelected();
  void copyFullPath();
  void renameSelected();
  void duplicateSelected();
  void moveToTrashSelected();

protected:
  // The badge's tile is as wide as its text in the badge's font, so "OUTPUT" is never cut.
  void recomputeContentViewTessellation() override;
  void setupContextMenu();
  virtual void addContextMenuItems(QMenu* menu);
  void addGenericItems(QMenu* menu);

  ZDOSXTableRowDataPtr _rowData;
  QPointer<ZDOSXProjectSidebarFileBrowserView> _browser;
};

class ZDOSXProjectSidebarFolderCellView : public ZDOSXProjectSidebarFileItemCellView {
public:
  ZDOSXProjectSidebarFolderCellView(hxc::Rect const& frame, ZDOSXTableRowDataPtr rowData,
                                    std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> cellData,
                                    ZDOSXProjectSidebarFileBrowserView* browser,
                                    std::shared_ptr<ZDOSXProjectSidebarFileBrowserCreateMenuManager> manager);
  [[nodiscard]] QPushButton* createItemButton() const { return _createItemButton; }
  void createNewItemSelected(bool popUp = true);
  void createNewFolderSelected();
  void createNewFileSelected();

protected:
  void addContextMenuItems(QMenu* menu) override;
  void recomputeContentViewTessellation() override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void setButtonShown(bool shown);
  QPushButton* _createItemButton = nullptr;
  zdui::appkit::View* _createItemButtonHost = nullptr;
  std::shared_ptr<ZDOSXTile> _addNewFileButtonTile;
  bool _buttonShown = false;
  std::shared_ptr<ZDOSXProjectSidebarFileBrowserCreateMenuManager> _createMenuManager;
};

class ZDOSXProjectSidebarFileCellView : public ZDOSXProjectSidebarFileItemCellView {
public:
  ZDOSXProjectSidebarFileCellView(hxc::Rect const& frame, ZDOSXTableRowDataPtr rowData,
                                  std::shared_ptr<ZDOSXProjectSidebarFileItemCellData> cellData,
                                  ZDOSXProjectSidebarFileBrowserView* browser);
  void openFileInNewTabSelected();
  void openFileInNewWindowSelected();
  void insertInEditorSelected();
  void createSnapshotSelected();

protected:
  void addContextMenuItems(QMenu* menu) override;
};
