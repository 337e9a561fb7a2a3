// zd::LocalisationManager: English defaults, translations from the application's string table.
#include "core/settings/LocalisationManager.h"

#include <map>

#include "common/system/AppFolders.h"
#include "common/system/ServiceEndpoints.h"
#include "core/settings/Settings.h"
#include "core/settings/StringTableFiles.h"

namespace zd {

namespace {

// The table of the application's resources: "ZD:<key>" to its translation, from the user's
// locale's own table when there is one, else from the shared one.
LocalisationManager::StringTable resourceStringTable() {
  // The map sits behind a shared pointer because the closure is kept in a std::function, whose
  // copies then share one map. Nothing writes to it after this function returns, so lookups from
  // several threads need no lock.
  auto translations = std::make_shared<std::map<hxc::String, hxc::String>>();
  for (hxc::String const& name : stringTableNamesForLocale(userMessagesLocale())) {
    hxc::String const path = hxc::pathForResourceFile(name);
    // The first name that has a resource file wins and the tables are not merged: a key missing
    // from that file is not searched for in the later ones.
    if (path.length() != 0) {
      *translations = readStringTableFile(path);
      break;
    }
  }
  return [translations](hxc::String const& tableKey) -> std::optional<hxc::String> {
    auto it = translations->find(tableKey);
    if (it == translations->end()) {
      return std::nullopt;
    }
    return it->second;
  };
}

} // namespace

LocalisationManager* LocalisationManager::global() {
  static std::once_flag once;
  static LocalisationManager* manager = nullptr;
  std::call_once(once, [] { manager = new LocalisationManager(); });
  return manager;
}

LocalisationManager* GLM() {
  return LocalisationManager::global();
}

void LocalisationManager::setStringTable(StringTable table) {
  // Built before the lock is taken. A lookup already running holds its own shared pointer, so the
  // table it uses stays alive while it is replaced here.
  auto installed = std::make_shared<StringTable const>(std::move(table));
  std::lock_guard<std::mutex> lock(_mutex);
  _stringTable = std::move(installed);
}

std::shared_ptr<LocalisationManager::StringTable const> LocalisationManager::_table() {
  std::lock_guard<std::mutex> lock(_mutex);
  // The files are read under the lock, so threads that ask together wait for one load instead of
  // each doing their own. A table installed before the first lookup means the resource files are
  // not read here at all.
  if (!_stringTable) {
    _stringTable = std::make_shared<StringTable const>(resourceStringTable());
  }
  return _stringTable;
}

std::optional<hxc::String>
LocalisationManager::translationForTableKey(hxc::String const& tableKey) {
  std::shared_ptr<StringTable const> table = _table();
  // The second test catches an empty std::function, which setStringTable accepts; calling one
  // would throw std::bad_function_call.
  if (!table || !*table) {
    return std::nullopt;
  }
  // The table is called after _table() has released the mutex, so a slow table does not block
  // other lookups, but it may be entered by several threads at once.
  return (*table)(tableKey);
}

hxc::String LocalisationManager::getLocalisedStringForKey(char const* key,
                                                          char const* englishDefault) {
  // The store made under its once-flag may itself ask for a text (an unnamed encoding's
  // title); it is then read only once it exists, never created from here.
  if (std::shared_ptr<Settings> settings = Settings::sharedSettingsIfMade();
      settings && settings->suppressLocalisation()) {
    return hxc::String(englishDefault);
  }
  std::shared_ptr<StringTable const> table = _table();
  std::optional<hxc::String> answer;
  if (table && *table) {
    // The key "ok", for example, is looked up as "ZD:ok".
    answer = (*table)(hxc::String("ZD:") + hxc::String(key));
  }
  if (!answer || answer->length() == 0 || *answer == "...") {
    return withDeploymentContacts(hxc::String(englishDefault));
  }
  return withDeploymentContacts(*answer);
}

hxc::String LocalisationManager::withDeploymentContacts(hxc::String const& text) {
  // Most of the work is skipped for a text without a brace: it is returned unchanged and the
  // endpoints are not consulted.
  if (text.findSubstring(hxc::String("{")) < 0) {
    return text;
  }
  hxc::ServiceEndpoints const& endpoints = hxc::processServiceEndpoints();
  hxc::String const support = endpoints.supportAddress.length() > 0
                                  ? endpoints.supportAddress
                                  : hxc::String("the people who run your Zendri service");
  // Both replacements bring their own article or possessive, so a catalogue text should read
  // "Visit {website}" and not "Visit our {website}".
  hxc::String const website = endpoints.webApplication.length() > 0
                                  ? hxc::String("our website ") + endpoints.webApplication
                                  : hxc::String("the website of your Zendri service");
  return text.stringByReplacingAllOccurences(hxc::String(ZD_SUPPORT_EMAIL), support)
      .stringByReplacingAllOccurences(hxc::String(ZD_WEBSITE_ADDRESS), website);
}

} // namespace zd
