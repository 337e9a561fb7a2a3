// hxt::BoundingBoxProvider: serving generated ".bb" files.
#include "tex/files/BoundingBoxProvider.h"

#include <charconv>

#include "common/core/Streams.h"

namespace hxt {

namespace {

// Answers a path ending in ".bb" by dropping the suffix, asking the image size cache for the
// image's dimensions and writing them as a one-line bounding box. _textForPath does this work and
// keeps each text in _texts by path, under _mutex. readFileAtPath wraps the text in a data file,
// and metadataAtPath reuses that read to decide whether the file exists.
constexpr char const kBoundingBoxSuffix[] = ".bb";
constexpr uint64_t kBoundingBoxSuffixLength = 3;

// A double as "%f" prints it in the C locale: fixed notation, six decimals.
void appendFixed(std::string& text, double value) {
  // Room for the integer digits of the largest double (309) and the decimals.
  char buffer[400];
  // The error code needs no check: sign, 309 digits, point and six decimals make 317 characters,
  // below 400. to_chars writes no terminator, so result.ptr marks the end.
  auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  text.append(buffer, result.ptr);
}

} // namespace

std::shared_ptr<hxc::BaseError<>> BoundingBoxProvider::init(std::shared_ptr<ImageSizeCache> const& cache) {
  std::lock_guard lock(_mutex);
  _cache = cache;
  return nullptr;
}

// A size of 612 by 792 gives "%%BoundingBox: 0 0 612.000000 792.000000" and a newline. No format
// string is involved, so both percent signs appear.
hxc::String BoundingBoxProvider::boundingBoxText(hxc::Size const& size) {
  std::string text = "%%BoundingBox: 0 0 ";
  appendFixed(text, size.width);
  text += ' ';
  appendFixed(text, size.height);
  text += '\n';
  return hxc::String(text);
}

bool BoundingBoxProvider::_textForPath(hxc::String const& path, hxc::String& text) {
  if (path.length() < kBoundingBoxSuffixLength || !path.hasSuffix(kBoundingBoxSuffix)) {
    return false;
  }
  std::lock_guard lock(_mutex);
  if (auto const found = _texts.find(path); found != _texts.end()) {
    text = found->second;
    return true;
  }
  hxc::String const imagePath =
      path.substring(0, path.length() - kBoundingBoxSuffixLength).stringBySimplifyingPath();
  hxc::Size size;
  // A bare ".bb" names no image; no provider is asked for the empty path.
  if (imagePath.length() == 0 || !_cache || !_cache->sizeOfImage(imagePath, size)) {
    return false;
  }
  text = boundingBoxText(size);
  // Stored under the path as asked, not the simplified one, so two spellings get separate entries.
  // Failures are not stored, and the next request asks the cache again.
  _texts.emplace(path, text);
  return true;
}

ProxyReadResult BoundingBoxProvider::readFileAtPath(hxc::String const& path) {
  hxc::String text;
  if (!_textForPath(path, text)) {
    return {};
  }
  auto file = std::make_shared<ProxyDataFile>();
  if (auto error = file->safeInit(text.utf8Data())) {
    hxc::cerr << "BoundingBoxProvider::readFileAtPath: " << error << '\n';
    return {};
  }
  return {file, EDataCachePolicy::NoCache};
}

std::shared_ptr<ProxyWriteFile> BoundingBoxProvider::writeFileForPath(hxc::String const&, bool) {
  return nullptr;
}

std::shared_ptr<FSProxyMetadata> BoundingBoxProvider::metadataAtPath(hxc::String const& path) {
  if (!readFileAtPath(path).file) {
    return nullptr;
  }
  // Only existence is reported; the fields keep their defaults.
  return std::make_shared<FSProxyMetadata>();
}

std::shared_ptr<ProxyCallbackFileProvider> BoundingBoxProvider::providerForId(
    ProxyCallbackFileRestorationId const&) {
  return nullptr;
}

bool BoundingBoxProvider::mayServeBelow(std::string_view /*folder*/, std::string_view name) {
  // The name alone decides, because an image may lie in any folder. True only means that a read is
  // worth trying.
  return name.ends_with(".bb");
}

std::shared_ptr<hxc::BaseObservable<>> BoundingBoxProvider::contentUpdateObservable() {
  return nullptr;
}

} // namespace hxt
