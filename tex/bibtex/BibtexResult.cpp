// hxt::BibtexResult: the record of one run and the reading of its transcript.
#include "tex/bibtex/BibtexResult.h"

#include "common/core/Data.h"
#include "tex/bibtex/BibtexJob.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> BibtexResult::safeInit(std::shared_ptr<BibtexJob> job,
                                                         std::shared_ptr<SearchPaths> searchPaths,
                                                         Code code,
                                                         std::vector<hxc::String> const& missingFileNames) {
  _job = std::move(job);
  _searchPaths = std::move(searchPaths);
  _code = code;
  _missingFileNames = missingFileNames;
  return nullptr;
}

void BibtexResult::setHistory(History history, int32_t messageCount) {
  _history = history;
  _messageCount = messageCount;
}

hxc::String BibtexResult::transcriptPath() const {
  if (!_job) {
    return hxc::String();
  }
  return _job->path() + hxc::String(".blg");
}

hxc::String BibtexResult::log() const {
  if (!_job || !_searchPaths || !_searchPaths->fsProxy()) {
    return hxc::String();
  }
  // The run wrote the transcript beside the job's .aux file (never into the process's working
  // folder), so it is read back under the same full name.
  std::shared_ptr<hxc::Data> data = _searchPaths->fsProxy()->contentsAtPath(transcriptPath());
  if (!data || data->size() == 0) {
    return hxc::String();
  }
  return hxc::String(*data);
}

} // namespace hxt
