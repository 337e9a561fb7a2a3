// hxt::IndexError: one problem met by an indexing run, as a coded record (message, line, code).
//
// A plain value; the index processor appends these to its run's result in the order met and
// never throws or logs them.
#pragma once

#include <cstdint>
#include <utility>

#include "common/core/String.h"

namespace hxt {

struct IndexError {
  enum class Code : int32_t {
    Ok = 0,         // no problem; never stored in a result
    File = 1,       // a file was not found, readable, decodable, openable or fully written
    InputLine = 2,  // a line of the index-entry file is not a valid entry
    StyleLine = 3,  // a specifier of the style file has no valid attribute
    LevelDepth = 4, // an entry lies deeper than three levels, or follows one that does
  };

  hxc::String message;
  // The number of the line in its file, counting every line from 1 as makeindex's transcript
  // does (for a style problem, the line its specifier stands on); 0 when the problem is not
  // tied to a line.
  uint64_t line = 0;
  Code code = Code::Ok;

  [[nodiscard]] static IndexError ok() { return IndexError{}; }
  [[nodiscard]] static IndexError create(hxc::String message, Code code, uint64_t line) {
    return IndexError{std::move(message), line, code};
  }
  [[nodiscard]] bool isOk() const { return code == Code::Ok; }
};

} // namespace hxt
