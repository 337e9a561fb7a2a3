// hxt::FileSystemProxyCache: whole-file contents by path, with least-recently-used eviction of
// the recent entries beyond the limit.
#include "tex/files/FileSystemProxyCache.h"

#include <cassert>

namespace hxt {

// Lookups try the absent set, then the permanent map, then the recent map, and a hit in the recent
// map is the one that changes state, by taking a new use stamp. Storing first removes the path
// from wherever it was, then files it in one container and evicts if the entry is recent. The two
// stamp maps mirror each other, so a path's stamp and the oldest path are both found without a
// scan.
std::shared_ptr<hxc::BaseError<>> FileSystemProxyCache::safeInit(uint64_t limit) {
  _limit = limit;
  return nullptr;
}

std::pair<std::shared_ptr<hxc::Data>, bool>
FileSystemProxyCache::dataForKey(hxc::String const& path) {
  if (_absent.count(path) != 0) {
    return {nullptr, true};
  }
  if (auto found = _permanent.find(path); found != _permanent.end()) {
    return {found->second, true};
  }
  if (auto found = _recent.find(path); found != _recent.end()) {
    _stampRecent(path);
    return {found->second, true};
  }
  return {nullptr, false};
}

void FileSystemProxyCache::cacheData(std::shared_ptr<hxc::Data> data, hxc::String const& path,
                                     EDataCachePolicy policy) {
  // Returning before the forget means a NoCache call leaves an entry already held for the path in
  // place.
  if (policy != EDataCachePolicy::Permanent && policy != EDataCachePolicy::Recent) {
    return;
  }
  _forget(path);
  if (!data) {
    _absent.insert(path);
  } else if (policy == EDataCachePolicy::Permanent) {
    _permanent[path] = std::move(data);
  } else {
    _recent[path] = std::move(data);
    _stampRecent(path);
    _evictBeyondLimit();
  }
}

void FileSystemProxyCache::clear() {
  _permanent.clear();
  _recent.clear();
  _recentUse.clear();
  _recentByUse.clear();
  _absent.clear();
}

// Keeps invariant 1 when a path changes kind (the proxy only caches misses, but a caller may
// cache a path twice).
void FileSystemProxyCache::_forget(hxc::String const& path) {
  _absent.erase(path);
  _permanent.erase(path);
  if (_recent.erase(path) != 0) {
    auto use = _recentUse.find(path);
    _recentByUse.erase(use->second);
    _recentUse.erase(use);
  }
}

void FileSystemProxyCache::_stampRecent(hxc::String const& path) {
  auto [use, inserted] = _recentUse.try_emplace(path, _useCounter);
  if (!inserted) {
    // The old stamp is still needed as the key here, so it is overwritten only afterwards.
    _recentByUse.erase(use->second);
    use->second = _useCounter;
  }
  _recentByUse.emplace(_useCounter, path);
  ++_useCounter;
}

void FileSystemProxyCache::_evictBeyondLimit() {
  while (_limit != 0 && _recent.size() > _limit) {
    // With limit 2, storing a (0) and b (1), reading a (2) and storing c (3) evicts b.
    auto oldest = _recentByUse.begin();
    _recent.erase(oldest->second);
    _recentUse.erase(oldest->second);
    // Erased last, because the path used by the two erases above lives in this node.
    _recentByUse.erase(oldest);
  }
  assert(_recent.size() == _recentUse.size() && _recent.size() == _recentByUse.size());
}

} // namespace hxt
