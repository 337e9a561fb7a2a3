// hxt::BoundingBoxProvider: the file-system provider that serves, for any name ending in ".bb",
// a one-line bounding-box text made from the measured size of the image named by the rest.
//
// Ownership: built over the file system's image size cache (shared) and placed first in the
// provider list; the cache's own list never holds this provider. Generated texts are kept for
// the provider's life, keyed by the requested name as given.
// Threads: the proxy calls it under its own mutex; the provider also takes its own around the
// generated texts, inside the proxy's and outside the cache's.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "common/core/Geometry.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"
#include "tex/files/ImageSizeProvider.h"

namespace hxt {

// Refuses every write; never changes what it serves, so it has no content-update observable.
// Invariant: a generated text is never replaced or removed, so each name is formatted (and its
// image measured) at most once.
class BoundingBoxProvider final : public FileSystemProxyProvider {
public:
  // Keeps the cache; cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<ImageSizeCache> const& cache);

  // A data file over the bounding-box text (cache policy NoCache), or no file for a name that
  // does not end in ".bb" (case matters) or whose image no provider of the cache serves. The
  // image is the name without ".bb", with "." and ".." components resolved.
  [[nodiscard]] ProxyReadResult readFileAtPath(hxc::String const& path) override;
  [[nodiscard]] std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path,
                                                                 bool truncate) override;
  // Generates the text as a read would; dates and size are all 0 when the name is served.
  [[nodiscard]] std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  [[nodiscard]] std::shared_ptr<ProxyCallbackFileProvider> providerForId(
      ProxyCallbackFileRestorationId const& id) override;
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override;
  // Only ".bb" names, made up for an image wherever the image is.
  [[nodiscard]] bool mayServeBelow(std::string_view folder, std::string_view name) override;

  // "%%BoundingBox: 0 0 " width " " height "\n", each number with six decimals as printf's "%f"
  // prints it in the C locale, whatever the process's locale.
  [[nodiscard]] static hxc::String boundingBoxText(hxc::Size const& size);

private:
  // The remembered or newly generated text for the name; false when the name is not served.
  [[nodiscard]] bool _textForPath(hxc::String const& path, hxc::String& text);

  std::mutex _mutex;
  std::map<hxc::String, hxc::String> _texts; // keyed by the requested name, character for character
  std::shared_ptr<ImageSizeCache> _cache;
};

} // namespace hxt
