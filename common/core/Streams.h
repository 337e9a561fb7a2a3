// hxc::cout, hxc::cerr, hxc::dout: the library's three process-wide diagnostic streams.
//
// They exist before any other static initialiser runs and are never destroyed. cout and cerr
// may be written from any thread: each thread's text is gathered until a line feed (or a flush)
// and then forwarded whole, under a lock, to the stream's current target buffer. dout has no
// buffer and discards everything.
#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace hxc {

class String;

// A stream buffer that forwards whole lines, under a mutex, to a target buffer that can be
// swapped at any time. Text of one thread never interleaves within a line with another's.
class SynchronisedLineBuffer : public std::streambuf {
public:
  explicit SynchronisedLineBuffer(std::streambuf* target) : _target(target) {}

  // Forwards the calling thread's pending text to the old target, then swaps; returns the old.
  std::streambuf* setTarget(std::streambuf* target);
  [[nodiscard]] std::streambuf* target();

  // Forwards a thread's leftover text; used when the thread ends without a final line feed.
  void forwardPending(std::string& pending, bool flushTarget);

protected:
  int_type overflow(int_type character) override;
  std::streamsize xsputn(char const* text, std::streamsize count) override;
  int sync() override;

private:
  void _forwardLocked(char const* text, std::size_t count);

  // Recursive so that a target which itself logs to this stream cannot deadlock.
  std::recursive_mutex _mutex;
  std::streambuf* _target;
};

// An ostream over a SynchronisedLineBuffer. Its rdbuf(buffer) swaps the target behind the
// lock instead of the lock itself, so redirecting the stream keeps lines whole.
class DiagnosticStream : public std::ostream {
public:
  explicit DiagnosticStream(std::streambuf* target);

  // The current target, and its replacement (the state is cleared as std::ios::rdbuf does).
  [[nodiscard]] std::streambuf* rdbuf() const;
  std::streambuf* rdbuf(std::streambuf* target);

private:
  mutable SynchronisedLineBuffer _lineBuffer;
};

// Standard output's buffer at start; program output.
extern DiagnosticStream& cout;
// Standard error's buffer at start; every diagnostic line (redirected to the error log).
extern DiagnosticStream& cerr;
// No buffer: stays failed, so everything written to it is discarded.
extern std::ostream& dout;

// Writes the String's UTF-8 bytes (embedded NULs included).
std::ostream& operator<<(std::ostream& stream, String const& string);

} // namespace hxc
