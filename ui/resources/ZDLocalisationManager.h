// ZDLocalisationManager: every user-visible text of the windows, one accessor per catalogue row
// (ui/resources/InterfaceStrings.def), each answering the user's language when the string table
// holds a usable translation for the row and the row's built-in English text otherwise.
//
// One process-wide instance (defaultManager), made under a once-flag from any thread and never
// destroyed. Its pool is filled while it is made and only read afterwards, so lookups take no
// lock of their own and may come from any thread; the suppression setting is an atomic read and
// the string table (the one the core's catalogue reads, zd::GLM()) is swapped under its mutex.
// Nothing caches answers: every accessor call is a fresh lookup.
//
// A translation is used only when all of these hold:
//   1. localisation is not suppressed (zd::Settings::suppressLocalisation);
//   2. the table has an entry for "ZD:" + key which, trimmed of white space and line breaks at
//      both ends, is not empty, not "..." and not the prefixed key itself;
//   3. its format directives match the English text's in count, order and kind (a caller fills
//      the English placeholders, so a translation that asks for other arguments would read the
//      wrong ones); a mismatch is logged once per key.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/core/String.h"

// One catalogue row as registered: the prefixed key, the English text and a description (empty
// in every row). Plain value; read without locks once the pool is built.
class ZDLocalisedString {
public:
  ZDLocalisedString(hxc::String key, hxc::String english, hxc::String description)
      : key(std::move(key)), english(std::move(english)), description(std::move(description)) {}

  hxc::String key;
  hxc::String english;
  hxc::String description;
};

class ZDLocalisationManager {
public:
  // The process-wide manager, built once (pool included) by whichever thread asks first.
  [[nodiscard]] static ZDLocalisationManager* defaultManager();

  // "ZD:" followed by the key name, unchanged.
  [[nodiscard]] static hxc::String zendriLocalisationKeyForString(hxc::String const& keyName);

  // The lookup behind every accessor. A name without a row comes back unchanged.
  [[nodiscard]] hxc::String getLocalisedString(hxc::String const& keyName);

  // The registered row of a key name; null when there is none.
  [[nodiscard]] ZDLocalisedString const* recordForKey(hxc::String const& keyName) const;
  // Every key name, in the pool's order.
  [[nodiscard]] std::vector<hxc::String> keyNames() const;

  // The words of a key: cut before every capital that follows a lower-case letter, so that a run
  // of capitals stays one word with the letters after it ("showTODOs": show, TODOs).
  [[nodiscard]] static std::vector<hxc::String> wordsOfKey(hxc::String const& keyName);
  // Every word's first letter upper-case, joined by single spaces ("Show TODOs").
  [[nodiscard]] static hxc::String titleRuleText(hxc::String const& keyName);
  // The first word's first letter upper-case, every later word's lower-case ("Add file to ...").
  [[nodiscard]] static hxc::String sentenceRuleText(hxc::String const& keyName);

  // The printf-style directives of a text in order, each as its kind: length modifier and
  // conversion ("@", "d", "ld"); flags, width and precision are left out, a positional "N$"
  // is kept ("$@"), since our formatter fills placeholders strictly left to right. "%%" is text.
  [[nodiscard]] static std::vector<hxc::String> formatDirectives(hxc::String const& text);

// The accessors; the English argument is never expanded here.
#define ZD_UI_STRING(key, english)                                                                 \
  [[nodiscard]] hxc::String key() {                                                                \
    return getLocalisedString(#key);                                                               \
  }
#define ZD_UI_STRING_TITLE(key) ZD_UI_STRING(key, "")
#define ZD_UI_STRING_SENTENCE(key) ZD_UI_STRING(key, "")
#include "ui/resources/InterfaceStrings.def"
#undef ZD_UI_STRING_SENTENCE
#undef ZD_UI_STRING_TITLE
#undef ZD_UI_STRING

private:
  ZDLocalisationManager();
  void setupLocalisedStringPool();
  // Logs a translation whose directives do not match its English text, once per prefixed key.
  void _reportMismatchOnce(hxc::String const& prefixedKey);

  // A registered row with its English text's directives, worked out once.
  struct PoolEntry {
    ZDLocalisedString record;
    std::vector<hxc::String> englishDirectives;
  };
  std::map<hxc::String, PoolEntry> _stringPool; // prefixed key -> row; read-only once built
  std::mutex _reportedMutex;
  std::set<hxc::String> _reportedMismatches; // guarded by _reportedMutex
};
