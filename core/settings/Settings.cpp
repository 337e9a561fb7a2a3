// zd::Settings: creation and loading, the typed setters, the JSON form and saving.
#include "core/settings/Settings.h"

#include <algorithm>

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/AppFolders.h"
#include "common/system/BuildMode.h"
#include "common/system/FileUtilities.h"
#include "core/editor/EditorTheme.h"
#include "core/libraries/BundleListChoices.h"
#include "core/libraries/BundleManager.h"

namespace zd {

namespace {

// Holds the program's preferences in memory and keeps them in step with a JSON file.
// createFromPath sets the defaults and lets _loadFromFile lay the file's values over them; after
// that, a setter that changes a value ends in settingsDidChange, which notifies observers and
// starts a background save. Plain settings come from expanding SettingsKeys.def with the macros
// redefined for each pass. Numbers and booleans are atomics, strings and ignored extensions share
// _stringMutex, and the bundle choices and the cached theme have a mutex each. _suppressionCount
// holds back notifying and saving during bulk changes.
constexpr int kMaxAsideAttempts = 100;

// The identity, in the shape of the conversion argument of ZD_NUMBER_SETTING: the number read from
// JSON is kept as it is.
int64_t integerAsStored(int64_t value) {
  return value;
}

// Set once the shared store is complete. The raw pointer does not dangle, because the shared
// pointer in sharedSettings is never freed.
std::atomic<Settings*> sharedStore{nullptr};

// Moves an unreadable settings file to "<path>.corrupt-<seconds>", never replacing an earlier
// one; true when it is out of the way.
bool moveAside(hxc::String const& path) {
  // For a file "s.json" at second 1700000000 the names tried are "s.json.corrupt-1700000000", then
  // the same with "-1", "-2" and so on up to "-99".
  hxc::String const stem =
      path + hxc::String(".corrupt-") + hxc::String(static_cast<unsigned long long>(hxc::currentTimestamp()));
  std::shared_ptr<hxc::BaseError<>> error;
  for (int attempt = 0; attempt < kMaxAsideAttempts; ++attempt) {
    hxc::String const aside = attempt == 0 ? stem : stem + hxc::String("-") + hxc::String(attempt);
    if (hxc::itemExistsAtPath(aside)) {
      continue;
    }
    // A failed move does not end the loop; the next name is tried. error keeps the last failure
    // and stays null when every name was taken, which is why the message below has a text of its
    // own for that case.
    error = hxc::movePath(path, aside, false);
    if (!error) {
      hxc::cerr << "Settings::loadFromFile: the settings file at " << path
                << " could not be read as settings; it was moved aside to " << aside
                << " and the defaults are used\n"
                << std::flush;
      return true;
    }
  }
  hxc::cerr << "Settings::loadFromFile: the unreadable settings file at " << path
            << " could not be moved aside (" << (error ? error : hxc::makeError("no free name"))
            << "); settings will not be saved this session\n"
            << std::flush;
  return false;
}

} // namespace

std::shared_ptr<Settings> Settings::sharedSettings() {
  static std::once_flag once;
  static std::shared_ptr<Settings>* holder = nullptr;
  std::call_once(once, [] {
    holder = new std::shared_ptr<Settings>(createFromPath(pathOfCachedSettings()));
    // Loading writes the fields directly and bypasses setProjectOutlineDisplayScale, so the
    // appearance has to be given the loaded scale here.
    AppAppearance::defaultAppearance().setNewSizeScale((*holder)->projectOutlineDisplayScale());
    // Published last, so sharedSettingsIfMade cannot hand out a store that is still loading.
    sharedStore.store(holder->get());
  });
  return *holder;
}

std::shared_ptr<Settings> Settings::sharedSettingsIfMade() {
  // Does not touch the once-flag of sharedSettings, so code that runs while the store is being
  // made gets null here instead of waiting on its own thread's unfinished call.
  Settings* store = sharedStore.load();
  return store != nullptr ? store->shared_from_this() : nullptr;
}

std::shared_ptr<Settings> Settings::createFromPath(hxc::String const& path) {
  auto settings = std::make_shared<Settings>();
  // The order matters: defaults first, so that keys absent from the file keep them, and the path
  // after safeInit, so that setting the defaults has no file to write to. Loading itself does not
  // call settingsDidChange, so reading a file does not save it again.
  settings->safeInit();
  settings->_path = path;
  settings->_loadFromFile();
  return settings;
}

hxc::String Settings::pathOfCachedSettings() {
  hxc::String const folder = hxc::applicationSupportDirectory();
  // Two names keep a release build and the other build modes from sharing one settings file in the
  // same folder.
  char const* name = hxc::currentAppBuildMode() == hxc::kBuildModeRelease ? ".zendri.settings.json"
                                                                          : "zendri.settings.json";
  return folder.stringByAppendingPathComponent(hxc::String(name));
}

void Settings::safeInit() {
  _suppressionCount.store(0);
  // An existing observable is kept, so observers stay registered when initWithJSONRepresentation
  // runs safeInit again.
  if (!_observable) {
    _observable = std::make_shared<hxc::BaseObservable<>>();
  }
  // restoreDefaults ends in settingsDidChange, which would otherwise notify and, once a path is
  // set, save the bare defaults over the user's file.
  ++_suppressionCount;
  restoreDefaults();
  --_suppressionCount;
}

EncodingOffer const& Settings::_encodingOffer() const {
  // Filled on first use, under a once-flag because this const method may be called from several
  // threads. The reference returned is valid as long as this object lives.
  std::call_once(_encodingsMade, [this] { _encodings = platformEncodingOffer(); });
  return _encodings;
}

void Settings::_loadFromFile() {
  // A file that does not exist is the normal first run: the defaults stay and nothing is moved
  // aside or logged.
  if (_path.length() == 0 || !hxc::itemExistsAtPath(_path)) {
    return;
  }
  std::shared_ptr<hxc::Data> data = hxc::readFromPath(_path);
  std::shared_ptr<hxc::JSONObject> tree;
  // An empty or unreadable file leaves tree null and is treated like malformed JSON below.
  if (data && data->size() != 0) {
    tree = hxc::parseJSONObjectFromString(hxc::String(*data));
  }
  if (!tree || tree->type() != hxc::JSONObject::Type::Dictionary) {
    if (!moveAside(_path)) {
      // The unreadable file is still at _path, and a save would overwrite it; with this flag
      // settingsDidChange skips saving.
      _saveRefused.store(true);
    }
    return;
  }
  if (auto error = updateFromObjectIgnoringAbsentees(tree)) {
    hxc::cerr << "Settings::loadFromFile: " << error << "\n" << std::flush;
  }
}

// Setters.

#define ZD_ACCESS_SET(Type, getter, Capitalised)  \
  void Settings::set##Capitalised(Type value) {   \
    if (_##getter.exchange(value) == value) {     \
      return;                                     \
    }                                             \
    settingsDidChange();                          \
  }
