// Typeset parameters: members, consistency rules, change grouping and the JSON form.
#include "core/typeset/TypesetParams.h"

#include <algorithm>

#include "core/settings/Settings.h"

namespace zd {

// Holds one project's typeset settings, turns them into JSON and back, and repairs combinations
// that do not fit together. A setter that finds a difference stores the value and calls
// postChangeNotification, which normalises first and then notifies; groupChanges holds both back
// until the outermost group ends. Loading writes the members directly, so a loaded combination is
// neither normalised nor announced until the next change. Copying goes through the JSON form, so a
// new member has to be added to both the writer and the reader to be copied.
static bool typesetParamsListHas(auto const& list, auto value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void TypesetParams::safeInit() {
  auto settings = Settings::sharedSettings();
  _format = TypesetFormatAutoSense;
  _typesetEngine = TypesetEngineNone;
  _hiddenDirectory = settings->hideIntermediateTypesetFiles();
  _shellEscape = false;
  _containsWovenR = false;
  _bibliographyEngine = BibliographyEngineAutoSense;
  _bibliographyRuns.clear();
  _indexingEngine = IndexingEngineAutoSense;
  _indexerRuns.clear();
  _buildScript = hxc::String();
  _xindyLanguage = hxc::String();
  _xindyCodepage = hxc::String();
  _wovenRFlavour = WovenRFlavourAutoSense;
  _indexOrdering = settings->indexOrdering();
  // Observers of the previous observable hear nothing more from this object, so they have to
  // subscribe again after a load or an init.
  _observable = std::make_shared<hxc::BaseObservable<>>();
  _groupingDepth = 0;
}

// Returns null on success. The runs are built anew from the JSON, so unlike the lists the getters
// hand out, the copy shares no run objects with the other.
std::shared_ptr<hxc::BaseError<>> TypesetParams::init(std::shared_ptr<TypesetParams> const& other) {
  if (!other) {
    return hxc::makeError("Cannot replicate nil typeset params.");
  }
  auto json = other->jsonRepresentation();
  if (!json) {
    return hxc::makeError("Failed to create JSON representation from non-nil typeset params.");
  }
  if (auto error = initWithJSONRepresentation(json)) {
    return hxc::makeError(hxc::String("Failed to init typeset setting from given typeset params: ") + error->message);
  }
  return nullptr;
}

std::shared_ptr<hxc::JSONObject> TypesetParams::jsonRepresentation() {
  auto generated = autogenJSONRepresentation();
  return std::make_shared<hxc::JSONDictionary>(generated->members);
}

// Enumerations are written as their integers, so renumbering an enumerator changes the meaning of
// stored projects. Keys and value types have to stay in step with
// autogenInitWithJSONRepresentation.
std::shared_ptr<hxc::JSONDictionary> TypesetParams::autogenJSONRepresentation() const {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  auto& members = dictionary->members;
  members["format"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_format));
  members["typeset_engine"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_typesetEngine));
  members["hidden_directory"] = std::make_shared<hxc::JSONBoolean>(_hiddenDirectory);
  members["shell_escape"] = std::make_shared<hxc::JSONBoolean>(_shellEscape);
  members["contains_woven_r"] = std::make_shared<hxc::JSONBoolean>(_containsWovenR);
  members["bibliography_engine"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_bibliographyEngine));
  auto bibliographyRuns = std::make_shared<hxc::JSONArray>();
  // Entries must not be null, since each run writes its own JSON. The array keeps the list's
  // order, and so does the reader.
  for (auto const& run : _bibliographyRuns) {
    bibliographyRuns->elements.push_back(run->jsonRepresentation());
  }
  members["bibliography_runs"] = bibliographyRuns;
  members["indexing_engine"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_indexingEngine));
  auto indexerRuns = std::make_shared<hxc::JSONArray>();
  for (auto const& run : _indexerRuns) {
    indexerRuns->elements.push_back(run->jsonRepresentation());
  }
  members["indexer_runs"] = indexerRuns;
  members["build_script"] = std::make_shared<hxc::JSONString>(_buildScript);
  members["xindy_language"] = std::make_shared<hxc::JSONString>(_xindyLanguage);
  members["xindy_codepage"] = std::make_shared<hxc::JSONString>(_xindyCodepage);
  members["location"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_location));
  members["behaviour"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_behaviour));
  members["woven_r_flavour"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_wovenRFlavour));
  members["index_ordering"] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_indexOrdering));
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> TypesetParams::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  // The reset comes before the check, so even refused JSON costs the object its old values and its
  // observable; location and behaviour keep theirs.
  safeInit();
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("Cannot init typeset params off non-dic JSON object.");
  }
  auto dictionary = std::static_pointer_cast<hxc::JSONDictionary>(json);
  auto it = dictionary->members.find("build_script");
  if (it != dictionary->members.end() && it->second && it->second->type() == hxc::JSONObject::Type::Null) {
    // The null is replaced in a copy, so the caller's dictionary stays as it was. A missing key is
    // not covered and goes on to the reader unchanged.
    auto copy = std::make_shared<hxc::JSONDictionary>(dictionary->members);
    copy->members["build_script"] = std::make_shared<hxc::JSONString>(hxc::String());
    return autogenInitWithJSONRepresentation(copy);
  }
  return autogenInitWithJSONRepresentation(json);
}

