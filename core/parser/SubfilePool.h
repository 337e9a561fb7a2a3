// zd::SubfilePool: the one process-wide registry of included files. Every project's subfile cache
// asks it for the subfile of a file it has resolved and gives it back when it no longer needs it.
// A file included by several projects, or several times, is opened once while anyone holds it:
// all requests share one zd::ParserSubfile and, through it, one document, which is asked to close
// when the last holder gives it back. A file open as the root document of a project is never
// opened again as a subfile.
//
// Loading is asynchronous: a request returns the subfile at once and reports the outcome on the
// application queue through the requester's load handler. Images, other files and files outside
// the project open read-only; a file whose text encoding cannot be read is opened again read-only
// and the requester's bad-encoding handler is given that document.
//
// Threads: any thread may request, release and register. One plain mutex guards the lists and is
// held only while they are read or changed: opening, building documents, closing documents and
// calling completions or handlers all happen after it is released. Documents are opened, built
// and closed on the application queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/String.h"
#include "core/parser/SubfileDocumentOpener.h"
#include "core/workspace/SearchPaths.h"

namespace zd {

class DocumentCommon;
class FileSystemItem;
class ParserSubfile;

class SubfilePool : public std::enable_shared_from_this<SubfilePool> {
public:
  using LoadHandler = std::function<void(EZDDocumentOpenCode, std::shared_ptr<ParserSubfile> const&)>;
  using BadEncodingHandler = std::function<void(std::shared_ptr<DocumentCommon> const&)>;

  SubfilePool() = default;
  SubfilePool(SubfilePool const&) = delete;
  SubfilePool& operator=(SubfilePool const&) = delete;

  // The process-wide pool, made empty on the first call; lives until the process ends.
  [[nodiscard]] static std::shared_ptr<SubfilePool> applicationPool();

  // The shared subfile of the item, or null when the item is the root document of an open
  // project. A new subfile starts its load (read-only when the type is not editable or
  // forceUneditable is set); the load handler (required) is called once on the application
  // queue: (0, subfile) loaded or joined, (1, subfile) loaded read-only after an unreadable text
  // encoding, (2, null) failed. The bad-encoding handler (may be empty) gets the read-only
  // document of a file whose encoding could not be read; it is never called without one.
  [[nodiscard]] std::shared_ptr<ParserSubfile> createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      std::shared_ptr<FileSystemItem> const& item, EZDDocumentIncludeFileType type,
      std::shared_ptr<FileSystemItem> const& supplementarySearchPath, LoadHandler const& loadHandler,
      BadEncodingHandler const& badEncodingHandler, bool forceUneditable = false);
  // Gives back one request. The last release closes the subfile's loaded document and calls the
  // completion (may be empty) once it has closed; otherwise the completion is called at once.
  // Never called with the pool's mutex held.
  void releaseFileCompletion(std::shared_ptr<ParserSubfile> const& subfile, std::function<void()> const& completion);
  void registerRootDocument(std::shared_ptr<DocumentCommon> const& document);
  void unregisterRootDocument(std::shared_ptr<DocumentCommon> const& document);

  // The requests that hold the subfile now (0 when it is not pooled).
  [[nodiscard]] int64_t userCountForSubfile(std::shared_ptr<ParserSubfile> const& subfile) const;

  // The platform opener of editable documents (SubfileDocumentOpener.h).
  static void setDocumentOpener(std::shared_ptr<SubfileDocumentOpener> opener);
  [[nodiscard]] static std::shared_ptr<SubfileDocumentOpener> documentOpener();
  // Returns at once; on the application queue, opens a fresh copy of the item through the opener
  // and calls the completion there.
  static void createSubdocumentFromSearchPathForceUneditableCompletion(
      std::shared_ptr<FileSystemItem> const& item, SubfileDocumentOpener::Completion const& completion);

private:
  struct Entry {
    int64_t userCount = 0;
    std::shared_ptr<ParserSubfile> subfile;
  };

  // The caller holds the mutex.
  [[nodiscard]] std::shared_ptr<ParserSubfile> subfileWithKey(hxc::String const& key) const;
  [[nodiscard]] bool searchPathPointsToExistingRootDocument(std::shared_ptr<FileSystemItem> const& item) const;
  // Opens on the application queue; the completion runs there.
  static void openAndCreateSubdocumentFromSearchPathForcedUneditableCompletion(
      std::shared_ptr<FileSystemItem> const& item, bool forcedUneditable, SubfileDocumentOpener::Completion const& completion);
  // Called without the mutex.
  static void disposeOfFile(std::shared_ptr<ParserSubfile> const& subfile, std::function<void()> const& completion);
  // The outcome of a new subfile's load.
  static void loadOutcome(std::shared_ptr<ParserSubfile> const& subfile, LoadHandler const& loadHandler,
                          BadEncodingHandler const& badEncodingHandler, EZDDocumentOpenCode code,
                          std::shared_ptr<DocumentCommon> const& document);

  std::vector<Entry> _subfileUsers;
  std::vector<std::shared_ptr<DocumentCommon>> _rootDocuments;
  mutable std::mutex _mutex;
};

} // namespace zd
