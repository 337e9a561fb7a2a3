// Dated log lines (ZDLog to hxc::cout, ZDErr to hxc::cerr) and the start-up redirection of the
// diagnostic streams into capped log files (hxc::redirectLogOutputToFiles).
//
// Any thread may log at any time: the diagnostic streams hand each thread's text on a whole
// line at a time under their lock, so two lines never mix. The redirection runs once on the
// main thread while the application starts, before background work begins.
#pragma once

#include <ostream>

#include "common/core/Streams.h"
#include "common/core/String.h"
#include "common/core/StringFormat.h"

namespace hxc {

// The start of a dated line: the current moment in UTC as "YYYY-MM-DD hh:mm:ss +0000", then
// " [", the address of the calling thread's errno variable (which tells threads apart), "] ".
[[nodiscard]] String datedLinePrefix();

// Writes the prefix, the text's UTF-8 bytes and a line feed to the stream, then flushes it.
void writeDatedLine(std::ostream& stream, String const& text);

// The header each redirection writes: "<local time>: Build <n>, running on '<machine>', os
// version '<version>'".
[[nodiscard]] String logHeaderLine();

// Sends hxc::cout to a capped file at outputPath, or back to the standard output when the path
// is empty; the same for hxc::cerr and errorPath with the standard error. Each file keeps the
// last kLogFileCap bytes of earlier runs, receives the header line, and takes at most
// kLogFileCap bytes of new text. A failed set-up is reported on the process's standard error
// and leaves that stream where it was (the header then goes there). Always true.
bool redirectLogOutputToFiles(String const& outputPath, String const& errorPath);

} // namespace hxc

// One dated line on hxc::cout: the format filled with the arguments by hxc::sprintF ("%@"
// takes a hxc::String).
template <typename... Args>
void ZDLog(hxc::String const& format, Args const&... args) {
  hxc::writeDatedLine(hxc::cout, hxc::sprintF(format, args...));
}

// The same line on hxc::cerr.
template <typename... Args>
void ZDErr(hxc::String const& format, Args const&... args) {
  hxc::writeDatedLine(hxc::cerr, hxc::sprintF(format, args...));
}
