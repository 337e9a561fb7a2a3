// hxc::IndenterRdBuf and its process-wide instance.
#include "common/system/IndenterRdBuf.h"

#include <iostream>
#include <string>

namespace hxc {

IndenterRdBuf::IndenterRdBuf(std::streambuf* target, int32_t level)
    : _level(level), _target(target), _thread(std::this_thread::get_id()) {}

IndenterRdBuf::~IndenterRdBuf() { sync(); }

int IndenterRdBuf::sync() {
  std::string const text = str();
  str(std::string());
  if (_target == nullptr) {
    return 0;
  }
  // A negative level indents nothing rather than asking for a negative count of spaces.
  int64_t const spaces = _level > 0 ? int64_t(_level) * 2 : 0;
  for (char const byte : text) {
    _target->sputc(byte);
    if (byte == '\n') {
      for (int64_t i = 0; i < spaces; ++i) {
        _target->sputc(' ');
      }
    }
  }
  return 0;
}

IndenterRdBuf& IndenterRdBuf::shared() {
  // Never destroyed: it may be written to during static destruction.
  static IndenterRdBuf* const instance = [] {
    static std::ios_base::Init standardStreams;
    return new IndenterRdBuf(std::cout.rdbuf(), 0);
  }();
  return *instance;
}

namespace {
// Made during static initialisation, as the rest of the library expects of it.
[[maybe_unused]] IndenterRdBuf& sharedIndenterAtStart = IndenterRdBuf::shared();
} // namespace

} // namespace hxc
