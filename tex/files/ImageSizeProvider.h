// hxt::ImageSizeProvider, the engine's source of the natural size of included images, and
// hxt::ImageSizeCache, its implementation that reads images through the file-system providers,
// measures them once and remembers the result.
//
// Ownership: the cache holds a copy of the provider list it was given (never the bounding-box
// provider, which is built over the cache) and the remembered sizes; both live as long as the
// file system they were made with. Threads: the engine's image special asks on the engine's
// thread and the bounding-box provider asks under the file system's mutex; the cache takes its
// own mutex as well, so the two may also meet from different threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"

namespace hxc {
class Data;
}

namespace hxt {

class FileSystemProxyProvider;

// Sizes are in big points (72 to the inch).
class ImageSizeProvider {
public:
  virtual ~ImageSizeProvider() = default;

  // True with the size filled in when the size of the image at that path is known.
  [[nodiscard]] virtual bool sizeOfImage(hxc::String const& path, hxc::Size& size) = 0;
  // The same for an image whose bytes the caller holds already (what readImageFileBytes gave for
  // the path): a provider that measures bytes measures these rather than read the file again.
  [[nodiscard]] virtual bool sizeOfImage(hxc::String const& path, hxc::Data const& /*bytes*/, hxc::Size& size) {
    return sizeOfImage(path, size);
  }
};

// Measures PDF pages (first page, crop box turned by the page's rotation) and bitmaps (pixels at
// their resolution, 72 dpi when the file gives none), reading of a bitmap's file only what its
// image needs. A measurement that fails is not an error: it is answered with a fallback size,
// which is remembered like any other, without a word (the image special reports what is wrong
// with the image).
// Invariant: a remembered size is never replaced or removed, so each path is read and decoded
// at most once in the cache's life.
class ImageSizeCache : public ImageSizeProvider {
public:
  // Copies the list; cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(
      std::vector<std::shared_ptr<FileSystemProxyProvider>> const& providers);

  // The remembered size, or the first provider's file for the path measured and remembered.
  // False, with nothing remembered, when no provider serves the path.
  [[nodiscard]] bool sizeOfImage(hxc::String const& path, hxc::Size& size) override;
  // The remembered size, or the given bytes measured and remembered for the path: the file is not
  // read again. Always true.
  [[nodiscard]] bool sizeOfImage(hxc::String const& path, hxc::Data const& bytes, hxc::Size& size) override;

  // Measures the image: a path whose extension is "pdf" in any case is tried as a PDF first,
  // everything else (and a PDF that cannot be opened) as a bitmap. Bytes that are no image known
  // here give (100, 100); a bitmap whose header cannot be read gives (0, 0).
  [[nodiscard]] static hxc::Size implementSizeOfImage(hxc::String const& path, hxc::Data const& bytes);

private:
  std::mutex _mutex;
  std::vector<std::shared_ptr<FileSystemProxyProvider>> _providers;
  std::map<hxc::String, hxc::Size> _sizes; // keyed by the path exactly as requested
};

} // namespace hxt
