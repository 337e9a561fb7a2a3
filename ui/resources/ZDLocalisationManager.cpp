// ZDLocalisationManager: the interface's catalogue, its two text rules and the lookup.
#include "ui/resources/ZDLocalisationManager.h"

#include <optional>
#include <string_view>

#include "common/core/CharacterSet.h"
#include "common/system/Log.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"


namespace {

// Fills a pool of English texts from InterfaceStrings.def once, then answers each lookup from that
// pool or from the string table. Rows without a text of their own get one from their key:
// wordsOfKey cuts it into words and joinWords changes their first letters with the two functions
// it is given. The format directives of each English text are stored beside it, and
// getLocalisedString holds a translation against them before using it. Lookups read the pool
// without a lock, so it must be complete before defaultManager hands out the instance.
char32_t upper(char32_t c) {
  return (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c;
}

char32_t lower(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c;
}

// Unicode's white space, line and paragraph separators included (wider than hxc::String::trim,
// which keeps to tabs, spaces and line breaks).
hxc::CharacterSet const& unicodeWhitespace() {
  // Each entry is a first character and a count, so {0x2028, 2} covers U+2028 and U+2029; the
  // negative pair ends the table.
  static hxc::CharacterSetRange const table[] = {
      {0x0009, 5}, {0x0020, 1}, {0x0085, 1}, {0x00A0, 1}, {0x1680, 1}, {0x2000, 11},
      {0x2028, 2}, {0x202F, 1}, {0x205F, 1}, {0x3000, 1}, {-1, -1}};
  static hxc::CharacterSet const set(table);
  return set;
}

bool isUpper(char32_t c) {
  return c >= U'A' && c <= U'Z';
}

bool isLower(char32_t c) {
  return c >= U'a' && c <= U'z';
}

// The words joined by single spaces, the first letter of the first word and of the later words
// changed as given.
hxc::String joinWords(std::vector<hxc::String> const& words, char32_t (*first)(char32_t),
                      char32_t (*later)(char32_t)) {
  hxc::String text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i != 0) {
      text.appendCharacter(U' ');
    }
    hxc::String const& word = words[i];
    for (uint64_t j = 0; j < word.length(); ++j) {
      char32_t c = word[j];
      text.appendCharacter(j != 0 ? c : (i == 0 ? first(c) : later(c)));
    }
  }
  return text;
}

} // namespace

ZDLocalisationManager* ZDLocalisationManager::defaultManager() {
  static std::once_flag once;
  static ZDLocalisationManager* manager = nullptr;
  // Threads that arrive during the first call wait here until the constructor has returned, so
  // none sees a half-filled pool.
  std::call_once(once, [] { manager = new ZDLocalisationManager(); });
  return manager;
}

ZDLocalisationManager::ZDLocalisationManager() {
  setupLocalisedStringPool();
}

hxc::String ZDLocalisationManager::zendriLocalisationKeyForString(hxc::String const& keyName) {
  return hxc::String("ZD:") + keyName;
}

void ZDLocalisationManager::setupLocalisedStringPool() {
  auto add = [this](char const* keyName, hxc::String english) {
    hxc::String prefixed = zendriLocalisationKeyForString(hxc::String(keyName));
    // This comes before formatDirectives, so that the stored directives describe the text callers
    // really get.
    english = zd::LocalisationManager::withDeploymentContacts(english);
    std::vector<hxc::String> directives = formatDirectives(english);
    // emplace leaves an existing entry alone: if two rows had the same key, the first would stay.
    _stringPool.emplace(prefixed,
                        PoolEntry{ZDLocalisedString(prefixed, std::move(english), hxc::String()),
                                  std::move(directives)});
  };
#define ZD_UI_STRING(key, english) add(#key, hxc::String(english));
#define ZD_UI_STRING_TITLE(key) add(#key, titleRuleText(hxc::String(#key)));
#define ZD_UI_STRING_SENTENCE(key) add(#key, sentenceRuleText(hxc::String(#key)));
#include "ui/resources/InterfaceStrings.def"
#undef ZD_UI_STRING_SENTENCE
#undef ZD_UI_STRING_TITLE
#undef ZD_UI_STRING
}

ZDLocalisedString const* ZDLocalisationManager::recordForKey(hxc::String const& keyName) const {
  auto it = _stringPool.find(zendriLocalisationKeyForString(keyName));
  return it == _stringPool.end() ? nullptr : &it->second.record;
}

