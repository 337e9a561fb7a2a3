// zd::WorkspaceFileSystemProxy: the project's files as the built-in engine reads them. The text
// of every open, viewable document of the project is served from memory (unsaved edits
// included), encoded in the document's own encoding, as its file holds it; a linked document that is not viewable is
// read from disk; an unsaved project's root text is served under the fixed unsaved file name.
// Every other path is left to the engine's other providers.
//
// The picture is a snapshot, taken at initialisation and again by the typeset controller right
// before every built-in-engine run; edits between snapshots do not reach the engine. A snapshot
// keeps the bytes of a document whose text has not changed since the last one; a changed text
// in a Unicode encoding (which holds every character) is kept as text and encoded when the
// engine first reads it, on the engine's thread, so that a keystroke in a large file does not
// encode the whole file on the application queue. A text
// that cannot be encoded is reported by the snapshot (and never served), so the run stops with
// an issue instead of the engine quietly reading the older file on disk. A text held one byte a
// character whose bytes in its encoding are those characters (an ASCII text in UTF-8 or any
// encoding that writes ASCII as itself, any such text in ISO Latin 1) is served from the text's
// own storage, shared rather than copied: a 16 MB database read by every typeset costs no
// second 16 MB (the storage is never changed while shared: an edit copies it first).
//
// zd::DocCommonReadFileProvider: the positioned byte stream of one served text.
//
// Threads: the engine calls the provider operations on its job thread, the snapshot runs on the
// application queue; one mutex serialises them. Handed-out streams belong to the engine's thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace zd {

class FileSystem;
class WorkspaceController;
class DocumentModel;

// The bytes of one served text: a Data of its own, or the one-byte storage of the text itself;
// the owner keeps either alive.
struct ServedBytes {
  std::shared_ptr<void const> owner;
  uint8_t const* data = nullptr;
  uint64_t size = 0;

  ServedBytes() = default;
  explicit ServedBytes(std::shared_ptr<hxc::Data> const& bytes)
      : owner(bytes), data(bytes ? bytes->ptr() : nullptr), size(bytes ? bytes->size() : 0) {}
  ServedBytes(std::shared_ptr<void const> keeper, uint8_t const* bytes, uint64_t count)
      : owner(std::move(keeper)), data(bytes), size(count) {}
  [[nodiscard]] explicit operator bool() const { return owner != nullptr; }
};

class DocCommonReadFileProvider final : public hxt::ProxyCallbackFileProvider {
public:
  explicit DocCommonReadFileProvider(ServedBytes bytes) : _bytes(std::move(bytes)) {}
  [[nodiscard]] bool eof() override;
  // Reads nothing (false) when fewer than `length` bytes remain.
  [[nodiscard]] bool readData(void* buffer, uint64_t length) override;
  [[nodiscard]] bool writeData(void const* buffer, uint64_t length) override;
  [[nodiscard]] uint64_t currentPosition() override { return _position; }
  void setPosition(uint64_t position) { _position = position; }

private:
  ServedBytes _bytes;
  uint64_t _position = 0;
};

class WorkspaceFileSystemProxy final : public hxt::FileSystemProxyProvider {
public:
  // A document whose text cannot be given to the engine: its path and why.
  using Refusal = std::pair<hxc::String, hxc::String>;

  // The identifier written into the restoration ids of the files this proxy serves.
  static hxc::String const kProviderIdentifier;

  // Keeps the controller weakly and takes the first snapshot.
  void safeInit(std::shared_ptr<WorkspaceController> const& controller);
  // A new snapshot of the project's open documents; answers the texts that cannot be encoded.
  std::vector<Refusal> updateContents();

  [[nodiscard]] hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override;
  [[nodiscard]] std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override;
  [[nodiscard]] std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  [[nodiscard]] std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(
      hxt::ProxyCallbackFileRestorationId const& id) override;
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  // The run's read rule on the path, taken below the project's folder (hxt::documentReadRefusal):
  // a document it refuses is neither served from memory nor from disk.
  [[nodiscard]] hxt::EReadRefusal readRefusal(hxc::String const& path) override;
  // Whether an open document or a project file it serves lies below the folder.
  [[nodiscard]] bool mayServeBelow(std::string_view folder, std::string_view name) override;

  // For tests: the paths served from memory and from disk in the current snapshot.
  [[nodiscard]] std::set<hxc::String> servedTextPaths();
  [[nodiscard]] std::set<hxc::String> servedDiskPaths();
  // For tests: whether the path's bytes, once read, are its text's own storage (no copy).
  [[nodiscard]] bool servesTextStorage(hxc::String const& path);

private:
  // The lock (of _mutex, held) is let go while a text is encoded.
  [[nodiscard]] std::pair<std::shared_ptr<DocCommonReadFileProvider>, hxc::String> _providerForPath(
      hxc::String const& path, std::unique_lock<std::mutex>& lock);
  [[nodiscard]] std::pair<std::shared_ptr<DocCommonReadFileProvider>, hxc::String> _providerForId(
      hxt::ProxyCallbackFileRestorationId const& id, std::unique_lock<std::mutex>& lock);
  [[nodiscard]] ServedBytes _bytesAtPath(hxc::String const& resolved, std::unique_lock<std::mutex>& lock);
  [[nodiscard]] hxc::String _resolvedPath(hxc::String const& path) const;
  // The read rule on a requested path (under _mutex).
  [[nodiscard]] hxt::EReadRefusal _readRefusal(hxc::String const& path) const;

  std::mutex _mutex;
  std::weak_ptr<WorkspaceController> _controller;
  std::shared_ptr<FileSystem> _rootFileSystem;
  hxc::String _rootFolderPath;
  std::string _realRootFolder; // its real path, for the read rule
  // One served text: its bytes, or (until first read) the text and the encoding to make them.
  struct Served {
    ServedBytes bytes;
    hxc::String text;
    hxc::PlatformEncoding encoding = 0;
    std::weak_ptr<DocumentModel> model; // which model and revision the bytes are of
    uint64_t revision = 0;
    bool textStorage = false; // the bytes are the text's own storage
  };
  // The bytes of the served text, encoded now when they were left for the first read (or its own
  // storage, when that holds them); none when the text cannot be encoded.
  [[nodiscard]] static ServedBytes _bytesOf(Served& served);
  std::map<hxc::String, Served> _texts; // path -> the text served

  std::set<hxc::String> _diskPaths;
};

} // namespace zd
