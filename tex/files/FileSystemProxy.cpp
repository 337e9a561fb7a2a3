// hxt::FileSystemProxy: stdio calls, whole-file reads and content-update handling (the snapshot
// of open files lives in FileSystemProxySnapshot.cpp).
#include "tex/files/FileSystemProxy.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

#include "common/core/Creation.h"

namespace hxt {

namespace {
// init hands this limit to the contents cache it builds. Whole-file reads and image reads share
// it, since both store into that one cache under different keys.
constexpr uint64_t kCacheEntryLimit = 30;
} // namespace

// Takes both mutexes, the providers' first, so no file call or provider call runs while the stack
// is being replaced. The result is null on every normal return.
std::shared_ptr<hxc::BaseError<>> FileSystemProxy::init(Providers providers) {
  // Throws std::bad_weak_ptr before anything changes when the proxy is not shared-owned.
  std::weak_ptr<FileSystemProxy> weakSelf = shared_from_this();
  std::vector<std::shared_ptr<hxc::Deferred>> oldTokens;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    std::lock_guard<std::mutex> filesLock(_filesMutex);
    _providers.clear();
    // Null providers are dropped here, which lets the loops over _providers call each entry
    // without checking it.
    std::copy_if(providers.begin(), providers.end(), std::back_inserter(_providers),
                 [](auto const& provider) { return provider != nullptr; });
    oldTokens.swap(_observerTokens);
    for (auto const& provider : _providers) {
      auto observable = provider->contentUpdateObservable();
      if (!observable) {
        continue;
      }
      // The proxy keeps the token of this closure, so the closure refers to the proxy weakly; a
      // strong reference could make the two keep each other alive. Locking it holds the proxy for
      // the length of the callback.
      _observerTokens.push_back(observable->addObserverBlock([weakSelf]() {
        if (auto self = weakSelf.lock()) {
          self->_contentDidUpdate();
        }
      }));
    }
    _cache = hxc::make<FileSystemProxyCache>(kCacheEntryLimit);
    _rollingHandle = 1;
    _cacheResetObservable = std::make_shared<hxc::BaseObservable<>>();
    _forgetLastLookup();
  }
  // The old tokens go outside the lock: releasing one may destroy a closure that holds the
  // last reference to something that calls back into the proxy.
  oldTokens.clear();
  return nullptr;
}

// Runs on the notifying provider's thread. The reset observers are told outside the lock so
// that they may read through the proxy again.
void FileSystemProxy::_contentDidUpdate() {
  std::shared_ptr<hxc::BaseObservable<>> observable;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _cache->clear();
    // Copied under the lock because init may replace the observable; the local copy also keeps it
    // alive through notify.
    observable = _cacheResetObservable;
  }
  observable->notify();
}

// ---- Handles ----

bool FileSystemProxy::FilePair::filesKeepTheirStateTheirOwn() const {
  // A pair without files answers false, as does one where either file may share state, so such a
  // pair takes the path through both mutexes.
  return (readFile || writeFile) && (!readFile || readFile->stateIsItsOwn()) &&
         (!writeFile || writeFile->stateIsItsOwn());
}

// Handle 0 paired with null is itself a correct memo, since no open file has handle 0.
void FileSystemProxy::_forgetLastLookup() {
  _lastHandle = 0;
  _lastPair = nullptr;
}

// Requires _filesMutex.
FileSystemProxy::FilePair* FileSystemProxy::_lookup(Handle handle) {
  // A miss is remembered as well as a hit. If handle 5 is looked up before it is opened, null is
  // kept for 5; opening 5 must therefore forget the memo, or the new file would not be found.
  if (handle == _lastHandle) {
    return _lastPair;
  }
  auto found = _files.find(handle);
  _lastHandle = handle;
  _lastPair = found == _files.end() ? nullptr : &found->second;
  return _lastPair;
}

