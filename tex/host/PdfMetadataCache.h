// hxt::PdfMetadataCache: the page counts of PDF files that \ZendriTeXGetPdfPageCount asked for,
// keyed by the argument exactly as the document wrote it.
//
// Ownership: one per engine core, made at assembly; shares the search paths.
// Threads: the public twin takes the mutex for the look-up and the calculation together, so a
// PDF is parsed with it held; the underscore methods expect it held.
// Entries are never removed: a file that changes keeps its first count for that argument.
// Failures are not remembered, so a later call tries again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxt {

class SearchPaths;

class PdfMetadataCache {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  safeInit(std::shared_ptr<SearchPaths> searchPaths);

  // (page count, found), locking the cache.
  [[nodiscard]] std::pair<uint64_t, bool> pageCountAtPath(hxc::String const& argument);

  // (page count, found) from the memo or calculated; the mutex must be held.
  [[nodiscard]] std::pair<uint64_t, bool> _cachedMetadataAtPath(hxc::String const& argument);
  // Resolves the argument as a TeX input and counts the pages of the PDF there.
  [[nodiscard]] std::pair<uint64_t, bool> _calculateMetadataAtPath(hxc::String const& argument);

  std::mutex mutex;
  std::map<hxc::String, uint64_t> pageCounts;
  std::shared_ptr<SearchPaths> searchPaths;
};

} // namespace hxt
