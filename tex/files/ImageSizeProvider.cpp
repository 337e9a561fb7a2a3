// hxt::ImageSizeCache: reading images through the file-system providers and measuring them.
#include "tex/files/ImageSizeProvider.h"

#include <optional>
#include <span>

#include "common/core/Data.h"
#include "platform/coregraphics/PDFPageBoxes.h"
#include "platform/imageio/ImageSource.h"
#include "tex/files/FileSystemProxyProvider.h"
#include "tex/files/ImageFileBytes.h"

namespace hxt {

namespace {

constexpr double kPointsPerInch = 72.0;
// What a bitmap that cannot be opened at all measures.
constexpr hxc::Size kUnreadableImageSize(100.0, 100.0);

bool isPDFPath(hxc::String const& path) {
  return path.length() > 4 && path.pathExtension().lowercase() == "pdf";
}

// The size of the first page as it is shown, or absent when the bytes hold no readable PDF.
std::optional<hxc::Size> pdfPageSize(std::span<uint8_t const> bytes) {
  coregraphics::PDFPageBoxes document;
  if (document.safeInit(bytes) != nullptr) {
    return std::nullopt;
  }
  auto const page = document.geometryOfPage(1);
  if (!page) {
    return std::nullopt;
  }
  // The crop box turned by the page's rotation: for the quarter turns a PDF allows this is
  // |w cos a + h sin a| by |h cos a - w sin a|, computed without the cosine's rounding.
  return page->displayedSize();
}

// A resolution the file gives, or the 72 dpi a bitmap without one is taken to have.
double resolutionOrDefault(std::optional<double> const& dpi) {
  return dpi && *dpi > 0.0 ? *dpi : kPointsPerInch;
}

// A damaged image measures as a fallback without a word: the image special finds what is wrong
// with it and reports that as the run's error.
hxc::Size bitmapSize(std::span<uint8_t const> bytes) {
  imageio::ImageSource source;
  if (source.safeInit(bytes) != nullptr) {
    return kUnreadableImageSize;
  }
  auto const properties = source.copyPropertiesAtIndex(0);
  if (!properties || !properties->pixelWidth || !properties->pixelHeight) {
    return hxc::Size(0.0, 0.0);
  }
  double const width = double(*properties->pixelWidth) * kPointsPerInch /
                       resolutionOrDefault(properties->dpiWidth);
  double const height = double(*properties->pixelHeight) * kPointsPerInch /
                        resolutionOrDefault(properties->dpiHeight);
  return hxc::Size(width, height);
}

} // namespace

std::shared_ptr<hxc::BaseError<>> ImageSizeCache::init(
    std::vector<std::shared_ptr<FileSystemProxyProvider>> const& providers) {
  std::lock_guard lock(_mutex);
  _providers = providers;
  return nullptr;
}

bool ImageSizeCache::sizeOfImage(hxc::String const& path, hxc::Size& size) {
  std::lock_guard lock(_mutex);
  if (auto const found = _sizes.find(path); found != _sizes.end()) {
    size = found->second;
    return true;
  }
  for (auto const& provider : _providers) {
    if (!provider) {
      continue;
    }
    ProxyReadResult const result = provider->readFileAtPath(path);
    if (!result.file) {
      continue;
    }
    // What measuring the image needs of the file: its header, never its data (see
    // readImageFileBytes).
    std::shared_ptr<FSProxyMetadata> const metadata = provider->metadataAtPath(path);
    std::shared_ptr<hxc::Data> const bytes =
        readImageFileBytes(*result.file, path, metadata ? metadata->size : 0, true).bytes;
    hxc::Size const measured = implementSizeOfImage(path, bytes ? *bytes : hxc::Data());
    _sizes.emplace(path, measured);
    size = measured;
    return true;
  }
  return false;
}

bool ImageSizeCache::sizeOfImage(hxc::String const& path, hxc::Data const& bytes, hxc::Size& size) {
  std::lock_guard lock(_mutex);
  auto const found = _sizes.find(path);
  size = found != _sizes.end() ? found->second : _sizes.emplace(path, implementSizeOfImage(path, bytes)).first->second;
  return true;
}

hxc::Size ImageSizeCache::implementSizeOfImage(hxc::String const& path, hxc::Data const& bytes) {
  std::span<uint8_t const> const view(bytes.ptr(), bytes.size());
  if (isPDFPath(path)) {
    if (auto const size = pdfPageSize(view)) {
      return *size;
    }
  }
  return bitmapSize(view);
}

} // namespace hxt
