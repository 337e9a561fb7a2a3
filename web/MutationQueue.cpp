// zdw::MutationQueue of MutationQueue.h (the optimistic view is in MutationProcessor.cpp).
#include "web/MutationQueue.h"

#include <algorithm>

#include "common/core/Streams.h"
#include "web/Mutation.h"
#include "web/RecordJSON.h"

namespace zdw {

namespace {

// Whether the identifier is nested under ancestor (ancestor is one of its parents).
bool offlineIdLiesUnder(hxc::String const& identifier, hxc::String const& ancestor) {
  hxc::String parent = Mutation::parentFolderIdFromOfflineId(identifier).first;
  for (uint64_t step = 0; parent.length() > 0 && step <= identifier.length(); ++step) {
    if (parent == ancestor) {
      return true;
    }
    parent = Mutation::parentFolderIdFromOfflineId(parent).first;
  }
  return false;
}

bool queueParameterNames(Mutation const& mutation, hxc::String const& current) {
  hxc::String value;
  if (mutation.stringParameter(Mutation::kParameterNameParentPubId, value) ||
      mutation.stringParameter(Mutation::kParameterNameNewParentFolderPubId, value)) {
    return value == current || offlineIdLiesUnder(value, current);
  }
  return false;
}

} // namespace

void MutationQueue::safeInit() {
  _mutations.clear();
}

std::shared_ptr<hxc::JSONObject> MutationQueue::jsonRepresentation() {
  auto array = std::make_shared<hxc::JSONArray>();
  array->elements.reserve(_mutations.size());
  for (auto const& mutation : _mutations) {
    array->elements.push_back(mutation->jsonRepresentation());
  }
  return array;
}

std::shared_ptr<hxc::BaseError<>>
MutationQueue::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  if (!recordjson::isArray(json)) {
    return hxc::makeError("Mutations data is of bad type: " +
                          hxc::String(recordjson::kindNumber(json)));
  }
  _mutations.clear();
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(json)->elements) {
    auto mutation = std::make_shared<Mutation>();
    if (auto error = mutation->initWithJSONRepresentation(element)) {
      return hxc::makeError("Failed to retrieve a valid mutation object from its data: " +
                            error->message);
    }
    _mutations.push_back(mutation);
  }
  return nullptr;
}

void MutationQueue::addMutation(std::shared_ptr<Mutation> const& mutation) {
  if (mutation) {
    _mutations.push_back(mutation);
  }
}

bool MutationQueue::removeMutation(std::shared_ptr<Mutation> const& mutation) {
  auto const found = std::find(_mutations.begin(), _mutations.end(), mutation);
  if (found == _mutations.end()) {
    return false;
  }
  _mutations.erase(found);
  return true;
}

// The walk behind both operations below. A tagged offline identifier is the object's alone and
// stays with it through moves, so the walk only has to find it and the identifiers nested under it.
// An untagged one (queued by earlier versions) needs more: the object is followed through every
// name it has had, since a move or rename gives it a new offline identifier while objects inside
// it keep identifiers built from the old one, so every earlier name still designates it (until a
// later create takes that name for another object, or another object moves into it). The last
// of the names is the one the object carries. visit is called for each affected mutation with the
// names the object had when it was reached.
template <typename Visit>
void queueWalkAffected(std::vector<std::shared_ptr<Mutation>> const& mutations,
                       hxc::String const& offlineId, Visit const& visit) {
  if (mutations.empty() || !Mutation::isStringOfflineId(offlineId) ||
      mutations.front()->objectPubId != offlineId) {
    return;
  }
  std::vector<hxc::String> names{offlineId};
  bool first = true;
  for (auto const& mutation : mutations) {
    auto const named = std::find(names.begin(), names.end(), mutation->objectPubId);
    if (!first && mutation->type == Mutation::kCreate && named != names.end()) {
      names.erase(named); // from here on that name belongs to another object
      continue;
    }
    first = false;
    bool const same = named != names.end();
    bool affected = same;
    for (size_t index = 0; !affected && index < names.size(); ++index) {
      affected = offlineIdLiesUnder(mutation->objectPubId, names[index]) ||
                 queueParameterNames(*mutation, names[index]);
    }
    // Another offline object moved or renamed into one of the old names takes it over.
    if (!same && (mutation->type == Mutation::kMove || mutation->type == Mutation::kUpdate) &&
        Mutation::isStringOfflineId(mutation->objectPubId)) {
      hxc::String const taken = mutation->nextOfflineIdAfterThis(mutation->objectPubId);
      if (auto const found = std::find(names.begin(), names.end(), taken);
          found != names.end() && taken != names.back()) {
        names.erase(found);
      }
    }
    if (!affected) {
      continue;
    }
    hxc::String const latest = names.back();
    visit(mutation, names);
    if (same) {
      if (mutation->type == Mutation::kDelete) {
        break;
      }
      // The name the object carries now goes last, also when it returns to an earlier one, so
      // that the name it just left can be taken over by another object (see above).
      hxc::String const next = mutation->nextOfflineIdAfterThis(latest);
      if (auto const known = std::find(names.begin(), names.end(), next); known != names.end()) {
        names.erase(known);
      }
      names.push_back(next);
    }
  }
}