// The access word of each entry in SettingsKeys.def is pasted onto ZD_ACCESS_ to pick a macro.
// Just SET produces a setter here; the other three expand to nothing, and settings that need more
// than a store and a notification have their setters written by hand further down.
#define ZD_ACCESS_CUSTOM(Type, getter, Capitalised)
#define ZD_ACCESS_GET(Type, getter, Capitalised)
#define ZD_ACCESS_HIDDEN(Type, getter, Capitalised)
#define ZD_NUMBER_SETTING(Type, getter, Capitalised, key, fallback, conversion, access) \
  ZD_ACCESS_##access(Type, getter, Capitalised)
#define ZD_BOOL_SETTING(getter, Capitalised, key, fallback, access) ZD_ACCESS_##access(bool, getter, Capitalised)
// Strings are left out of this pass because they cannot be exchanged atomically; the next pass
// makes their setters with a lock.
#define ZD_STRING_SETTING(getter, Capitalised, key, fallback, access)
#include "core/settings/SettingsKeys.def"
#undef ZD_NUMBER_SETTING
#undef ZD_BOOL_SETTING
#undef ZD_STRING_SETTING
#undef ZD_ACCESS_SET

// The inner scope releases _stringMutex before settingsDidChange, which locks it again; std::mutex
// is not recursive, so calling it with the lock held would deadlock. Setting an equal value
// returns early, with no notification and no save.
#define ZD_ACCESS_SET(Type, getter, Capitalised)                 \
  void Settings::set##Capitalised(hxc::String const& value) {    \
    {                                                            \
      std::lock_guard<std::mutex> lock(_stringMutex);            \
      if (_##getter == value) {                                  \
        return;                                                  \
      }                                                          \
      _##getter = value;                                         \
    }                                                            \
    settingsDidChange();                                         \
  }
