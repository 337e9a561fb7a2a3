// zd::BundleList: reading "BundleList.txt" and looking bundles up.
#include "core/libraries/BundleList.h"

#include <algorithm>

#include "common/core/CharacterSet.h"
#include "common/core/LineReader.h"
#include "common/core/Reader.h"

namespace zd {

namespace {

constexpr uint64_t kHashLength = 40;
constexpr int kRecordLines = 7;

} // namespace

bool BundleList::initWithReader(hxc::Reader& reader) {
  hxc::LineReader lines(reader);
  auto [hash, hashRead] = lines.readCleanLine();
  if (!hashRead || hash.length() != kHashLength) {
    return false;
  }
  _listHash = hash;
  while (true) {
    hxc::String record[kRecordLines];
    auto [first, firstRead] = lines.readCleanLine();
    // Input may end here, between two records; an end inside a record makes the list invalid. A
    // hash line with no records after it is a valid, empty list.
    if (!firstRead) {
      break;
    }
    record[0] = first;
    for (int i = 1; i < kRecordLines; ++i) {
      auto [line, read] = lines.readCleanLine();
      if (!read) {
        return false;
      }
      record[i] = line;
    }
    // The seventh line, the dependencies, must be present but may be empty.
    if (record[0].length() == 0 || record[1].length() == 0 || record[2].length() == 0 ||
        record[3].length() != kHashLength || record[4].length() == 0 || record[5].length() == 0) {
      return false;
    }
    auto bundle = std::make_shared<BundleListBundle>();
    bundle->identifier = record[0];
    bundle->name = record[1];
    bundle->description = record[2];
    // Brought to upper case whatever the file uses, while the list hash above is kept as read.
    bundle->indexHash = record[3].uppercase();
    bundle->isOptional = record[4].integerValue() != 0;
    bundle->size = record[5].integerValue();
    bundle->dependencies = record[6].splitOnSet(hxc::CharacterSet::whitespaceNewlineSet());
    _bundles.push_back(std::move(bundle));
  }
  // A required "zeta" comes before an optional "alpha". Bundles equal in both keys keep their file
  // order, because the sort is stable.
  std::stable_sort(_bundles.begin(), _bundles.end(),
                   [](std::shared_ptr<BundleListBundle> const& a, std::shared_ptr<BundleListBundle> const& b) {
                     if (a->isOptional != b->isOptional) {
                       return !a->isOptional;
                     }
                     return a->name < b->name;
                   });
  return true;
}

std::shared_ptr<BundleListBundle> BundleList::bundleById(hxc::String const& identifier) const {
  // After a successful read the search runs in sorted order, so of two bundles sharing an
  // identifier a required one is found before an optional one.
  for (auto const& bundle : _bundles) {
    if (bundle->identifier == identifier) {
      return bundle;
    }
  }
  return nullptr;
}

} // namespace zd
