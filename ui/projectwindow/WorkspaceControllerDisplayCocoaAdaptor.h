// zd::WorkspaceControllerDisplayCocoaAdaptor: the core's workspace display over a project window
// controller. Every operation goes to the controller through a weak reference, arguments
// unchanged; the core may keep the adaptor longer than the window lives.
//
// Once the controller is gone: commands do nothing, queries answer false, 0 or the empty range,
// and a completion passed in is still called, at once (the typesetting state's with nothing
// shown, a folder-access request's with the answer "cancel"), so that a core continuation never
// waits for a window that closed in the middle of a typeset.
//
// The adaptor owns the three children through which the core reaches the editor, the output
// views and the search results; they are made once, in safeInit, and answered unchanged for the
// adaptor's whole life, also after the controller is gone (each then does nothing itself).
//
// Threads: the application queue (the main thread); no slot locks, queues or caches anything.
// Ownership: shared; made by the window controller and kept by the workspace controller.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "core/workspace/WorkspaceControllerDisplay.h"
#include "ui/projectwindow/ZDWorkspaceControllerDisplay.h"

namespace zd {

class WorkspaceControllerDisplayCocoaAdaptor final : public WorkspaceControllerDisplay {
public:
  // Keeps the target weakly and builds the children: the editor's, the output views' and the
  // search results', in that order. Reports no error.
  std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<ZDWorkspaceControllerDisplay> const& target);

  [[nodiscard]] std::shared_ptr<GlobalSearchDisplay> globalSearchDisplay() override { return _globalSearchAdaptor; }
  [[nodiscard]] hxc::Range visiblePages() override;
  [[nodiscard]] std::shared_ptr<WorkspaceOutputViewDisplay> outputDisplay() override { return _outputAdaptor; }
  [[nodiscard]] std::shared_ptr<EditorDisplayProtocol> editorDisplay() override { return _editorAdaptor; }
  void updateTitle() override;
  void scrollToSelectedRange() override;
  void refreshForwardBackDisplay() override;
  void workspaceControllerSettingsUpdated() override;
  void focusEditor() override;
  void prepareForLocationJump() override;
  void didJumpToLocation() override;
  void displayTypesetLog(std::shared_ptr<TypesetLog> const& log, hxc::String const& bibliographyLog) override;
  void displayJobConfiguration(std::shared_ptr<TypesetConfig> const& configuration, bool localBuildScriptExists,
                               bool couldTypesetWithZendriTeX) override;
  [[nodiscard]] bool pdfExternallyDisplayed() override;
  [[nodiscard]] bool capableOfSplitScreen() override;
  void tabStatesUpdated() override;
  void prepareToClose() override;
  void warnNoTexLive() override;
  void setDisplayedTypesettingState(WorkspaceDisplayTypesetState const& state,
                                    std::function<void()> const& shown) override;
  void didCompleteTypesetJob(std::shared_ptr<TypesetJob> const& job) override;
  [[nodiscard]] bool projectOutlineVisible() override;
  void setProjectOutlineVisible(bool visible) override;
  void ensureTypesetLogVisible() override;
  void ensureIssuesVisible() override;
  void setVisibleDocument(std::shared_ptr<DocumentCommon> const& document) override;
  [[nodiscard]] hxc::EProjectDisplayPaneLayout displayPaneLayout() override;
  void setDisplayPaneLayout(hxc::EProjectDisplayPaneLayout layout) override;
  void setFocussedElement(EZDFocussedElement element, bool bringWindowForward) override;
  void notifySwitchingOutOfLiveTypesetMode() override;
  void showBlockingMessage(hxc::String const& title, hxc::String const& message) override;
  void hideBlockingMessage() override;
  void notifyLoadComplete() override;
  void suggestSolicitationOfSSBOnPath(hxc::String const& path, SSBSolicitationPurpose purpose,
                                      std::function<void(SSBSolicitationUserChoice)> const& completion) override;

  // Whether the window controller still exists.
  [[nodiscard]] bool hasTarget() const { return !_target.expired(); }

private:
  std::weak_ptr<ZDWorkspaceControllerDisplay> _target;
  std::shared_ptr<WorkspaceOutputViewDisplay> _outputAdaptor;
  std::shared_ptr<EditorDisplayProtocol> _editorAdaptor;
  std::shared_ptr<GlobalSearchDisplay> _globalSearchAdaptor;
};

} // namespace zd