namespace {
constexpr char const* kTypesetParamsReader = "TypesetParams::autogenInitWithJSONRepresentation: ";
} // namespace

// Reads the array under key into runs and returns null on success. The name serves the error
// messages alone. A missing key is an error, while an empty array loads as no runs.
template <typename Run>
static std::shared_ptr<hxc::BaseError<>> typesetParamsReadRuns(std::shared_ptr<hxc::JSONDictionary> const& dictionary,
                                                               char const* key, char const* name,
                                                               std::vector<std::shared_ptr<Run>>& runs) {
  auto it = dictionary->members.find(key);
  if (it == dictionary->members.end()) {
    return hxc::makeError(hxc::String(kTypesetParamsReader) + "did not find field when deserialising " + name);
  }
  if (!it->second || it->second->type() != hxc::JSONObject::Type::Array) {
    return hxc::makeError(hxc::String(kTypesetParamsReader) + "did not find array for " + name);
  }
  // Cleared once the array is known to exist, so a missing key leaves the list alone. A bad
  // element does not: if the second of three fails, runs is left holding the first.
  runs.clear();
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(it->second)->elements) {
    auto run = std::make_shared<Run>();
    if (auto error = run->initWithJSONRepresentation(element)) {
      return hxc::makeError(hxc::String(kTypesetParamsReader) + "failed to deserialise array instance " + name, error);
    }
    runs.push_back(run);
  }
  return nullptr;
}

// Reads the fields in a fixed order and stops at the first failure. Fields before it are then
// loaded and later ones are not, so an object whose load returned an error holds a mixture.
std::shared_ptr<hxc::BaseError<>> TypesetParams::autogenInitWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  if (!json || json->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError(hxc::String(kTypesetParamsReader) + "required dictionary");
  }
  auto dictionary = std::static_pointer_cast<hxc::JSONDictionary>(json);
  std::shared_ptr<hxc::BaseError<>> error;
  // Captures error by reference, so the message carries the error of the read that has just failed
  // as its cause.
  auto failed = [&](char const* name) {
    return hxc::makeError(hxc::String(kTypesetParamsReader) + "failed to deserialise " + name, error);
  };
  using S = hxc::JSONSerialisable;
  // The same error variable serves the whole sequence, so each read is followed by its own test.
  // The member is assigned before that test, so the failing field may have changed too.
  _format = TypesetFormatFromInteger(S::integerForKey(json, "format", error));
  if (error) return failed("format");
  _typesetEngine = TypesetEngineFromInteger(S::integerForKey(json, "typeset_engine", error));
  if (error) return failed("typesetEngine");
  _hiddenDirectory = S::boolForKey(json, "hidden_directory", error);
  if (error) return failed("hiddenDirectory");
  _shellEscape = S::boolForKey(json, "shell_escape", error);
  if (error) return failed("shellEscape");
  _containsWovenR = S::boolForKey(json, "contains_woven_r", error);
  if (error) return failed("containsWovenR");
  _bibliographyEngine = BibliographyEngineFromInteger(S::integerForKey(json, "bibliography_engine", error));
  if (error) return failed("bibliographyEngine");
  if (auto runError = typesetParamsReadRuns(dictionary, "bibliography_runs", "bibliographyRuns", _bibliographyRuns)) {
    return runError;
  }
  _indexingEngine = IndexingEngineFromInteger(S::integerForKey(json, "indexing_engine", error));
  if (error) return failed("indexingEngine");
  if (auto runError = typesetParamsReadRuns(dictionary, "indexer_runs", "indexerRuns", _indexerRuns)) {
    return runError;
  }
  _buildScript = S::stringForKey(json, "build_script", error);
  if (error) return failed("buildScript");
  _xindyLanguage = S::stringForKey(json, "xindy_language", error);
  if (error) return failed("xindyLanguage");
  _xindyCodepage = S::stringForKey(json, "xindy_codepage", error);
  if (error) return failed("xindyCodepage");
  _location = TypesetLocationFromInteger(S::integerForKey(json, "location", error));
  if (error) return failed("location");
  _behaviour = TypesetBehaviourFromInteger(S::integerForKey(json, "behaviour", error));
  if (error) return failed("behaviour");
  _wovenRFlavour = WovenRFlavourFromInteger(S::integerForKey(json, "woven_r_flavour", error));
  if (error) return failed("wovenRFlavour");
  _indexOrdering = IndexOrderingFromInteger(S::integerForKey(json, "index_ordering", error));
  if (error) return failed("indexOrdering");
  return nullptr;
}

