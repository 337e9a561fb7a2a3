// hxt::BibtexResult: how one bibliography run ended: its code, its history, the names it could
// not find, and access to its transcript.
//
// Immutable once made; may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/String.h"

namespace hxt {

class BibtexJob;
class SearchPaths;

class BibtexResult {
public:
  enum class Code : int32_t {
    Finished = 0,  // the program ended through its closing procedure
    GaveUp = 1,    // the top-level files could not be set up, or the program never exited
  };
  // The worst kind of message of the run. A caller that must not take a broken bibliography
  // for a good one fails the step on Fatal even though the code is Finished.
  enum class History : int32_t {
    Spotless = 0,
    Warnings = 1,
    Errors = 2,
    Fatal = 3,
  };

  // The names are copied. Cannot fail.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<BibtexJob> job,
                                                          std::shared_ptr<SearchPaths> searchPaths,
                                                          Code code,
                                                          std::vector<hxc::String> const& missingFileNames);
  void setHistory(History history, int32_t messageCount);

  [[nodiscard]] std::shared_ptr<BibtexJob> const& job() const { return _job; }
  [[nodiscard]] Code code() const { return _code; }
  [[nodiscard]] History history() const { return _history; }
  // The number of messages of the history's kind (0 when spotless or fatal).
  [[nodiscard]] int32_t messageCount() const { return _messageCount; }
  [[nodiscard]] std::vector<hxc::String> const& missingFileNames() const { return _missingFileNames; }
  // The path of the transcript: the job's path with ".blg".
  [[nodiscard]] hxc::String transcriptPath() const;
  // The transcript's bytes as the run wrote them (a database's or style's bytes are quoted as
  // they stand, UTF-8 or not), read through the search paths' file-system proxy; null when there
  // is none.
  [[nodiscard]] std::shared_ptr<hxc::Data> transcript() const;
  // The transcript as text: its bytes as UTF-8, or each byte as the character of its value when
  // they are not UTF-8; empty when there is none.
  [[nodiscard]] hxc::String log() const;

private:
  std::shared_ptr<BibtexJob> _job;
  std::shared_ptr<SearchPaths> _searchPaths;
  Code _code = Code::GaveUp;
  History _history = History::Spotless;
  int32_t _messageCount = 0;
  std::vector<hxc::String> _missingFileNames;
};

} // namespace hxt
