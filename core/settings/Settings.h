// zd::Settings: the application-wide store of user preferences: one typed value per key of the
// settings file (SettingsKeys.def), the user's bundle choices, the ignored document extensions,
// and what is derived from them (the editor theme, the base font, the encodings offered).
// Every change fires one observable and rewrites the whole file.
//
// One process-wide instance (sharedSettings), made on first use from any thread under a
// once-flag; tests make private ones over their own files (createFromPath).
//
// Threads. Setters run on the application queue; getters run anywhere (typeset jobs read the
// encoding, the search paths and the issue level on their threads, the string catalogue reads
// the suppression flag). So:
//   1. every integer and boolean value is an atomic, and a setter stores it with one exchange;
//   2. the string values, the ignored extensions, the choices pointer and the theme cache are
//      each guarded by a mutex; getters copy under it, so no string is read while replaced;
//   3. no lock is held while the observable fires or while the file's JSON tree is handed on,
//      so observers may read and set settings freely.
// Observers run synchronously on the thread that made the change, inside the setter.
//
// The file: read once at creation, written whole after every change that reaches
// settingsDidChange outside suppression (on the background JSON queue; at once in the test
// build mode). A file that cannot be read or is not a JSON dictionary is moved aside to
// "<file>.corrupt-<seconds>" and logged before the defaults are used; when even that fails
// the store never writes the file, so the user's file is never overwritten.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/core/Encoding.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "core/appearance/AppAppearance.h"
#include "core/appearance/Font.h"
#include "core/libraries/SnippetHotkey.h"
#include "core/settings/SettingsEnumerations.h"
#include "core/settings/TextEncodings.h"
#include "core/typeset/TypesetVocabulary.h"

namespace hxc {
class Deferred;
}

namespace zd {

class BundleListChoices;
class EditorTheme;

class Settings final : public hxc::JSONSerialisable, public std::enable_shared_from_this<Settings> {
public:
  Settings() = default;
  Settings(Settings const&) = delete;
  Settings& operator=(Settings const&) = delete;

  // The process-wide store over pathOfCachedSettings(); any thread.
  [[nodiscard]] static std::shared_ptr<Settings> sharedSettings();
  // The process-wide store when it has been made, else null; never makes it.
  [[nodiscard]] static std::shared_ptr<Settings> sharedSettingsIfMade();
  // A store with its defaults, loaded from the file at path (when there is one) and saving to
  // it. Nothing is notified or saved while loading.
  [[nodiscard]] static std::shared_ptr<Settings> createFromPath(hxc::String const& path);

  // The application-support folder with ".zendri.settings.json" in release, and
  // "zendri.settings.json" in the development and test build modes.
  [[nodiscard]] static hxc::String pathOfCachedSettings();
  [[nodiscard]] static double defaultFontSize() { return 12.0; }

  // Makes the observable, prepares the encodings, restores the defaults without notifying.
  void safeInit();
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& observable() const { return _observable; }
  [[nodiscard]] hxc::String const& path() const { return _path; }

#define ZD_ACCESS_SET(Type, getter, Capitalised) void set##Capitalised(Type value);
#define ZD_ACCESS_CUSTOM(Type, getter, Capitalised) void set##Capitalised(Type value);
#define ZD_ACCESS_GET(Type, getter, Capitalised)
#define ZD_ACCESS_HIDDEN(Type, getter, Capitalised)
#define ZD_NUMBER_SETTING(Type, getter, Capitalised, key, fallback, conversion, access) \
  [[nodiscard]] Type getter() const { return _##getter.load(); }                         \
  ZD_ACCESS_##access(Type, getter, Capitalised)
#define ZD_BOOL_SETTING(getter, Capitalised, key, fallback, access) \
  [[nodiscard]] bool getter() const { return _##getter.load(); }   \
  ZD_ACCESS_##access(bool, getter, Capitalised)
#define ZD_STRING_SETTING(getter, Capitalised, key, fallback, access) \
  [[nodiscard]] hxc::String getter() const {                         \
    std::lock_guard<std::mutex> lock(_stringMutex);                  \
    return _##getter;                                                \
  }                                                                  \
  ZD_ACCESS_##access(hxc::String const&, getter, Capitalised)
#include "core/settings/SettingsKeys.def"
#undef ZD_NUMBER_SETTING
#undef ZD_BOOL_SETTING
#undef ZD_STRING_SETTING
#undef ZD_ACCESS_SET
#undef ZD_ACCESS_CUSTOM
#undef ZD_ACCESS_GET
#undef ZD_ACCESS_HIDDEN

  // Every value back to its default but the hanging indent size; the choices cleared in place;
  // then notifies and saves.
  void restoreDefaults();
  // Values from JSON text, absent keys kept; neither notifies nor saves.
  void restoreFromJSONString(hxc::String const& text);

  // The store's full JSON text written to the path atomically (a temporary file renamed over
  // it); an error, the file at the path untouched, when it cannot be written.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> backupToPath(hxc::String const& path);
  // What restoring a backup did: an error (and nothing changed) when the text is not a JSON
  // dictionary holding at least one setting; the keys of the policies it held but that were
  // kept as they are (the shell-escape, download and cloud-typesetting policies are the user's
  // own decisions on this machine and never come from a shared file).
  struct BackupRestoreResult {
    std::shared_ptr<hxc::BaseError<>> error;
    std::vector<hxc::String> keptPolicyKeys;
  };
  // Restores the settings a backup file holds (absent keys kept), then notifies and saves.
  BackupRestoreResult restoreFromBackupText(hxc::String const& text);
  // The JSON keys of the policies a backup never changes.
  [[nodiscard]] static std::vector<hxc::String> const& policyKeysKeptOnRestore();
  // The values of a dictionary (older camelCase files converted first); absent or mistyped
  // keys keep their values. Neither notifies nor saves.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> updateFromObjectIgnoringAbsentees(
      std::shared_ptr<hxc::JSONObject> const& object);
  // The 48 generated keys alone.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> autogenUpdateFromObjectIgnoringAbsentees(
      std::shared_ptr<hxc::JSONObject> const& object);
  [[nodiscard]] std::shared_ptr<hxc::JSONDictionary> autogenJSONRepresentation() const;