std::vector<hxc::String> ZDLocalisationManager::keyNames() const {
  std::vector<hxc::String> names;
  names.reserve(_stringPool.size());
  for (auto const& [prefixed, record] : _stringPool) {
    // Drops the three characters of "ZD:", giving back the name that recordForKey and
    // getLocalisedString expect.
    names.push_back(prefixed.substringFromIndex(3));
  }
  return names;
}

std::vector<hxc::String> ZDLocalisationManager::wordsOfKey(hxc::String const& keyName) {
  std::vector<hxc::String> words;
  hxc::String word;
  for (uint64_t i = 0; i < keyName.length(); ++i) {
    char32_t c = keyName[i];
    // Only a lower-case letter followed by a capital makes a cut: "addFile" gives add, File, while
    // "PDFViewer" and "page2Up" stay whole.
    if (i != 0 && isUpper(c) && isLower(keyName[i - 1])) {
      words.push_back(word);
      word = hxc::String();
    }
    word.appendCharacter(c);
  }
  if (word.length() != 0) {
    words.push_back(word);
  }
  return words;
}

hxc::String ZDLocalisationManager::titleRuleText(hxc::String const& keyName) {
  return joinWords(wordsOfKey(keyName), upper, upper);
}

hxc::String ZDLocalisationManager::sentenceRuleText(hxc::String const& keyName) {
  return joinWords(wordsOfKey(keyName), upper, lower);
}

// Reads from each "%" to the first character that is neither a field nor a length character, and
// takes that as the conversion. "%-5ld of %@" gives "ld" and "@"; "%1$@" gives "$@".
std::vector<hxc::String> ZDLocalisationManager::formatDirectives(hxc::String const& text) {
  static constexpr std::u32string_view kFieldCharacters = U"0123456789.-+ #'*";
  static constexpr std::u32string_view kLengthCharacters = U"hlqLzjt";
  std::vector<hxc::String> directives;
  uint64_t const length = text.length();
  for (uint64_t i = 0; i < length; ++i) {
    if (text[i] != U'%') {
      continue;
    }
    if (i + 1 < length && text[i + 1] == U'%') {
      ++i;
      continue;
    }
    hxc::String kind;
    uint64_t j = i + 1;
    // A space counts as a field character, so a bare percent sign in running text is read as a
    // directive too: "50% done" gives "d".
    for (; j < length; ++j) {
      char32_t c = text[j];
      if (c == U'$') {
        kind = hxc::String("$"); // a positional directive: what came before it is its index
      } else if (kLengthCharacters.find(c) != std::u32string_view::npos) {
        kind.appendCharacter(c);
      } else if (kFieldCharacters.find(c) == std::u32string_view::npos) {
        break;
      }
    }
    if (j < length) {
      kind.appendCharacter(text[j]);
    } else {
      kind = kind + hxc::String("(incomplete)");
    }
    directives.push_back(kind);
    // j is on the conversion character, and the loop's own step moves past it.
    i = j;
  }
  return directives;
}

hxc::String ZDLocalisationManager::getLocalisedString(hxc::String const& keyName) {
  hxc::String const prefixed = zendriLocalisationKeyForString(keyName);
  auto it = _stringPool.find(prefixed);
  if (it == _stringPool.end()) {
    return keyName;
  }
  ZDLocalisedString const& record = it->second.record;
  if (zd::Settings::sharedSettings()->suppressLocalisation()) {
    return record.english;
  }
  std::optional<hxc::String> answer = zd::GLM()->translationForTableKey(record.key);
  if (!answer) {
    return record.english;
  }
  hxc::String const trimmed = answer->stringByTrimming(unicodeWhitespace());
  if (trimmed.length() == 0 || trimmed == "..." || trimmed == record.key) {
    return record.english;
  }
  // The comparison is by position: for the English "%@ of %d" a translation with "%d" before "%@"
  // is refused, although it has the same two kinds.
  if (formatDirectives(trimmed) != it->second.englishDirectives) {
    _reportMismatchOnce(record.key);
    return record.english;
  }
  return zd::LocalisationManager::withDeploymentContacts(trimmed);
}

void ZDLocalisationManager::_reportMismatchOnce(hxc::String const& prefixedKey) {
  {
    // The lock covers the set only and is released before the message is logged.
    std::lock_guard<std::mutex> lock(_reportedMutex);
    if (!_reportedMismatches.insert(prefixedKey).second) {
      return;
    }
  }
  ZDErr("ZDLocalisationManager::getLocalisedString: the translation of %@ does not have the "
        "placeholders of its English text; the English text is used",
        prefixedKey);
}
