// hxt::FileSystemProxyCache: the file-system proxy's cache of whole-file contents by path.
//
// Ownership: holds shared references to the cached bytes; callers that get data from it must
// not change it. Threads: not synchronised; the proxy uses it only under its own mutex.
//
// Invariants:
//   1. A path is in at most one of: the absent set, the permanent entries, the recent entries.
//   2. _recentUse and _recentByUse hold exactly the paths of _recent, each with its last use,
//      and every use stamp is below _useCounter.
//   3. _recent holds at most _limit entries: inserting beyond it evicts the least recently used
//      (the permanent entries and the absent set are not bounded).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace hxt {

class FileSystemProxyCache {
public:
  // Cannot fail; a limit of 0 disables the bound.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(uint64_t limit);

  // (data, true) when the path is cached: null data for a path recorded as absent. A recent
  // entry found here becomes the most recently used. (null, false) otherwise.
  [[nodiscard]] std::pair<std::shared_ptr<hxc::Data>, bool> dataForKey(hxc::String const& path);
  // Permanent: kept until clear. Recent: kept until clear or evicted. Null data records the
  // path as absent under either. NoCache (or any other value) records nothing.
  void cacheData(std::shared_ptr<hxc::Data> data, hxc::String const& path, EDataCachePolicy policy);
  // Empties everything; the use counter and the limit keep their values.
  void clear();

  [[nodiscard]] uint64_t limit() const { return _limit; }
  [[nodiscard]] std::size_t recentCount() const { return _recent.size(); }

private:
  void _forget(hxc::String const& path);
  void _stampRecent(hxc::String const& path);
  void _evictBeyondLimit();

  uint64_t _useCounter = 0;
  uint64_t _limit = 0;
  std::map<hxc::String, std::shared_ptr<hxc::Data>> _permanent;
  std::map<hxc::String, std::shared_ptr<hxc::Data>> _recent;
  std::map<hxc::String, uint64_t> _recentUse;   // path -> last use
  std::map<uint64_t, hxc::String> _recentByUse; // last use -> path, oldest first
  std::set<hxc::String> _absent;
};

} // namespace hxt