  // All 50 keys.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  // Trims the ignored extensions and drops "tex"; unless suppressed, fires and saves.
  void settingsDidChange();

  // The one choices object; never null after safeInit.
  [[nodiscard]] std::shared_ptr<BundleListChoices> bundleChoices() const;
  // Installs new choices and follows them (each firing notifies and saves); neither notifies
  // nor saves itself.
  void internalSetBundleChoices(std::shared_ptr<BundleListChoices> choices);

  // A copy of the list, in the user's order.
  [[nodiscard]] std::vector<hxc::String> ignoredDocumentExtensions() const;
  void replaceIgnoredDocumentExtensionsWith(std::vector<hxc::String> const& extensions);
  // Case-insensitive.
  [[nodiscard]] bool shouldIgnoreExtension(hxc::String const& extension) const;

  // A tab for indent size 0, else that many spaces.
  [[nodiscard]] hxc::String indentStringFromPrefs() const;
  [[nodiscard]] int64_t tabDisplayWidthInSpaces() const { return 4; }
  [[nodiscard]] int64_t hardWrapSize() const { return 80; }

  [[nodiscard]] Font editorBaseFont() const;
  // Rebuilt after a font-related change, restoreDefaults or a switch of the appearance mode.
  [[nodiscard]] std::shared_ptr<EditorTheme> resolvedEditorTheme();
  void notifyOfFontRelatedChange();
  void notifiyStakehholdersSidebarDisplayScaleChanged();

  // The encodings offered (made on the first question, then immutable: listing them asks ICU,
  // which a process that never offers the choice, a typesetting, then does not load).
  [[nodiscard]] std::map<hxc::PlatformEncoding, hxc::String> const& extendedEncodings() const {
    return _encodingOffer().extendedEncodings;
  }
  [[nodiscard]] std::vector<std::vector<hxc::PlatformEncoding>> const& prioritisedEncodings() const {
    return _encodingOffer().prioritisedEncodings;
  }
  [[nodiscard]] static hxc::String titleForExtendedEncoding(hxc::PlatformEncoding encoding) {
    return titleForEncoding(encoding);
  }

private:
  void _loadFromFile();
  void _replaceChoicesInPlace(std::set<hxc::String> ids);
  void _dropThemeCache();

  // Generated values (1).
#define ZD_NUMBER_SETTING(Type, getter, Capitalised, key, fallback, conversion, access) \
  std::atomic<Type> _##getter{fallback};
#define ZD_BOOL_SETTING(getter, Capitalised, key, fallback, access) std::atomic<bool> _##getter{fallback};
#define ZD_STRING_SETTING(getter, Capitalised, key, fallback, access) hxc::String _##getter{fallback};
#include "core/settings/SettingsKeys.def"
#undef ZD_NUMBER_SETTING
#undef ZD_BOOL_SETTING
#undef ZD_STRING_SETTING

  mutable std::mutex _stringMutex; // guards the string values and the ignored extensions (2)
  std::vector<hxc::String> _ignoredExtensions;

  std::atomic<int32_t> _suppressionCount{0}; // above zero: settingsDidChange neither fires nor saves

  mutable std::mutex _choicesMutex; // guards the choices and their token (2)
  std::shared_ptr<BundleListChoices> _bundleChoices;
  std::shared_ptr<hxc::Deferred> _bundleChoicesToken;

  std::mutex _themeMutex; // guards the theme cache (2)
  std::shared_ptr<EditorTheme> _cachedTheme;
  int32_t _cachedThemeMode = 0;
  bool _themeCacheValid = false;

  std::shared_ptr<hxc::BaseObservable<>> _observable;
  [[nodiscard]] EncodingOffer const& _encodingOffer() const;
  mutable std::once_flag _encodingsMade;
  mutable EncodingOffer _encodings;

  hxc::String _path;             // the file saved to; empty: never saved
  std::atomic<bool> _saveRefused{false}; // an unreadable file could not be moved aside
};

} // namespace zd
