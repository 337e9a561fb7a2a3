// zd::UserPermissionManager: asking for consent once per policy and storing the answer.
#include "core/settings/UserPermissionManager.h"

#include <mutex>

#include "common/core/Deferred.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"

namespace zd {

namespace {

// Asks the user for consent to a policy and turns the answer into a setting. A request hops to the
// manager's queue, where the prompt status decides: a policy not yet asked about raises an alert,
// any other gets the stored setting back. The alert's buttons hop to that queue again to settle
// the status, then to the application queue to write the setting and call the caller back. A
// settings observer works the other way, so that a setting returned to prompt can be asked about
// again. safeInit has to come before any request, since it makes the queue and sets the settings.
hxc::String questionText(EUserPermissionPolicy policy) {
  switch (policy) {
  case UserPermissionPolicyShellEscape:
    return GLM()->shellEscapeWarning();
  case UserPermissionPolicyBundleDownload:
    return hxc::String("Zendri has determined that your document requires a bundle to be downloaded for ZendriTeX "
                       "to correctly typeset this document.  Zendri can do this automatically for you, but it will "
                       "use disk space (usually no more than 500MB).  Do you wish to allow Zendri to do this?  If "
                       "not, it is possible to download the bundles manually from the Preferences Window.");
  case UserPermissionPolicyCloudTypesetting:
    return hxc::String("Zendri has determined that your document requires the Cloud Typesetter to typeset "
                       "correctly.  This would require Zendri to transmit the document over the network to our "
                       "typeset servers, which although commonly used may not be acceptable in your case.  Do you "
                       "wish to allow Zendri to use the cloud typesetter for this and other documents when "
                       "configuring the typesetter automatically?");
  }
  // Each named policy returns above, so this is reached just for a value outside the enumeration.
  return hxc::String();
}

} // namespace

std::shared_ptr<UserPermissionManager> UserPermissionManager::globalManager() {
  static std::once_flag once;
  static std::shared_ptr<UserPermissionManager>* manager = nullptr;
  // Concurrent first callers wait here until safeInit has returned, so none gets a manager without
  // a queue. safeInit must not call globalManager itself, as it would wait on its own flag.
  std::call_once(once, [] {
    // The shared pointer is on the heap and not deleted, so the manager is not torn down with the
    // statics at exit.
    manager = new std::shared_ptr<UserPermissionManager>(std::make_shared<UserPermissionManager>());
    (*manager)->safeInit(Settings::sharedSettings());
  });
  return *manager;
}

void UserPermissionManager::safeInit(std::shared_ptr<Settings> settings) {
  // shared_from_this needs a shared pointer that already owns the object, which is why this work
  // is not in the constructor.
  std::weak_ptr<UserPermissionManager> weakSelf = shared_from_this();
  _settings = std::move(settings);
  _queue = hxc::QueueManager::createQueue();
  // The manager holds the token of this observer, so a strong capture would let the registration
  // keep its own owner alive.
  _settingsToken = _settings->observable()->addObserverBlock([weakSelf] {
    if (std::shared_ptr<UserPermissionManager> self = weakSelf.lock()) {
      self->_queue->dispatch([self] { self->_updateFromSettings(); });
    }
  });
  for (EUserPermissionPolicy policy :
       {UserPermissionPolicyShellEscape, UserPermissionPolicyBundleDownload, UserPermissionPolicyCloudTypesetting}) {
    _initialisePolicy(policy);
  }
  // Has an effect only if a setting went back to prompt after the loop read it.
  _updateFromSettings();
}

EZDPolicyState UserPermissionManager::getStateForPolicy(EUserPermissionPolicy policy) const {
  switch (policy) {
  case UserPermissionPolicyShellEscape:
    return _settings->shellEscapeAutoSenseSecurityPolicy();
  case UserPermissionPolicyBundleDownload:
    return _settings->zendritexDownloadPolicy();
  case UserPermissionPolicyCloudTypesetting:
    return _settings->cloudTypesetServerUsagePolicy();
  }
  return PolicyStatePrompt;
}

void UserPermissionManager::_initialisePolicy(EUserPermissionPolicy policy) {
  // Forbidden counts as settled just as allowed does: a refusal is not asked about again.
  _promptStatuses[policy] = getStateForPolicy(policy) != PolicyStatePrompt ? Settled : NotAsked;
}

void UserPermissionManager::_updateFromSettings() {
  _updatePolicyFromSettings(UserPermissionPolicyShellEscape, _settings->shellEscapeAutoSenseSecurityPolicy());
  _updatePolicyFromSettings(UserPermissionPolicyCloudTypesetting, _settings->cloudTypesetServerUsagePolicy());
  _updatePolicyFromSettings(UserPermissionPolicyBundleDownload, _settings->zendritexDownloadPolicy());
}

void UserPermissionManager::_updatePolicyFromSettings(EUserPermissionPolicy policy, EZDPolicyState state) {
  PromptStatus& status = _promptStatuses[policy];
  // Asking is left alone: the setting still reads prompt while the alert is up, and a reset then
  // would let a second alert open.
  if (state == PolicyStatePrompt && status == Settled) {
    status = NotAsked;
  }
}

void UserPermissionManager::presentUserWithPolicyDecision(EUserPermissionPolicy policy,
                                                          std::function<void(EZDPolicyState)> callback) {
  std::shared_ptr<UserPermissionManager> self = shared_from_this();
  // Checking the status and marking it as asking happen in one block on the serial queue, so two
  // requests at once cannot both find NotAsked.
  _queue->dispatch([self, policy, callback] { self->_presentUserWithPolicyDecision(policy, callback); });
}

void UserPermissionManager::_presentUserWithPolicyDecision(EUserPermissionPolicy policy,
                                                           std::function<void(EZDPolicyState)> callback) {
  PromptStatus& status = _promptStatuses[policy];
  std::shared_ptr<UserPermissionManager> self = shared_from_this();
  // A request made while the alert is open does not wait for the answer. It gets the setting as it
  // reads when the callback runs, which may still be prompt.
  if (status != NotAsked) {
    if (callback) {
      hxc::QueueManager::applicationQueue()->dispatch(
          [self, policy, callback] { callback(self->getStateForPolicy(policy)); });
    }
    return;
  }
  // Set before the alert is shown, so that the next request on the queue already finds the
  // question pending.
  status = Asking;
  // answer(state) builds the block for one button. The block goes back to the manager's queue
  // because _decisionReached changes the status map, which belongs to that queue.
  auto answer = [self, policy, callback](EZDPolicyState state) {
    return [self, policy, callback, state] {
      self->_queue->dispatch([self, policy, callback, state] { self->_decisionReached(policy, state, callback); });
    };
  };
  (void)UserAlert::alertWithTitleTextYesButtonNoButton(
      hxc::String("Confirm Usage Policy"), questionText(policy),
      Action::actionWithTitleIconBlock(GLM()->allow(), hxc::String(), answer(PolicyStateAllowed)),
      Action::actionWithTitleIconBlock(GLM()->forbid(), hxc::String(), answer(PolicyStateForbidden)));
}

void UserPermissionManager::_decisionReached(EUserPermissionPolicy policy, EZDPolicyState state,
                                             std::function<void(EZDPolicyState)> callback) {
  _promptStatuses[policy] = Settled;
  // The block below takes the settings, not the manager, so the answer is stored even if the
  // manager is gone by then.
  std::shared_ptr<Settings> settings = _settings;
  hxc::QueueManager::applicationQueue()->dispatch([settings, policy, state, callback] {
    switch (policy) {
    case UserPermissionPolicyShellEscape:
      settings->setShellEscapeAutoSenseSecurityPolicy(state);
      break;
    case UserPermissionPolicyBundleDownload:
      settings->setZendritexDownloadPolicy(state);
      break;
    case UserPermissionPolicyCloudTypesetting:
      settings->setCloudTypesetServerUsagePolicy(state);
      break;
    }
    // Called after the setter, with the answer itself rather than a fresh read of the setting.
    if (callback) {
      callback(state);
    }
  });
}

} // namespace zd
