// hxt::FileSystemProxy: the engine's stdio-like file access over an ordered stack of providers,
// with whole-file reads through a contents cache and a snapshot of every open file.
//
// Ownership: owned by a shared pointer (init takes a weak reference to it); owns its open files,
// its contents cache and shares its providers.
// Threads: two mutexes, each held for the whole of an operation that needs it, provider and
// file calls included, so a provider's own locks are always the inner ones. The providers' mutex
// serialises every provider call, the contents cache and the write check; the files' mutex the
// table of open files. An operation on an open file holds the files' mutex, and the providers'
// too unless each of its files says that its state is its own (stateIsItsOwn): the engine then
// reads its input while another thread (drawing pages) asks the providers for fonts, without
// either waiting for the other. When both are held the providers' is taken first. Content-update
// observers run on the notifying provider's thread: they take the providers' mutex only to clear
// the cache and notify the cache-reset observable after releasing it, so its observers may call
// back in.
//
// Invariants (under the files' mutex):
//   1. Every handle in _files is non-zero and below _rollingHandle; handles are never reused.
//   2. _lastPair is null or points into _files at the entry of _lastHandle; anything that adds
//      or removes entries forgets the last lookup.
//   3. An opened pair holds exactly one of its two files.
// Handle life: (none) -> open: fopen / fopenBlobForRead / restoreFrom;
//              open -> (none): fclose / resetForRun / restoreFrom.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"
#include "tex/files/FileSystemProxyCache.h"
#include "tex/files/FileSystemProxyProvider.h"
#include "tex/files/ImageFileBytes.h"
#include "tex/files/ProxyFile.h"

namespace hxt {

class FileSystemProxy : public std::enable_shared_from_this<FileSystemProxy> {
public:
  using Providers = std::vector<std::shared_ptr<FileSystemProxyProvider>>;
  // 0 is "no file"; the engine keeps handles in its stdio file-pointer variables.
  using Handle = uint64_t;

  // One open file and the bytes pushed back onto it.
  struct FilePair {
    std::shared_ptr<ProxyReadFile> readFile;   // may be null
    std::shared_ptr<ProxyWriteFile> writeFile; // may be null
    // Pushed-back bytes stored last-to-read first: back() is the next byte to read, so that
    // ungetc is a push_back.
    std::vector<uint8_t> pushBack;
    // Each file it holds keeps its state its own (stateIsItsOwn): its calls need only the files'
    // mutex. Set from filesKeepTheirStateTheirOwn as the pair enters the table; not serialised.
    bool ownState = false;

    // True when it holds a file and each of its files says that its state is its own.
    [[nodiscard]] bool filesKeepTheirStateTheirOwn() const;

    // Push-back length and bytes (next byte first), file type, the two flags, then the file's
    // state (data or real file) or restoration id (callback file).
    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
    // Callback files are found again through the first provider that knows their id.
    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader,
                                                                   Providers const& providers);
  };

  // Throws std::bad_weak_ptr when the proxy is not owned by a shared pointer (a programming
  // error). Replaces the providers, the cache and the cache-reset observable.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(Providers providers);

  // Decides whether a path may be opened for writing at all; asked before any provider, so a
  // refusal is final. Whatever the check says, a name that cannot be a file (empty, ending in
  // "/", or whose last component is "." or "..") is never opened for writing.
  // The check is given the name's form (hxt::diskWriteName), so that it judges the file the
  // name stands for on the disk.
  using WriteCheck = std::function<bool(hxc::String const& path, EWrittenNameForm form)>;
  void setWriteCheck(WriteCheck check);
  // True when the name can be a file's: not empty, no trailing "/", last component not "." or "..".
  [[nodiscard]] static bool nameCanBeFile(hxc::String const& path);

