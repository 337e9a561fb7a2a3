// hxt::ProxyRealFile: a proxy file over a stdio file on a path (declared in ProxyFile.h).
#include "tex/files/ProxyFile.h"
#include "tex/files/DiskNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/core/RegularFile.h"

namespace hxt {

namespace {

constexpr uint64_t kReadAllChunk = uint64_t(16) << 10;

std::shared_ptr<hxc::BaseError<>> openError(hxc::String const& path) {
  return hxc::makeError(hxc::String("Failed to open file at path: ") + path);
}

// Folders, FIFOs and devices are not files the engine can read whole: a folder "opens" on Linux
// and reports a meaningless end offset, and a FIFO blocks the open itself. They are refused by
// their status before the open, and the open does not wait, so a FIFO put at the path in
// between cannot block it either (its descriptor's status then refuses it).
std::FILE* openRegularStream(char const* path, char const* stdioMode) {
  int descriptor = -1;
  if (std::strcmp(stdioMode, "r") == 0) {
    descriptor = hxc::openRegularFileForReading(path);
  } else {
    if (!hxc::nonRegularFileKindAtPath(path).empty()) {
      return nullptr;
    }
    int const access = std::strcmp(stdioMode, "w") == 0 ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR;
    descriptor = ::open(path, access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    struct stat info {};
    if (descriptor >= 0 && (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(descriptor);
      descriptor = -1;
    }
    if (descriptor >= 0) {
      int const flags = ::fcntl(descriptor, F_GETFL);
      if (flags >= 0) {
        (void)::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
      }
    }
  }
  if (descriptor < 0) {
    return nullptr;
  }
  std::FILE* const file = ::fdopen(descriptor, stdioMode);
  if (file == nullptr) {
    ::close(descriptor);
  }
  return file;
}

bool isRegularFile(std::FILE* file) {
  struct stat info {};
  return ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

// The stream's end offset, leaving its offset where it was; -1 when it cannot be learnt.
int64_t endOffset(std::FILE* file) {
  off_t const here = ::ftello(file);
  if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0) {
    return -1;
  }
  off_t const end = ::ftello(file);
  if (::fseeko(file, here, SEEK_SET) != 0) {
    return -1;
  }
  return end;
}

} // namespace

ProxyRealFile::~ProxyRealFile() {
  _close();
}

void ProxyRealFile::_close() {
  if (_file) {
    std::fclose(_file);
    _file = nullptr;
  }
}

std::shared_ptr<hxc::BaseError<>> ProxyRealFile::_open(char const* stdioMode) {
  _close();
  // A file read is the one its name stands for on the disk, a name that is not UTF-8 there too.
  std::string const path = _mode == EFileSystemProxyMode::Read ? diskPath(_path.getStdString()) : _path.getStdString();
  _file = openRegularStream(path.c_str(), stdioMode);
  if (!_file) {
    return openError(_path);
  }
  int64_t const size = isRegularFile(_file) ? endOffset(_file) : -1;
  if (size < 0) {
    _close();
    return openError(_path);
  }
  _sizeAtOpening = uint64_t(size);
  _position = 0;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> ProxyRealFile::init(hxc::String const& path,
                                                      EFileSystemProxyMode mode) {
  _path = path;
  _mode = mode;
  return _open(mode == EFileSystemProxyMode::Read ? "r" : "w");
}

uint64_t ProxyRealFile::fwrite(void const* buffer, uint64_t size, uint64_t count) {
  if (!_file || size == 0 || count == 0) {
    return 0;
  }
  return std::fwrite(buffer, size, count, _file);
}

bool ProxyRealFile::feof() {
  if (!_file || _position >= _sizeAtOpening) {
    return true;
  }
  return std::feof(_file) != 0;
}

uint64_t ProxyRealFile::fread(void* buffer, uint64_t size, uint64_t count) {
  if (!_file || size == 0 || count == 0) {
    return 0;
  }
  if (size == 1 && count == 1) {
    // The line reader takes its files a byte at a time: one byte costs no stream lock and no
    // general copy (the file is this object's own, used by one thread at a time).
    int const c = ::getc_unlocked(_file);
    if (c == EOF) {
      return 0;
    }
    *static_cast<unsigned char*>(buffer) = static_cast<unsigned char>(c);
    ++_position;
    return 1;
  }
  uint64_t const items = std::fread(buffer, size, count, _file);
  _position += size * items;
  return items;
}

uint64_t ProxyRealFile::freadLine(uint8_t* buffer, uint64_t capacity) {
  if (!_file) {
    return 0;
  }
  uint64_t stored = 0;
  while (stored < capacity) {
#ifdef __GLIBC__
    // The bytes the stream has already read ahead, taken a stretch at a time with memchr and
    // memcpy: exactly what getc_unlocked would hand out one by one from the same buffer.
    char* const from = _file->_IO_read_ptr;
    if (from < _file->_IO_read_end) {
      uint64_t const ready = std::min<uint64_t>(uint64_t(_file->_IO_read_end - from), capacity - stored);
      auto const* end = static_cast<char const*>(std::memchr(from, '\n', ready));
      uint64_t const scanned = end != nullptr ? uint64_t(end - from) : ready;
      if (auto const* cr = static_cast<char const*>(std::memchr(from, '\r', scanned))) {
        end = cr;
      }
      uint64_t const taken = end != nullptr ? uint64_t(end - from) + 1 : ready;
      std::memcpy(buffer + stored, from, taken);
      _file->_IO_read_ptr += taken;
      _position += taken;
      stored += taken;
      if (end != nullptr) {
        break;
      }
      continue;
    }
#endif
    int const c = ::getc_unlocked(_file);
    if (c == EOF) {
      break;
    }
    auto const byte = static_cast<uint8_t>(c);
    buffer[stored++] = byte;
    ++_position;
    if (byte == '\n' || byte == '\r') {
      break;
    }
  }
  return stored;
}

std::shared_ptr<hxc::Data> ProxyRealFile::readAll() {
  auto data = std::make_shared<hxc::Data>();
  if (!_file) {
    return data;
  }
  off_t const start = ::ftello(_file);
  if (start < 0) {
    return data;
  }
  // Read in chunks up to the real end rather than trusting the length learnt by seeking: the
  // file may change under us, and a buffer sized from a stale length would hold stale zeros.
  // The length only sizes the room, once (and a byte over, for the read that finds the end):
  // a font file of 100 KiB grown a chunk at a time was moved and faulted in again and again.
  if (uint64_t(start) < _sizeAtOpening) {
    data->reserve(_sizeAtOpening - uint64_t(start) + 1);
  }
  uint8_t chunk[kReadAllChunk];
  for (;;) {
    size_t const got = std::fread(chunk, 1, sizeof chunk, _file);
    data->appendBytes(chunk, got);
    if (got < sizeof chunk) {
      break;
    }
  }
  _position = uint64_t(start) + data->size();
  _sizeAtOpening = std::max(_sizeAtOpening, _position);
  return data;
}

std::shared_ptr<hxc::BaseError<>> ProxyRealFile::serialiseTo(hxc::Writer& writer) const {
  if (hxc::writeBinary<int32_t>(int32_t(_mode), writer)) {
    return hxc::makeError("ProxyRealFile::serialiseTo: Unable to write mode");
  }
  if (auto error = _path.utf8Data()->serialiseTo(writer)) {
    return hxc::makeError("ProxyRealFile::serialiseTo: Unable to write string data", error);
  }
  off_t const offset = _file ? ::ftello(_file) : off_t(_position);
  if (offset < 0 || hxc::writeBinary<uint64_t>(uint64_t(offset), writer)) {
    return hxc::makeError("ProxyRealFile::serialiseTo: Unable to write position");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> ProxyRealFile::initWithReader(hxc::Reader& reader) {
  auto [mode, modeError] = hxc::readBinary<int32_t>(reader);
  if (modeError) {
    return hxc::makeError("ProxyRealFile::initWithReader: unable to read mode");
  }
  // Only the two modes the proxy opens with: any other value would reopen the path with "w".
  if (mode != int32_t(EFileSystemProxyMode::Read) && mode != int32_t(EFileSystemProxyMode::Write)) {
    return hxc::makeError("ProxyRealFile::initWithReader: unknown mode");
  }
  hxc::Data pathBytes;
  if (auto error = pathBytes.initWithReader(reader)) {
    return hxc::makeError("ProxyRealFile::initWithReader: unable to read string", error);
  }
  auto [position, positionError] = hxc::readBinary<uint64_t>(reader);
  if (positionError) {
    return hxc::makeError("ProxyRealFile::initWithReader: Unable to read position");
  }
  _path = hxc::String(pathBytes);
  _mode = EFileSystemProxyMode(mode);
  if (auto error = _reopen()) {
    return error;
  }
  if (position > uint64_t(std::numeric_limits<off_t>::max()) ||
      ::fseeko(_file, off_t(position), SEEK_SET) != 0) {
    return hxc::makeError("ProxyRealFile::initWithReader: Unable to seek");
  }
  _position = position;
  return nullptr;
}

// A file open for reading reopens as it was opened. One open for writing must keep the bytes
// written before the snapshot, so it is reopened for update, and created only when it is gone.
std::shared_ptr<hxc::BaseError<>> ProxyRealFile::_reopen() {
  if (_mode == EFileSystemProxyMode::Read) {
    return _open("r");
  }
  struct stat info {};
  bool const exists = ::stat(_path.getStdString().c_str(), &info) == 0;
  return _open(exists ? "r+" : "w");
}

} // namespace hxt