// An equal value returns early, with no normalising and no notification. Otherwise observers run
// after normalise, which may have undone the change: in a live project setShellEscape(true) stores
// true, normalise puts it back to false, and the observers are still notified.
#define ZD_TYPESET_PARAMS_SETTER(Type, setter, member) \
  void TypesetParams::setter(Type value) {             \
    if (member == value) {                             \
      return;                                          \
    }                                                  \
    member = value;                                    \
    postChangeNotification();                          \
  }
ZD_TYPESET_PARAMS_SETTER(TypesetFormat, setFormat, _format)
ZD_TYPESET_PARAMS_SETTER(TypesetEngine, setTypesetEngine, _typesetEngine)
ZD_TYPESET_PARAMS_SETTER(bool, setHiddenDirectory, _hiddenDirectory)
ZD_TYPESET_PARAMS_SETTER(bool, setShellEscape, _shellEscape)
ZD_TYPESET_PARAMS_SETTER(bool, setContainsWovenR, _containsWovenR)
ZD_TYPESET_PARAMS_SETTER(BibliographyEngine, setBibliographyEngine, _bibliographyEngine)
ZD_TYPESET_PARAMS_SETTER(IndexingEngine, setIndexingEngine, _indexingEngine)
ZD_TYPESET_PARAMS_SETTER(hxc::String const&, setBuildScript, _buildScript)
ZD_TYPESET_PARAMS_SETTER(TypesetLocation, setLocation, _location)
ZD_TYPESET_PARAMS_SETTER(TypesetBehaviour, setBehaviour, _behaviour)
ZD_TYPESET_PARAMS_SETTER(WovenRFlavour, setWovenRFlavour, _wovenRFlavour)
ZD_TYPESET_PARAMS_SETTER(IndexOrdering, setIndexOrdering, _indexOrdering)
#undef ZD_TYPESET_PARAMS_SETTER

void TypesetParams::setBibliographyRuns(BibliographyRuns const& runs) {
  // A run edited in place keeps its pointer, so handing the same list back posts nothing; such an
  // edit has to be announced through postChangeNotification.
  if (&runs == &_bibliographyRuns || runs == _bibliographyRuns) { // pointer identity, element by element
    return;
  }
  _bibliographyRuns = runs;
  postChangeNotification();
}

void TypesetParams::setIndexerRuns(IndexerRuns const& runs) {
  if (&runs == &_indexerRuns || runs == _indexerRuns) {
    return;
  }
  _indexerRuns = runs;
  postChangeNotification();
}

void TypesetParams::addIndexerRun(std::shared_ptr<IndexerRun> const& run) {
  for (auto const& listed : _indexerRuns) {
    // Compares the runs themselves, not their pointers as setIndexerRuns does, so an equal run in
    // another object is not added. The run must not be null.
    if (*listed == *run) {
      return;
    }
  }
  _indexerRuns.push_back(run);
  postChangeNotification();
}

