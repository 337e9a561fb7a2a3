// hxt::CGImageCache: the six most recently drawn bitmap images, shared by every Core Graphics
// node context of the process.
#include "tex/output/CGImageCache.h"

#include <algorithm>

#include "platform/coregraphics/Image.h"

namespace hxt {

// Without a decoder of the caller's, the platform's decodes, given the key the cache computed
// (the bytes' digest), so that a large image's bytes are digested once.
CGImageCache::CGImageCache() = default;

CGImageCache::CGImageCache(Decoder decoder) : _decoder(std::move(decoder)) {}

std::shared_ptr<CGImageCache> const& CGImageCache::sharedCache() {
  // Never destroyed: contexts may still draw on other threads while the process exits.
  static auto* const cache = new std::shared_ptr<CGImageCache>(std::make_shared<CGImageCache>());
  return *cache;
}

hxc::String CGImageCache::keyForData(hxc::Data const& bytes) {
  return hxc::String(bytes.sha1().encodeAsHex());
}

bool CGImageCache::_takeCached(hxc::String const& key, std::shared_ptr<coregraphics::Image const>& image) {
  auto const hit = std::find_if(_entries.begin(), _entries.end(),
                                [&](Entry const& entry) { return entry.key == key; });
  if (hit == _entries.end()) {
    return false;
  }
  // Most recent last: the entries after the hit move up by one.
  std::rotate(hit, hit + 1, _entries.end());
  image = _entries.back().image;
  return true;
}

std::shared_ptr<coregraphics::Image const> CGImageCache::imageForData(
    std::shared_ptr<hxc::Data const> const& bytes) {
  if (!bytes) {
    return nullptr;
  }
  hxc::String const key = keyForData(*bytes);
  std::shared_ptr<coregraphics::Image const> image;
  {
    std::lock_guard lock(_mutex);
    if (_takeCached(key, image)) {
      return image;
    }
  }
  std::shared_ptr<coregraphics::Image const> decoded =
      _decoder ? _decoder(bytes) : coregraphics::Image::createWithData(bytes, key.getStdString()).first;
  std::lock_guard lock(_mutex);
  // Another thread may have stored the same bytes meanwhile: keep its image, so one decode
  // stays the one everybody draws.
  if (_takeCached(key, image)) {
    return image;
  }
  while (_entries.size() >= kCapacity) {
    _entries.erase(_entries.begin());
  }
  _entries.push_back(Entry{key, decoded});
  return decoded;
}

std::vector<hxc::String> CGImageCache::keys() const {
  std::lock_guard lock(_mutex);
  std::vector<hxc::String> keys;
  keys.reserve(_entries.size());
  for (Entry const& entry : _entries) {
    keys.push_back(entry.key);
  }
  return keys;
}

} // namespace hxt
