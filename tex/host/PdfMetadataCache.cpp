// hxt::PdfMetadataCache: page counts of PDF files by argument, read with the platform's PDF
// parser. Runs on the engine's run thread; the mutex covers look-up and calculation together.
#include "tex/host/PdfMetadataCache.h"

#include <ostream>

#include "common/core/Streams.h"
#include "platform/coregraphics/PDFDocument.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> PdfMetadataCache::safeInit(std::shared_ptr<SearchPaths> paths) {
  searchPaths = std::move(paths);
  return nullptr;
}

// Takes the non-recursive mutex once for the whole call, so nothing beneath it may call this
// method again on the same cache.
std::pair<uint64_t, bool> PdfMetadataCache::pageCountAtPath(hxc::String const& argument) {
  std::lock_guard<std::mutex> lock(mutex);
  return _cachedMetadataAtPath(argument);
}

std::pair<uint64_t, bool> PdfMetadataCache::_cachedMetadataAtPath(hxc::String const& argument) {
  auto found = pageCounts.find(argument);
  if (found != pageCounts.end()) {
    return {found->second, true};
  }
  auto const answer = _calculateMetadataAtPath(argument);
  // The flag decides, not the count: a PDF that reports 0 pages is stored as {0, true} and
  // answered from the map next time.
  if (answer.second) {
    pageCounts[argument] = answer.first;
  }
  return answer;
}

std::pair<uint64_t, bool> PdfMetadataCache::_calculateMetadataAtPath(hxc::String const& argument) {
  if (!searchPaths) {
    return {0, false};
  }
  auto [path, found] = searchPaths->resolvePath(argument, ESearchPathSet::TexInputs);
  if (!found) {
    return {0, false};
  }
  auto data = searchPaths->fsProxy()->contentsAtPath(path);
  if (!data) {
    hxc::cerr << "PdfPageCountCommand::execute: null metadata for a path returned by resolvePath: "
              << argument << std::endl;
    return {0, false};
  }
  // The parser's error is dropped, so the caller gets the same {0, false} for data that is not a
  // readable PDF as for a file that was not found.
  auto [document, error] = coregraphics::PDFDocument::createWithData(data);
  if (!document) {
    return {0, false};
  }
  // The count is signed; without the clamp, -1 would widen to 18446744073709551615. It becomes 0
  // and still counts as found, so it is remembered.
  int32_t const pages = document->pageCount();
  return {static_cast<uint64_t>(pages < 0 ? 0 : pages), true};
}

} // namespace hxt
