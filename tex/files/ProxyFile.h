// The files behind the file-system proxy's handles: the read, write and stream interfaces, and
// the three kinds of file (bytes in memory, a stdio file on a path, a provider's stream).
//
// Ownership: every file is held by shared pointers made for its concrete class (the interfaces
// therefore declare no virtual destructor, only a protected one). A data file shares its bytes
// with whoever made it, so appends show there at once; a real file owns its stdio file from init
// until it is destroyed; a callback file owns a share of its stream.
// Threads: not synchronised. The proxy uses its files only under its own mutex for open files,
// and also under the one it serves its providers with, unless the file says that its state is
// its own (stateIsItsOwn); a provider that shares a data file's bytes elsewhere must serialise
// those uses itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Serialise.h"
#include "common/core/String.h"

namespace hxt {

// How the proxy opens a path; the engine uses no other value.
enum class EFileSystemProxyMode : int32_t { Read = 1, Write = 2 };

// A file the engine writes through the proxy.
class ProxyWriteFile {
public:
  // Writes count items of size bytes; the number of whole items written.
  virtual uint64_t fwrite(void const* buffer, uint64_t size, uint64_t count) = 0;
  // Passes on what the file holds back (a file that buffers its writes); nothing by default.
  virtual void flush() {}
  // True when nothing but the file's own calls uses what they use (no provider, no other file
  // shares it unguarded), so that the proxy may call the file on one thread while it serves its
  // providers on another. False by default.
  [[nodiscard]] virtual bool stateIsItsOwn() const { return false; }

protected:
  ~ProxyWriteFile() = default;
};

// A file the engine reads through the proxy.
class ProxyReadFile {
public:
  [[nodiscard]] virtual bool feof() = 0;
  // Reads up to count items of size bytes; the number of whole items read. An item that does
  // not fit whole is not counted (its bytes may or may not have been consumed).
  virtual uint64_t fread(void* buffer, uint64_t size, uint64_t count) = 0;
  // The contents from the current position to the end; never null. The default reads byte by
  // byte through fread until it stops.
  [[nodiscard]] virtual std::shared_ptr<hxc::Data> readAll();
  // Reads as fread of one byte at a time would, until a line feed or a carriage return was read
  // (and stored), capacity bytes were stored, or such an fread stopped; the bytes stored. The
  // default does just that through fread.
  virtual uint64_t freadLine(uint8_t* buffer, uint64_t capacity);
  // As ProxyWriteFile::stateIsItsOwn. False by default.
  [[nodiscard]] virtual bool stateIsItsOwn() const { return false; }

protected:
  ~ProxyReadFile() = default;
};

// A positioned byte stream that a provider hands out for a callback file, and finds again from
// a restoration id after a snapshot is restored.
class ProxyCallbackFileProvider {
public:
  [[nodiscard]] virtual bool eof() = 0;
  // True only when all length bytes were read.
  [[nodiscard]] virtual bool readData(void* buffer, uint64_t length) = 0;
  // True only when all length bytes were written.
  [[nodiscard]] virtual bool writeData(void const* buffer, uint64_t length) = 0;
  [[nodiscard]] virtual uint64_t currentPosition() = 0;
  // As ProxyReadFile::freadLine over readData of one byte at a time (the default does just that).
  virtual uint64_t readLine(uint8_t* buffer, uint64_t capacity);
  // Every byte from the position on (the default reads them one at a time); never null.
  [[nodiscard]] virtual std::shared_ptr<hxc::Data> readRest();

protected:
  ~ProxyCallbackFileProvider() = default;
};

// What a snapshot keeps of a callback file: which provider issued its stream, for which path,
// and where the stream stood. Binary form: provider id and path as data blocks of their UTF-8
// bytes, then the position (unsigned 64-bit).
class ProxyCallbackFileRestorationId : public hxc::BinarySerialisable {
public:
  ProxyCallbackFileRestorationId() = default;
  ProxyCallbackFileRestorationId(hxc::String path, hxc::String providerId, uint64_t position);

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

