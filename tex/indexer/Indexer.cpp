// The index processor's factory and the result's summary.
#include "tex/indexer/Indexer.h"

#include <algorithm>

#include "tex/indexer/ZendriIndexer.h"

namespace hxt {

// Scans a run's records for a file error, and hands out ZendriIndexer objects as the abstract
// Indexer.
bool IndexerResult::hasFileError() const {
  return std::any_of(errors.begin(), errors.end(),
                     [](IndexError const& error) { return error.code == IndexError::Code::File; });
}

std::shared_ptr<Indexer> Indexer::create(std::shared_ptr<SearchPaths> searchPaths) {
  auto indexer = std::make_shared<ZendriIndexer>(ZendriIndexer::CreationToken{});
  // The returned error is dropped because safeInit always gives null.
  indexer->safeInit(std::move(searchPaths));
  return indexer;
}

} // namespace hxt
