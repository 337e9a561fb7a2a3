// hxc::CappedFileBuffer and the installation of capped log files onto the diagnostic streams.
#include "common/system/CappedFileBuffer.h"

#include <sys/types.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "common/core/Streams.h"
#include "common/core/String.h"
#include "common/system/SystemErrorText.h"

namespace hxc {

char const* logTruncationMessage = "\nLog Truncated...\n";

namespace {

constexpr std::size_t kCopyBlockSize = 1024;

// Failures of the log set-up cannot go to the stream being redirected; they go straight to the
// process's standard error.
void reportToStandardError(std::string const& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Copies count bytes from source's current position; false on a read or write error.
bool copyBytes(std::FILE* source, std::FILE* destination, uint64_t count) {
  char block[kCopyBlockSize];
  while (count > 0) {
    std::size_t const wanted = static_cast<std::size_t>(std::min<uint64_t>(count, sizeof block));
    std::size_t const got = std::fread(block, 1, wanted, source);
    if (got == 0) {
      // The file shrank under us: keep what there is, but a read error is a failure.
      return std::ferror(source) == 0;
    }
    if (std::fwrite(block, 1, got, destination) != got) {
      return false;
    }
    count -= got;
  }
  return true;
}

// Installed buffers live until the process exits, reachable from here so that leak checkers
// see them as owned. Never destroyed: a stream may be written during static destruction.
void keepForever(std::unique_ptr<CappedFileBuffer> buffer) {
  static std::mutex* const mutex = new std::mutex;
  static auto* const buffers = new std::vector<std::unique_ptr<CappedFileBuffer>>;
  std::lock_guard<std::mutex> lock(*mutex);
  buffers->push_back(std::move(buffer));
}

// The diagnostic streams swap their target behind their line lock; every other stream takes
// the buffer directly.
void installBuffer(std::ostream& stream, std::streambuf* buffer) {
  if (auto* diagnostic = dynamic_cast<DiagnosticStream*>(&stream)) {
    diagnostic->rdbuf(buffer);
  } else {
    stream.rdbuf(buffer);
  }
  stream.clear();
}

} // namespace

CappedFileBuffer::CappedFileBuffer(std::FILE* file, uint64_t cap)
    : std::basic_stringbuf<char>(std::ios_base::in | std::ios_base::out),
      _file(file),
      _remaining(cap) {}

CappedFileBuffer::~CappedFileBuffer() {
  sync();
  if (_file != nullptr) {
    std::fclose(_file);
    _file = nullptr;
  }
}

int CappedFileBuffer::sync() {
  if (_file == nullptr) {
    str(std::string());
    return 0;
  }
  std::string const text = str();
  if (text.empty()) {
    return 0;
  }
  uint64_t const counted = std::min<uint64_t>(text.size(), _remaining);
  std::fwrite(text.data(), 1, text.size(), _file);
  str(std::string());
  std::fflush(_file);
  _remaining -= counted;
  if (_remaining == 0) {
    std::fputs(logTruncationMessage, _file);
    std::fclose(_file);
    _file = nullptr;
  }
  return 0;
}

bool truncateFileLength(String const& path, uint64_t keepBytes) {
  std::string filePath;
  if (!nativePath(path, filePath)) {
    return true; // nothing the system can name exists at such a path
  }
  FileHandle source(std::fopen(filePath.c_str(), "rb"));
  if (!source) {
    return true;
  }
  if (fseeko(source.get(), 0, SEEK_END) != 0) {
    return true;
  }
  off_t const size = ftello(source.get());
  if (size < 0 || static_cast<uint64_t>(size) < keepBytes) {
    return true;
  }
  std::string const companionPath = path.stringByAppendingPathExtension("bak").getStdString();
  if (fseeko(source.get(), static_cast<off_t>(static_cast<uint64_t>(size) - keepBytes), SEEK_SET) != 0) {
    return true;
  }
  FileHandle companion(std::fopen(companionPath.c_str(), "wb"));
  if (!companion) {
    reportToStandardError("keepOnlyBytes: unable to open destination: " + filePath);
    return false;
  }
  bool const copied = copyBytes(source.get(), companion.get(), keepBytes);
  source.reset();
  bool const closed = std::fclose(companion.release()) == 0;
  // A failed copy or rename must not pass for a cut log: the whole file is kept instead and the
  // half-made companion goes.
  if (!copied || !closed || std::rename(companionPath.c_str(), filePath.c_str()) != 0) {
    std::remove(companionPath.c_str());
    reportToStandardError("keepOnlyBytes: unable to replace the file with its tail: " + filePath);
    return false;
  }
  return true;
}

bool setupCappedLoggerOntoFile(String const& path, std::ostream& stream, uint64_t cap) {
  if (!truncateFileLength(path, cap)) {
    reportToStandardError("setupCappedLoggerOntoFile: unable to truncate file");
    return false;
  }
  std::string native;
  std::FILE* file = nativePath(path, native) ? std::fopen(native.c_str(), "a") : nullptr;
  if (file == nullptr) {
    reportToStandardError("setupCappedLoggerOntoFile: unable to open output");
    return false;
  }
  auto buffer = std::make_unique<CappedFileBuffer>(file, cap);
  installBuffer(stream, buffer.get());
  keepForever(std::move(buffer));
  return true;
}

} // namespace hxc
