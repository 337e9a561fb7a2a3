// ZDOSXProjectSidebarVanethCollaborations: the Collaborators tab of the cloud-project view: one
// row per collaboration (the collaborator's user name), with, for the owner, a filter field and
// add and remove buttons above the list; a placeholder with an Add button while there is no
// collaborator. Adding and removing go to the owner's handler blocks; the owner later feeds the
// view the project's new list.
//
// Threads: the main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/base/ZDOSXView.h"
#include "ui/kit/tables/ZDOSXTableCellData.h"
#include "web/Collaboration.h"

class QPushButton;
class ZDOSXFilterField;
class ZDOSXPlaceholderView;
class ZDOSXTableView;

class ZDOSXProjectSidebarVanethCollaborationCellData : public ZDOSXTableCellData {
public:
  explicit ZDOSXProjectSidebarVanethCollaborationCellData(std::shared_ptr<zdw::Collaboration> collaboration);
  [[nodiscard]] std::shared_ptr<zdw::Collaboration> const& collaboration() const { return _collaboration; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXProjectSidebarVanethCollaborationCellData"); }

private:
  std::shared_ptr<zdw::Collaboration> _collaboration;
};

class ZDOSXProjectSidebarVanethCollaborationsUtilityBar : public ZDOSXUtilityBar {
public:
  explicit ZDOSXProjectSidebarVanethCollaborationsUtilityBar(hxc::Rect const& frame);
  [[nodiscard]] ZDOSXFilterField* filterField() const override { return _filterField; }
  [[nodiscard]] QPushButton* addButton() const { return _addButton; }
  [[nodiscard]] QPushButton* removeButton() const { return _removeButton; }

private:
  ZDOSXFilterField* _filterField;
  QPushButton* _addButton;
  QPushButton* _removeButton;
};

class ZDOSXProjectSidebarVanethCollaborations : public ZDOSXView {
public:
  using Collaborations = std::vector<std::shared_ptr<zdw::Collaboration>>;
  using AddHandler = std::function<void()>;
  using DeleteHandler = std::function<void(Collaborations const&)>;

  ZDOSXProjectSidebarVanethCollaborations(hxc::Rect const& frame, bool canChangeCollborations, AddHandler addHandler,
                                          DeleteHandler deleteHandler);

  [[nodiscard]] bool canChangeCollborations() const { return _canChangeCollborations; }
  [[nodiscard]] ZDOSXTableView* table() const { return _table; }
  [[nodiscard]] ZDOSXPlaceholderView* placeholderView() const { return _placeholderView; }
  [[nodiscard]] QPushButton* placeholderAddButton() const { return _placeholderAddButton; }
  // Null without the permission to change collaborators.
  [[nodiscard]] ZDOSXProjectSidebarVanethCollaborationsUtilityBar* utilityBar() const { return _utilityBar; }

  void updateCollaborations(Collaborations collaborations);
  void repopulateTable();
  void addButtonPressed();
  void deleteButtonPressed();
  void deleteKeyPressedOnCellData(std::shared_ptr<ZDOSXProjectSidebarVanethCollaborationCellData> const& data);

private:
  Collaborations _collaborations;
  bool _canChangeCollborations;
  AddHandler _addCollaborationHandler;
  DeleteHandler _deleteCollaborationsHandler;
  ZDOSXProjectSidebarVanethCollaborationsUtilityBar* _utilityBar = nullptr;
  ZDOSXTableView* _table;
  ZDOSXPlaceholderView* _placeholderView;
  QPushButton* _placeholderAddButton;
};
