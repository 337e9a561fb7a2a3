// hxt::FileSystemProxy's part of an engine snapshot: the rolling handle, the run's write layer
// and every open file with its pushed-back bytes.
#include "tex/files/FileSystemProxy.h"

#include <algorithm>
#include <sstream>

#include "common/core/Creation.h"

#include "tex/files/ReadWriteFileSystemProxy.h"

namespace hxt {

namespace {

// Saves the proxy's state as one flat stream and rebuilds it by reading the same fields in the
// same order, so a change to either side needs the matching change in the other. The stream holds
// the rolling handle, a flag and the write layer's state if there is one, the file count, and then
// each handle with its pair. A pair is its pushed-back bytes, a type number, the readable and
// writeable flags, and the file's own state or, for callback files, an id that a provider turns
// back into a stream.
enum class EFileType : uint64_t { Data = 0, Real = 1, Callback = 2 };

// Pushed-back bytes come in small numbers; reading them in chunks keeps a hostile length from
// turning into one huge allocation before the reader runs dry.
constexpr uint64_t kPushBackReadChunk = 4096;

// The only place that knows the write layer's concrete class: the snapshot carries the state of
// the first one in the list.
ReadWriteFileSystemProxy* firstWriteLayer(FileSystemProxy::Providers const& providers) {
  for (auto const& provider : providers) {
    if (auto* layer = dynamic_cast<ReadWriteFileSystemProxy*>(provider.get())) {
      return layer;
    }
  }
  // Null is a normal answer when saving, where it is written as a false flag, but an error when
  // restoring a snapshot that carries layer state.
  return nullptr;
}

// Writes the type number, the two flags and then the state: a real file open for reading alone
// gives 1, true, false and its own fields. The caller has already checked that at least one
// pointer is set and that two set pointers belong to one object, so looking at the read side first
// loses nothing.
std::shared_ptr<hxc::BaseError<>> writeFileState(std::shared_ptr<ProxyReadFile> const& readFile,
                                                 std::shared_ptr<ProxyWriteFile> const& writeFile,
                                                 hxc::Writer& writer) {
  // The three kinds implement both interfaces, so either pointer identifies the file.
  ProxyDataFile* dataFile = nullptr;
  ProxyRealFile* realFile = nullptr;
  ProxyCallbackFile* callbackFile = nullptr;
  if (readFile) {
    dataFile = dynamic_cast<ProxyDataFile*>(readFile.get());
    realFile = dynamic_cast<ProxyRealFile*>(readFile.get());
    callbackFile = dynamic_cast<ProxyCallbackFile*>(readFile.get());
  } else {
    dataFile = dynamic_cast<ProxyDataFile*>(writeFile.get());
    realFile = dynamic_cast<ProxyRealFile*>(writeFile.get());
    callbackFile = dynamic_cast<ProxyCallbackFile*>(writeFile.get());
  }
  EFileType type = EFileType::Data;
  if (realFile) {
    type = EFileType::Real;
  } else if (callbackFile) {
    type = EFileType::Callback;
  } else if (!dataFile) {
    return hxc::makeError("FilePair::serialiseTo: did not recognise the file type constant");
  }
  // writeBinary returns an error object, so a non-null result is the failure case.
  if (hxc::writeBinary<uint64_t>(uint64_t(type), writer)) {
    return hxc::makeError("FilePair::serialiseTo: could not write file type constant");
  }
  if (hxc::writeBinary<bool>(readFile != nullptr, writer)) {
    return hxc::makeError("FilePair::serialiseTo: could not write readable");
  }
  if (hxc::writeBinary<bool>(writeFile != nullptr, writer)) {
    return hxc::makeError("FilePair::serialiseTo: could not write writeable");
  }
  // A callback file's stream is not stored: the id is enough for readCallbackFile to ask the
  // providers for a new one at the same position.
  if (callbackFile) {
    if (auto error = callbackFile->restorationId().serialiseTo(writer)) {
      return hxc::makeError("FilePair::serialiseTo: failed to write the serialisation id", error);
    }
    return nullptr;
  }
  // The callback case has returned and an unknown type was rejected, so exactly one of these two
  // pointers can be used here. The casts give both branches one common type.
  auto const& serialisable = realFile ? static_cast<hxc::BinarySerialisable const&>(*realFile)
                                      : static_cast<hxc::BinarySerialisable const&>(*dataFile);
  if (auto error = serialisable.serialiseTo(writer)) {
    return hxc::makeError("FilePair::serialiseTo: failed to write the file state", error);
  }
  return nullptr;
}

// A file of the given type as the snapshot describes it; null when it cannot be rebuilt.
struct RestoredFile {
  // Both members share ownership of one object; initWithReader later keeps the views that the
  // flags allow.
  std::shared_ptr<ProxyReadFile> asRead;
  std::shared_ptr<ProxyWriteFile> asWrite;
};

template <typename File> RestoredFile restored(std::shared_ptr<File> const& file) {
  return {file, file};
}

std::shared_ptr<hxc::BaseError<>> readCallbackFile(hxc::Reader& reader,
                                                   FileSystemProxy::Providers const& providers,
                                                   RestoredFile& out) {
  ProxyCallbackFileRestorationId id;
  // The id is read once, before the search, because the reader moves forward and each provider
  // must be asked about the same id.
  if (id.initWithReader(reader)) {
    return hxc::makeError("FilePair::initWithReader: could not deserialise key file");
  }
  for (auto const& provider : providers) {
    // Null means the id is not this provider's, so the search goes on in list order and the first
    // stream found is used.
    if (auto stream = provider->providerForId(id)) {
      std::shared_ptr<hxc::BaseError<>> error;
      auto file = hxc::makeShared<ProxyCallbackFile>(stream, id.providerId, id.path, error);
      if (!file) {
        return hxc::makeError("FilePair::initWithReader: could not deserialise key file");
      }
      out = restored(file);
      return nullptr;
    }
  }
  std::ostringstream printed;
  printed << id;
  return hxc::makeError(hxc::String("FilePair::initWithReader: could not find id: ") +
                        hxc::String(printed.str()));
}

std::shared_ptr<hxc::BaseError<>> readTypedFile(hxc::Reader& reader, uint64_t type,
                                                FileSystemProxy::Providers const& providers,
                                                RestoredFile& out) {
  // The enum has a fixed underlying type, so converting any stored number is well defined. One
  // that matches no case, such as 3, leaves the switch and reaches the error below it.
  switch (EFileType(type)) {
  case EFileType::Data: {
    auto file = std::make_shared<ProxyDataFile>();
    if (file->initWithReader(reader)) {
      return hxc::makeError("FilePair::initWithReader: could not deserialise data file");
    }
    out = restored(file);
    return nullptr;
  }
  case EFileType::Real: {
    auto file = std::make_shared<ProxyRealFile>();
    if (file->initWithReader(reader)) {
      return hxc::makeError("FilePair::initWithReader: could not deserialise real file");
    }
    out = restored(file);
    return nullptr;
  }
  case EFileType::Callback:
    return readCallbackFile(reader, providers, out);
  }
  return hxc::makeError("FilePair::initWithReader: did not recognise file type");
}

} // namespace

// ---- FilePair ----

std::shared_ptr<hxc::BaseError<>>
FileSystemProxy::FilePair::serialiseTo(hxc::Writer& writer) const {
  // Both checks on the pair come before the first write, so a pair that cannot be saved adds no
  // bytes of its own to the stream.
  if (!readFile && !writeFile) {
    return hxc::makeError("FilePair::serialiseTo: neither file was non-nil");
  }
  if (readFile && writeFile) {
    // The two views of one object differ as pointers; compare the objects they belong to.
    if (dynamic_cast<void const*>(readFile.get()) != dynamic_cast<void const*>(writeFile.get())) {
      return hxc::makeError("FilePair::serialiseTo: the files did not match");
    }
  }
  if (hxc::writeBinary<uint64_t>(pushBack.size(), writer)) {
    return hxc::makeError("FilePair::serialiseTo: could not write buffer size");
  }
  // Stored next byte last; the snapshot holds them next byte first.
  std::vector<uint8_t> const inReadOrder(pushBack.rbegin(), pushBack.rend());
  // If c, b, a are stored, a is the next byte to be read and the stream gets a, b, c. Unlike
  // writeBinary, writeData answers true on success, hence the negated test.
  if (!writer.writeData(inReadOrder.data(), inReadOrder.size())) {
    return hxc::makeError("FilePair::serialiseTo: could not write buffer to disk");
  }
  return writeFileState(readFile, writeFile, writer);
}

std::shared_ptr<hxc::BaseError<>>
FileSystemProxy::FilePair::initWithReader(hxc::Reader& reader, Providers const& providers) {
  auto [length, lengthError] = hxc::readBinary<uint64_t>(reader);
  if (lengthError) {
    return hxc::makeError("FilePair::initWithReader: could not read buffer size");
  }
  std::vector<uint8_t> inReadOrder;
  while (inReadOrder.size() < length) {
    uint64_t const have = inReadOrder.size();
    // The minimum keeps the last chunk from running into the type number that follows: a length of
    // 10000 is read as 4096, 4096 and 1808 bytes. A length of 0 reads nothing.
    uint64_t const chunk = std::min(length - have, kPushBackReadChunk);
    inReadOrder.resize(have + chunk);
    if (!reader.readData(inReadOrder.data() + have, chunk)) {
      return hxc::makeError("FilePair::initWithReader: unable to deserialise read buffer contents");
    }
  }
  // Reversed again, so that the next byte to be read is back at the end of the vector.
  pushBack.assign(inReadOrder.rbegin(), inReadOrder.rend());
  auto [type, typeError] = hxc::readBinary<uint64_t>(reader);
  if (typeError) {
    return hxc::makeError("FilePair::initWithReader: could not read file type constant");
  }
  auto [readable, readableError] = hxc::readBinary<bool>(reader);
  if (readableError) {
    return hxc::makeError("FilePair::initWithReader: could not read readable");
  }
  auto [writeable, writeableError] = hxc::readBinary<bool>(reader);
  if (writeableError) {
    return hxc::makeError("FilePair::initWithReader: could not read writeable");
  }
  RestoredFile file;
  // The flags stand before the file's state in the stream, so they are read first but applied only
  // once the file exists.
  if (auto error = readTypedFile(reader, type, providers, file)) {
    return error;
  }
  // The proxy never writes such a pair, and it could not be written into a later snapshot.
  if (!readable && !writeable) {
    return hxc::makeError("FilePair::initWithReader: the file is neither readable nor writeable");
  }
  // With both flags set, the two pointers are views of one object, so reads and writes go on
  // sharing its state and a later serialiseTo finds that the files match. A cleared flag leaves
  // that side null.
  this->readFile = readable ? file.asRead : nullptr;
  this->writeFile = writeable ? file.asWrite : nullptr;
  return nullptr;
}

// ---- The proxy ----

std::shared_ptr<hxc::BaseError<>> FileSystemProxy::serialiseTo(hxc::Writer& writer) const {
  // restoreFrom takes the two mutexes in this same order; taking them in opposite orders could
  // deadlock. Holding both for the whole save keeps the handle, the layer and the table consistent
  // with one another.
  std::lock_guard<std::mutex> lock(_mutex);
  std::lock_guard<std::mutex> filesLock(_filesMutex);
  if (hxc::writeBinary<uint64_t>(_rollingHandle, writer)) {
    return hxc::makeError("Failed to write the rolling handle to the disk");
  }
  ReadWriteFileSystemProxy const* layer = firstWriteLayer(_providers);
  if (hxc::writeBinary<bool>(layer != nullptr, writer)) {
    return hxc::makeError("Failed to write the false proxy layer existence");
  }
  if (layer) {
    // The layer's state has no length in front of it here, so the flag alone tells the reader
    // whether to hand the stream to a layer before reading the file count.
    if (auto error = layer->serialiseTo(writer)) {
      return hxc::makeError("", error);
    }
  }
  if (hxc::writeBinary<uint64_t>(_files.size(), writer)) {
    return hxc::makeError("Failed to write the number of files to the disk");
  }
  // The count written above must match the number of pairs that follow, which holds because the
  // table cannot change while its mutex is held.
  for (auto const& [handle, pair] : _files) {
    if (hxc::writeBinary<uint64_t>(handle, writer)) {
      return hxc::makeError("Failed to write the file handle to the disk");
    }
    if (auto error = pair.serialiseTo(writer)) {
      return hxc::makeError("Failed to serialise file pair to the disk", error);
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> FileSystemProxy::restoreFrom(hxc::Reader& reader) {
  std::map<Handle, FilePair> closed; // released after the locks
  std::lock_guard<std::mutex> lock(_mutex);
  std::lock_guard<std::mutex> filesLock(_filesMutex);
  // The old files leave the table before anything is read, so a restore that fails does not bring
  // them back; it leaves the table empty or holding the pairs read so far.
  closed.swap(_files);
  _forgetLastLookup();
  auto [rollingHandle, rollingError] = hxc::readBinary<uint64_t>(reader);
  if (rollingError) {
    return hxc::makeError(
        "FileSystemProxy::restoreFrom: Failed to restore the rolling handle from the disk");
  }
  // Handle 0 means "no file" to the engine; giving it out would lose the file.
  if (rollingHandle == 0) {
    return hxc::makeError("FileSystemProxy::restoreFrom: the rolling handle is 0");
  }
  // Set before the files are read, because _restoreFiles checks each handle against it.
  _rollingHandle = rollingHandle;
  auto [hasLayer, layerFlagError] = hxc::readBinary<bool>(reader);
  if (layerFlagError) {
    return hxc::makeError("FileSystemProxy::restoreFrom: Failed to read the rw layer bool");
  }
  if (hasLayer) {
    ReadWriteFileSystemProxy* layer = firstWriteLayer(_providers);
    if (!layer) {
      return hxc::makeError(
          "FileSystemProxy::restoreFrom: No rw proxy layer found to deserialise into");
    }
    // The state is read into the layer already in the provider list, not into a new one, and must
    // be consumed in full for the file count to be found after it.
    if (auto error = layer->restoreFrom(reader)) {
      return hxc::makeError("FileSystemProxy::restoreFrom: Error when deserialising the rw layer",
                            error);
    }
  }
  // Files come last, so the write layer already has its restored state when providers are asked
  // for callback streams.
  return _restoreFiles(reader);
}

// Requires both mutexes. The table is empty and the last lookup forgotten.
std::shared_ptr<hxc::BaseError<>> FileSystemProxy::_restoreFiles(hxc::Reader& reader) {
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError(
        "FileSystemProxy::restoreFrom: Failed to read the number of files from the disk");
  }
  // No reservation from the count: a hostile count fails when the reader runs dry.
  for (uint64_t index = 0; index < count; ++index) {
    // Each round reads one handle and its pair, and the first failure ends the restore, since the
    // start of the next pair would then be unknown.
    auto [handle, handleError] = hxc::readBinary<uint64_t>(reader);
    if (handleError) {
      return hxc::makeError(
          "FileSystemProxy::restoreFrom: Failed to read the file hand off the disk");
    }
    // A handle the rolling handle has not passed yet would be given out again by a later open,
    // which would silently replace this file.
    if (handle == 0 || handle >= _rollingHandle) {
      return hxc::makeError("FileSystemProxy::restoreFrom: file handle out of range");
    }
    FilePair pair;
    if (auto error = pair.initWithReader(reader, _providers)) {
      return hxc::makeError("FileSystemProxy::restoreFrom: Failed to read the file pair", error);
    }
    // This value is not in the stream; it is worked out from the restored files, so it has to
    // follow initWithReader.
    pair.ownState = pair.filesKeepTheirStateTheirOwn();
    // The pair enters the table only when complete, so a failed read never leaves a half-filled
    // entry.
    _files[handle] = std::move(pair);
  }
  return nullptr;
}

} // namespace hxt