// Runs use once, with null for an unknown handle. The files' mutex is released before the
// providers' is taken: fopen takes them in the order providers', files', so waiting for the
// providers' while holding the files' could deadlock.
template <class Use>
auto FileSystemProxy::_withFile(Handle handle, Use&& use) {
  {
    std::lock_guard<std::mutex> filesLock(_filesMutex);
    FilePair* pair = _lookup(handle);
    // ownState is fixed when the pair enters the table, so this decision needs no call into the
    // file.
    if (!pair || pair->ownState) {
      return use(pair);
    }
  }
  // A file that may share its state with a provider: the providers' mutex first. The handle is
  // looked up again, since the file may have been closed meanwhile.
  std::lock_guard<std::mutex> lock(_mutex);
  std::lock_guard<std::mutex> filesLock(_filesMutex);
  return use(_lookup(handle));
}

// Requires _filesMutex.
FileSystemProxy::Handle FileSystemProxy::_finaliseFopenFromPair(FilePair pair) {
  // Must be settled before the pair is moved into the table, because _withFile picks its locks by
  // it.
  pair.ownState = pair.filesKeepTheirStateTheirOwn();
  Handle const handle = _rollingHandle++;
  _files[handle] = std::move(pair);
  _forgetLastLookup();
  return handle;
}

// Requires _mutex. The first provider that yields a file ends the search. The policy is written
// only in that case, so callers set a default beforehand.
std::shared_ptr<ProxyReadFile> FileSystemProxy::_readFileAtPath(hxc::String const& path,
                                                                EDataCachePolicy* policy) {
  for (auto const& provider : _providers) {
    ProxyReadResult result = provider->readFileAtPath(path);
    if (result.file) {
      if (policy) {
        *policy = result.cachePolicy;
      }
      return result.file;
    }
  }
  return nullptr;
}

void FileSystemProxy::setWriteCheck(WriteCheck check) {
  std::lock_guard<std::mutex> lock(_mutex);
  // An empty check refuses nothing: _writeFileAtPath consults it only when it is set.
  _writeCheck = std::move(check);
}

// Judges the text alone, without asking the disk. For "a/b/.." the last slash is at 3, the last
// component is ".." and the answer is false; "a/..b" gives true.
bool FileSystemProxy::nameCanBeFile(hxc::String const& path) {
  std::string const text = path.getStdString();
  if (text.empty() || text.back() == '/') {
    return false;
  }
  std::size_t const slash = text.rfind('/');
  std::string const last = slash == std::string::npos ? text : text.substr(slash + 1);
  return last != "." && last != "..";
}

// Requires _mutex. The name test comes first, so the write check is not asked about a name that
// cannot be a file.
std::shared_ptr<ProxyWriteFile> FileSystemProxy::_writeFileAtPath(hxc::String const& path, EWrittenNameForm form) {
  if (!nameCanBeFile(path) || (_writeCheck && !_writeCheck(path, form))) {
    return nullptr;
  }
  for (auto const& provider : _providers) {
    if (auto file = provider->writeFileForName(path, form)) {
      return file;
    }
  }
  return nullptr;
}

FileSystemProxy::Handle FileSystemProxy::fopen(char const* path, EFileSystemProxyMode mode, EWrittenNameForm form) {
  if (!path) {
    return 0;
  }
  hxc::String const name(path);
  std::lock_guard<std::mutex> lock(_mutex);
  FilePair pair;
  if (mode == EFileSystemProxyMode::Read) {
    pair.readFile = _readFileAtPath(name, nullptr);
  } else if (mode == EFileSystemProxyMode::Write) {
    pair.writeFile = _writeFileAtPath(name, form);
  }
  if (!pair.readFile && !pair.writeFile) {
    return 0;
  }
  // Taken only after the providers have answered, so reads and writes on files with their own
  // state go on during a slow open.
  std::lock_guard<std::mutex> filesLock(_filesMutex);
  return _finaliseFopenFromPair(std::move(pair));
}

// No provider is involved, so the providers' mutex is not needed.
FileSystemProxy::Handle FileSystemProxy::fopenBlobForRead(std::shared_ptr<hxc::Data> data) {
  auto file = hxc::make<ProxyDataFile>(data ? std::move(data) : std::make_shared<hxc::Data>());
  std::lock_guard<std::mutex> filesLock(_filesMutex);
  FilePair pair;
  pair.readFile = std::move(file);
  return _finaliseFopenFromPair(std::move(pair));
}

// ---- Reading and writing ----

