// hxt::CGImageCache: decoded bitmap images of included image files, keyed by the upper-case
// hexadecimal SHA-1 of the file's bytes, the most recently used last, at most six entries, so
// that an image drawn on many pages, or repainted, is decoded once while it stays recent.
//
// Ownership: one process-wide cache (sharedCache, made on first use, never destroyed); tests
// make their own with a counting decoder. Images are handed out as shared pointers, so an entry
// evicted by one thread stays alive while another thread still draws it.
// Threads: any thread. The mutex guards the list only; decoding runs outside it, so contexts
// drawing different images on several threads do not wait for one another. When two threads
// decode the same bytes at once, the first image stored is kept and answered to both.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/Data.h"
#include "common/core/String.h"

namespace hxt {

namespace coregraphics {
class Image;
} // namespace coregraphics

class CGImageCache {
public:
  using Decoder = std::function<std::shared_ptr<coregraphics::Image const>(
      std::shared_ptr<hxc::Data const> const& bytes)>;

  static constexpr std::size_t kCapacity = 6;

  // The platform's decoder (coregraphics::Image::createWithData, given the key as the image's
  // content key, so that the bytes are digested once).
  CGImageCache();
  // The decoder given; a null one is the platform's.
  explicit CGImageCache(Decoder decoder);

  [[nodiscard]] static std::shared_ptr<CGImageCache> const& sharedCache();

  // The image of the bytes: the cached one (now most recent), or a fresh decode stored as most
  // recent after evicting the least recent entries beyond the capacity. Bytes that do not decode
  // give null, and that null is cached too (it counts towards the capacity). Null bytes: null,
  // nothing cached.
  [[nodiscard]] std::shared_ptr<coregraphics::Image const> imageForData(
      std::shared_ptr<hxc::Data const> const& bytes);

  // The keys, least recently used first.
  [[nodiscard]] std::vector<hxc::String> keys() const;

  // The key of the bytes: 40 upper-case hexadecimal digits.
  [[nodiscard]] static hxc::String keyForData(hxc::Data const& bytes);

private:
  struct Entry {
    hxc::String key;
    std::shared_ptr<coregraphics::Image const> image;
  };

  // The caller holds the mutex. Moves a hit to the end; answers whether there was one.
  [[nodiscard]] bool _takeCached(hxc::String const& key, std::shared_ptr<coregraphics::Image const>& image);

  Decoder _decoder;
  mutable std::mutex _mutex;
  std::vector<Entry> _entries;
};

} // namespace hxt