void TypesetParams::removeIndexerRun(std::shared_ptr<IndexerRun> const& run) {
  for (auto it = _indexerRuns.begin(); it != _indexerRuns.end(); ++it) {
    if (**it == *run) {
      // Erasing invalidates the iterator, so the loop ends here. When no run matches, nothing is
      // posted.
      _indexerRuns.erase(it);
      postChangeNotification();
      return;
    }
  }
}

// Writes the members directly: a setter would post, and so call normalise again from within
// itself.
void TypesetParams::normalise() {
  // The values replaced for a live project are not remembered. Going from manual to live and back
  // leaves shell escape off, the build script empty and the location local.
  if (_behaviour == TypesetBehaviourLive) {
    // An engine that already belongs to the built-in family is kept; another one is replaced.
    if (!typesetEngineIsZendriTeXFamily(_typesetEngine)) {
      _typesetEngine = TypesetEngineZendriTeX;
    }
    _containsWovenR = false;
    if (_format == TypesetFormatContext) {
      _format = TypesetFormatAutoSense;
    }
    _location = TypesetLocationLocal;
    _bibliographyEngine = BibliographyEngineZendriTeX;
    _indexingEngine = IndexingEngineZendriTeX;
    _buildScript = hxc::String();
    // The hidden folder stays the project's choice: live runs write nothing to the disk, and a
    // full run after leaving live typesetting puts its files where the user said.
    _shellEscape = false;
    return;
  }
  // The format is settled before the engine, because the list of engines depends on it. A format
  // the location does not offer becomes AutoSense, and the engine is then judged against
  // AutoSense.
  if (!typesetParamsListHas(AvailableFormatsForLocation(_location), _format)) {
    _format = TypesetFormatAutoSense;
  }
  if (!typesetParamsListHas(AvailableTypesettingEngines(_location, _format, _behaviour), _typesetEngine)) {
    _typesetEngine = TypesetEngineNone;
  }
  if (!typesetParamsListHas(AvailableIndexingEngines(_behaviour), _indexingEngine)) {
    _indexingEngine = IndexingEngineAutoSense;
  }
}

void TypesetParams::postChangeNotification() {
  // Inside a group nothing is normalised either, so the block may pass through combinations that
  // do not fit together.
  if (_groupingDepth > 0) {
    return;
  }
  // Comes before the notification so that observers read the repaired values.
  normalise();
  // A default-constructed object has no observable until safeInit; its setters still store and
  // normalise.
  if (_observable) {
    _observable->notify();
  }
}

// With one group inside another the depth goes 1, 2, then 1 when the inner one ends, where the
// post is held back, and 0 when the outer one ends, where it goes out. That post is made even if
// the block changed nothing.
void TypesetParams::groupChanges(std::function<void()> const& block) {
  ++_groupingDepth;
  try {
    block();
  } catch (...) {
    // The depth is restored so that later changes post again. The exception passes on without a
    // post, and values already set by the block stay.
    --_groupingDepth;
    throw;
  }
  // Has to come before the post, which would otherwise count itself as grouped and return.
  --_groupingDepth;
  postChangeNotification();
}

// A run with an empty sub-index identifier does not count, and an empty list gives false.
bool TypesetParams::usesSplitIndices() const {
  for (auto const& run : _indexerRuns) {
    if (run->subIndexIdentifier().length() > 0) {
      return true;
    }
  }
  return false;
}

hxc::String TypesetParams::effectiveBuildScript() const {
  if (_buildScript.length() == 0) {
    return hxc::String();
  }
  if (_buildScript == localBuildScriptReservedName()) {
    // A label rather than a stored name: given to setBuildScript, it would count as an ordinary
    // script of that name.
    return hxc::String("Local Build Script");
  }
  return _buildScript;
}

hxc::String TypesetParams::localBuildScriptReservedName() {
  // Saved in projects as their build_script value, so with a different text here, stored projects
  // would no longer be recognised as using their local script.
  return hxc::String("ZDLocalBuildScriptReservedName.doc");
}

} // namespace zd
