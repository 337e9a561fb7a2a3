// zd::WorkspaceControllerDisplay: what the workspace controller asks of the project window. The
// window's adaptor implements it (holding the window weakly, doing nothing once it is gone);
// the controller drives the window only through it, and skips every call while none is bound.
//
// Threads: every operation is called on the application queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/display/WorkspaceDisplayTypesetState.h"
#include "core/workspace/Workspace.h"

namespace zd {

class DocumentCommon;
class EditorDisplayProtocol;
class GlobalSearchDisplay;
class TypesetConfig;
class TypesetJob;
class TypesetLog;
class WorkspaceOutputViewDisplay;

// Why the controller asks for access to a folder.
enum SSBSolicitationPurpose : int32_t {
  kSSBSolicitationPurposeSubfileInclusion = 0,
  kSSBSolicitationPurposeTypesetPDFWrite = 1,
  kSSBSolicitationPurposeViewParentFolder = 2,
  kSSBSolicitationPurposeDraggedPath = 3,
  kSSBSolicitationPurposeSharedTypesetLocation = 4,
};

// The user's answer to a folder-access request.
enum SSBSolicitationUserChoice : int32_t {
  kSSBSolicitationUserChoiceCancel = 0,
  kSSBSolicitationUserChoiceGrant = 1,
};

// The element of the window that takes the keyboard focus.
enum EZDFocussedElement : int32_t {
  kFocussedElementEditor = 0,
  kFocussedElementOutput = 1,
};

class WorkspaceControllerDisplay {
public:
  virtual ~WorkspaceControllerDisplay() = default;

  // The pages the viewer shows (location: the first page from 0).
  [[nodiscard]] virtual hxc::Range visiblePages() = 0;
  [[nodiscard]] virtual std::shared_ptr<WorkspaceOutputViewDisplay> outputDisplay() = 0;
  [[nodiscard]] virtual std::shared_ptr<EditorDisplayProtocol> editorDisplay() = 0;
  virtual void updateTitle() = 0;
  virtual void scrollToSelectedRange() = 0;
  virtual void refreshForwardBackDisplay() = 0;
  virtual void workspaceControllerSettingsUpdated() = 0;
  virtual void focusEditor() = 0;
  virtual void prepareForLocationJump() = 0;
  virtual void didJumpToLocation() = 0;
  // A null log clears the shown log.
  virtual void displayTypesetLog(std::shared_ptr<TypesetLog> const& log, hxc::String const& bibliographyLog) = 0;
  virtual void displayJobConfiguration(std::shared_ptr<TypesetConfig> const& configuration, bool localBuildScriptExists,
                                       bool couldTypesetWithZendriTeX) = 0;
  [[nodiscard]] virtual bool pdfExternallyDisplayed() = 0;
  [[nodiscard]] virtual bool capableOfSplitScreen() = 0;
  virtual void tabStatesUpdated() = 0;
  virtual void prepareToClose() = 0;
  virtual void warnNoTexLive() = 0;
  // The window runs `shown` on the application queue once it shows the state.
  virtual void setDisplayedTypesettingState(WorkspaceDisplayTypesetState const& state,
                                            std::function<void()> const& shown) = 0;
  virtual void didCompleteTypesetJob(std::shared_ptr<TypesetJob> const& job) = 0;
  [[nodiscard]] virtual bool projectOutlineVisible() = 0;
  virtual void setProjectOutlineVisible(bool visible) = 0;
  virtual void ensureTypesetLogVisible() = 0;
  virtual void ensureIssuesVisible() = 0;
  virtual void setVisibleDocument(std::shared_ptr<DocumentCommon> const& document) = 0;
  [[nodiscard]] virtual hxc::EProjectDisplayPaneLayout displayPaneLayout() = 0;
  virtual void setDisplayPaneLayout(hxc::EProjectDisplayPaneLayout layout) = 0;
  virtual void setFocussedElement(EZDFocussedElement element, bool bringWindowForward) = 0;
  virtual void notifySwitchingOutOfLiveTypesetMode() = 0;
  // A message over the window with a progress indicator (the second text beside it).
  virtual void showBlockingMessage(hxc::String const& title, hxc::String const& message) = 0;
  virtual void hideBlockingMessage() = 0;
  virtual void notifyLoadComplete() = 0;
  // Asks the user for access to a folder; the completion (on the application queue) gets the
  // answer, and is never called when the window does not show the request.
  virtual void suggestSolicitationOfSSBOnPath(hxc::String const& path, SSBSolicitationPurpose purpose,
                                              std::function<void(SSBSolicitationUserChoice)> const& completion) = 0;
  // The sidebar's search pane; null while the window has none.
  [[nodiscard]] virtual std::shared_ptr<GlobalSearchDisplay> globalSearchDisplay() { return nullptr; }
};

} // namespace zd
