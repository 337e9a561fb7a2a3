// The small pieces the file browser creates and renames items with:
//   ZDOSXFileBrowserSheet: a sheet asking for one name (a bold label, a text field, OK and Cancel).
//   ZDOSXProjectSidebarFileBrowserCreateMenuManager: the two-item menu offering a new folder or a
//     new file; it remembers the folder it was shown for and hands the choice to its handler.
//   ZDOSXProjectSidebarFileBrowserUtilityBar: the bar under the file browser's table: the filter
//     field and a "+" button that pops up the create menu.
//
// Threads: the main thread.
#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/filesystems/FileSystemItem.h"
#include "platform/appkit/Sheet.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"

class QLineEdit;
class QPushButton;
class QLabel;
class ZDOSXFilterField;

class ZDOSXFileBrowserSheet : public zdui::appkit::Sheet {
public:
  ZDOSXFileBrowserSheet(hxc::Size const& size, QString const& label, QString const& initialValue,
                        QString const& okButtonTitle);

  [[nodiscard]] static constexpr double footerHeight() { return 45; }
  [[nodiscard]] QString currentTextFieldValue() const;
  [[nodiscard]] QLineEdit* textField() const { return _textField; }
  [[nodiscard]] QPushButton* okButton() const { return _okButton; }
  [[nodiscard]] QPushButton* cancelButton() const { return _cancelButton; }
  [[nodiscard]] QLabel* label() const { return _label; }

  void okButtonPressed() { closeSheetAsDone(); }
  void cancelButtonPressed() { closeSheetAsCancelled(); }

private:
  QLabel* _label;
  QLineEdit* _textField;
  QPushButton* _okButton;
  QPushButton* _cancelButton;
};

class ZDOSXProjectSidebarFileBrowserCreateMenuManager {
public:
  static constexpr int32_t kItemTypeFile = 0;
  static constexpr int32_t kItemTypeFolder = 1;
  using RequestHandler = std::function<void(std::shared_ptr<zd::FileSystemItem> folder, int32_t itemType)>;

  ZDOSXProjectSidebarFileBrowserCreateMenuManager();
  ~ZDOSXProjectSidebarFileBrowserCreateMenuManager();
  ZDOSXProjectSidebarFileBrowserCreateMenuManager(ZDOSXProjectSidebarFileBrowserCreateMenuManager const&) = delete;
  ZDOSXProjectSidebarFileBrowserCreateMenuManager& operator=(ZDOSXProjectSidebarFileBrowserCreateMenuManager const&) = delete;

  [[nodiscard]] RequestHandler const& createNewItemRequestHandler() const { return _createNewItemRequestHandler; }
  void setCreateNewItemRequestHandler(RequestHandler handler) { _createNewItemRequestHandler = std::move(handler); }
  [[nodiscard]] QMenu* createMenu() const { return _createMenu.get(); }
  [[nodiscard]] std::shared_ptr<zd::FileSystemItem> folderItem() const { return _folderItem; }

  // Keeps the folder (may be null) and pops the menu up at the pointer; the frame is not used.
  // Without `popUp` (tests) the menu is only prepared.
  void showOnWindow(QWidget* window, hxc::Rect const& frame, std::shared_ptr<zd::FileSystemItem> folder,
                    bool popUp = true);
  void createFolderButtonPressed();
  void createFileButtonPressed();

private:
  std::shared_ptr<zd::FileSystemItem> _folderItem;
  std::unique_ptr<QMenu> _createMenu;
  RequestHandler _createNewItemRequestHandler;
};

class ZDOSXProjectSidebarFileBrowserUtilityBar : public ZDOSXUtilityBar {
public:
  ZDOSXProjectSidebarFileBrowserUtilityBar(hxc::Rect const& frame,
                                           std::shared_ptr<ZDOSXProjectSidebarFileBrowserCreateMenuManager> manager);
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }
  [[nodiscard]] QPushButton* createItemButton() const { return _createItemButton; }
  [[nodiscard]] std::shared_ptr<ZDOSXProjectSidebarFileBrowserCreateMenuManager> const& createMenuManager() const {
    return _createMenuManager;
  }
  void createItemPressed(bool popUp = true);

private:
  ZDOSXFilterField* _filterField;
  QPushButton* _createItemButton;
  std::shared_ptr<ZDOSXProjectSidebarFileBrowserCreateMenuManager> _createMenuManager;
};
