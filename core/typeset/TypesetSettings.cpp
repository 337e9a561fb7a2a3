// Typeset settings: the relay of parameter changes and the JSON forms, old and new.
#include "core/typeset/TypesetSettings.h"

#include <algorithm>

namespace zd {

// Has to run before the other methods: until then the observable and the parameters are null, and
// both are dereferenced without a check. Calling it again installs a new observable, so observers
// of the earlier one hear nothing more from these settings.
void TypesetSettings::safeInit() {
  _observable = std::make_shared<hxc::BaseObservable<>>();
  _autosenseRequirementsOn = true;
  _params = std::make_shared<TypesetParams>();
  _params->safeInit();
  catchParamsNotifications();
}

// shared_from_this throws when no shared pointer owns the settings, so this cannot run from a
// constructor.
void TypesetSettings::catchParamsNotifications() {
  auto self = shared_from_this();
  // The settings own the parameters, whose observable keeps the block; a strong pointer captured
  // there would close a cycle and neither would be freed.
  std::weak_ptr<TypesetSettings> weak = self;
  _relay = _params->observable()->addObserverBlock([weak] {
    if (auto settings = weak.lock()) {
      settings->postChangeNotification();
    }
  });
}

void TypesetSettings::setAutosenseRequirementsOn(bool on) {
  if (_autosenseRequirementsOn == on) {
    return;
  }
  _autosenseRequirementsOn = on;
  postChangeNotification();
}

template <typename T>
static bool typesetSettingsOffers(std::vector<T> const& list, T value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Reached from the sensing switch and, through the relay, from parameter changes. Corrections come
// before the notify, so observers read parameters already in line.
void TypesetSettings::postChangeNotification() {
  // Inside a group the corrections are skipped along with the post, so a block may pass through
  // combinations that do not fit together.
  if (_params->changesGrouped()) {
    return;
  }
  auto& p = *_params;
  // Live behaviour overwrites the stored choices; nothing here restores them when the behaviour
  // changes back. An engine already in the family is kept, and of the formats only Context is
  // replaced.
  if (p.behaviour() == TypesetBehaviourLive) {
    if (!typesetEngineIsZendriTeXFamily(p.typesetEngine())) {
      p.setTypesetEngine(TypesetEngineZendriTeX);
    }
    p.setContainsWovenR(false);
    if (p.format() == TypesetFormatContext) {
      p.setFormat(TypesetFormatAutoSense);
    }
    p.setLocation(TypesetLocationLocal);
    p.setBibliographyEngine(BibliographyEngineZendriTeX);
    p.setIndexingEngine(IndexingEngineZendriTeX);
    p.setBuildScript(hxc::String());
    p.setShellEscape(false);
  } else {
    // The format is settled before the engine because the engine list depends on it: a format the
    // location does not offer becomes AutoSense, and the engine is then checked against the
    // AutoSense list.
    if (!typesetSettingsOffers(AvailableFormatsForLocation(p.location()), p.format())) {
      p.setFormat(TypesetFormatAutoSense);
    }
    if (!typesetSettingsOffers(AvailableTypesettingEngines(p.location(), p.format(), p.behaviour()),
                               p.typesetEngine())) {
      p.setTypesetEngine(TypesetEngineNone);
    }
    if (!typesetSettingsOffers(AvailableIndexingEngines(p.behaviour()), p.indexingEngine())) {
      p.setIndexingEngine(IndexingEngineAutoSense);
    }
  }
  _observable->notify();
}

void TypesetSettings::groupChanges(std::function<void()> const& block) {
  // The parameters' group: their one post at its end reaches the settings through the relay.
  _params->groupChanges(block);
}

std::shared_ptr<hxc::JSONObject> TypesetSettings::jsonRepresentation() {
  // A new dictionary over the same member objects: adding a key to the result leaves the other
  // dictionary alone, but the values are shared.
  return std::make_shared<hxc::JSONDictionary>(autogenJSONRepresentation()->members);
}

std::shared_ptr<hxc::JSONDictionary> TypesetSettings::autogenJSONRepresentation() const {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["autosense_requirements_on"] = std::make_shared<hxc::JSONBoolean>(_autosenseRequirementsOn);
  dictionary->members["params"] = _params->jsonRepresentation();
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> TypesetSettings::autogenInitWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("TypesetSettings::autogenInitWithJSONRepresentation: required dictionary");
  }
  std::shared_ptr<hxc::BaseError<>> error;
  _autosenseRequirementsOn = hxc::JSONSerialisable::boolForKey(json, "autosense_requirements_on", error);
  if (error) {
    return hxc::makeError(
        "TypesetSettings::autogenInitWithJSONRepresentation: failed to deserialise autosenseRequirementsOn", error);
  }
  auto dictionary = std::static_pointer_cast<hxc::JSONDictionary>(json);
  auto it = dictionary->members.find("params");
  if (it == dictionary->members.end()) {
    return hxc::makeError("TypesetSettings::autogenInitWithJSONRepresentation: did not find field when deserialising params");
  }
  // The relay still watches the previous parameters object after this, so the caller must run
  // catchParamsNotifications again. Pointers fetched earlier through params() keep referring to
  // the old object.
  _params = std::make_shared<TypesetParams>();
  if (auto paramsError = _params->initWithJSONRepresentation(it->second)) {
    return hxc::makeError("TypesetSettings::autogenInitWithJSONRepresentation: failed to deserialise params",
                          paramsError);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> TypesetSettings::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  safeInit();
  auto error = autogenInitWithJSONRepresentation(json);
  if (!error) {
    catchParamsNotifications();
    return nullptr;
  }
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("TypesetSettings::initWithJSONRepresentation: required dictionary");
  }
  auto dictionary = std::static_pointer_cast<hxc::JSONDictionary>(json);
  // The presence of "params" marks the newer form, so its own error is the one to report; only
  // without that key is the flat form tried.
  if (dictionary->members.count("params") > 0) {
    return error;
  }
  // The older flat form: the parameters' keys stand in the settings dictionary itself.
  _params = std::make_shared<TypesetParams>();
  if (_params->initWithJSONRepresentation(json)) {
    return hxc::makeError("TypesetSettings::initWithJSONRepresentation: failed to deserialise as old style dictionary");
  }
  std::shared_ptr<hxc::BaseError<>> behaviourError;
  int64_t behaviour = hxc::JSONSerialisable::integerForKey(json, "typeset_behaviour", behaviourError);
  if (behaviourError) {
    return behaviourError;
  }
  // Set before the relay is moved to these parameters, so loading neither posts nor corrects the
  // values; that first happens at the next change.
  _params->setBehaviour(TypesetBehaviourFromInteger(behaviour));
  catchParamsNotifications();
  return nullptr;
}

} // namespace zd
