// hxc::Bundle: the executable's folder as the application bundle.
#include "common/platform/Bundle.h"

#include <memory>

#include "common/core/JSONObject.h"
#include "common/core/Reader.h"
#include "common/platform/PlatformFolders.h"

namespace hxc {

Bundle::Bundle(String bundlePath) : _bundlePath(std::move(bundlePath)) {}

Bundle const& Bundle::main() {
  static Bundle const* const instance =
      new Bundle(platformExecutablePath().stringByDeletingLastPathComponent());
  return *instance;
}

String Bundle::resourcePath() const {
  // Without this check, joining onto an empty path could name a folder unrelated to the program.
  if (_bundlePath.length() == 0) {
    return String();
  }
  return _bundlePath.stringByAppendingPathComponent(String("resources"));
}

String Bundle::infoDictionaryPath() const {
  if (_bundlePath.length() == 0) {
    return String();
  }
  return _bundlePath.stringByAppendingPathComponent(String("Info.json"));
}

String Bundle::infoValue(String const& key) const {
  String const path = infoDictionaryPath();
  FileReader reader;
  // Failures here and below all give an empty string, so a caller cannot tell a missing file from
  // a key whose value is "".
  if (path.length() == 0 || !reader.initWithPath(path)) {
    return String();
  }
  std::shared_ptr<JSONObject> const tree = parseJSONObjectFromReader(reader);
  // The type must be checked before the cast below, since static_pointer_cast verifies nothing at
  // run time.
  if (!tree || tree->type() != JSONObject::Type::Dictionary) {
    return String();
  }
  // The reference stays valid after the temporary pointer from the cast is gone, because tree
  // still owns the dictionary.
  auto const& members = std::static_pointer_cast<JSONDictionary>(tree)->members;
  auto const found = members.find(key);
  // A key present with a null pointer counts as missing; value->type() below would dereference it.
  if (found == members.end() || !found->second) {
    return String();
  }
  std::shared_ptr<JSONObject> const& value = found->second;
  switch (value->type()) {
  case JSONObject::Type::String:
    return std::static_pointer_cast<JSONString>(value)->value;
  case JSONObject::Type::Boolean:
    return String(std::static_pointer_cast<JSONBoolean>(value)->value ? "true" : "false");
  case JSONObject::Type::Number: {
    auto const number = std::static_pointer_cast<JSONNumber>(value);
    if (number->numberType == JSONNumber::NumberType::Integer) {
      return String(static_cast<long long>(number->integerValue));
    }
    // Numbers not held as Integer are not formatted: a version has to be stored as the string
    // "1.5" to be returned as text.
    return String();
  }
  default:
    return String();
  }
}

} // namespace hxc
