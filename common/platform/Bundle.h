// hxc::Bundle: the application's bundle on a platform without bundles. The bundle is the folder
// that holds the executable; its resources sit in the folder "resources" inside it, and its
// information dictionary (build number, version) is the JSON object in "Info.json" beside them.
//
// A Bundle is an immutable value (its paths); the information dictionary is read afresh at each
// look-up, so any thread may use one. main() is made once, on first use, and never destroyed.
#pragma once

#include "common/core/String.h"

namespace hxc {

class Bundle {
public:
  // A bundle at that folder; nothing is checked or read yet. An empty path stands for a bundle
  // that could not be found: its resource path is empty and it has no information.
  explicit Bundle(String bundlePath);

  // The bundle of the running program: the folder of /proc/self/exe.
  [[nodiscard]] static Bundle const& main();

  [[nodiscard]] String const& bundlePath() const { return _bundlePath; }
  // bundlePath + "/resources", or empty for an empty bundle path.
  [[nodiscard]] String resourcePath() const;
  // bundlePath + "/Info.json", or empty for an empty bundle path.
  [[nodiscard]] String infoDictionaryPath() const;

  // The information dictionary's value for the key, as text: a string as it is, an integer in
  // decimal, a boolean as "true" or "false". Empty when the file is missing or not a JSON
  // object, or the key is missing or holds anything else.
  [[nodiscard]] String infoValue(String const& key) const;

private:
  String _bundlePath;
};

} // namespace hxc
