// The string table files: names per locale, and reading one.
#include "core/settings/StringTableFiles.h"

#include <cstdlib>
#include <string>

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"

namespace zd {

std::vector<hxc::String> stringTableNamesForLocale(hxc::String const& locale) {
  std::string name = locale.getStdString();
  name = name.substr(0, name.find_first_of(".@")); // no codeset, no modifier
  std::vector<hxc::String> names;
  bool const plain = name.empty() || name == "C" || name == "POSIX";
  bool const wellFormed =
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_") ==
      std::string::npos;
  if (!plain && wellFormed) { // a name from the environment never reaches outside the resources
    names.emplace_back(name + ".lproj/Localizable.json");
    if (size_t const underscore = name.find('_');
        underscore != std::string::npos && underscore != 0) {
      names.emplace_back(name.substr(0, underscore) + ".lproj/Localizable.json");
    }
  }
  names.emplace_back("Localizable.json");
  return names;
}

hxc::String userMessagesLocale() {
  for (char const* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    char const* value = std::getenv(variable);
    if (value && *value) {
      return hxc::String(value);
    }
  }
  return hxc::String();
}

std::map<hxc::String, hxc::String> readStringTableFile(hxc::String const& path) {
  std::map<hxc::String, hxc::String> translations;
  auto [tree, error] = hxc::parseJsonFromPath(path);
  (void)error; // a table that does not read leaves the English texts
  if (tree && tree->type() == hxc::JSONObject::Type::Dictionary) {
    for (auto const& [key, value] : std::static_pointer_cast<hxc::JSONDictionary>(tree)->members) {
      if (value && value->type() == hxc::JSONObject::Type::String) {
        translations[key] = std::static_pointer_cast<hxc::JSONString>(value)->value;
      }
    }
  }
  return translations;
}

} // namespace zd
