// zd::UserPermissionManager: the user's consent to three things typesetting may do (shell
// escape when the configuration is sensed, downloading package bundles, the cloud
// typesetter). Each policy's state is a setting (prompt, allowed, forbidden); a request for a
// policy still at prompt asks the user once with a Yes/No alert, stores the answer and hands
// it to the caller.
//
// Owned by shared pointers (globalManager for the process; tests make their own over their own
// settings). The prompt statuses live on the manager's serial queue; callbacks and settings
// writes run on the application queue.
// Prompt status of a policy: notAsked -> asking: a request queues the question;
// asking -> settled: the user answers; settled -> notAsked: the setting goes back to prompt.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/settings/SettingsEnumerations.h"

namespace hxc {
class Deferred;
class Queue;
} // namespace hxc

namespace zd {

class Settings;

enum EUserPermissionPolicy : int64_t {
  UserPermissionPolicyShellEscape = 0,
  UserPermissionPolicyBundleDownload = 1,
  UserPermissionPolicyCloudTypesetting = 2,
};

class UserPermissionManager : public std::enable_shared_from_this<UserPermissionManager> {
public:
  enum PromptStatus : int32_t { NotAsked = 0, Asking = 1, Settled = 2 };

  UserPermissionManager() = default;
  UserPermissionManager(UserPermissionManager const&) = delete;
  UserPermissionManager& operator=(UserPermissionManager const&) = delete;

  [[nodiscard]] static std::shared_ptr<UserPermissionManager> globalManager();

  // Makes the queue, follows the settings and reads each policy's status from them.
  void safeInit(std::shared_ptr<Settings> settings);

  // The policy's setting, read on the calling thread; 0 for an unknown policy.
  [[nodiscard]] EZDPolicyState getStateForPolicy(EUserPermissionPolicy policy) const;
  // Returns at once; the callback (may be empty) is called at most once, on the application
  // queue, with the state to act on: the stored one when the policy is settled or being asked,
  // else the user's answer.
  void presentUserWithPolicyDecision(EUserPermissionPolicy policy, std::function<void(EZDPolicyState)> callback);

private:
  void _initialisePolicy(EUserPermissionPolicy policy);
  void _updateFromSettings();
  void _updatePolicyFromSettings(EUserPermissionPolicy policy, EZDPolicyState state);
  void _presentUserWithPolicyDecision(EUserPermissionPolicy policy, std::function<void(EZDPolicyState)> callback);
  void _decisionReached(EUserPermissionPolicy policy, EZDPolicyState state, std::function<void(EZDPolicyState)> callback);

  std::shared_ptr<Settings> _settings;
  std::shared_ptr<hxc::Queue> _queue;
  std::map<EUserPermissionPolicy, PromptStatus> _promptStatuses; // on _queue after safeInit
  std::shared_ptr<hxc::Deferred> _settingsToken;                  // last: unregisters first
};

} // namespace zd
