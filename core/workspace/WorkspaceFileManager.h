// zd::WorkspaceFileManager: the listing of a project's two conventional folders beside its root
// file, "images" and "subfiles". Whenever the workspace controller's observable fires (a document
// was linked, the parse queue cleared for the first time) it lists both folders again, stores
// the lists on the application queue and fires its own observable, on which the controller
// refreshes the project's metadata.
//
// Listings leave out the intermediate files of typesetting (by extension) and entries whose
// path relative to the root document's folder repeats an earlier one; they are not recursive.
//
// Ownership: through a shared pointer (make_shared, then init); it holds the controller weakly.
// Threads: the listings run on the thread that fired the controller's observable; the lists are
// replaced and the observable fired on the application queue only.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"

namespace zd {

class FileSystemItem;
class WorkspaceController;

enum WorkspaceFileManagerSubfileType : int32_t {
  kWorkspaceFileManagerImages = 0,
  kWorkspaceFileManagerSubfiles = 1,
};

class WorkspaceFileManager : public std::enable_shared_from_this<WorkspaceFileManager> {
public:
  using Items = std::vector<std::shared_ptr<FileSystemItem>>;

  // Always null; needs the shared owner.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<WorkspaceController> const& controller,
                                                       std::shared_ptr<hxc::BaseObservable<>> const& controllerObservable);
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> observable() const { return _observable; }
  void updatePathCache();
  // Lists one folder and calls the callback exactly once.
  void calculateAllRelativeFilePaths(WorkspaceFileManagerSubfileType type, std::function<void(Items)> const& callback);

  [[nodiscard]] Items subfiles() const;
  [[nodiscard]] Items images() const;
  // Whether the extension (any case) is one of typesetting's intermediate files.
  [[nodiscard]] static bool isIntermediateExtension(hxc::String const& extension);

private:
  mutable std::mutex _listMutex; // the lists are read from any thread
  Items _subfiles;
  Items _images;
  std::shared_ptr<hxc::Deferred> _observerToken;
  std::shared_ptr<hxc::BaseObservable<>> _observable;
  std::shared_ptr<hxc::BaseObservable<>> _controllerObservable;
  std::weak_ptr<WorkspaceController> _controller;
};

} // namespace zd
