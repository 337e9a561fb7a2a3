// hxt::BibtexResult: the record of one run and the reading of its transcript.
#include "tex/bibtex/BibtexResult.h"

#include <tuple>

#include "common/core/Data.h"
#include "common/core/Encoding.h"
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

std::shared_ptr<hxc::Data> BibtexResult::transcript() const {
  if (!_job || !_searchPaths || !_searchPaths->fsProxy()) {
    return nullptr;
  }
  // The run wrote the transcript beside the job's .aux file (never into the process's working
  // folder), so it is read back under the same full name.
  return _searchPaths->fsProxy()->contentsAtPath(transcriptPath());
}

hxc::String BibtexResult::log() const {
  std::shared_ptr<hxc::Data> const data = transcript();
  if (!data || data->size() == 0) {
    return hxc::String();
  }
  auto [text, decoded] = hxc::String::stringFromDataWithEncoding(*data, hxc::Encoding::UTF8);
  if (!decoded) {
    std::tie(text, decoded) = hxc::String::stringFromDataWithEncoding(*data, hxc::Encoding::ISOLatin1);
  }
  return decoded ? text : hxc::String();
}

} // namespace hxt
