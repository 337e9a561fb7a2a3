// zd::VirtualisedFileSystemEditSession: an open session on one file of a virtualised file system,
// made by its controller (VirtualisedFileSystemController::openFile). It reads the whole contents
// or replaces them, synchronously: both calls return once the controller's back end has answered,
// so they may block the calling thread. The session stays open until the controller's closeFile.
//
// Owned by shared pointers: the controller that made it, the file state that holds it and the
// code that uses it. The file system never calls a session while it holds a lock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Data.h"
#include "core/filesystems/FileSystemErrors.h"

namespace zd {

class VirtualisedFileSystemEditSession {
public:
  // What a session reports through the event handler given to openFile.
  enum EventType : int32_t {
    remoteChange = 0, // the file's contents were changed elsewhere
  };

  // The whole contents and no error, or an error (code readFailed).
  [[nodiscard]] virtual std::pair<std::shared_ptr<hxc::Data>,
                                  std::shared_ptr<hxc::BaseError<EFileSystemReadResult>>>
  getContents() = 0;
  // Null, or an error (code writeFailed).
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<EFileSystemWriteResult>>
  writeContents(std::shared_ptr<hxc::Data> data) = 0;

protected:
  VirtualisedFileSystemEditSession() = default;
  ~VirtualisedFileSystemEditSession() = default;
};

} // namespace zd
