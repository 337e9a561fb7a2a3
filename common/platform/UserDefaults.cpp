// hxc::UserDefaults: a JSON dictionary read at creation and written atomically.
#include "common/platform/UserDefaults.h"

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"

namespace hxc {

// A missing file is the normal first start: the dictionary stays empty and nothing is logged. A
// file that parses but whose root is not a dictionary, such as "[1, 2]", is treated like one that
// cannot be parsed.
UserDefaults::UserDefaults(hxc::String path) : _path(std::move(path)), _values(std::make_shared<hxc::JSONDictionary>()) {
  if (!hxc::fileExistsAtPath(_path)) {
    return;
  }
  auto [tree, error] = hxc::parseJsonFromPath(_path);
  if (tree && tree->type() == hxc::JSONObject::Type::Dictionary) {
    _values = std::static_pointer_cast<hxc::JSONDictionary>(tree);
  } else {
    // The file is left alone for now; a process that only reads settings never moves it.
    _unreadable = true;
    hxc::cerr << "UserDefaults: cannot read " << _path << "; it is kept aside at the next write\n";
  }
}

// Last chance to save pending changes; a failure can only be logged here, as there is no caller to
// return it to.
UserDefaults::~UserDefaults() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (auto error = synchronizeLocked()) {
    hxc::cerr << "UserDefaults: " << error->message << "\n";
  }
}

UserDefaults& UserDefaults::standard() {
  // Since this object is never destroyed, the saving in the destructor does not happen for it: its
  // changes reach the disk only through synchronize().
  static UserDefaults* const defaults =
      new UserDefaults(hxc::applicationSupportDirectory().stringByAppendingPathComponent("user-defaults.json"));
  return *defaults; // kept for the whole process: read from any thread until the end
}

namespace {

// The caller must hold _mutex. Gives null for a missing key, a null entry or a value of another
// type, so the getters return their fallback; nothing is converted, and the string "true" does not
// read as a boolean. The type check is what makes the static cast valid.
template <typename T>
std::shared_ptr<T> member(hxc::JSONDictionary const& values, hxc::String const& key, hxc::JSONObject::Type type) {
  auto const found = values.members.find(key);
  if (found == values.members.end() || !found->second || found->second->type() != type) {
    return nullptr;
  }
  return std::static_pointer_cast<T>(found->second);
}

} // namespace

bool UserDefaults::boolForKey(hxc::String const& key, bool fallback) const {
  std::lock_guard<std::mutex> lock(_mutex);
  auto const value = member<hxc::JSONBoolean>(*_values, key, hxc::JSONObject::Type::Boolean);
  return value ? value->value : fallback;
}

int64_t UserDefaults::integerForKey(hxc::String const& key, int64_t fallback) const {
  std::lock_guard<std::mutex> lock(_mutex);
  auto const value = member<hxc::JSONNumber>(*_values, key, hxc::JSONObject::Type::Number);
  if (!value) {
    return fallback;
  }
  // A number stored as a double loses its fraction: 2.9 reads as 2 and -2.9 as -2.
  return value->numberType == hxc::JSONNumber::NumberType::Integer ? value->integerValue
                                                                    : static_cast<int64_t>(value->doubleValue);
}

hxc::String UserDefaults::stringForKey(hxc::String const& key, hxc::String const& fallback) const {
  std::lock_guard<std::mutex> lock(_mutex);
  auto const value = member<hxc::JSONString>(*_values, key, hxc::JSONObject::Type::String);
  return value ? value->value : fallback;
}

// Like the other setters, replaces whatever the key held, even a value of another type, and
// changes memory only.
void UserDefaults::setBool(hxc::String const& key, bool value) {
  std::lock_guard<std::mutex> lock(_mutex);
  _values->members[key] = std::make_shared<hxc::JSONBoolean>(value);
  _dirty = true;
}

void UserDefaults::setInteger(hxc::String const& key, int64_t value) {
  std::lock_guard<std::mutex> lock(_mutex);
  _values->members[key] = std::make_shared<hxc::JSONNumber>(value);
  _dirty = true;
}

void UserDefaults::setString(hxc::String const& key, hxc::String const& value) {
  std::lock_guard<std::mutex> lock(_mutex);
  _values->members[key] = std::make_shared<hxc::JSONString>(value);
  _dirty = true;
}

void UserDefaults::removeKey(hxc::String const& key) {
  std::lock_guard<std::mutex> lock(_mutex);
  // The erase stands first so that it runs even when _dirty is already true; the other order would
  // skip it.
  _dirty = _values->members.erase(key) != 0 || _dirty;
}

std::shared_ptr<hxc::BaseError<>> UserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(_mutex);
  return synchronizeLocked();
}

// The caller must hold _mutex, which is not recursive. On any error _dirty stays true, so a later
// call tries again.
std::shared_ptr<hxc::BaseError<>> UserDefaults::synchronizeLocked() {
  if (!_dirty) {
    return nullptr;
  }
  auto [text, printError] = hxc::jsonObjectToString(_values);
  if (printError) {
    return printError;
  }
  if (auto error = hxc::ensureFolderExists(_path.stringByDeletingLastPathComponent())) {
    return error;
  }
  // Must come before the write, which would otherwise replace the unreadable content. The flag is
  // cleared once the move succeeds, so a retry after a failed write does not try to move the file
  // again.
  if (_unreadable) {
    if (auto error = hxc::movePath(_path, _path + hxc::String(".unreadable"), true)) {
      return error;
    }
    _unreadable = false;
  }
  if (auto error = hxc::writeStringAtomicallyToPath(text, _path)) {
    return error;
  }
  _dirty = false;
  return nullptr;
}

} // namespace hxc
