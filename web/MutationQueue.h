// zdw::MutationQueue: the persisted first-in-first-out list of a cache's mutations that the web
// service has not confirmed yet. New mutations go to the tail; only the head is sent and
// resolved. Resolving a create rewrites its offline identifier to the service's identifier in
// every later mutation that names the object or something inside it. Also builds the optimistic
// view of the projects (MutationProcessor.h).
//
// No lock: the owning cache calls every operation with its mutex held.
#pragma once

#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/String.h"

namespace zdw {

class Mutation;
class Project;

class MutationQueue final : public hxc::JSONSerialisable {
public:
  void safeInit();

  // The array of the mutations' JSON forms, head first.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // "Mutations data is of bad type: " + kind, "Failed to retrieve a valid mutation object from
  // its data: " + cause (the mutations before the bad one stay).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) override;

  [[nodiscard]] std::vector<std::shared_ptr<Mutation>> mutations() const { return _mutations; }
  [[nodiscard]] size_t count() const { return _mutations.size(); }
  [[nodiscard]] std::shared_ptr<Mutation> head() const {
    return _mutations.empty() ? nullptr : _mutations.front();
  }
  // Appends; null is ignored.
  void addMutation(std::shared_ptr<Mutation> const& mutation);
  // Removes that very mutation (pointer identity) wherever it stands; false when absent. Used
  // to take back a mutation whose queueing could not be saved, and to park or fail mutations.
  bool removeMutation(std::shared_ptr<Mutation> const& mutation);

  // Resolves and removes the head (see the class comment); a null echo removes it without
  // rewriting anything.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  resolveMutation(std::shared_ptr<Mutation> const& dispatched,
                  std::shared_ptr<Mutation> const& echo);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  updateOfflineIdToFirmId(hxc::String const& offlineId, hxc::String const& firmId);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  updateOfflineIdToNewId(hxc::String const& existingId, hxc::String const& newId);
  // The queued mutations (not copies) that follow from the head's offline identifier: the head,
  // later mutations of the same object (followed through its moves) up to its delete, and those
  // that name it, or a folder inside it, as parent.
  [[nodiscard]] std::vector<std::shared_ptr<Mutation>>
  mutationsAffectedByResolvingOfflineId(hxc::String const& offlineId) const;

  // The optimistic view: copies of the projects with every queued mutation applied in order.
  [[nodiscard]] std::vector<std::shared_ptr<Project>>
  projectsByApplyingMutations(std::vector<std::shared_ptr<Project>> const& projects) const;

private:
  std::vector<std::shared_ptr<Mutation>> _mutations;
};

} // namespace zdw
