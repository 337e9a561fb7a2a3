// zd::WorkspaceControllerDisplayCocoaAdaptor: each slot loads the controller and forwards.
#include "ui/projectwindow/WorkspaceControllerDisplayCocoaAdaptor.h"

#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"

namespace zd {

std::shared_ptr<hxc::BaseError<>> WorkspaceControllerDisplayCocoaAdaptor::safeInit(
    std::shared_ptr<ZDWorkspaceControllerDisplay> const& target) {
  _target = target;
  if (!target) {
    return nullptr;
  }
  _editorAdaptor = target->editorDisplay();
  _outputAdaptor = std::make_shared<WorkspaceOutputViewDisplayCocoaAdaptor>(target->outputDisplay());
  _globalSearchAdaptor = std::make_shared<GlobalSearchDisplayCocoaAdaptor>(target->globalSearchDisplay());
  return nullptr;
}

hxc::Range WorkspaceControllerDisplayCocoaAdaptor::visiblePages() {
  auto target = _target.lock();
  return target ? target->visiblePages() : hxc::Range(0, 0);
}

void WorkspaceControllerDisplayCocoaAdaptor::updateTitle() {
  if (auto target = _target.lock()) {
    target->updateTitle();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::scrollToSelectedRange() {
  if (auto target = _target.lock()) {
    target->scrollToSelectedRange();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::refreshForwardBackDisplay() {
  if (auto target = _target.lock()) {
    target->refreshForwardBackDisplay();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::workspaceControllerSettingsUpdated() {
  if (auto target = _target.lock()) {
    target->workspaceControllerSettingsUpdated();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::focusEditor() {
  if (auto target = _target.lock()) {
    target->focusEditor();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::prepareForLocationJump() {
  if (auto target = _target.lock()) {
    target->prepareForLocationJump();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::didJumpToLocation() {
  if (auto target = _target.lock()) {
    target->didJumpToLocation();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::displayTypesetLog(std::shared_ptr<TypesetLog> const& log,
                                                                hxc::String const& bibliographyLog) {
  if (auto target = _target.lock()) {
    target->displayTypesetLog(log, bibliographyLog);
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::displayJobConfiguration(std::shared_ptr<TypesetConfig> const& configuration,
                                                                      bool localBuildScriptExists,
                                                                      bool couldTypesetWithZendriTeX) {
  if (auto target = _target.lock()) {
    target->displayJobConfiguration(configuration, localBuildScriptExists, couldTypesetWithZendriTeX);
  }
}

bool WorkspaceControllerDisplayCocoaAdaptor::pdfExternallyDisplayed() {
  auto target = _target.lock();
  return target && target->pdfExternallyDisplayed();
}

bool WorkspaceControllerDisplayCocoaAdaptor::capableOfSplitScreen() {
  auto target = _target.lock();
  return target && target->capableOfSplitScreen();
}

void WorkspaceControllerDisplayCocoaAdaptor::tabStatesUpdated() {
  if (auto target = _target.lock()) {
    target->tabStatesUpdated();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::prepareToClose() {
  if (auto target = _target.lock()) {
    target->prepareToClose();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::warnNoTexLive() {
  if (auto target = _target.lock()) {
    target->warnNoTexLive();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::setDisplayedTypesettingState(WorkspaceDisplayTypesetState const& state,
                                                                           std::function<void()> const& shown) {
  if (auto target = _target.lock()) {
    target->setDisplayedTypesettingState(state, shown);
    return;
  }
  // Nothing to show it in: the core's continuation goes on at once.
  if (shown) {
    shown();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::didCompleteTypesetJob(std::shared_ptr<TypesetJob> const& job) {
  if (auto target = _target.lock()) {
    target->didCompleteTypesetJob(job);
  }
}

bool WorkspaceControllerDisplayCocoaAdaptor::projectOutlineVisible() {
  auto target = _target.lock();
  return target && target->projectOutlineVisible();
}

void WorkspaceControllerDisplayCocoaAdaptor::setProjectOutlineVisible(bool visible) {
  if (auto target = _target.lock()) {
    target->setProjectOutlineVisible(visible);
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::ensureTypesetLogVisible() {
  if (auto target = _target.lock()) {
    target->ensureTypesetLogVisible();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::ensureIssuesVisible() {
  if (auto target = _target.lock()) {
    target->ensureIssuesVisible();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::setVisibleDocument(std::shared_ptr<DocumentCommon> const& document) {
  if (auto target = _target.lock()) {
    target->setVisibleDocument(document);
  }
}

hxc::EProjectDisplayPaneLayout WorkspaceControllerDisplayCocoaAdaptor::displayPaneLayout() {
  auto target = _target.lock();
  return target ? target->displayPaneLayout() : static_cast<hxc::EProjectDisplayPaneLayout>(0);
}

void WorkspaceControllerDisplayCocoaAdaptor::setDisplayPaneLayout(hxc::EProjectDisplayPaneLayout layout) {
  if (auto target = _target.lock()) {
    target->setDisplayPaneLayout(layout);
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::setFocussedElement(EZDFocussedElement element, bool bringWindowForward) {
  if (auto target = _target.lock()) {
    target->setFocussedElement(element, bringWindowForward);
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::notifySwitchingOutOfLiveTypesetMode() {
  if (auto target = _target.lock()) {
    target->notifySwitchingOutOfLiveTypesetMode();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::showBlockingMessage(hxc::String const& title, hxc::String const& message) {
  if (auto target = _target.lock()) {
    target->showBlockingMessage(title, message);
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::hideBlockingMessage() {
  if (auto target = _target.lock()) {
    target->hideBlockingMessage();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::notifyLoadComplete() {
  if (auto target = _target.lock()) {
    target->notifyLoadComplete();
  }
}

void WorkspaceControllerDisplayCocoaAdaptor::suggestSolicitationOfSSBOnPath(
    hxc::String const& path, SSBSolicitationPurpose purpose,
    std::function<void(SSBSolicitationUserChoice)> const& completion) {
  if (auto target = _target.lock()) {
    target->suggestSolicitationOfSSBOnPath(path, purpose, completion);
    return;
  }
  // No window to ask in: the request counts as cancelled.
  if (completion) {
    completion(kSSBSolicitationUserChoiceCancel);
  }
}

} // namespace zd