std::vector<std::shared_ptr<Mutation>>
MutationQueue::mutationsAffectedByResolvingOfflineId(hxc::String const& offlineId) const {
  std::vector<std::shared_ptr<Mutation>> affected;
  queueWalkAffected(_mutations, offlineId,
                    [&affected](std::shared_ptr<Mutation> const& mutation,
                                std::vector<hxc::String> const&) { affected.push_back(mutation); });
  return affected;
}

std::shared_ptr<hxc::BaseError<>>
MutationQueue::updateOfflineIdToFirmId(hxc::String const& offlineId, hxc::String const& firmId) {
  return updateOfflineIdToNewId(offlineId, firmId);
}

std::shared_ptr<hxc::BaseError<>>
MutationQueue::updateOfflineIdToNewId(hxc::String const& existingId, hxc::String const& newId) {
  if (existingId.length() == 0 || newId.length() == 0) {
    return hxc::makeError("Bad existing or new offline id given to the update routine.");
  }
  // The names are gathered first (the walk computes them from the mutations as they stand), then
  // every affected mutation is rewritten from each name, newest first.
  std::vector<std::pair<std::shared_ptr<Mutation>, std::vector<hxc::String>>> plan;
  queueWalkAffected(
      _mutations, existingId,
      [&plan](std::shared_ptr<Mutation> const& mutation, std::vector<hxc::String> const& names) {
        plan.emplace_back(mutation, names);
      });
  for (auto const& [mutation, names] : plan) {
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      mutation->recursivelyUpdateOfflineIds(*name, newId);
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>>
MutationQueue::resolveMutation(std::shared_ptr<Mutation> const& dispatched,
                               std::shared_ptr<Mutation> const& echo) {
  if (_mutations.empty()) {
    hxc::cerr << "ERROR: Excess mutation asked to be resolved when no outstanding mutations exist "
                 "in the queue: "
              << (dispatched ? dispatched->jsonString() : hxc::String("null")) << '\n';
    hxc::cerr.flush();
    return hxc::makeError("All mutations have already been synced.");
  }
  if (!dispatched) {
    return hxc::makeError("Cannot resolve a nil mutation.");
  }
  auto const found = std::find(_mutations.begin(), _mutations.end(), dispatched);
  if (found == _mutations.end()) {
    hxc::cerr << "ERROR: Mutation asked to be resolved that does not exist in the queue: "
              << dispatched->jsonString() << '\n';
    hxc::cerr.flush();
    return hxc::makeError("Cannot resolve a mutation that does not exist in the mutation queue.");
  }
  if (found != _mutations.begin()) {
    return hxc::makeError(
        "Cannot resolve against a mutation other than the first one in the queue.");
  }
  if (echo) {
    if (dispatched->type == Mutation::kCreate && dispatched->objectPubId.length() > 0) {
      if (auto error = updateOfflineIdToFirmId(dispatched->objectPubId, echo->objectPubId)) {
        return hxc::makeError("Failed to update offline IDs to carry new name", error);
      }
    }
    if (auto error = dispatched->updateFromResponseMutationIfValid(echo)) {
      return hxc::makeError("Response mutation could not be absorbed into dispatched mutation",
                            error);
    }
  }
  _mutations.erase(_mutations.begin());
  return nullptr;
}

} // namespace zdw
