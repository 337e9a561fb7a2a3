// The proxy's file interfaces' defaults, the data file, the callback file and the restoration id
// (the real file lives in ProxyRealFile.cpp).
#include "tex/files/ProxyFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>

namespace hxt {

namespace {

// A text's binary form inside proxy snapshots: the data block of its UTF-8 bytes.
std::shared_ptr<hxc::BaseError<>> writeText(hxc::String const& text, hxc::Writer& writer) {
  // Strings travel as UTF-8 bytes in a data block that carries its own extent, which is how
  // readText knows where one text stops and the next field starts. The two functions must change
  // together.
  return text.utf8Data()->serialiseTo(writer);
}

// The bytes go into a local block first and text is assigned only once the whole block has
// arrived, so a failed read leaves the caller's string as it was.
std::shared_ptr<hxc::BaseError<>> readText(hxc::Reader& reader, hxc::String& text) {
  hxc::Data bytes;
  if (auto error = bytes.initWithReader(reader)) {
    return error;
  }
  text = hxc::String(bytes);
  return nullptr;
}

} // namespace

// ---- ProxyReadFile ----

std::shared_ptr<hxc::Data> ProxyReadFile::readAll() {
  auto data = std::make_shared<hxc::Data>();
  uint8_t byte = 0;
  // A short read is the only stop signal, so end of file and a read failure look alike here:
  // either way the caller gets the bytes collected so far.
  while (fread(&byte, 1, 1) == 1) {
    data->append(byte);
  }
  return data;
}

namespace {

// All the line readers below stop on these same two bytes. A data file's own freadLine must split
// lines exactly as the default loops do, so the sets may not diverge.
constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kCarriageReturn = '\r';

} // namespace

// The terminator is stored and counted, and a CR LF pair is not joined: "ab\r\n" comes back as
// "ab\r" (3), then "\n" (1). A full buffer without a terminator means that the line goes on in the
// next call.
uint64_t ProxyReadFile::freadLine(uint8_t* buffer, uint64_t capacity) {
  uint64_t stored = 0;
  // Capacity is tested before the read, so no byte is taken from the file that the buffer has no
  // room for.
  while (stored < capacity && fread(buffer + stored, 1, 1) == 1) {
    uint8_t const byte = buffer[stored++];
    if (byte == kLineFeed || byte == kCarriageReturn) {
      break;
    }
  }
  return stored;
}

// ---- ProxyCallbackFileProvider ----

uint64_t ProxyCallbackFileProvider::readLine(uint8_t* buffer, uint64_t capacity) {
  uint64_t stored = 0;
  while (stored < capacity && readData(buffer + stored, 1)) {
    uint8_t const byte = buffer[stored++];
    if (byte == kLineFeed || byte == kCarriageReturn) {
      break;
    }
  }
  return stored;
}

std::shared_ptr<hxc::Data> ProxyCallbackFileProvider::readRest() {
  auto data = std::make_shared<hxc::Data>();
  uint8_t byte = 0;
  while (readData(&byte, 1)) {
    data->append(byte);
  }
  return data;
}

// ---- ProxyCallbackFileRestorationId ----

ProxyCallbackFileRestorationId::ProxyCallbackFileRestorationId(hxc::String path_,
                                                               hxc::String providerId_,
                                                               uint64_t position_)
    : path(std::move(path_)), providerId(std::move(providerId_)), position(position_) {}

// The provider id goes before the path, the reverse of the constructor's and the printed order.
// initWithReader relies on this sequence.
std::shared_ptr<hxc::BaseError<>>
ProxyCallbackFileRestorationId::serialiseTo(hxc::Writer& writer) const {
  if (auto error = writeText(providerId, writer)) {
    return hxc::makeError(
        "ProxyCallbackFileRestorationId::serialiseTo: cannot serialise the provider id", error);
  }
  if (auto error = writeText(path, writer)) {
    return hxc::makeError("ProxyCallbackFileRestorationId::serialiseTo: cannot serialise the path",
                          error);
  }
  if (hxc::writeBinary<uint64_t>(position, writer)) {
    return hxc::makeError(
        "ProxyCallbackFileRestorationId::serialiseTo: cannot serialise the position");
  }
  return nullptr;
}

// Fields are filled in as they are read, so after an error the id may mix new and old values; use
// it only when null was returned.
std::shared_ptr<hxc::BaseError<>>
ProxyCallbackFileRestorationId::initWithReader(hxc::Reader& reader) {
  if (auto error = readText(reader, providerId)) {
    return hxc::makeError(
        "ProxyCallbackFileRestorationId::initWithReader: cannot deserialise the provider id",
        error);
  }
  if (auto error = readText(reader, path)) {
    return hxc::makeError(
        "ProxyCallbackFileRestorationId::initWithReader: cannot deserialise the path", error);
  }
  auto [value, error] = hxc::readBinary<uint64_t>(reader);
  if (error) {
    return hxc::makeError(
        "ProxyCallbackFileRestorationId::initWithReader: cannot deserialise the position");
  }
  position = value;
  return nullptr;
}

std::ostream& operator<<(std::ostream& stream, ProxyCallbackFileRestorationId const& id) {
  return stream << "(" << id.path.getStdString() << ", " << id.providerId.getStdString() << ", "
                << id.position << ")";
}

// ---- ProxyDataFile ----

std::shared_ptr<hxc::BaseError<>> ProxyDataFile::safeInit(std::shared_ptr<hxc::Data> data) {
  if (!data) {
    return hxc::makeError("ProxyDataFile::safeInit: no data");
  }
  _data = std::move(data);
  _position = 0;
  return nullptr;
}

void ProxyDataFile::setCurrentPosition(uint64_t position) {
  _position = std::min(position, _data->size());
}

// Appending leaves _position alone, so a reader that had reached the end finds the new bytes next
// and feof turns false again. Items of size 0 append nothing yet count as written.
uint64_t ProxyDataFile::fwrite(void const* buffer, uint64_t size, uint64_t count) {
  // Dividing avoids the wrap that multiplying would hide: size 2^33 with count 2^31 would give 0,
  // but the limit here is 2^31 - 1, so it is refused.
  if (size != 0 && count > std::numeric_limits<uint64_t>::max() / size) {
    return 0; // no buffer can be that large
  }
  _data->appendBytes(buffer, size * count);
  return count;
}

// True as soon as the position reaches the end, without a failed read first as stdio needs.
bool ProxyDataFile::feof() {
  return _position >= _data->size();
}

uint64_t ProxyDataFile::fread(void* buffer, uint64_t size, uint64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint64_t item = 0; item < count; ++item) {
    // The data may have been shortened by whoever shares it; never read beyond its end.
    uint64_t const left = _data->size() - std::min(_position, _data->size());
    // A partial item is left unread: with 10 bytes, size 4 and count 3, two items are copied, the
    // position stops at 8 and the last 2 bytes remain.
    if (left < size) {
      return item;
    }
    if (size != 0) {
      std::memcpy(out, _data->ptr() + _position, size);
    }
    _position += size;
    out += size;
  }
  return count;
}

