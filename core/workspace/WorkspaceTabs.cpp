// The workspace record's operations on its list of tabs.
#include "core/documents/DocumentModelLocation.h"
#include "core/workspace/Workspace.h"

namespace zd {

// Finds, adds, copies, discards and reorders the tabs in _tabStates, whose order also decides
// which tab is next or previous. _currentTabState points at the selected tab. Tabs are located by
// pointer, not by content, through _indexOfTabState, which answers -1 for null or for a tab
// outside the list. Methods that add or remove a tab call catchTabStateNotifications once the list
// is final.
int64_t Workspace::_indexOfTabState(std::shared_ptr<WorkspaceTabState> const& tabState) const {
  if (!tabState) {
    return -1;
  }
  for (std::size_t index = 0; index < _tabStates.size(); ++index) {
    if (_tabStates[index] == tabState) {
      return static_cast<int64_t>(index);
    }
  }
  return -1;
}

void Workspace::setCurrentTabState(std::shared_ptr<WorkspaceTabState> const& tabState) {
  _currentTabState = tabState;
  workspaceDidChange();
}

std::shared_ptr<WorkspaceTabState> Workspace::nextTabState() const {
  auto const index = _indexOfTabState(_currentTabState);
  if (index < 0) {
    return nullptr;
  }
  // Wraps at the end: with three tabs and the third current, next is 3, out of range, so the first
  // is returned. A lone tab is its own successor.
  auto const next = static_cast<std::size_t>(index) + 1;
  return _tabStates[next < _tabStates.size() ? next : 0];
}

std::shared_ptr<WorkspaceTabState> Workspace::previousTabState() const {
  auto const index = _indexOfTabState(_currentTabState);
  if (index < 0) {
    return nullptr;
  }
  return _tabStates[index == 0 ? _tabStates.size() - 1 : static_cast<std::size_t>(index) - 1];
}

void Workspace::createNewTabStateForLocationCompletion(
    std::shared_ptr<DocumentModelLocation> const& location,
    std::function<void(std::shared_ptr<WorkspaceTabState>)> const& completion) {
  auto tab = std::make_shared<WorkspaceTabState>();
  // safeInit gives the tab a new observable, so it runs before the tab is listed and
  // catchTabStateNotifications is called.
  tab->safeInit();
  tab->setCurrentEditorState(TabEditorState(0.5, location));
  _tabStates.push_back(tab);
  catchTabStateNotifications();
  if (completion) {
    completion(tab);
  }
  workspaceDidChange();
}

void Workspace::duplicateTabStateCompletion(std::shared_ptr<WorkspaceTabState> const& tabState,
                                            std::function<void(std::shared_ptr<WorkspaceTabState>)> const& completion) {
  std::shared_ptr<WorkspaceTabState> duplicate;
  if (_indexOfTabState(tabState) >= 0) {
    duplicate = tabState->copy();
    _tabStates.push_back(duplicate);
    catchTabStateNotifications();
  }
  // For a tab outside the list the completion receives null.
  if (completion) {
    completion(duplicate);
  }
  workspaceDidChange();
}

void Workspace::discardTabStateCompletion(std::shared_ptr<WorkspaceTabState> const& tabState,
                                          std::function<void(bool)> const& completion) {
  auto const index = _indexOfTabState(tabState);
  if (_tabStates.size() < 2 || index < 0) {
    if (completion) {
      completion(false);
    }
    workspaceDidChange();
    return;
  }
  auto const position = static_cast<std::size_t>(index);
  _tabStates.erase(_tabStates.begin() + index);
  if (_currentTabState == tabState) {
    // Discarding B from A, B, C selects C, which moved into position 1; discarding C selects B,
    // the new last tab. The size check above guarantees that one remains.
    _currentTabState = _tabStates[position < _tabStates.size() ? position : _tabStates.size() - 1];
  }
  catchTabStateNotifications();
  if (completion) {
    completion(true);
  }
  workspaceDidChange();
}

void Workspace::moveTabStateAtIndexToIndexCompletion(int64_t from, int64_t to,
                                                     std::function<void(bool)> const& completion) {
  auto const count = static_cast<int64_t>(_tabStates.size());
  if (from == to) {
    if (completion) {
      completion(true);
    }
    return;
  }
  if (from < 0 || to >= count || to < 0 || from >= count) {
    if (completion) {
      completion(false);
    }
    return;
  }
  auto const moved = _tabStates[static_cast<std::size_t>(from)];
  _tabStates.erase(_tabStates.begin() + from);
  // The target counts positions after the erase: moving 0 to 2 in A B C D leaves B C D, then gives
  // B C A D.
  _tabStates.insert(_tabStates.begin() + to, moved);
  _currentTabState = moved;
  workspaceDidChange();
  if (completion) {
    completion(true);
  }
}

} // namespace zd
