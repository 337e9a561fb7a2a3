// hxt::MissingFileTracker: recording missing files and their binary form.
#include "tex/host/MissingFileTracker.h"

#include <cstdint>

#include "common/core/Data.h"
#include "common/core/Serialise.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> MissingFileTracker::safeInit() {
  _ignoredExtensions = {"aux", "toc"};
  _failedSearchPaths.clear();
  return nullptr;
}

void MissingFileTracker::reset() { _failedSearchPaths.clear(); }

void MissingFileTracker::recordFailedSearchPath(hxc::String const& path) {
  // Auxiliary files are missing on every first run, and device paths are not files the user
  // could supply; neither is worth a report.
  if (_ignoredExtensions.count(path.lastPathComponent().pathExtension().lowercase()) != 0) {
    return;
  }
  if (path.hasPrefix("/dev")) {
    return;
  }
  _failedSearchPaths.insert(path);
}

std::vector<hxc::String> MissingFileTracker::failedSearchPaths() const {
  return std::vector<hxc::String>(_failedSearchPaths.begin(), _failedSearchPaths.end());
}

std::shared_ptr<hxc::BaseError<>> MissingFileTracker::serialiseTo(hxc::Writer& writer) const {
  if (hxc::writeBinary<uint64_t>(_failedSearchPaths.size(), writer)) {
    return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise _failedSearchPaths.size()");
  }
  for (auto const& path : _failedSearchPaths) {
    if (auto error = path.utf8Data()->serialiseTo(writer)) {
      return hxc::makeError("HXTexCore::serialiseTo: Failed to serialise _failedSearchPaths", error);
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> MissingFileTracker::restoreFrom(hxc::Reader& reader) {
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise _failedSearchPaths.size()");
  }
  // The count comes from the image; each path must still arrive as bytes, so a damaged count
  // fails when the reader runs out rather than by allocating.
  for (uint64_t index = 0; index < count; ++index) {
    hxc::Data bytes;
    if (auto error = bytes.initWithReader(reader)) {
      return hxc::makeError("HXTexCore::restoreFrom: Failed to deserialise _failedSearchPaths", error);
    }
    _failedSearchPaths.insert(hxc::String(bytes));
  }
  return nullptr;
}

} // namespace hxt
