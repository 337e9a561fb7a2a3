// hxt::TexJob: filling a job.
#include "tex/host/TexJob.h"

#include <atomic>
#include <utility>

namespace hxt {

namespace {
// Holds the last identifier given out, 0 while there is none. Relaxed order is enough because only
// the uniqueness of the number matters; no other data is published through it.
std::atomic<uint64_t> lastJobId{0};
} // namespace

// fetch_add answers the value before the addition, hence the + 1: the first job finds 0 and
// becomes 1.
TexJob::TexJob() : _jobId(lastJobId.fetch_add(1, std::memory_order_relaxed) + 1) {}

std::shared_ptr<hxc::BaseError<>> TexJob::init(hxc::String const& path, ModeFlags flags,
                                               uint64_t documentRevision,
                                               std::set<StoppingPoint> const& stoppingPoints,
                                               std::shared_ptr<SavedState> startingState) {
  _documentRevision = documentRevision;
  _modeFlags = flags;
  _debugMode = (flags & kDebugAndStatisticsFlag) != 0;
  _statsMode = _debugMode;
  _filePath = path.getStdString();
  _fileName = path.lastPathComponent().getStdString();
  // A caller may pass this job's own stoppingPoints() back in; the copy is then skipped, as the
  // set already holds the points.
  if (&stoppingPoints != &_stoppingPoints) {
    _stoppingPoints = stoppingPoints;
  }
  _startingState = std::move(startingState);
  return nullptr;
}

// _startingState is left null on purpose, which makes the pass start from the format.
std::shared_ptr<TexJob> TexJob::furtherPass() const {
  auto pass = std::make_shared<TexJob>();
  pass->_stoppingPoints = _stoppingPoints;
  pass->_filePath = _filePath;
  pass->_fileName = _fileName;
  pass->_debugMode = _debugMode;
  pass->_statsMode = _statsMode;
  pass->_documentRevision = _documentRevision;
  pass->_modeFlags = _modeFlags;
  // Overwrites the number the constructor has just drawn, so each further pass leaves a gap in the
  // sequence of identifiers.
  pass->_jobId = _jobId;
  pass->_stallStepLimit = _stallStepLimit;
  pass->_pageLimit = _pageLimit;
  pass->_errorLimit = _errorLimit;
  pass->_transcriptLimit = _transcriptLimit;
  pass->_stop = _stop; // one request stops every pass of the run
  return pass;
}

} // namespace hxt