uint64_t FileSystemProxy::fread(void* buffer, uint64_t size, uint64_t count, Handle handle) {
  return _withFile(handle, [&](FilePair* pair) -> uint64_t {
    if (!pair || !pair->readFile) {
      return 0;
    }
    if (size == 0) {
      return count; // every empty item "fits"; no need to walk them
    }
    auto* out = static_cast<uint8_t*>(buffer);
    auto& pushBack = pair->pushBack;
    for (uint64_t item = 0; item < count; ++item) {
      // With 'a' then 'b' next in the push-back and size 3, n is 2: both bytes are copied, then
      // one byte is asked of the file. When n equals size the file is not touched.
      uint64_t const n = std::min<uint64_t>(pushBack.size(), size);
      // The push-back buffer keeps its next byte at the back.
      for (uint64_t i = 0; i < n; ++i) {
        out[i] = pushBack[pushBack.size() - 1 - i];
      }
      if (n < size && pair->readFile->fread(out + n, size - n, 1) != 1) {
        return item; // the pushed-back bytes stay for the next read
      }
      // Dropped only once the item is complete; the consumed bytes are the last n, as the next
      // byte sits at the back.
      pushBack.resize(pushBack.size() - n);
      out += size;
    }
    return count;
  });
}

int FileSystemProxy::fgetc(Handle handle) {
  return _withFile(handle, [&](FilePair* pair) -> int {
    if (!pair || !pair->readFile) {
      return -1;
    }
    if (!pair->pushBack.empty()) {
      uint8_t const byte = pair->pushBack.back();
      pair->pushBack.pop_back();
      return byte;
    }
    uint8_t byte = 0;
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for the -1 of the
    // end.
    return pair->readFile->fread(&byte, 1, 1) == 1 ? int(byte) : -1;
  });
}

uint64_t FileSystemProxy::fgetLine(Handle handle, uint8_t* buffer, uint64_t capacity) {
  return _withFile(handle, [&](FilePair* pair) -> uint64_t {
    if (!pair || !pair->readFile) {
      return 0;
    }
    uint64_t stored = 0;
    auto& pushBack = pair->pushBack;
    while (stored < capacity && !pushBack.empty()) {
      uint8_t const byte = pushBack.back();
      pushBack.pop_back();
      buffer[stored++] = byte;
      if (byte == '\n' || byte == '\r') {
        return stored;
      }
    }
    // Reached when the push-back held no line end. With 2 bytes stored and a capacity of 10, the
    // file may add up to 8, and the result counts both parts.
    return stored + pair->readFile->freadLine(buffer + stored, capacity - stored);
  });
}

int FileSystemProxy::ungetc(int c, Handle handle) {
  // Only the pushed-back bytes, which are the table's: no file call.
  std::lock_guard<std::mutex> filesLock(_filesMutex);
  FilePair* pair = _lookup(handle);
  if (!pair) {
    return -1;
  }
  pair->pushBack.push_back(uint8_t(c & 0xFF));
  // Returns c as given, not the stored byte: 0x141 pushes 0x41 and returns 0x141.
  return c;
}

int FileSystemProxy::eof(Handle handle) {
  return _withFile(handle, [&](FilePair* pair) -> int {
    if (!pair || !pair->readFile) {
      return -1;
    }
    return pair->readFile->feof() ? 1 : 0;
  });
}

uint64_t FileSystemProxy::fwrite(void const* buffer, uint64_t size, uint64_t count, Handle handle) {
  return _withFile(handle, [&](FilePair* pair) -> uint64_t {
    if (!pair || !pair->writeFile) {
      return 0;
    }
    return pair->writeFile->fwrite(buffer, size, count);
  });
}

int FileSystemProxy::fclose(Handle handle) {
  // Declared outside the locked block so that the table's reference to the file is released after
  // the mutex is; other handles need not wait for a file being closed. An unknown handle changes
  // nothing.
  FilePair closed;
  {
    std::lock_guard<std::mutex> filesLock(_filesMutex);
    if (auto found = _files.find(handle); found != _files.end()) {
      closed = std::move(found->second);
      _files.erase(found);
    }
    _forgetLastLookup();
  }
  return 0;
}

