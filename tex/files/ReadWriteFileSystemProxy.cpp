// hxt::ReadWriteFileSystemProxy: the in-memory write layer (see the header for ownership and
// the lock order: layer mutex, then entry mutex, nothing inside either).
#include "tex/files/ReadWriteFileSystemProxy.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Encoding.h"
#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Time.h"
#include "common/core/Writer.h"
#include "tex/files/ProxyFile.h"
#include "tex/files/WrittenBytes.h"
#include "tex/files/WrittenFileStream.h"

namespace hxt {

namespace {

int64_t now() {
  return static_cast<int64_t>(hxc::currentTimestamp());
}

hxc::String const& providerIdString() {
  // Never destroyed: an engine run may still read through a layer while the process exits.
  static auto const* const id = new hxc::String(ReadWriteFileSystemProxy::kProviderId);
  return *id;
}

// The text's lower-cased extension is one the comparison ignores: the PDF and the log differ
// between otherwise identical runs (dates, timings), so they never decide a match.
bool isIgnoredByComparison(hxc::String const& path) {
  hxc::String const extension = path.pathExtension().lowercase();
  return extension == "pdf" || extension == "log";
}

// A data block as hxc::Data writes it (the count, little-endian, then the bytes), streamed from
// the bytes wherever they are held; the errors are hxc::Data's.
std::shared_ptr<hxc::BaseError<>> writeWrittenBytesBlock(WrittenBytes const& bytes, hxc::Writer& writer) {
  if (hxc::writeBinary<uint64_t>(bytes.size(), writer)) {
    return hxc::makeError("Data::serialiseTo: unable to write length");
  }
  if (!bytes.writeTo(writer)) {
    return hxc::makeError("Data::serialiseTo: unable to write data");
  }
  return nullptr;
}

// A data block as hxc::Data reads it, into bytes that move to the disk as they grow: a snapshot
// of a large file costs no more memory than writing it did. The count is untrusted: the bytes
// grow only as they arrive.
std::shared_ptr<WrittenBytes> readWrittenBytesBlock(hxc::Reader& reader) {
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return nullptr;
  }
  constexpr uint64_t kChunk = uint64_t(1) << 16;
  auto bytes = std::make_shared<WrittenBytes>();
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(count, kChunk)));
  for (uint64_t have = 0; have < count;) {
    uint64_t const take = std::min(count - have, kChunk);
    if (!reader.readData(chunk.data(), take)) {
      return nullptr;
    }
    bytes->append(chunk.data(), take);
    have += take;
  }
  bytes->settle();
  return bytes;
}

} // namespace

// ---- FileEntry ----

ReadWriteFileSystemProxy::FileEntry::FileEntry(std::shared_ptr<WrittenBytes> contents,
                                               int64_t creationTime, int64_t modificationTime)
    : _contents(contents ? std::move(contents) : std::make_shared<WrittenBytes>()),
      _creationTime(creationTime), _modificationTime(modificationTime) {}

std::shared_ptr<WrittenBytes> ReadWriteFileSystemProxy::FileEntry::contents() const {
  std::lock_guard lock(_mutex);
  return _contents;
}

ReadWriteFileSystemProxy::FileEntry::State ReadWriteFileSystemProxy::FileEntry::state() const {
  std::lock_guard lock(_mutex);
  return State{_contents, _creationTime, _modificationTime};
}

FSProxyMetadata ReadWriteFileSystemProxy::FileEntry::metadata() const {
  std::lock_guard lock(_mutex);
  return FSProxyMetadata{_modificationTime, _creationTime, _contents->size()};
}

void ReadWriteFileSystemProxy::FileEntry::replaceContents(std::shared_ptr<WrittenBytes> contents,
                                                          int64_t modificationTime) {
  if (!contents) {
    contents = std::make_shared<WrittenBytes>();
  }
  std::lock_guard lock(_mutex);
  _contents = std::move(contents);
  _modificationTime = modificationTime;
}

void ReadWriteFileSystemProxy::FileEntry::setModificationTime(int64_t modificationTime) {
  std::lock_guard lock(_mutex);
  _modificationTime = modificationTime;
}

// ---- Creation and paths ----