#define ZD_NUMBER_SETTING(Type, getter, Capitalised, key, fallback, conversion, access)
#define ZD_BOOL_SETTING(getter, Capitalised, key, fallback, access)
// ZD_ACCESS_SET takes a type as its first argument; the string version ignores it, so an
// underscore fills the place.
#define ZD_STRING_SETTING(getter, Capitalised, key, fallback, access) ZD_ACCESS_##access(_, getter, Capitalised)
#include "core/settings/SettingsKeys.def"
#undef ZD_NUMBER_SETTING
#undef ZD_BOOL_SETTING
#undef ZD_STRING_SETTING
#undef ZD_ACCESS_SET
#undef ZD_ACCESS_CUSTOM
#undef ZD_ACCESS_GET
#undef ZD_ACCESS_HIDDEN

void Settings::setEditorThemeType(ZDEditorThemeType value) {
  if (_editorThemeType.exchange(value) == value) {
    return;
  }
  // The cached theme has to go before observers hear of the change, or one that calls
  // resolvedEditorTheme would get the theme of the old type.
  notifyOfFontRelatedChange();
  settingsDidChange();
}

void Settings::setFontPointSize(int64_t value) {
  if (_fontPointSize.exchange(value) == value) {
    return;
  }
  notifyOfFontRelatedChange();
  settingsDidChange();
}

void Settings::setFontName(hxc::String const& value) {
  {
    // The lock covers just the comparison and the assignment, because both calls below lead to
    // settingsDidChange, which takes the same mutex.
    std::lock_guard<std::mutex> lock(_stringMutex);
    if (_fontName == value) {
      return;
    }
    _fontName = value;
  }
  notifyOfFontRelatedChange();
  settingsDidChange();
}

void Settings::setProjectOutlineDisplayScale(AppAppearance::ESizeScale value) {
  if (_projectOutlineDisplayScale.exchange(value) == value) {
    return;
  }
  // The appearance gets the new scale before the observers are notified, so they can already lay
  // out with it.
  notifiyStakehholdersSidebarDisplayScaleChanged();
  settingsDidChange();
}

void Settings::notifiyStakehholdersSidebarDisplayScaleChanged() {
  AppAppearance::defaultAppearance().setNewSizeScale(projectOutlineDisplayScale());
}

void Settings::notifyOfFontRelatedChange() {
  _dropThemeCache();
  settingsDidChange();
}

void Settings::_dropThemeCache() {
  // Must be called without _themeMutex held. Themes already handed out stay valid, since their
  // holders share ownership.
  std::lock_guard<std::mutex> lock(_themeMutex);
  _cachedTheme.reset();
  _themeCacheValid = false;
}

// Defaults, loading and the JSON form.

void Settings::restoreDefaults() {
  // Remembered here and put back after the expansion below, which resets every number: restoring
  // the defaults leaves the hanging indent as the user set it.
  EZDHangingIndentSize const hangingIndent = hangingIndentSize();
#define ZD_NUMBER_SETTING(Type, getter, Capitalised, key, fallback, conversion, access) _##getter.store(fallback);
#define ZD_BOOL_SETTING(getter, Capitalised, key, fallback, access) _##getter.store(fallback);
#define ZD_STRING_SETTING(getter, Capitalised, key, fallback, access)
#include "core/settings/SettingsKeys.def"
#undef ZD_NUMBER_SETTING
#undef ZD_BOOL_SETTING
#undef ZD_STRING_SETTING
  _hangingIndentSize.store(hangingIndent);
  // Replaces the fallback just stored from the def file with a size worked out at run time.
  _fontPointSize.store(static_cast<int64_t>(defaultFontSize()));
  {
    // Strings get a pass of their own so that one lock covers them all together with the ignored
    // extensions. It must end before settingsDidChange, which takes it again.
    std::lock_guard<std::mutex> lock(_stringMutex);
#define ZD_NUMBER_SETTING(Type, getter, Capitalised, key, fallback, conversion, access)
#define ZD_BOOL_SETTING(getter, Capitalised, key, fallback, access)
#define ZD_STRING_SETTING(getter, Capitalised, key, fallback, access) _##getter = hxc::String(fallback);
#include "core/settings/SettingsKeys.def"
#undef ZD_NUMBER_SETTING
#undef ZD_BOOL_SETTING
#undef ZD_STRING_SETTING
    _ignoredExtensions = {hxc::String("def")};
  }
  // Existing choices are emptied in place, so those who observe the object stay attached. Just the
  // first call, from safeInit, finds none and creates the object with the store's observer.
  if (bundleChoices()) {
    _replaceChoicesInPlace({});
  } else {
    internalSetBundleChoices(std::make_shared<BundleListChoices>(BundleManager::sharedBundleList()));
  }
  _dropThemeCache();
  settingsDidChange();
}

