// hxt::MissingFileTracker: the set of file paths a run looked for and did not find, reported
// with the run's result; carried inside every engine snapshot.
//
// Owned by the engine core (and by the bibliography runtime, which uses it the same way); held
// by shared pointer. No lock: only the owner's run changes it, and the list is read after the
// run has ended.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class MissingFileTracker {
public:
  // Fills the ignored extensions ("aux", "toc"); the recorded set starts empty. Cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit();

  // Forgets the recorded paths; the ignored extensions stay.
  void reset();

  // Records the path unless its extension (lower-cased) is ignored or it begins with "/dev"
  // (a plain text prefix: "/device/x.tex" is skipped too). A path is recorded once.
  void recordFailedSearchPath(hxc::String const& path);

  // The recorded paths in ascending order (hxc::operator<).
  [[nodiscard]] std::vector<hxc::String> failedSearchPaths() const;

  // Binary form: count (u64), then per path in ascending order its UTF-8 bytes as a byte block
  // (u64 length, bytes). The ignored extensions are not part of it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Adds what serialiseTo wrote to the recorded set without emptying it first (the engine
  // empties the tracker when it prepares a run); on failure the paths read so far stay.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

private:
  std::set<hxc::String> _failedSearchPaths;
  std::set<hxc::String> _ignoredExtensions;
};

} // namespace hxt