std::shared_ptr<hxc::BaseError<>> ReadWriteFileSystemProxy::safeInit() {
  std::lock_guard lock(_mutex);
  _files.clear();
  return nullptr;
}

hxc::String ReadWriteFileSystemProxy::_flattenPath(hxc::String const& path) {
  uint64_t start = 0;
  uint64_t const length = path.length();
  while (start + 2 <= length && path.at(start) == U'.' && path.at(start + 1) == U'/') {
    start += 2;
  }
  return start == 0 ? path : path.substringFromIndex(start);
}

std::shared_ptr<ReadWriteFileSystemProxy::FileEntry>
ReadWriteFileSystemProxy::_entryAtPath(hxc::String const& flatPath, bool create) {
  auto found = _files.find(flatPath);
  if (found != _files.end()) {
    return found->second;
  }
  if (!create) {
    return nullptr;
  }
  int64_t const time = now();
  auto entry = std::make_shared<FileEntry>(std::make_shared<WrittenBytes>(), time, time);
  _files.emplace(flatPath, entry);
  return entry;
}

// ---- Provider operations ----

std::shared_ptr<ProxyCallbackFileProvider>
ReadWriteFileSystemProxy::_providerForId(ProxyCallbackFileRestorationId const& id) {
  if (id.providerId != providerIdString()) {
    return nullptr;
  }
  auto entry = _entryAtPath(_flattenPath(id.path), false);
  if (!entry) {
    return nullptr;
  }
  auto contents = entry->contents();
  // A stream cannot stand past its bytes: the id belongs to contents the entry no longer holds
  // (the file was truncated after the reader opened it), and a reader placed at the end instead
  // would silently lose the bytes it had still to read.
  if (id.position > contents->size()) {
    return nullptr;
  }
  return std::make_shared<WrittenFileStream>(std::move(contents), id.position);
}

ProxyReadResult ReadWriteFileSystemProxy::readFileAtPath(hxc::String const& path) {
  std::lock_guard lock(_mutex);
  hxc::String const flatPath = _flattenPath(path);
  auto stream = _providerForId(ProxyCallbackFileRestorationId(flatPath, providerIdString(), 0));
  if (!stream) {
    return {};
  }
  auto file = std::make_shared<ProxyCallbackFile>();
  if (file->safeInit(std::move(stream), providerIdString(), flatPath)) {
    return {};
  }
  return ProxyReadResult{std::move(file), EDataCachePolicy::NoCache};
}

std::shared_ptr<ProxyWriteFile> ReadWriteFileSystemProxy::writeFileForPath(hxc::String const& path,
                                                                           bool truncate) {
  std::lock_guard lock(_mutex);
  hxc::String const flatPath = _flattenPath(path);
  auto entry = _entryAtPath(flatPath, true);
  std::shared_ptr<WrittenBytes> contents;
  if (truncate) {
    // A new object rather than clearing the old one: readers opened before keep their bytes.
    contents = std::make_shared<WrittenBytes>();
    entry->replaceContents(contents, now());
  } else {
    contents = entry->contents();
    entry->setModificationTime(now());
  }
  // The writer's stream stands at the end, where a restored snapshot finds it again.
  uint64_t const end = contents->size();
  auto stream = std::make_shared<WrittenFileStream>(std::move(contents), end);
  auto file = std::make_shared<ProxyCallbackFile>();
  if (file->safeInit(stream, providerIdString(), flatPath)) {
    return nullptr; // not reached: it fails only for a null stream
  }
  return file;
}

std::shared_ptr<ProxyWriteFile> ReadWriteFileSystemProxy::writeFileForName(hxc::String const& path,
                                                                           EWrittenNameForm form) {
  auto file = writeFileForPath(path, true);
  std::lock_guard lock(_mutex);
  hxc::String const flatPath = _flattenPath(path);
  if (form == EWrittenNameForm::Latin1Bytes) {
    _latin1Names.insert(flatPath);
  } else {
    _latin1Names.erase(flatPath);
  }
  return file;
}

EWrittenNameForm ReadWriteFileSystemProxy::writtenNameForm(hxc::String const& path) {
  std::lock_guard lock(_mutex);
  return _latin1Names.count(_flattenPath(path)) > 0 ? EWrittenNameForm::Latin1Bytes : EWrittenNameForm::Text;
}

