// hxc::cout, hxc::cerr, hxc::dout and the line-synchronising buffer behind the first two.
//
// The streams are built by a priority initialiser before other static objects and are never
// destroyed, so diagnostics written during static initialisation or destruction still land.
// A thread's unfinished line is forwarded when the thread ends.
#include "common/core/Streams.h"

#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/String.h"

namespace hxc {

namespace {

// The text one thread has written to each buffer since its last complete line.
class PendingLines {
public:
  ~PendingLines() {
    // A thread that ends mid-line still gets its text out.
    for (auto& [buffer, text] : _entries) {
      if (!text.empty()) {
        buffer->forwardPending(text, true);
      }
    }
  }

  std::string& textFor(SynchronisedLineBuffer* buffer) {
    for (auto& [owner, text] : _entries) {
      if (owner == buffer) {
        return text;
      }
    }
    _entries.emplace_back(buffer, std::string());
    return _entries.back().second;
  }

private:
  std::vector<std::pair<SynchronisedLineBuffer*, std::string>> _entries;
};

std::string& pendingText(SynchronisedLineBuffer* buffer) {
  thread_local PendingLines pending;
  return pending.textFor(buffer);
}

} // namespace

std::streambuf* SynchronisedLineBuffer::setTarget(std::streambuf* target) {
  std::string const pending = std::move(pendingText(this));
  pendingText(this).clear();
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  _forwardLocked(pending.data(), pending.size());
  if (_target != nullptr) {
    _target->pubsync();
  }
  return std::exchange(_target, target);
}

std::streambuf* SynchronisedLineBuffer::target() {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  return _target;
}

void SynchronisedLineBuffer::forwardPending(std::string& pending, bool flushTarget) {
  std::string const text = std::move(pending);
  pending.clear();
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  _forwardLocked(text.data(), text.size());
  if (flushTarget && _target != nullptr) {
    _target->pubsync();
  }
}

void SynchronisedLineBuffer::_forwardLocked(char const* text, std::size_t count) {
  if (_target != nullptr && count > 0) {
    _target->sputn(text, static_cast<std::streamsize>(count));
  }
}

SynchronisedLineBuffer::int_type SynchronisedLineBuffer::overflow(int_type character) {
  if (traits_type::eq_int_type(character, traits_type::eof())) {
    return traits_type::not_eof(character);
  }
  char const c = traits_type::to_char_type(character);
  xsputn(&c, 1);
  return character;
}

std::streamsize SynchronisedLineBuffer::xsputn(char const* text, std::streamsize count) {
  std::string& pending = pendingText(this);
  pending.append(text, static_cast<std::size_t>(count));
  std::size_t const lastNewline = pending.rfind('\n');
  if (lastNewline != std::string::npos) {
    // Detached first: a target that itself writes to this stream appends to pending safely.
    std::string const lines = pending.substr(0, lastNewline + 1);
    pending.erase(0, lastNewline + 1);
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _forwardLocked(lines.data(), lines.size());
  }
  // The text is accepted even without a target, so the stream never turns bad.
  return count;
}

int SynchronisedLineBuffer::sync() {
  std::string& pending = pendingText(this);
  forwardPending(pending, true);
  return 0;
}

DiagnosticStream::DiagnosticStream(std::streambuf* target)
    : std::ostream(nullptr), _lineBuffer(target) {
  std::ostream::rdbuf(&_lineBuffer);
}

std::streambuf* DiagnosticStream::rdbuf() const {
  std::streambuf* installed = std::ostream::rdbuf();
  return installed == &_lineBuffer ? _lineBuffer.target() : installed;
}

std::streambuf* DiagnosticStream::rdbuf(std::streambuf* target) {
  // Someone may have swapped the buffer through a plain std::ostream reference; put the line
  // buffer back so the lock is never lost for good.
  std::streambuf* installed = std::ostream::rdbuf(&_lineBuffer);
  std::streambuf* previous = _lineBuffer.setTarget(target);
  clear();
  return installed == &_lineBuffer ? previous : installed;
}

namespace {

// Raw homes for the streams: constant-initialised (so the references below bind before any
// code runs) and never destroyed (so logging from static destructors stays safe).
template <typename Stream>
union StreamHome {
  constexpr StreamHome() : unused() {}
  ~StreamHome() {}
  char unused;
  Stream stream;
};

StreamHome<DiagnosticStream> outHome;
StreamHome<DiagnosticStream> errorHome;
StreamHome<std::ostream> debugHome;

struct StreamsInitialiser {
  StreamsInitialiser() {
    static std::ios_base::Init standardStreams;
    new (&outHome.stream) DiagnosticStream(std::cout.rdbuf());
    new (&errorHome.stream) DiagnosticStream(std::cerr.rdbuf());
    new (&debugHome.stream) std::ostream(nullptr);
  }
};

// Runs before the initialisers of default priority in every translation unit.
__attribute__((init_priority(101))) StreamsInitialiser streamsInitialiser;

} // namespace

DiagnosticStream& cout = outHome.stream;
DiagnosticStream& cerr = errorHome.stream;
std::ostream& dout = debugHome.stream;

// Inserted as one character sequence, so the stream's width and fill apply as to any text.
std::ostream& operator<<(std::ostream& stream, String const& string) {
  if (string.length() == 0) {
    return stream << std::string_view();
  }
  std::shared_ptr<UTF8StringStorage> utf8 = string.getU8Storage();
  return stream << std::string_view(utf8->ptr(), utf8->storageSize());
}

} // namespace hxc
