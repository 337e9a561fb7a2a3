// WorkspaceController: the question whether the project's TeX Live runs may go without their
// sandbox, where bubblewrap cannot make one. Application queue.
#include "common/core/Streams.h"
#include "core/documents/DocumentCommon.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/typeset/TypesetConsentStore.h"
#include "core/typeset/TypesetController.h"
#include "core/workspace/WorkspaceController.h"

namespace zd {

// Asks the user whether a project may be typeset without the sandbox after a run was refused for
// want of one. The pending flag lets one question stand at a time, and each way out of the
// question puts it down again. "Allow" writes the consent for the root's folder and then starts a
// manual typeset, so the refused run is made good; "Forbid" records nothing. A project from the
// cloud or a link, or one with no folder, gets a notice without a choice.
void WorkspaceController::askToRunUnconfined(hxc::String const& reason) {
  auto root = rootDocumentCommon();
  if (!root || _unconfinedQuestionPending) {
    return; // one question at a time; the next run that is refused asks again
  }
  _unconfinedQuestionPending = true;
  hxc::String const document = root->fileDisplayName();
  // The consent is kept by folder: for a root at /home/a/paper/main.tex it is recorded for
  // /home/a/paper. A root that was never saved has no folder, which the test below catches.
  hxc::String const project = root->filePath().stringByDeletingLastPathComponent();
  hxc::String const what = hxc::String("The TeX Live route runs its programs in a sandbox, and ") + reason +
                           hxc::String(", so the document '") + document + hxc::String("' was not typeset.");
  if (_openedFromCloudOrURL || project.length() == 0 || !_consentStore) {
    (void)UserAlert::alertWithTitleText("Run Without a Sandbox?",
                                        what + " It was opened from the cloud or from a link, so Zendri does not run "
                                               "it without one. Save the project to a folder of your own to allow it "
                                               "there.");
    // This notice has no answer that could put the flag down later, so it is put down here.
    _unconfinedQuestionPending = false;
    return;
  }
  // The alert may stay up longer than the project: its actions hold the controller weakly and do
  // nothing once it is gone.
  std::weak_ptr<WorkspaceController> weak = shared_from_this();
  auto allow = Action::actionWithTitleIconBlock("Allow", hxc::String(), [weak, project] {
    auto controller = weak.lock();
    if (!controller) {
      return;
    }
    controller->_unconfinedQuestionPending = false;
    // The consent is recorded before the typeset below starts, so that the new run can find it.
    if (auto error = controller->_consentStore->recordUnconfinedRunConsent(project, true)) {
      hxc::cerr << "[ZDWorkspaceController askToRunUnconfined] " << error->message << std::endl;
    }
    if (auto typesetter = controller->_ownedTypesetController) {
      typesetter->initiateTypesetCompletion(TypesetBehaviourManual, {});
    }
  });
  auto forbid = Action::actionWithTitleIconBlock("Forbid", hxc::String(), [weak] {
    if (auto controller = weak.lock()) {
      controller->_unconfinedQuestionPending = false;
    }
  });
  (void)UserAlert::alertWithTitleTextYesButtonNoButton(
      "Run Without a Sandbox?",
      what + " Without it, the document and the programs it starts can read and change every file of your account, "
             "your hidden files too. Do you wish to run them without a sandbox for this project? Your answer is kept on "
             "this computer only.",
      allow, forbid);
}

} // namespace zd