std::shared_ptr<FSProxyMetadata> ReadWriteFileSystemProxy::metadataAtPath(hxc::String const& path) {
  std::lock_guard lock(_mutex);
  auto entry = _entryAtPath(_flattenPath(path), false);
  if (!entry) {
    return nullptr;
  }
  return std::make_shared<FSProxyMetadata>(entry->metadata());
}

std::shared_ptr<ProxyCallbackFileProvider>
ReadWriteFileSystemProxy::providerForId(ProxyCallbackFileRestorationId const& id) {
  std::lock_guard lock(_mutex);
  return _providerForId(id);
}

std::shared_ptr<hxc::BaseObservable<>> ReadWriteFileSystemProxy::contentUpdateObservable() {
  return nullptr;
}

// ---- Files ----

void ReadWriteFileSystemProxy::addFile(std::shared_ptr<hxc::Data> data, hxc::String const& path) {
  addWrittenBytes(std::make_shared<WrittenBytes>(std::move(data)), path);
}

void ReadWriteFileSystemProxy::addWrittenBytes(std::shared_ptr<WrittenBytes> bytes, hxc::String const& path) {
  std::lock_guard lock(_mutex);
  auto entry = _entryAtPath(_flattenPath(path), true);
  entry->replaceContents(std::move(bytes), now());
}

void ReadWriteFileSystemProxy::addTextFile(hxc::String const& text, hxc::String const& path) {
  addFile(text.utf8Data(), path);
}

std::vector<hxc::String> ReadWriteFileSystemProxy::allFiles() {
  std::lock_guard lock(_mutex);
  std::vector<hxc::String> paths;
  paths.reserve(_files.size());
  for (auto const& [path, entry] : _files) {
    paths.push_back(path);
  }
  return paths;
}

bool ReadWriteFileSystemProxy::holdsPathWithPrefix(hxc::String const& prefix) {
  std::lock_guard lock(_mutex);
  return std::any_of(_files.begin(), _files.end(), [&](auto const& file) { return file.first.hasPrefix(prefix); });
}

bool ReadWriteFileSystemProxy::mayServeBelow(std::string_view folder, std::string_view /*name*/) {
  std::string const flat = _flattenPath(hxc::String(std::string(folder))).getStdString();
  std::lock_guard lock(_mutex);
  if (flat.empty() || flat == ".") {
    return !_files.empty();
  }
  // The table is ordered by length first, so the paths below a folder are not together in it.
  return std::any_of(_files.begin(), _files.end(),
                     [&](auto const& file) { return pathIsBelow(file.first.getStdString(), flat); });
}

std::shared_ptr<hxc::Data> ReadWriteFileSystemProxy::fileAtPath(hxc::String const& path) {
  std::shared_ptr<WrittenBytes> const bytes = writtenBytesAtPath(path);
  return bytes ? bytes->data() : nullptr;
}

std::shared_ptr<WrittenBytes> ReadWriteFileSystemProxy::writtenBytesAtPath(hxc::String const& path) {
  std::lock_guard lock(_mutex);
  auto entry = _entryAtPath(_flattenPath(path), false);
  return entry ? entry->contents() : nullptr;
}

void ReadWriteFileSystemProxy::reset() {
  std::lock_guard lock(_mutex);
  _files.clear();
  _latin1Names.clear();
}

// ---- Clones and comparison ----

std::shared_ptr<ReadWriteFileSystemProxy> ReadWriteFileSystemProxy::createClone() {
  auto clone = std::make_shared<ReadWriteFileSystemProxy>();
  (void)clone->safeInit(); // cannot fail
  clone->cloneFrom(*this);
  return clone;
}

void ReadWriteFileSystemProxy::cloneFrom(ReadWriteFileSystemProxy& other) {
  if (&other == this) {
    return;
  }
  std::scoped_lock lock(_mutex, other._mutex);
  _files = other._files;
  _latin1Names = other._latin1Names;
}

bool ReadWriteFileSystemProxy::matchesAsFarAsWritten(ReadWriteFileSystemProxy& other) {
  if (&other == this) {
    return true;
  }
  std::scoped_lock lock(_mutex, other._mutex);
  return _matches(other);
}

