// The two interfaces between the LaTeX analysis and a project's workspace controller:
// - zd::SubfileProvider: what a parse asks of each of its document's projects when it meets an
//   include command: an include scope for the named file, or null. The subfile cache implements
//   it, and so does the workspace controller, which forwards to its cache under its own lock.
// - zd::SubfileCacheDelegate: what the subfile cache needs of its workspace controller: the
//   search folders, the project folder, whether a document is shown, the linking of a loaded
//   subfile's document and the count of pending subfile work.
//
// Threads: tryCreateSubfileScope runs on the reparse queue inside a parse. The delegate's
// operations are called on the reparse queue (under the workspace controller's lock, during a
// request) and on the application queue (load handlers); incrementLoadCount and
// decrementLoadCount may be called from any thread.
#pragma once

#include <functional>
#include <memory>

#include "common/core/String.h"
#include "core/parser/IncludeFileLookup.h"
#include "core/workspace/SearchPaths.h"

namespace zd {

class DocumentCommon;
class DocumentModelLocation;
class FileSystemItem;
class ParserSubfile;
class ParserSubfileScope;

// A provider's answer to one include: the include scope, or none. Without a scope, refused tells
// a file that is there but may not be included here (an include cycle, the root document of an
// open project, no including document to check a cycle against) from one that is not found
// (empty name, no such file, outside the project, nothing to resolve against): only the latter is
// a missing file.
struct SubfileScopeAnswer {
  std::shared_ptr<ParserSubfileScope> scope;
  bool refused = false;
};

class SubfileProvider {
public:
  virtual ~SubfileProvider() = default;

  // The answer for the file the include command names (SubfileScopeAnswer). The arguments, in
  // order: the command's file argument; the include hook's
  // path adjustment (an import's folder), possibly empty; whether that adjustment is relative to
  // the including file (the "sub" import forms); the location of the include command in the
  // document being parsed; the include file type; the subfile through which the document being
  // parsed was itself included, null for a project's root document.
  [[nodiscard]] virtual SubfileScopeAnswer tryCreateSubfileScope(
      hxc::String const& fileName, hxc::String const& supplementaryPath, bool appendAdjustment,
      std::shared_ptr<DocumentModelLocation> const& location, EZDDocumentIncludeFileType type,
      std::shared_ptr<ParserSubfile> const& originatingSubfile) = 0;
};

// searchPaths (the project's search folders by include file type) and projectFolder (the folder
// of the root document, inside which includes resolve besides the registered search folders)
// come from zd::IncludeFileLookupDelegate.
class SubfileCacheDelegate : public IncludeFileLookupDelegate {
public:
  // The folder named by a supplementary path, resolved against the folder of the root
  // document on the root's file system; null when that file system is not registered.
  [[nodiscard]] virtual std::shared_ptr<FileSystemItem> searchPathForPath(hxc::String const& path) = 0;
  // Whether one of the workspace's tabs shows the document.
  [[nodiscard]] virtual bool documentInUse(std::shared_ptr<DocumentCommon> const& document) = 0;
  // Schedules on the application queue the linking of the subfile's document (when it has one)
  // to the workspace, then calls the completion exactly once.
  virtual void subfileNeedsLinking(std::shared_ptr<ParserSubfile> const& subfile, std::function<void()> completion) = 0;
  // Not called by the cache.
  [[nodiscard]] virtual std::shared_ptr<DocumentCommon> rootDocumentCommon() = 0;
  virtual void didCreateNewFile() = 0;
  // The workspace's count of pending subfile work; any thread.
  virtual void incrementLoadCount() = 0;
  virtual void decrementLoadCount() = 0;
};

} // namespace zd