  // ---- The stdio calls of the engine ----
  // 0 when no provider serves the path (the next open still gets the next handle in sequence).
  // A name opened for writing is in the form given (hxt::diskWriteName); reads find either form.
  [[nodiscard]] Handle fopen(char const* path, EFileSystemProxyMode mode,
                             EWrittenNameForm form = EWrittenNameForm::Text);
  // Registers a data file over the bytes (null reads as empty) at position 0.
  [[nodiscard]] Handle fopenBlobForRead(std::shared_ptr<hxc::Data> data);
  // Whole items read, pushed-back bytes first.
  uint64_t fread(void* buffer, uint64_t size, uint64_t count, Handle handle);
  // 0..255, or -1 at the end or for an unknown handle.
  int fgetc(Handle handle);
  // The bytes that fgetc would give one by one (pushed-back bytes first), stored until a line
  // feed or a carriage return was stored, capacity bytes were, or fgetc would give -1; the count
  // stored. One lock for the line instead of one a byte.
  uint64_t fgetLine(Handle handle, uint8_t* buffer, uint64_t capacity);
  // Pushes the low 8 bits of c back (no limit) and returns c; -1 for an unknown handle.
  int ungetc(int c, Handle handle);
  // 1 at the end of the file (pushed-back bytes are not considered), 0 before it, -1 for a
  // handle without readable file.
  int eof(Handle handle);
  uint64_t fwrite(void const* buffer, uint64_t size, uint64_t count, Handle handle);
  // Always 0.
  int fclose(Handle handle);
  // Has every open file pass on what it holds back (ProxyWriteFile::flush); for a caller that
  // wants the files on their way out as far as the run wrote them (a transcript that reaches the
  // disk as the run goes).
  void flushWrites();
  // Forgets every open file (handles keep counting) and tells each provider that a run starts.
  void resetForRun();

  // ---- Whole files and facts ----
  [[nodiscard]] std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path);
  [[nodiscard]] bool fileExistsAtPath(std::string const& path);
  // Why the path is not read (after a read failed): the first provider's refusal, None when no
  // provider refuses it (it is simply not there).
  [[nodiscard]] EReadRefusal readRefusalAtPath(hxc::String const& path);
  // Through the contents cache; null when no provider serves the path. Do not change the data.
  [[nodiscard]] std::shared_ptr<hxc::Data> contentsAtPath(hxc::String const& path);
  [[nodiscard]] std::shared_ptr<hxc::DataReader> readerForPath(std::string const& path);
  // An included image's bytes, as readImageFileBytes reads them (only what the image needs) from
  // the first provider that serves the path, told the file's size by that provider; through the
  // contents cache, under a key of their own (a whole-file read of the path never gets an image's
  // bytes). Null bytes without a problem when no provider serves the path.
  [[nodiscard]] ImageFileBytes imageContentsAtPath(hxc::String const& path);
  // Fires (outside the proxy's mutex, on the provider's thread) after a content update emptied
  // the cache.
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> cacheResetObservable();

  // ---- Engine snapshot ----
  // Rolling handle, write-layer flag and state, then every open file in handle order.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Replaces the open files, the rolling handle and (when the flag says so) the first write
  // layer's files. A failed restore keeps what it restored before the failure.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

private:
  WriteCheck _writeCheck; // guarded by _mutex; may be empty
  [[nodiscard]] std::shared_ptr<ProxyReadFile> _readFileAtPath(hxc::String const& path,
                                                               EDataCachePolicy* policy);
  [[nodiscard]] std::shared_ptr<ProxyWriteFile> _writeFileAtPath(hxc::String const& path, EWrittenNameForm form);
  [[nodiscard]] std::shared_ptr<hxc::Data> _uncachedContentsAtPath(hxc::String const& path,
                                                                   EDataCachePolicy* policy);
  [[nodiscard]] Handle _finaliseFopenFromPair(FilePair pair);
  [[nodiscard]] FilePair* _lookup(Handle handle);
  // use(pair) for the handle's open file (null when there is none) under the files' mutex, and
  // under the providers' mutex too unless the pair's state is its own.
  template <class Use>
  auto _withFile(Handle handle, Use&& use);
  void _forgetLastLookup();
  void _contentDidUpdate();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _restoreFiles(hxc::Reader& reader);

  mutable std::mutex _mutex;      // the providers': providers, cache, write check, observable
  mutable std::mutex _filesMutex; // the files': _files, _lastHandle, _lastPair, _rollingHandle
  std::shared_ptr<FileSystemProxyCache> _cache = std::make_shared<FileSystemProxyCache>();
  Providers _providers;
  std::map<Handle, FilePair> _files;
  Handle _lastHandle = 0;
  FilePair* _lastPair = nullptr;
  Handle _rollingHandle = 1;
  std::shared_ptr<hxc::BaseObservable<>> _cacheResetObservable =
      std::make_shared<hxc::BaseObservable<>>();
  // Declared last so that they die first: no observer outlives the state it touches.
  std::vector<std::shared_ptr<hxc::Deferred>> _observerTokens;
};

} // namespace hxt