void Settings::restoreFromJSONString(hxc::String const& text) {
  // Text that does not parse changes nothing. Neither this method nor the update it calls runs
  // settingsDidChange, so a caller that wants observers told or the file saved has to see to that;
  // restoreFromBackupText does both.
  if (std::shared_ptr<hxc::JSONObject> tree = hxc::parseJSONObjectFromString(text)) {
    (void)updateFromObjectIgnoringAbsentees(tree); // a tree that is not a dictionary changes nothing
  }
}

std::shared_ptr<hxc::BaseError<>> Settings::backupToPath(hxc::String const& path) {
  return hxc::writeStringAtomicallyToPath(jsonString(), path);
}

std::vector<hxc::String> const& Settings::policyKeysKeptOnRestore() {
  // These must be spelled in snake case, exactly as in SettingsKeys.def, since
  // restoreFromBackupText compares them after converting the keys.
  static std::vector<hxc::String> const keys{hxc::String("shell_escape_auto_sense_security_policy"),
                                             hxc::String("zendritex_download_policy"),
                                             hxc::String("cloud_typeset_server_usage_policy")};
  return keys;
}

Settings::BackupRestoreResult Settings::restoreFromBackupText(hxc::String const& text) {
  BackupRestoreResult result;
  std::shared_ptr<hxc::JSONObject> tree = hxc::parseJSONObjectFromString(text);
  if (!tree || tree->type() != hxc::JSONObject::Type::Dictionary) {
    result.error = hxc::makeError("The file is not a settings file: it holds no JSON dictionary.");
    return result;
  }
  // Converted before the policy keys are removed. A policy key in another spelling would otherwise
  // slip past the erase below and be converted and applied by the update.
  if (hxc::JSONSerialisable::needsSnakeCasing(std::static_pointer_cast<hxc::JSONDictionary>(tree))) {
    tree = hxc::JSONSerialisable::snakeCaseTheKeys(tree);
  }
  // A copy of the member map, so that erasing keys leaves the parsed tree as it was.
  auto incoming = std::make_shared<hxc::JSONDictionary>(std::static_pointer_cast<hxc::JSONDictionary>(tree)->members);
  auto const known = std::static_pointer_cast<hxc::JSONDictionary>(jsonRepresentation());
  bool holdsSettings = false;
  // One known key is enough, and unknown keys beside it do not matter. The test runs before the
  // policy keys are removed, so a file holding just "cloud_typeset_server_usage_policy" is
  // accepted, changes no setting and reports that key in keptPolicyKeys.
  for (auto const& [key, value] : incoming->members) {
    holdsSettings = holdsSettings || known->members.count(key) > 0 || key == "editor_p_d_f_scroll_lock_on";
  }
  if (!holdsSettings) {
    result.error = hxc::makeError("The file holds no settings of Zendri.");
    return result;
  }
  for (auto const& key : policyKeysKeptOnRestore()) {
    // erase returns the number of members removed, so a key is reported just when the file held
    // it, in the order of the policy list.
    if (incoming->members.erase(key) > 0) {
      result.keptPolicyKeys.push_back(key);
    }
  }
  if (auto error = updateFromObjectIgnoringAbsentees(incoming)) {
    result.error = error;
    return result;
  }
  _dropThemeCache();
  // The update stores the values without notifying, so observers are told and the file is saved
  // once here, after all of them are in place.
  settingsDidChange();
  return result;
}