bool ReadWriteFileSystemProxy::_matches(ReadWriteFileSystemProxy const& other) const {
  for (auto const& [path, entry] : _files) {
    if (isIgnoredByComparison(path)) {
      continue;
    }
    auto found = other._files.find(path);
    if (found == other._files.end()) {
      return false;
    }
    if (found->second == entry) {
      continue; // one shared entry: equal whatever its bytes
    }
    auto const mine = entry->contents();
    auto const theirs = found->second->contents();
    if (!mine->isPrefixOf(*theirs)) {
      return false;
    }
  }
  return true;
}

// ---- Snapshot ----

std::shared_ptr<hxc::BaseError<>> ReadWriteFileSystemProxy::serialiseTo(hxc::Writer& writer) const {
  std::lock_guard lock(_mutex);
  if (hxc::writeBinary<uint64_t>(_files.size(), writer)) {
    return hxc::makeError("ReadWriteFileSystemProxy::serialiseTo: failed to write count");
  }
  for (auto const& [path, entry] : _files) {
    FileEntry::State const state = entry->state();
    if (auto error = path.utf8Data()->serialiseTo(writer)) {
      return hxc::makeError("ReadWriteFileSystemProxy::serialiseTo: failed to write file table path",
                            error);
    }
    if (hxc::writeBinary<int64_t>(state.creationTime, writer)) {
      return hxc::makeError(
          "ReadWriteFileSystemProxy::serialiseTo: failed to write entries creation time");
    }
    if (hxc::writeBinary<int64_t>(state.modificationTime, writer)) {
      return hxc::makeError(
          "ReadWriteFileSystemProxy::serialiseTo: failed to write entries modification time");
    }
    if (auto error = writeWrittenBytesBlock(*state.contents, writer)) {
      return hxc::makeError("ReadWriteFileSystemProxy::serialiseTo: failed to write file table data",
                            error);
    }
  }
  return nullptr;
}

namespace {

// One entry of a snapshot; the error message names the field that failed (no cause, as the
// snapshot format promises).
struct RestoredEntry {
  hxc::String path;
  std::shared_ptr<ReadWriteFileSystemProxy::FileEntry> entry;
  char const* error = nullptr;
};

RestoredEntry readEntry(hxc::Reader& reader) {
  RestoredEntry result;
  hxc::Data pathBytes;
  if (pathBytes.initWithReader(reader)) {
    result.error = "ReadWriteFileSystemProxy::restoreFrom: failed to init string";
    return result;
  }
  // A path that is not UTF-8 cannot have been written by serialiseTo.
  auto [path, decoded] = hxc::String::stringFromDataWithEncoding(pathBytes, hxc::Encoding::UTF8);
  if (!decoded) {
    result.error = "ReadWriteFileSystemProxy::restoreFrom: failed to init string";
    return result;
  }
  auto [creationTime, creationError] = hxc::readBinary<int64_t>(reader);
  if (creationError) {
    result.error = "ReadWriteFileSystemProxy::restoreFrom: failed to read creation time";
    return result;
  }
  auto [modificationTime, modificationError] = hxc::readBinary<int64_t>(reader);
  if (modificationError) {
    result.error = "ReadWriteFileSystemProxy::restoreFrom: failed to read modification time";
    return result;
  }
  std::shared_ptr<WrittenBytes> contents = readWrittenBytesBlock(reader);
  if (!contents) {
    result.error = "ReadWriteFileSystemProxy::restoreFrom: failed to init file blob";
    return result;
  }
  result.path = std::move(path);
  result.entry = std::make_shared<ReadWriteFileSystemProxy::FileEntry>(std::move(contents),
                                                                        creationTime, modificationTime);
  return result;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> ReadWriteFileSystemProxy::restoreFrom(hxc::Reader& reader) {
  std::lock_guard lock(_mutex);
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError("ReadWriteFileSystemProxy::restoreFrom: failed to read count");
  }
  _files.clear();
  // The count is untrusted: nothing is reserved from it, and a count larger than the snapshot
  // holds ends at the first entry that cannot be read.
  for (uint64_t index = 0; index < count; ++index) {
    RestoredEntry restored = readEntry(reader);
    if (restored.error) {
      return hxc::makeError(restored.error);
    }
    _files.insert_or_assign(std::move(restored.path), std::move(restored.entry));
  }
  return nullptr;
}

} // namespace hxt
