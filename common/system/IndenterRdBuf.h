// hxc::IndenterRdBuf: a stream buffer that passes its text on to a target buffer with every
// line after the first indented by two spaces per level; and the process-wide instance over the
// standard output.
//
// Ownership: the target is not owned and must outlive the buffer. Threads: one writer at a
// time; the buffer remembers the thread that made it. The shared instance is made during
// static initialisation and never destroyed; none of the diagnostic streams writes through it.
#pragma once

#include <cstdint>
#include <sstream>
#include <streambuf>
#include <thread>

namespace hxc {

class IndenterRdBuf : public std::basic_stringbuf<char> {
public:
  IndenterRdBuf(std::streambuf* target, int32_t level);
  ~IndenterRdBuf() override;

  IndenterRdBuf(IndenterRdBuf const&) = delete;
  IndenterRdBuf& operator=(IndenterRdBuf const&) = delete;

  [[nodiscard]] int32_t level() const { return _level; }
  void setLevel(int32_t level) { _level = level; }
  [[nodiscard]] std::streambuf* target() const { return _target; }
  [[nodiscard]] std::thread::id creatingThread() const { return _thread; }

  // The instance over the standard output's buffer, level 0.
  [[nodiscard]] static IndenterRdBuf& shared();

protected:
  // Passes the collected text on byte by byte, with 2 * level spaces after each line feed; the
  // target is not flushed. Always 0.
  int sync() override;

private:
  int32_t _level;
  std::streambuf* _target; // not owned
  std::thread::id _thread;
};

} // namespace hxc