uint64_t ProxyDataFile::freadLine(uint8_t* buffer, uint64_t capacity) {
  // The data may have been shortened by whoever shares it: nothing is read beyond its end, and a
  // position past it stays as it is (as fread leaves it).
  uint64_t const size = _data->size();
  if (_position >= size) {
    return 0;
  }
  uint8_t const* const from = _data->ptr() + _position;
  // The early return above guarantees _position < size, so this subtraction cannot wrap.
  uint64_t const available = std::min(capacity, size - _position);
  uint64_t taken = 0;
  while (taken < available) {
    uint8_t const byte = from[taken++];
    if (byte == kLineFeed || byte == kCarriageReturn) {
      break;
    }
  }
  std::memcpy(buffer, from, taken);
  _position += taken;
  return taken;
}

std::shared_ptr<hxc::Data> ProxyDataFile::readAll() {
  uint64_t const start = std::min(_position, _data->size());
  auto data = std::make_shared<hxc::Data>(_data->ptr() + start, _data->size() - start);
  // Unlike fread and freadLine, this also pulls a position beyond shortened data back to the end.
  _position = _data->size();
  return data;
}

std::shared_ptr<hxc::BaseError<>> ProxyDataFile::serialiseTo(hxc::Writer& writer) const {
  if (hxc::writeBinary<uint64_t>(_position, writer)) {
    return hxc::makeError("Unable to write file position to the stream");
  }
  return _data->serialiseTo(writer);
}

