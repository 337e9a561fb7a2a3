// zd::BundleListBundle and zd::BundleList: the read-only catalogue of TeX package bundles,
// read from "BundleList.txt": a 40-character list hash, then seven lines per bundle
// (identifier, name, description, index hash, optional flag, size, dependencies).
//
// A bundle never changes once read; the list is a value (copies share the bundle objects), so
// a finished list may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/String.h"

namespace hxc {
class Reader;
}

namespace zd {

class BundleListBundle {
public:
  hxc::String name;
  hxc::String description;
  hxc::String identifier;
  hxc::String indexHash; // 40 upper-case hexadecimal digits
  bool isOptional = false;
  int64_t size = 0;
  std::vector<hxc::String> dependencies; // in file order
};

class BundleList {
public:
  // Reads a whole list. True when the input was a well-formed list: the bundles are then sorted
  // (those that are not optional first, each group by name in hxc::String order). On false the
  // list keeps the hash (when the first line was valid) and the bundles read before the faulty
  // record, unsorted.
  [[nodiscard]] bool initWithReader(hxc::Reader& reader);

  [[nodiscard]] std::vector<std::shared_ptr<BundleListBundle>> const& bundles() const { return _bundles; }
  [[nodiscard]] hxc::String const& listHash() const { return _listHash; }
  // The first bundle of that identifier, or null.
  [[nodiscard]] std::shared_ptr<BundleListBundle> bundleById(hxc::String const& identifier) const;

private:
  hxc::String _listHash;
  std::vector<std::shared_ptr<BundleListBundle>> _bundles;
};

} // namespace zd
