// hxc::CappedFileBuffer: the stream buffer behind the capped error log, which passes at most a
// fixed number of new bytes per run into a log file; and the helpers that install it:
// hxc::setupCappedLoggerOntoFile and hxc::truncateFileLength.
//
// Ownership: the buffer owns its log file. A buffer installed by setupCappedLoggerOntoFile is
// kept alive until the process exits (the stream may still point at it from anywhere), so its
// file is closed by the process's exit, after each synchronisation has flushed it.
//
// Threads: one writer at a time. Behind hxc::cout or hxc::cerr that is guaranteed by the
// streams' line lock, which also forwards each thread's text whole lines at a time; a plain
// std::ostream over this buffer must not be shared between threads.
//
// States: open (file present, remaining > 0) -> closed: sync, when the text written reaches the
// cap; the truncation message is appended and the file closed. A closed buffer discards text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <sstream>

namespace hxc {

class String;

// Written once to a log file when its cap is reached: a line feed, "Log Truncated..." and a
// line feed. Constant-initialised, so it is set before any code runs.
extern char const* logTruncationMessage;

// The cap of each log: the tail of earlier runs kept at start-up, and the new text of a run.
inline constexpr uint64_t kLogFileCap = 1048576;

class CappedFileBuffer : public std::basic_stringbuf<char> {
public:
  // Takes ownership of the file, opened for appending; cap is the budget of new bytes.
  CappedFileBuffer(std::FILE* file, uint64_t cap);
  ~CappedFileBuffer() override;

  CappedFileBuffer(CappedFileBuffer const&) = delete;
  CappedFileBuffer& operator=(CappedFileBuffer const&) = delete;

  [[nodiscard]] bool isOpen() const { return _file != nullptr; }
  // Bytes of new text the file still takes before it is closed.
  [[nodiscard]] uint64_t remaining() const { return _remaining; }

protected:
  // Writes the collected text to the file whole (the chunk that crosses the cap included),
  // then closes the file with the truncation message once the cap is used up. Always 0:
  // write errors on the log are not reported, so the stream never turns bad because of them.
  int sync() override;

private:
  std::FILE* _file;    // owned; null once closed
  uint64_t _remaining; // counts down from the cap to 0
};

// Cuts the file to its last keepBytes bytes by copying them into "path.bak" and renaming that
// over the file. True when the file is missing, already shorter, or was cut (a file of exactly
// keepBytes bytes is rewritten unchanged). False, with a line on the process's standard error,
// when the companion cannot be opened, written or renamed; the companion is then removed and
// the file left as it was.
[[nodiscard]] bool truncateFileLength(String const& path, uint64_t keepBytes);

// Keeps the file's last cap bytes, opens it for appending (creating it) and makes a new
// CappedFileBuffer with that cap the stream's buffer, clearing the stream's state. The previous
// buffer is not destroyed. False, with a line on the process's standard error and the stream
// unchanged, when the file cannot be cut or opened.
[[nodiscard]] bool setupCappedLoggerOntoFile(String const& path, std::ostream& stream, uint64_t cap);

} // namespace hxc