void FileSystemProxy::flushWrites() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::lock_guard<std::mutex> filesLock(_filesMutex);
  for (auto& [handle, pair] : _files) {
    if (pair.writeFile) {
      pair.writeFile->flush();
    }
  }
}

void FileSystemProxy::resetForRun() {
  // Receives the old table and is destroyed after both mutexes are released. _rollingHandle is
  // left alone, so a handle kept from the previous run finds no file instead of a new one.
  std::map<Handle, FilePair> closed;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    std::lock_guard<std::mutex> filesLock(_filesMutex);
    closed.swap(_files);
    _forgetLastLookup();
    for (auto const& provider : _providers) {
      provider->resetForRun();
    }
  }
}

// ---- Whole files and facts ----

std::shared_ptr<FSProxyMetadata> FileSystemProxy::metadataAtPath(hxc::String const& path) {
  // Asks the providers independently of any read, so the answer can come from a different provider
  // than the one that serves the contents.
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto const& provider : _providers) {
    if (auto metadata = provider->metadataAtPath(path)) {
      return metadata;
    }
  }
  return nullptr;
}

bool FileSystemProxy::fileExistsAtPath(std::string const& path) {
  return metadataAtPath(hxc::String(path)) != nullptr;
}

EReadRefusal FileSystemProxy::readRefusalAtPath(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto const& provider : _providers) {
    if (EReadRefusal const refusal = provider->readRefusal(path); refusal != EReadRefusal::None) {
      return refusal;
    }
  }
  return EReadRefusal::None;
}

std::shared_ptr<hxc::Data> FileSystemProxy::_uncachedContentsAtPath(hxc::String const& path,
                                                                    EDataCachePolicy* policy) {
  *policy = EDataCachePolicy::NoCache;
  auto file = _readFileAtPath(path, policy);
  return file ? file->readAll() : nullptr;
}

std::shared_ptr<hxc::Data> FileSystemProxy::contentsAtPath(hxc::String const& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  // The found flag decides, not the pointer. The lock is held from this lookup through the read
  // and the store, so two threads asking for one path do not read it side by side.
  if (auto [data, found] = _cache->dataForKey(path); found) {
    return data;
  }
  EDataCachePolicy policy = EDataCachePolicy::NoCache;
  auto data = _uncachedContentsAtPath(path, &policy);
  _cache->cacheData(data, path, policy);
  return data;
}

// The loop is written out here, not left to _readFileAtPath, because the size must come from the
// same provider as the file.
ImageFileBytes FileSystemProxy::imageContentsAtPath(hxc::String const& path) {
  // No path begins with this character, so the key names no file.
  hxc::String const key = hxc::String("\x01image ") + path;
  std::lock_guard<std::mutex> lock(_mutex);
  if (auto [data, found] = _cache->dataForKey(key); found) {
    return {data, {}};
  }
  for (auto const& provider : _providers) {
    ProxyReadResult const result = provider->readFileAtPath(path);
    if (!result.file) {
      continue;
    }
    std::shared_ptr<FSProxyMetadata> const metadata = provider->metadataAtPath(path);
    // A size of 0 is passed when the provider has no metadata for the path.
    ImageFileBytes read = readImageFileBytes(*result.file, path, metadata ? metadata->size : 0);
    // A result without bytes is not cached, so the next request reads the file again. It still
    // ends the search: later providers are not tried.
    if (read.bytes) {
      _cache->cacheData(read.bytes, key, result.cachePolicy);
    }
    return read;
  }
  return {};
}

// contentsAtPath takes the providers' mutex, which is not recursive, so this must not be called
// with it held.
std::shared_ptr<hxc::DataReader> FileSystemProxy::readerForPath(std::string const& path) {
  auto data = contentsAtPath(hxc::String(path));
  if (!data) {
    return nullptr;
  }
  auto reader = std::make_shared<hxc::DataReader>();
  if (!reader->initWithData(std::move(data))) {
    return nullptr;
  }
  return reader;
}

// init installs a new observable, so an observer registered before a later init has to fetch it
// again to hear of further resets.
std::shared_ptr<hxc::BaseObservable<>> FileSystemProxy::cacheResetObservable() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _cacheResetObservable;
}

} // namespace hxt
