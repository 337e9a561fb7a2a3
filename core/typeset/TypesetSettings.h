// zd::TypesetSettings: one project's typesetting choices as the user made them: the typeset
// parameters and the switch for sensing typesetting requirements from the sources. Saved in
// the project's workspace record (also read from the older flat form), and announcing every
// change, its parameters' changes included (a relay on the parameters' observable).
//
// No lock: one settings object and its parameters are used from one thread at a time.
// Notifications run synchronously on the changing thread. Must be owned by a shared pointer
// before safeInit (the relay holds the settings weakly).
#pragma once

#include <functional>
#include <memory>

#include "common/core/Deferred.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "core/typeset/TypesetParams.h"

namespace zd {

class TypesetSettings : public std::enable_shared_from_this<TypesetSettings>, public hxc::JSONSerialisable {
public:
  // New observable, sensing on, new parameters with the relay; posts nothing.
  void safeInit();
  // (Re)installs the relay on the current parameters' observable.
  void catchParamsNotifications();

  // The parameters themselves, not a copy.
  [[nodiscard]] std::shared_ptr<TypesetParams> params() const { return _params; }
  [[nodiscard]] bool autosenseRequirementsOn() const { return _autosenseRequirementsOn; }
  void setAutosenseRequirementsOn(bool on);
  // Brings the parameters back into line through their setters, then posts (unless grouped).
  void postChangeNotification();
  // The block with the settings' and the parameters' posting suspended (one counter, the
  // parameters'), then one post.
  void groupChanges(std::function<void()> const& block);
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }

  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // safeInit, then "autosense_requirements_on" and "params"; a dictionary without "params" is
  // read as the older flat form (the parameters' keys directly, and "typeset_behaviour").
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;
  [[nodiscard]] std::shared_ptr<hxc::JSONDictionary> autogenJSONRepresentation() const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> autogenInitWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json);

private:
  bool _autosenseRequirementsOn = true;
  std::shared_ptr<TypesetParams> _params;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  std::shared_ptr<hxc::Deferred> _relay;
};

} // namespace zd
