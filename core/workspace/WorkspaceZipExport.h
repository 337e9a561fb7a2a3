// The project zip export: zd::writeWorkspaceControllerAsZipArchive packs an open project into one
// zip archive below a top-level folder named after the root file: the project's documents (as
// saved: every unsaved document is saved first, and a failed save writes no archive), optionally
// the intermediate files of the last typesetting run, and the PDF beside the root file.
// zd::WorkspaceArchiveSource is what the export needs of the project (the workspace controller
// implements it); zd::ZipEntryNamer makes the entry names safe and unique.
//
// Entry names: a document below the root file's folder keeps its path relative to that folder;
// any other document, and the PDF, go directly into the top-level folder; intermediate files
// keep the path the typesetting run gave them. Every name is made safe for whoever unpacks the
// archive: "\" counts as a separator, "." and empty components go, ".." only climbs within the
// top-level folder (never out of it), control characters become "_", and a name that is
// already taken (ignoring case, since many file systems do) gets "-2", "-3", ... before its
// extension. A file that cannot be read is left out and reported; the rest of the export goes
// on. The archive is written beside the destination under a temporary name and renamed over it
// only when complete (zd::ZipArchive), so a failed export leaves any earlier file in place.
//
// Threads: the export runs synchronously on the calling thread, normally the main thread; while
// it waits for the saves and the intermediate files it runs a nested main loop there.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxt {
class ReadWriteFileSystemProxy;
}

namespace zd {

class WorkspaceArchiveSource {
public:
  virtual ~WorkspaceArchiveSource() = default;

  // The root document's file path; empty when the project has no root document.
  [[nodiscard]] virtual hxc::String archiveRootFilePath() = 0;
  // The file paths of the project's documents, root first, in the current file set's order.
  [[nodiscard]] virtual std::vector<hxc::String> archiveDocumentPaths() = 0;
  // Saves every unsaved document of the project, then calls the completion once (on the
  // application queue) with the first save's error, null when every save succeeded.
  virtual void archiveSaveAllUnsaved(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) = 0;
  // Calls the block once with a copy of the typesetting run's in-memory files (may be null).
  virtual void archiveCallWithIntermediateFiles(
      std::function<void(std::shared_ptr<hxt::ReadWriteFileSystemProxy>)> block) = 0;
  // The path of the PDF beside the root file, empty when there is none on disk.
  [[nodiscard]] virtual hxc::String archiveAssociatedPDFPath() = 0;
};

struct WorkspaceZipExportResult {
  // True when the archive was written, closed and moved into place.
  bool written = false;
  // The entries added, in order.
  std::vector<hxc::String> entryNames;
  // Files (or, for intermediate files, the run's paths) that could not be read or added; they
  // are not in the archive.
  std::vector<hxc::String> unreadableFiles;
  // Why saving the documents failed; no archive is written then, since it would hold text that
  // is not what the user sees.
  std::shared_ptr<hxc::BaseError<>> saveError;

  explicit operator bool() const { return written; }
};

// Safe, unique entry names for one archive.
class ZipEntryNamer {
public:
  // The name with separators unified, "." and empty components dropped, ".." resolved without
  // ever climbing above the start, and control characters replaced; empty when nothing is left.
  [[nodiscard]] static hxc::String sanitisedRelativeName(hxc::String const& name);
  // The name (of "/"-separated components) made unique among this namer's names, ignoring
  // case: a folder component that names an earlier file gets "-2", "-3", ...; the last component,
  // when it names an earlier file or folder, gets the first free one of "-2", "-3", ... before
  // its extension. The name is then taken.
  [[nodiscard]] hxc::String uniqueName(hxc::String const& name);

private:
  [[nodiscard]] bool _isFree(hxc::String const& folded) const;

  std::set<hxc::String> _files;   // lower-cased
  std::set<hxc::String> _folders; // lower-cased
};

// The archive at the path (an existing file there is replaced when the export succeeds). False
// (nothing written) without a root document, when a document cannot be saved, or when the
// archive cannot be created or closed.
[[nodiscard]] WorkspaceZipExportResult writeWorkspaceControllerAsZipArchive(
    std::shared_ptr<WorkspaceArchiveSource> const& controller, hxc::String const& path, bool includeIntermediateFiles);

} // namespace zd
