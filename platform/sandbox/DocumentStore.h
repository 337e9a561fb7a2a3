// zd::sandbox::DocumentStore: where a sandboxed process finds the files and folders the user
// granted it, and where the grants outlast the process: on Linux the desktop's document portal,
// which shows each granted document under its mount point as "<mount>/<id>/<name>" (a folder
// granted shows its whole tree there) and knows the document's path outside the sandbox (its
// host path). The interface layer sets the process's store at start-up when the portal answers;
// without one, grants are kept as bookmarks of plain paths (SecurityScopedBookmarks.h).
//
// Paths under the mount are what the program reads and writes; host paths are what the user
// knows (the folder a panel starts in, the path named on a command line).
//
// Threads: the process's store is set and read under a mutex; a store's operations may be
// called from any thread and must not wait on the calling thread's event loop.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zd::sandbox {

class DocumentStore {
public:
  using Error = std::shared_ptr<hxc::BaseError<>>;
  virtual ~DocumentStore() = default;

  // The folder under which granted documents appear; empty when the store cannot be reached.
  [[nodiscard]] virtual hxc::String mountPoint() = 0;
  // The host path of each document still granted to this application; documents unknown to the
  // store or no longer granted are left out. An error when the store cannot be asked.
  [[nodiscard]] virtual std::pair<std::map<hxc::String, hxc::String>, Error>
  hostPaths(std::vector<hxc::String> const& ids) = 0;
  // Withdraws this application's grant of the document (the file or folder itself stays).
  [[nodiscard]] virtual Error revoke(hxc::String const& id) = 0;
};

// The process's store; null while none is set (outside a sandbox, or no portal answered).
void setDocumentStore(std::shared_ptr<DocumentStore> store);
[[nodiscard]] std::shared_ptr<DocumentStore> documentStore();

// A path under a store's mount: the document's id and the path below the document's folder
// ("name", or "name/inner/parts").
struct DocumentPath {
  hxc::String id;
  hxc::String relative;
};
// Nothing unless the path lies below "<mount>/<id>/" by whole components (and holds no "..").
[[nodiscard]] std::optional<DocumentPath> documentPathUnder(hxc::String const& mount, hxc::String const& path);

// The path outside the sandbox of a path under the process's store's mount: "<mount>/<id>/<rest>"
// is "<rest>" below the folder that holds the document outside (the document's folder under the
// mount holds it under its own name, so "<rest>" begins with that name for the document itself
// and whatever lies inside it). The path itself when it lies elsewhere, when there is no store,
// or when the store does not know the document.
[[nodiscard]] hxc::String hostPathOf(hxc::String const& path);

} // namespace zd::sandbox
