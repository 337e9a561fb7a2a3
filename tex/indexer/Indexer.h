// hxt::Indexer: the engine's index processor as its callers see it: the abstract processor and
// its factory, one run's job (files, ordering options, text encoding) and its result (the coded
// error records of the run).
//
// Ownership: the caller makes the job and keeps the result; a processor holds its search paths
// for its whole life. Threads: a processor runs one job at a time on the caller's thread and
// takes no lock (see ZendriIndexer.h).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "common/core/Encoding.h"
#include "common/core/String.h"
#include "tex/indexer/IndexError.h"

namespace hxt {

class SearchPaths;

// The two ordering flags of a run; both false is word ordering.
struct IndexerOptions {
  IndexerOptions() = default;

  bool letterOrdering = false; // spaces are skipped when sort keys are compared
  // The double quote is passed over in sort keys and makes the character after it sort first,
  // and lower case sorts before upper case.
  bool germanOrdering = false;
};

struct IndexerJob {
  hxc::String inputFileName;  // the index-entry file, resolved through the search paths
  hxc::String outputFileName; // the file written, opened through the file-system proxy
  hxc::String styleFileName;  // the style file, resolved through the search paths; may be empty
  IndexerOptions options;
  hxc::Encoding encoding = hxc::Encoding::UTF8; // of both the style file and the input file

  // Asks the run to stop, from any thread. The request stays (copies of the job share it): a
  // run that has not begun does not begin, a running one stops before it writes the index; such
  // a run ends with a file error ("Indexing was stopped"), never as a whole index.
  void requestStop() const { _stop->store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool stopRequested() const { return _stop->load(std::memory_order_relaxed); }

private:
  std::shared_ptr<std::atomic<bool>> _stop = std::make_shared<std::atomic<bool>>(false);
};

// The outcome of one run: one record per problem, in the order met. The output text exists only
// as the written file.
struct IndexerResult {
  std::vector<IndexError> errors;

  // Whether some record says a file could not be used: the one kind that fails the caller's step.
  [[nodiscard]] bool hasFileError() const;
};

class Indexer {
public:
  virtual ~Indexer() = default;

  // A processor over the search paths, used for every file of every run. Cannot fail.
  [[nodiscard]] static std::shared_ptr<Indexer> create(std::shared_ptr<SearchPaths> searchPaths);

  // One indexing run; never returns null, never throws.
  [[nodiscard]] virtual std::shared_ptr<IndexerResult> execute(std::shared_ptr<IndexerJob> job) = 0;
};

} // namespace hxt
