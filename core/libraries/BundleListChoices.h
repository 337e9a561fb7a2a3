// zd::BundleListChoices: the bundles the user chose, over a copy of the bundle list, stored in
// the settings under "bundle_choices". A bundle is selected when it is not optional, when it
// was chosen, or when a selected bundle depends on it.
//
// Owned by shared pointers; the settings store keeps one object for the whole process and
// reloads or clears it in place, so whoever observes it never holds a stale one.
// Threads: every member may be called from any thread. The chosen identifiers are guarded by
// the object's mutex and readers copy them under it; the lock is never held while the
// observable fires (observers run on the thread that made the change, normally the
// application queue).
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "core/libraries/BundleList.h"

namespace zd {

class BundleListChoices final : public hxc::JSONSerialisable, public hxc::BaseObservable<> {
public:
  explicit BundleListChoices(BundleList list);

  [[nodiscard]] BundleList const& baseList() const { return _baseList; }

  // Add or remove the bundle's identifier, then fire (also when nothing changed).
  void selectBundle(std::shared_ptr<BundleListBundle> const& bundle);
  void deselectBundle(std::shared_ptr<BundleListBundle> const& bundle);
  // Follows dependents through the list; a cycle of optional bundles ends the walk there.
  [[nodiscard]] bool bundleIsSelected(std::shared_ptr<BundleListBundle> const& bundle) const;
  // The identifiers of every selected bundle of the list, worked out in one walk (what asking
  // bundleIsSelected of each bundle answers, in time linear in the list and its dependencies).
  [[nodiscard]] std::set<hxc::String> selectedBundleIds() const;

  // A copy of the chosen identifiers, in hxc::String order.
  [[nodiscard]] std::set<hxc::String> chosenBundleIds() const;
  // Replaces the chosen identifiers in place and fires.
  void replaceChosenBundleIds(std::set<hxc::String> ids);

  // {"chosen_bundle_ids": [...]} in hxc::String order.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Errors: "JSON data does not contain a valid dictionary.", "JSON data does not contain valid
  // data (1)." (no key), "... (2)." (not an array), "Bundle list could not be parsed fully."
  // (an element that is not a string: the identifiers before it stay). Does not fire.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

private:
  [[nodiscard]] bool _isSelected(BundleListBundle const& bundle, std::set<hxc::String> const& chosen,
                                 std::set<BundleListBundle const*>& visiting) const;

  BundleList const _baseList;
  mutable std::mutex _mutex;
  std::set<hxc::String> _chosenBundleIds; // guarded by _mutex
};

} // namespace zd
