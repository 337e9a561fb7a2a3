// What the project window asks of the workspace controller to move around the project:
// zd::WorkspaceTabBarDataSource and zd::WorkspaceTabBarSelectionTarget, the tab bar's view of the
// project's tabs, and zd::JumpDelegate, the jumps of the sidebar, the issue list, the file
// browser and the output viewer. The workspace controller implements all three.
//
// Threads: application queue only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/core/String.h"
#include "core/workspace/WorkspaceTabState.h"

namespace zd {

class DocumentModel;
class DocumentModelLocation;
class FileSystemItem;

class WorkspaceTabBarDataSource {
public:
  virtual ~WorkspaceTabBarDataSource() = default;

  [[nodiscard]] virtual std::vector<std::shared_ptr<WorkspaceTabBarItemDataSource>> tabs() = 0;
  [[nodiscard]] virtual std::shared_ptr<WorkspaceTabBarItemDataSource> currentTab() = 0;
  // The bar hides itself while it has one tab and this answers true.
  [[nodiscard]] virtual bool hideTabBarForSingleTab() = 0;
  virtual void createNewTabForItem(std::shared_ptr<FileSystemItem> const& item) = 0;
  // A null item, or one that is not a tab of this project, means the current tab.
  virtual void duplicateTab(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) = 0;
  virtual void closeTab(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) = 0;
  // The bar's handlers: the tab list changed; the selected tab changed. Empty clears.
  virtual void setTabsMutationHandler(std::function<void()> handler) = 0;
  virtual void setTabSelectionUpdateHandler(std::function<void()> handler) = 0;
  virtual void moveTabAtIndex(int64_t from, int64_t to) = 0;
};

class WorkspaceTabBarSelectionTarget {
public:
  virtual ~WorkspaceTabBarSelectionTarget() = default;

  virtual void didSelectTabItem(std::shared_ptr<WorkspaceTabBarItemDataSource> const& item) = 0;
};

class JumpDelegate {
public:
  virtual ~JumpDelegate() = default;

  // Moves the output viewer to the place typeset from the location.
  virtual void synchronisePDFWithLocation(std::shared_ptr<DocumentModelLocation> const& location) = 0;
  // Shows the location, recorded in the tab's history or not. The completion, when it is
  // called, gets whether the jump took place; it is never called for a document that cannot be
  // shown or while no window is attached.
  virtual void jumpToLocation(std::shared_ptr<DocumentModelLocation> const& location, bool addToHistory,
                              std::function<void(bool)> const& completion) = 0;
  // Selects a whole line (counted from 0) of the project's document at the path.
  virtual void jumpToLineOfFile(int64_t line, hxc::String const& path) = 0;
  // Shows the file's document at its last selection.
  virtual void jumpToFileSystemItem(std::shared_ptr<FileSystemItem> const& item) = 0;
  virtual void switchFocusToEditor() = 0;
  // The newest tab showing the model, else a recorded jump to the model's start.
  virtual void jumpToLastLocationVisitedInModel(std::shared_ptr<DocumentModel> const& model) = 0;
};

} // namespace zd
