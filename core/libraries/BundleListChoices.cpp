// zd::BundleListChoices: the user's bundle choices, their selection rule and JSON form.
#include "core/libraries/BundleListChoices.h"

#include <map>
#include <vector>

#include <algorithm>

namespace zd {

BundleListChoices::BundleListChoices(BundleList list) : _baseList(std::move(list)) {}

void BundleListChoices::selectBundle(std::shared_ptr<BundleListBundle> const& bundle) {
  if (bundle) {
    std::lock_guard<std::mutex> lock(_mutex);
    _chosenBundleIds.insert(bundle->identifier);
  }
  // Called after the lock's scope has ended, so an observer may read the choices without
  // deadlocking on the mutex. It is also called when the bundle is null or was already chosen.
  notify();
}

void BundleListChoices::deselectBundle(std::shared_ptr<BundleListBundle> const& bundle) {
  if (bundle) {
    std::lock_guard<std::mutex> lock(_mutex);
    _chosenBundleIds.erase(bundle->identifier);
  }
  notify();
}

std::set<hxc::String> BundleListChoices::chosenBundleIds() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _chosenBundleIds;
}

void BundleListChoices::replaceChosenBundleIds(std::set<hxc::String> ids) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // The identifiers are not checked against the list; one that names no bundle is stored but
    // selects nothing.
    _chosenBundleIds = std::move(ids);
  }
  notify();
}

bool BundleListChoices::bundleIsSelected(std::shared_ptr<BundleListBundle> const& bundle) const {
  if (!bundle) {
    return false;
  }
  // A single copy serves the whole walk, so a change made by another thread meanwhile cannot mix
  // two sets of choices in one answer.
  std::set<hxc::String> const chosen = chosenBundleIds();
  std::set<BundleListBundle const*> visiting;
  return _isSelected(*bundle, chosen, visiting);
}

// Answers for the whole list at once, walking down from the bundles to their dependencies, where
// _isSelected climbs from one bundle to its dependents. If A is required, A needs B and B needs C,
// the set grows from A to A and B, then to A, B and C.
std::set<hxc::String> BundleListChoices::selectedBundleIds() const {
  std::set<hxc::String> const chosen = chosenBundleIds();
  std::map<hxc::String, BundleListBundle const*> byIdentifier;
  for (auto const& bundle : _baseList.bundles()) {
    byIdentifier.emplace(bundle->identifier, bundle.get()); // the first of an identifier, as the list finds it
  }
  // From the bundles selected by themselves (required or chosen) down their dependencies.
  std::set<hxc::String> selected;
  std::vector<BundleListBundle const*> pending;
  for (auto const& bundle : _baseList.bundles()) {
    if ((!bundle->isOptional || chosen.count(bundle->identifier) != 0) && selected.insert(bundle->identifier).second) {
      pending.push_back(bundle.get());
    }
  }
  while (!pending.empty()) {
    BundleListBundle const* bundle = pending.back();
    pending.pop_back();
    for (auto const& need : bundle->dependencies) {
      auto const found = byIdentifier.find(need);
      // Dependencies that name no bundle in the list are dropped. The insert also ends cycles: an
      // identifier already selected is not queued again.
      if (found != byIdentifier.end() && selected.insert(need).second) {
        pending.push_back(found->second);
      }
    }
  }
  return selected;
}

// Selected means required, chosen, or needed by a selected bundle. For an optional C needed by B,
// which a required A needs, the calls go C, B, A, and A's true is passed back down.
bool BundleListChoices::_isSelected(BundleListBundle const& bundle, std::set<hxc::String> const& chosen,
                                    std::set<BundleListBundle const*>& visiting) const {
  if (!bundle.isOptional || chosen.count(bundle.identifier) != 0) {
    return true;
  }
  // A bundle already on the path of dependents is being decided further up: asking it again
  // would only go round the cycle.
  if (!visiting.insert(&bundle).second) {
    return false;
  }
  for (auto const& dependent : _baseList.bundles()) {
    auto const& needs = dependent->dependencies;
    if (std::find(needs.begin(), needs.end(), bundle.identifier) != needs.end() &&
        _isSelected(*dependent, chosen, visiting)) {
      return true;
    }
  }
  return false;
}

std::shared_ptr<hxc::JSONObject> BundleListChoices::jsonRepresentation() {
  auto ids = std::make_shared<hxc::JSONArray>();
  // The loop runs over a copy, without the lock, in the set's order, so equal choices give the
  // same array.
  for (auto const& id : chosenBundleIds()) {
    ids->elements.push_back(std::make_shared<hxc::JSONString>(id));
  }
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members[hxc::String("chosen_bundle_ids")] = ids;
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> BundleListChoices::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  // The early returns from here on leave the present choices untouched.
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("JSON data does not contain a valid dictionary.");
  }
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(json)->members;
  auto it = members.find(hxc::String("chosen_bundle_ids"));
  if (it == members.end()) {
    return hxc::makeError("JSON data does not contain valid data (1).");
  }
  if (!it->second || it->second->type() != hxc::JSONObject::Type::Array) {
    return hxc::makeError("JSON data does not contain valid data (2).");
  }
  std::set<hxc::String> ids;
  std::shared_ptr<hxc::BaseError<>> error;
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(it->second)->elements) {
    if (!element || element->type() != hxc::JSONObject::Type::String) {
      // Identifiers read before the faulty element are kept: from "a", 5, "b" only "a" is stored,
      // and the error is returned as well. A caller that gets this error has therefore still had
      // its choices replaced.
      error = hxc::makeError("Bundle list could not be parsed fully.");
      break;
    }
    ids.insert(std::static_pointer_cast<hxc::JSONString>(element)->value);
  }
  // Unlike the other setters, this one does not notify.
  std::lock_guard<std::mutex> lock(_mutex);
  _chosenBundleIds = std::move(ids);
  return error;
}

} // namespace zd
