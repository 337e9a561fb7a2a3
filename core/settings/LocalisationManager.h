// zd::LocalisationManager (zd::GLM()): the core's catalogue of user-visible strings. Every text
// the core shows has a key and a built-in English default; the key, prefixed with "ZD:", is
// looked up in the application's string table so that a translation can replace the English.
//
// One process-wide instance, made on first use and never destroyed. Lookups run on any thread
// (typeset jobs ask on their job threads): the string table is immutable once installed and is
// swapped under a mutex, and the suppression setting is an atomic read.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/core/String.h"

// Where a text names the support address or the web site, it holds a placeholder that the
// catalogues fill from the deployment's settings (withDeploymentContacts).
#define ZD_SUPPORT_EMAIL "{support-address}"
#define ZD_WEBSITE_ADDRESS "{website}"

namespace zd {

class LocalisationManager {
public:
  // Stands in for the application bundle's string lookup: the translation of a table key, or
  // nothing when the key is missing from every table.
  using StringTable = std::function<std::optional<hxc::String>(hxc::String const& tableKey)>;

  [[nodiscard]] static LocalisationManager* global();

  // The English default when localisation is suppressed, the key is missing, or its
  // translation is empty or exactly "..."; otherwise the translation, untrimmed.
  [[nodiscard]] hxc::String getLocalisedStringForKey(char const* key, char const* englishDefault);

  // Replaces the string table. The default one reads, on first use, the user's locale's table
  // among the application's resources, else the shared "Localizable.json" (StringTableFiles.h;
  // none, or unreadable: no translations).
  void setStringTable(StringTable table);
  // The installed table's raw answer for a "ZD:" key, or nothing; the interface's catalogue
  // reads the same table through it.
  [[nodiscard]] std::optional<hxc::String> translationForTableKey(hxc::String const& tableKey);

  // The text with its placeholders filled: ZD_SUPPORT_EMAIL by the deployment's support address,
  // ZD_WEBSITE_ADDRESS by "our website " and its web application; a deployment that set neither
  // has its users pointed at the people who run their service, never at an address it did not
  // choose.
  [[nodiscard]] static hxc::String withDeploymentContacts(hxc::String const& text);

#define ZD_LOCALISED_STRING(key, english)                                                          \
  [[nodiscard]] hxc::String key() {                                                                \
    return getLocalisedStringForKey(#key, english);                                                \
  }
#include "core/settings/LocalisedStrings.def"
#undef ZD_LOCALISED_STRING

private:
  LocalisationManager() = default;
  [[nodiscard]] std::shared_ptr<StringTable const> _table();

  std::mutex _mutex;
  std::shared_ptr<StringTable const> _stringTable; // guarded by _mutex; null until first use
};

// The process-wide catalogue; the same instance as LocalisationManager::global().
[[nodiscard]] LocalisationManager* GLM();

} // namespace zd
