// ZDWorkspaceControllerDisplay: the project window controller's side of the core's workspace
// display, one method per operation of zd::WorkspaceControllerDisplay (the adaptor forwards each
// unchanged).
//
// editorDisplay (the window's editor adaptor), outputDisplay (the window's output views) and
// globalSearchDisplay (the controller itself) answer what the adaptor builds its three children
// over; they are asked once, when the adaptor is made.
//
// Threads: the main thread (the core's application queue).
#pragma once

#include <functional>
#include <memory>

#include "common/core/Range.h"
#include "common/core/String.h"
#include "core/workspace/WorkspaceControllerDisplay.h"

class ZDOSXPDFViewManager;

namespace zd {
class DocumentCommon;
class EditorDisplayProtocol;
class GlobalSearchDisplay;
class TypesetConfig;
class TypesetJob;
class TypesetLog;
} // namespace zd

class ZDWorkspaceControllerDisplay {
public:
  virtual ~ZDWorkspaceControllerDisplay() = default;

  [[nodiscard]] virtual std::weak_ptr<zd::GlobalSearchDisplay> globalSearchDisplay() = 0;
  [[nodiscard]] virtual hxc::Range visiblePages() = 0;
  [[nodiscard]] virtual ZDOSXPDFViewManager* outputDisplay() = 0;
  [[nodiscard]] virtual std::shared_ptr<zd::EditorDisplayProtocol> editorDisplay() = 0;
  virtual void updateTitle() = 0;
  virtual void scrollToSelectedRange() = 0;
  virtual void refreshForwardBackDisplay() = 0;
  virtual void workspaceControllerSettingsUpdated() = 0;
  virtual void focusEditor() = 0;
  virtual void prepareForLocationJump() = 0;
  virtual void didJumpToLocation() = 0;
  virtual void displayTypesetLog(std::shared_ptr<zd::TypesetLog> const& log, hxc::String const& bibtexLog) = 0;
  virtual void displayJobConfiguration(std::shared_ptr<zd::TypesetConfig> const& configuration,
                                       bool localBuildScriptExists, bool liveTypesetAvailable) = 0;
  [[nodiscard]] virtual bool pdfExternallyDisplayed() = 0;
  [[nodiscard]] virtual bool capableOfSplitScreen() = 0;
  virtual void tabStatesUpdated() = 0;
  virtual void prepareToClose() = 0;
  virtual void warnNoTexLive() = 0;
  virtual void setDisplayedTypesettingState(zd::WorkspaceDisplayTypesetState const& state,
                                            std::function<void()> const& completion) = 0;
  virtual void didCompleteTypesetJob(std::shared_ptr<zd::TypesetJob> const& job) = 0;
  [[nodiscard]] virtual bool projectOutlineVisible() = 0;
  virtual void setProjectOutlineVisible(bool visible) = 0;
  virtual void ensureTypesetLogVisible() = 0;
  virtual void ensureIssuesVisible() = 0;
  virtual void setVisibleDocument(std::shared_ptr<zd::DocumentCommon> const& document) = 0;
  [[nodiscard]] virtual hxc::EProjectDisplayPaneLayout displayPaneLayout() = 0;
  virtual void setDisplayPaneLayout(hxc::EProjectDisplayPaneLayout layout) = 0;
  virtual void setFocussedElement(zd::EZDFocussedElement element, bool bringWorkspaceInFocusIfNecessary) = 0;
  virtual void notifySwitchingOutOfLiveTypesetMode() = 0;
  virtual void showBlockingMessage(hxc::String const& title, hxc::String const& message) = 0;
  virtual void hideBlockingMessage() = 0;
  virtual void notifyLoadComplete() = 0;
  virtual void suggestSolicitationOfSSBOnPath(hxc::String const& path, zd::SSBSolicitationPurpose purpose,
                                              std::function<void(zd::SSBSolicitationUserChoice)> const& completion) = 0;
};
