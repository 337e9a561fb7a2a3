// hxc::UserDefaults: the user's small preferences of the core and the interface (the chosen TeX
// distribution, the last save-panel folder, "never show again" switches ...) as one JSON
// dictionary in the application-support folder ("user-defaults.json").
//
// Values are booleans, integers and strings under string keys; a missing key or one of another
// type answers the fallback. Changes stay in memory until synchronize, which writes the whole
// dictionary atomically (and runs when the store is destroyed). A file that cannot be read as a
// JSON dictionary is never overwritten: the first write moves it aside to "<file>.unreadable".
//
// Threads: any; the methods lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class JSONDictionary;


class UserDefaults {
public:
  // The store over the file at the path, read now.
  explicit UserDefaults(hxc::String path);
  ~UserDefaults();
  UserDefaults(UserDefaults const&) = delete;
  UserDefaults& operator=(UserDefaults const&) = delete;

  // The user's store, in the application-support folder; made on first use and kept until the
  // process ends (never destroyed, so callers synchronize after their changes).
  [[nodiscard]] static UserDefaults& standard();

  [[nodiscard]] bool boolForKey(hxc::String const& key, bool fallback = false) const;
  [[nodiscard]] int64_t integerForKey(hxc::String const& key, int64_t fallback = 0) const;
  [[nodiscard]] hxc::String stringForKey(hxc::String const& key, hxc::String const& fallback = {}) const;
  void setBool(hxc::String const& key, bool value);
  void setInteger(hxc::String const& key, int64_t value);
  void setString(hxc::String const& key, hxc::String const& value);
  void removeKey(hxc::String const& key);

  // Writes the changes; nothing when there are none.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> synchronize();
  [[nodiscard]] hxc::String const& path() const { return _path; }

private:
  std::shared_ptr<hxc::BaseError<>> synchronizeLocked();
  hxc::String _path;
  mutable std::mutex _mutex;
  std::shared_ptr<hxc::JSONDictionary> _values;
  bool _dirty = false;
  bool _unreadable = false;
};

} // namespace hxc
