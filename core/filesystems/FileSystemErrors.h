// The typed result errors of file-system back ends: an hxc::BaseError typed by one of seven
// result enumerations (create, delete, list, move, open, write, read). The controller behind a
// virtualised file system returns them; the coded errors every file system reports to the core
// are zd::FileSystem::EErrorCode with zd::FileSystem::ErrorFromErrorCode (FileSystem.h).
//
// The messages are detail texts for diagnostics (possibly empty), never localised. Stateless;
// any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zd {

enum class EFileSystemCreateResult : int32_t { createFailed = 0, parentDoesNotExist = 1, itemAlreadyExists = 2 };
enum class EFileSystemDeleteResult : int32_t { deleteFailed = 0, itemNotFound = 1 };
enum class EFileSystemListResult : int32_t { folderNotFound = 1 };
enum class EFileSystemMoveResult : int32_t {
  moveFailed = 0,
  sourceNotFound = 1,
  destinationNotFound = 2,
  destinationAlreadyExists = 3,
};
enum class EFileSystemOpenResult : int32_t { fileNotFound = 1, fileAlreadyOpen = 2, sessionFailed = 3 };
enum class EFileSystemWriteResult : int32_t { writeFailed = 1 };
enum class EFileSystemReadResult : int32_t { readFailed = 1 };

// Each holds the message and the result code; never null.
[[nodiscard]] std::shared_ptr<hxc::BaseError<EFileSystemCreateResult>> makeFileSystemCreateError(
    hxc::String const& message, EFileSystemCreateResult code);
[[nodiscard]] std::shared_ptr<hxc::BaseError<EFileSystemDeleteResult>> makeFileSystemDeleteError(
    hxc::String const& message, EFileSystemDeleteResult code);
[[nodiscard]] std::shared_ptr<hxc::BaseError<EFileSystemListResult>> makeFileSystemListError(
    hxc::String const& message, EFileSystemListResult code);
[[nodiscard]] std::shared_ptr<hxc::BaseError<EFileSystemMoveResult>> makeFileSystemMoveError(
    hxc::String const& message, EFileSystemMoveResult code);
[[nodiscard]] std::shared_ptr<hxc::BaseError<EFileSystemOpenResult>> makeFileSystemOpenError(
    hxc::String const& message, EFileSystemOpenResult code);
[[nodiscard]] std::shared_ptr<hxc::BaseError<EFileSystemWriteResult>> makeFileSystemWriteError(
    hxc::String const& message, EFileSystemWriteResult code);
[[nodiscard]] std::shared_ptr<hxc::BaseError<EFileSystemReadResult>> makeFileSystemReadError(
    hxc::String const& message, EFileSystemReadResult code);

} // namespace zd