std::shared_ptr<hxc::BaseError<>> Settings::updateFromObjectIgnoringAbsentees(
    std::shared_ptr<hxc::JSONObject> const& object) {
  if (!object || object->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("Settings::updateFromObjectIgnoringAbsentees: not passed a dictionary");
  }
  std::shared_ptr<hxc::JSONObject> tree = object;
  if (hxc::JSONSerialisable::needsSnakeCasing(std::static_pointer_cast<hxc::JSONDictionary>(tree))) {
    // The callback answers with a new name and true to rename a key, or with false to leave it
    // alone. It sees the keys after conversion to snake case, hence the spelling it compares with.
    tree = hxc::JSONSerialisable::mutateKeys(
        hxc::JSONSerialisable::snakeCaseTheKeys(tree), [](hxc::String const& key) -> std::tuple<hxc::String, bool> {
          if (key == "editor_p_d_f_scroll_lock_on") {
            return {hxc::String("last_editor_p_d_f_scroll_lock_on"), true};
          }
          return {hxc::String(), false};
        });
  }
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(tree)->members;
  if (auto it = members.find(hxc::String("bundle_choices")); it != members.end()) {
    // Read into a separate object first: if the value is malformed, initWithJSONRepresentation
    // returns an error and the current choices stay untouched. On success just the ids are taken
    // over, so the existing object and its observers remain.
    auto fresh = std::make_shared<BundleListChoices>(BundleManager::sharedBundleList());
    if (!fresh->initWithJSONRepresentation(it->second)) {
      _replaceChoicesInPlace(fresh->chosenBundleIds());
    }
  }
  if (auto it = members.find(hxc::String("ignored_extensions")); it != members.end()) {
    std::vector<hxc::String> extensions;
    // With the key present, the list is replaced by whatever strings it holds: ["def", 3, "aux"]
    // gives "def" and "aux", and a value that is not an array gives an empty list. An absent key
    // leaves the list alone.
    if (it->second && it->second->type() == hxc::JSONObject::Type::Array) {
      for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(it->second)->elements) {
        if (element && element->type() == hxc::JSONObject::Type::String) {
          extensions.push_back(std::static_pointer_cast<hxc::JSONString>(element)->value);
        }
      }
    }
    std::lock_guard<std::mutex> lock(_stringMutex);
    _ignoredExtensions = std::move(extensions);
  }
  if (auto error = autogenUpdateFromObjectIgnoringAbsentees(tree)) {
    return hxc::makeError("Settings::updateFromObjectIgnoringAbsentees: error in autogen: ", error);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> Settings::autogenUpdateFromObjectIgnoringAbsentees(
    std::shared_ptr<hxc::JSONObject> const& object) {
  if (!object || object->type() != hxc::JSONObject::Type::Dictionary) {
    return hxc::makeError("Settings::autogenUpdateFromObjectIgnoringAbsentees: required dictionary");
  }
  std::shared_ptr<hxc::BaseError<>> error;
// The number is read as int64_t, passed through the setting's conversion and then cast to its
// type. The store bypasses the setter, so no observer is called per key. The access word is
// ignored, so settings without a setter are loaded too.
#define ZD_NUMBER_SETTING(Type, getter, Capitalised, key, fallback, conversion, access) \
  {                                                                                      \
    int64_t const value = integerForKey(object, hxc::String(key), error);                \
    if (!error) {                                                                        \
      _##getter.store(static_cast<Type>(conversion(value)));                             \
    }                                                                                    \
  }
#define ZD_BOOL_SETTING(getter, Capitalised, key, fallback, access) \
  {                                                                  \
    bool const value = boolForKey(object, hxc::String(key), error);  \
    if (!error) {                                                    \
      _##getter.store(value);                                        \
    }                                                                \
  }
// The value is read before the lock is taken, so _stringMutex is held just for the assignment.
#define ZD_STRING_SETTING(getter, Capitalised, key, fallback, access)      \
  {                                                                         \
    hxc::String const value = stringForKey(object, hxc::String(key), error); \
    if (!error) {                                                           \
      std::lock_guard<std::mutex> lock(_stringMutex);                       \
      _##getter = value;                                                    \
    }                                                                       \
  }
#include "core/settings/SettingsKeys.def"
#undef ZD_NUMBER_SETTING
#undef ZD_BOOL_SETTING
#undef ZD_STRING_SETTING
  // The theme type and the font may have changed without their setters running, so the cache is
  // dropped here.
  _dropThemeCache();
  return nullptr;
}

std::shared_ptr<hxc::JSONDictionary> Settings::autogenJSONRepresentation() const {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  auto& members = dictionary->members;
// Enumerations are written as their integer value, so renumbering an enumerator changes the
// meaning of files already saved.
#define ZD_NUMBER_SETTING(Type, getter, Capitalised, key, fallback, conversion, access) \
  members[hxc::String(key)] = std::make_shared<hxc::JSONNumber>(static_cast<int64_t>(_##getter.load()));
#define ZD_BOOL_SETTING(getter, Capitalised, key, fallback, access) \
  members[hxc::String(key)] = std::make_shared<hxc::JSONBoolean>(_##getter.load());
// Read through the getter and not from the field, which is guarded by _stringMutex.
#define ZD_STRING_SETTING(getter, Capitalised, key, fallback, access) \
  members[hxc::String(key)] = std::make_shared<hxc::JSONString>(getter());
#include "core/settings/SettingsKeys.def"
#undef ZD_NUMBER_SETTING
#undef ZD_BOOL_SETTING
#undef ZD_STRING_SETTING
  return dictionary;
}

std::shared_ptr<hxc::JSONObject> Settings::jsonRepresentation() {
  std::shared_ptr<hxc::JSONDictionary> dictionary = autogenJSONRepresentation();
  // The two members added here are not in SettingsKeys.def; updateFromObjectIgnoringAbsentees
  // reads them by the same names, so a change to either key has to be made in both methods.
  if (std::shared_ptr<BundleListChoices> choices = bundleChoices()) {
    dictionary->members[hxc::String("bundle_choices")] = choices->jsonRepresentation();
  }
  auto extensions = std::make_shared<hxc::JSONArray>();
  for (auto const& extension : ignoredDocumentExtensions()) {
    extensions->elements.push_back(std::make_shared<hxc::JSONString>(extension));
  }
  dictionary->members[hxc::String("ignored_extensions")] = extensions;
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> Settings::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  // Starts from the defaults, so values this object held before do not survive for keys the JSON
  // lacks. The result is always null, even for unusable JSON.
  safeInit();
  (void)updateFromObjectIgnoringAbsentees(json); // absent or unreadable keys keep their defaults
  return nullptr;
}

void Settings::settingsDidChange() {
  {
    // The list is tidied before anyone is told of the change, and also while notifications are
    // suppressed. The scope ends before notify so that an observer can read the strings without a
    // deadlock.
    std::lock_guard<std::mutex> lock(_stringMutex);
    for (auto& extension : _ignoredExtensions) {
      extension = extension.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    }
    // Runs after the trimming so that " tex" is caught as well: {" def", "tex "} becomes {"def"}.
    _ignoredExtensions.erase(std::remove_if(_ignoredExtensions.begin(), _ignoredExtensions.end(),
                                            [](hxc::String const& extension) { return extension == "tex"; }),
                             _ignoredExtensions.end());
  }
  if (_suppressionCount.load() != 0) {
    return;
  }
  _observable->notify();
  // A store without a path lives in memory and is never written from here.
  if (_path.length() != 0 && !_saveRefused.load()) {
    serialiseToPathInBackground(_path);
  }
}

// Bundle choices.

std::shared_ptr<BundleListChoices> Settings::bundleChoices() const {
  std::lock_guard<std::mutex> lock(_choicesMutex);
  return _bundleChoices;
}

void Settings::internalSetBundleChoices(std::shared_ptr<BundleListChoices> choices) {
  // Both tokens are declared before the lock guard. Locals are destroyed in reverse order, so the
  // mutex is released before the old token goes; moving the declaration below the guard would run
  // the token's release under the lock.
  std::shared_ptr<hxc::Deferred> oldToken;
  std::shared_ptr<hxc::Deferred> newToken;
  if (choices) {
    // Weak, because the store owns the choices and their token, and a strong pointer in the block
    // would make a cycle. shared_from_this requires that the store is already owned by a shared
    // pointer, which is why safeInit cannot run in the constructor.
    std::weak_ptr<Settings> weakSelf = shared_from_this();
    newToken = choices->addObserverBlock([weakSelf] {
      if (std::shared_ptr<Settings> self = weakSelf.lock()) {
        self->settingsDidChange();
      }
    });
  }
  std::lock_guard<std::mutex> lock(_choicesMutex);
  oldToken = std::move(_bundleChoicesToken); // released after the lock, with the old observer
  _bundleChoices = std::move(choices);
  _bundleChoicesToken = std::move(newToken);
}

void Settings::_replaceChoicesInPlace(std::set<hxc::String> ids) {
  std::shared_ptr<BundleListChoices> choices = bundleChoices();
  if (!choices) {
    return;
  }
  // The choices' observers (the bundle manager) hear of it; the store's own observer must not
  // notify or save here: its caller decides that.
  ++_suppressionCount;
  choices->replaceChosenBundleIds(std::move(ids));
  // A counter and not a flag, so that calls can nest: when safeInit runs again on a store with
  // choices, the count goes from 1 to 2 and back to 1, and stays suppressed until safeInit is
  // done.
  --_suppressionCount;
}

// Ignored extensions, indentation and theme.

std::vector<hxc::String> Settings::ignoredDocumentExtensions() const {
  std::lock_guard<std::mutex> lock(_stringMutex);
  return _ignoredExtensions;
}

void Settings::replaceIgnoredDocumentExtensionsWith(std::vector<hxc::String> const& extensions) {
  {
    std::lock_guard<std::mutex> lock(_stringMutex);
    // Compared as passed, before tidying. With {"def"} stored, passing {"def", " tex"} counts as a
    // change: settingsDidChange trims and drops the second entry, observers are notified, and the
    // list is {"def"} again.
    if (extensions == _ignoredExtensions) {
      return;
    }
    _ignoredExtensions = extensions;
  }
  settingsDidChange();
}

bool Settings::shouldIgnoreExtension(hxc::String const& extension) const {
  // Case is ignored on both sides, so "DEF" matches an entry "def". The whole string is compared,
  // so ".def" with its dot does not match.
  hxc::String const lowered = extension.lowercase();
  std::lock_guard<std::mutex> lock(_stringMutex);
  return std::any_of(_ignoredExtensions.begin(), _ignoredExtensions.end(),
                     [&](hxc::String const& entry) { return entry.lowercase() == lowered; });
}

hxc::String Settings::indentStringFromPrefs() const {
  EZDEditorIndentSize const size = editorIndentSize();
  // Tested first because for the other sizes the enumerator's value is the number of spaces: a
  // value of 4 gives four spaces, while the value for a tab is not a width.
  if (size == EditorIndentSizeTab) {
    return hxc::String("\t");
  }
  hxc::String indent;
  for (int64_t i = 0; i < static_cast<int64_t>(size); ++i) {
    indent.appendCharacter(U' ');
  }
  return indent;
}

Font Settings::editorBaseFont() const {
  return Font::fontWithNameAndSize(fontName(), static_cast<double>(fontPointSize()));
}

std::shared_ptr<EditorTheme> Settings::resolvedEditorTheme() {
  int32_t const mode = AppAppearance::mode();
  std::lock_guard<std::mutex> lock(_themeMutex);
  // The mode is part of the cache key, so a switch of the appearance mode leads to a new theme
  // without anyone dropping the cache.
  if (_cachedTheme && _themeCacheValid && _cachedThemeMode == mode) {
    return _cachedTheme;
  }
  _themeCacheValid = true;
  _cachedThemeMode = mode;
  ZDEditorThemeType const type = resolveEditorThemeType(editorThemeType());
  // Built with _themeMutex held, so callers that arrive together wait and share one theme. Nothing
  // called during the build may change the theme or font settings, as their setters take this
  // mutex through _dropThemeCache.
  auto theme = std::make_shared<EditorTheme>();
  if (auto error = theme->safeInit(type, editorBaseFont())) {
    hxc::cerr << "Settings::resolvedEditorTheme: " << error << "\n" << std::flush;
  }
  // A theme whose safeInit reported an error is cached as well, so the message is logged once per
  // rebuild and not at every call, and the result is never null.
  _cachedTheme = theme;
  return theme;
}

} // namespace zd