  hxc::String path;
  hxc::String providerId; // a fixed text naming the provider; compared only for equality
  uint64_t position = 0;
};

// Prints "(" path ", " provider id ", " position ")".
std::ostream& operator<<(std::ostream& stream, ProxyCallbackFileRestorationId const& id);

// A file over bytes in memory: reads from its position, appends at the end whatever the
// position. Also serves as a stream for callback files.
// Invariant: position <= data->size() (data only grows, setCurrentPosition clamps, a restore
// with a position beyond its data fails).
class ProxyDataFile : public ProxyWriteFile,
                      public ProxyReadFile,
                      public hxc::BinarySerialisable,
                      public ProxyCallbackFileProvider {
public:
  // Reads and appends to that shared data from position 0; a null data is an error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<hxc::Data> data);
  // Clamped to the data's size, so a stale position cannot read past the end.
  void setCurrentPosition(uint64_t position);
  [[nodiscard]] std::shared_ptr<hxc::Data> const& data() const { return _data; }

  uint64_t fwrite(void const* buffer, uint64_t size, uint64_t count) override;
  [[nodiscard]] bool feof() override;
  uint64_t fread(void* buffer, uint64_t size, uint64_t count) override;
  // What the default byte loop would give, in one copy (fonts and formats are read whole).
  [[nodiscard]] std::shared_ptr<hxc::Data> readAll() override;
  // The line in one copy.
  uint64_t freadLine(uint8_t* buffer, uint64_t capacity) override;

  // Binary form: the position (unsigned 64-bit), then the data block. Reading makes new data
  // shared with nothing.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

  [[nodiscard]] bool eof() override;
  [[nodiscard]] bool readData(void* buffer, uint64_t length) override;
  [[nodiscard]] bool writeData(void const* buffer, uint64_t length) override;
  [[nodiscard]] uint64_t currentPosition() override;
  uint64_t readLine(uint8_t* buffer, uint64_t capacity) override { return freadLine(buffer, capacity); }
  [[nodiscard]] std::shared_ptr<hxc::Data> readRest() override { return readAll(); }

private:
  uint64_t _position = 0;
  std::shared_ptr<hxc::Data> _data = std::make_shared<hxc::Data>();
};

// A file over a stdio file on a path, opened with "r" for reading and "w" otherwise. Its state
// is its own: the stdio file is opened for it alone.
class ProxyRealFile : public ProxyWriteFile, public ProxyReadFile, public hxc::BinarySerialisable {
public:
  ProxyRealFile() = default;
  ~ProxyRealFile();
  ProxyRealFile(ProxyRealFile const&) = delete;
  ProxyRealFile& operator=(ProxyRealFile const&) = delete;

  // Opens the path; "Failed to open file at path: " and the path when it cannot be opened (a
  // folder counts as unopenable).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& path,
                                                       EFileSystemProxyMode mode);

  [[nodiscard]] hxc::String const& path() const { return _path; }
  [[nodiscard]] EFileSystemProxyMode mode() const { return _mode; }

  uint64_t fwrite(void const* buffer, uint64_t size, uint64_t count) override;
  [[nodiscard]] bool feof() override;
  uint64_t fread(void* buffer, uint64_t size, uint64_t count) override;
  [[nodiscard]] std::shared_ptr<hxc::Data> readAll() override;
  // The bytes taken as fread of one byte takes them, without a call for each.
  uint64_t freadLine(uint8_t* buffer, uint64_t capacity) override;
  [[nodiscard]] bool stateIsItsOwn() const override { return true; }

  // Binary form: mode (32-bit), path (data block of UTF-8), the stdio offset (unsigned 64-bit).
  // Reading reopens the path and moves to the offset; a file open for writing is reopened
  // without being emptied.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const override;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

private:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _open(char const* stdioMode);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _reopen();
  void _close();

  uint64_t _sizeAtOpening = 0;
  uint64_t _position = 0;
  hxc::String _path;
  EFileSystemProxyMode _mode = EFileSystemProxyMode::Read;
  std::FILE* _file = nullptr; // owned; null before a successful init
};

// A file whose bytes come from a provider's stream; the stream's position is the file's.
// Never serialised itself: the proxy writes its restorationId instead.
class ProxyCallbackFile final : public ProxyWriteFile, public ProxyReadFile {
public:
  // A null stream is an error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  safeInit(std::shared_ptr<ProxyCallbackFileProvider> stream, hxc::String const& providerId,
           hxc::String const& path);

  // The path, provider id and the stream's current position.
  [[nodiscard]] ProxyCallbackFileRestorationId restorationId() const;
  [[nodiscard]] std::shared_ptr<ProxyCallbackFileProvider> const& stream() const { return _stream; }

  // Every item or none: the stream takes the bytes in one piece.
  uint64_t fwrite(void const* buffer, uint64_t size, uint64_t count) override;
  [[nodiscard]] bool feof() override;
  uint64_t fread(void* buffer, uint64_t size, uint64_t count) override;
  // The stream's own (readLine, readRest), which a stream over bytes makes one copy.
  uint64_t freadLine(uint8_t* buffer, uint64_t capacity) override;
  [[nodiscard]] std::shared_ptr<hxc::Data> readAll() override;

private:
  hxc::String _path;
  hxc::String _providerId;
  std::shared_ptr<ProxyCallbackFileProvider> _stream;
};

} // namespace hxt