std::shared_ptr<hxc::BaseError<>> ProxyDataFile::initWithReader(hxc::Reader& reader) {
  auto [position, error] = hxc::readBinary<uint64_t>(reader);
  if (error) {
    return hxc::makeError("Unable to read file position from the stream");
  }
  // hxc::Data grows as bytes arrive, so a hostile length fails when the reader runs dry
  // instead of allocating the length up front.
  auto data = std::make_shared<hxc::Data>();
  if (auto dataError = data->initWithReader(reader)) {
    return dataError;
  }
  // A position equal to the size is valid: it is a file read to its end. Members are replaced only
  // after this test, so a failed restore leaves the file unchanged.
  if (position > data->size()) {
    return hxc::makeError("ProxyDataFile::initWithReader: the file position lies beyond the data");
  }
  _data = std::move(data);
  _position = position;
  return nullptr;
}

bool ProxyDataFile::eof() {
  return feof();
}

// Asking for one item of the full length makes the read all or nothing: too few bytes left
// consumes none. A length of 0 succeeds even at the end.
bool ProxyDataFile::readData(void* buffer, uint64_t length) {
  return fread(buffer, length, 1) == 1;
}

bool ProxyDataFile::writeData(void const* buffer, uint64_t length) {
  return fwrite(buffer, length, 1) == 1;
}

uint64_t ProxyDataFile::currentPosition() {
  return _position;
}

// ---- ProxyCallbackFile ----

std::shared_ptr<hxc::BaseError<>>
ProxyCallbackFile::safeInit(std::shared_ptr<ProxyCallbackFileProvider> stream,
                            hxc::String const& providerId, hxc::String const& path) {
  // The other methods use _stream without testing it, so a successful safeInit must come before
  // any of them.
  if (!stream) {
    return hxc::makeError("ProxyCallbackFile::safeInit: no stream");
  }
  _stream = std::move(stream);
  _providerId = providerId;
  _path = path;
  return nullptr;
}

ProxyCallbackFileRestorationId ProxyCallbackFile::restorationId() const {
  return ProxyCallbackFileRestorationId(_path, _providerId, _stream->currentPosition());
}

uint64_t ProxyCallbackFile::fwrite(void const* buffer, uint64_t size, uint64_t count) {
  // Testing size first also protects the division. Unlike a data file, an item size of 0 reports 0
  // items written.
  if (size == 0 || count == 0 || count > std::numeric_limits<uint64_t>::max() / size) {
    return 0;
  }
  // In one piece: the engine writes a line at a time as count bytes of size 1.
  return _stream->writeData(buffer, size * count) ? count : 0;
}

bool ProxyCallbackFile::feof() {
  return _stream->eof();
}

uint64_t ProxyCallbackFile::fread(void* buffer, uint64_t size, uint64_t count) {
  if (size == 0 || count == 0) {
    return 0;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint64_t item = 0; item < count; ++item) {
    // Items finished before a failure stay counted. Whether the failed item used up any bytes
    // depends on the stream; a ProxyDataFile consumes none.
    if (!_stream->readData(out, size)) {
      return item;
    }
    out += size;
  }
  return count;
}

uint64_t ProxyCallbackFile::freadLine(uint8_t* buffer, uint64_t capacity) {
  return _stream->readLine(buffer, capacity);
}

std::shared_ptr<hxc::Data> ProxyCallbackFile::readAll() {
  return _stream->readRest();
}

} // namespace hxt
