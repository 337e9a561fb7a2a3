// zd::WorkspaceTabState: one tab of a project window: the editor position it shows, its
// browser-like history of editor positions (backward and forward stacks, top last) and the
// output viewer's position; zd::WorkspaceTabBarItemDataSource, what the tab bar asks of a tab.
//
// Used on the application queue only; no lock. Every setter and add operation runs the mutation
// handler (when set) and then fires the observable, which the workspace record observes to save
// itself. Removing and clearing fire nothing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "core/workspace/TabRecordTypes.h"

namespace zd {

class WorkspaceTabBarItemDataSource {
public:
  virtual hxc::String tabTitle() = 0;
  virtual hxc::String tabTooltip() = 0;
  virtual void setMutationHandler(std::function<void()> handler) = 0;

protected:
  WorkspaceTabBarItemDataSource() = default;
  ~WorkspaceTabBarItemDataSource() = default;
};

class WorkspaceTabState : public WorkspaceTabBarItemDataSource, public hxc::JSONSerialisable {
public:
  // Each editor-state stack keeps at most this many entries after an add.
  static constexpr std::size_t kMaximumStackDepth = 20;

  WorkspaceTabState() = default;
  WorkspaceTabState(WorkspaceTabState const&) = delete;
  WorkspaceTabState& operator=(WorkspaceTabState const&) = delete;

  // Line 0 without location, empty stacks and lists, the default viewer state, a new observable.
  // The mutation handler stays.
  void safeInit();

  [[nodiscard]] TabEditorState currentEditorState() const { return _currentEditorState; }
  [[nodiscard]] std::vector<TabEditorState> forwardEditorStates() const { return _forwardEditorStates; }
  [[nodiscard]] std::vector<TabEditorState> backwardEditorStates() const { return _backwardEditorStates; }
  [[nodiscard]] TabPDFViewState currentPDFState() const { return _currentPDFState; }
  [[nodiscard]] std::vector<TabPDFViewState> forwardPDFStates() const { return _forwardPDFStates; }
  [[nodiscard]] std::vector<TabPDFViewState> backwardPDFStates() const { return _backwardPDFStates; }

  void setCurrentEditorState(TabEditorState const& state);
  void setCurrentPDFState(TabPDFViewState const& state);
  // Pushes unless the top already equals the state; trims both stacks, runs the handler, fires.
  void safelyAddBackEditorState(TabEditorState const& state);
  void safelyAddForwardEditorState(TabEditorState const& state);
  // Callers call these only on a non-empty stack; an empty one is left alone.
  void removeLastBackwardEditorState();
  void removeLastForwardEditorState();
  void clearForwardEditorStateStack();
  // Drops the oldest entries of each stack beyond kMaximumStackDepth (backward first).
  void trimLocationStacks();

  // A new tab state with its own observable and no handler; the locations are shared.
  [[nodiscard]] std::shared_ptr<WorkspaceTabState> copy() const;

  // Empty without a location; "(New Tab)" for a model without a path; else the file name.
  hxc::String tabTitle() override;
  // Empty without a location (or without its model); else the model's whole path.
  hxc::String tabTooltip() override;
  void setMutationHandler(std::function<void()> handler) override;

  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // safeInit, then the six keys in order, stopping at the first failure (what was read stays).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

private:
  void _safelyAdd(std::vector<TabEditorState>& stack, TabEditorState const& state);
  void _announceChange();

  TabEditorState _currentEditorState;
  std::vector<TabEditorState> _forwardEditorStates;
  std::vector<TabEditorState> _backwardEditorStates;
  TabPDFViewState _currentPDFState;
  std::vector<TabPDFViewState> _forwardPDFStates;
  std::vector<TabPDFViewState> _backwardPDFStates;
  std::shared_ptr<hxc::BaseObservable<>> _observable = std::make_shared<hxc::BaseObservable<>>();
  std::function<void()> _mutationHandler;
};

} // namespace zd
