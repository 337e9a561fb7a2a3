// Result codes of the project cache's folder and file operations and of project import, and the
// functions that make their typed errors (hxc::BaseError<code>). In the folder and file codes,
// 0 is a blank path, 1 no such project, 2 making or queuing the change failed, 3 success, 4 (where
// it occurs) nothing at the path; the higher codes are the operation's own. Stateless.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zdw {

// Pairs each operation with an enum of its own and a small function that turns a message and a
// code into an error typed by that enum. The functions all go through makeOperationError and
// differ only in the success code they pass, for which the result is null. The enumerators have
// explicit values with gaps, and one number can mean different things in two enums, so a code
// should be compared by name and within its own type.
enum EFolderCreateResult : int32_t {
  kFolderCreateBlankPath = 0,
  kFolderCreateNoProject = 1,
  kFolderCreateMutationFailed = 2,
  kFolderCreateSuccess = 3,
  kFolderCreateMultiComponentName = 5,
  kFolderCreateNoParent = 6,
  kFolderCreateNameTakenOrInvalid = 7,
};

// Matches the folder creation codes number for number, yet stays a separate type, so the compiler
// refuses a folder code passed to makeFileCreateError.
enum EFileCreateResult : int32_t {
  kFileCreateBlankPath = 0,
  kFileCreateNoProject = 1,
  kFileCreateMutationFailed = 2,
  kFileCreateSuccess = 3,
  kFileCreateMultiComponentName = 5,
  kFileCreateNoParent = 6,
  kFileCreateNameTakenOrInvalid = 7,
};

// 5 is the root item here but a multi-component name in the creation codes.
enum EFolderDeleteResult : int32_t {
  kFolderDeleteBlankPath = 0,
  kFolderDeleteNoProject = 1,
  kFolderDeleteMutationFailed = 2,
  kFolderDeleteSuccess = 3,
  kFolderDeleteNothingAtPath = 4,
  kFolderDeleteRootItem = 5,
};

enum EFileDeleteResult : int32_t {
  kFileDeleteBlankPath = 0,
  kFileDeleteNoProject = 1,
  kFileDeleteMutationFailed = 2,
  kFileDeleteSuccess = 3,
  kFileDeleteNothingAtPath = 4,
  kFileDeleteRootItem = 5,
};

// The root item is 7 here, not 5 as in the deletion codes, and the two refusals of a new name have
// separate codes, 9 and 10, where creation has the single code 7.
enum EFolderMoveResult : int32_t {
  kFolderMoveBlankPath = 0,
  kFolderMoveNoProject = 1,
  kFolderMoveMutationFailed = 2,
  kFolderMoveSuccess = 3,
  kFolderMoveNothingAtPath = 4,
  kFolderMoveRootItem = 7,
  kFolderMoveInvalidName = 9,
  kFolderMoveNameTaken = 10,
};

// Differs from the folder move in 5, a missing parent, and in 7, which concerns the root file
// leaving the root.
enum EFileMoveResult : int32_t {
  kFileMoveBlankPath = 0,
  kFileMoveNoProject = 1,
  kFileMoveMutationFailed = 2,
  kFileMoveSuccess = 3,
  kFileMoveNothingAtPath = 4,
  kFileMoveNoParent = 5,
  kFileMoveRootFileOutOfRoot = 7,
  kFileMoveInvalidName = 9,
  kFileMoveNameTaken = 10,
};

enum EFileUpdateResult : int32_t {
  kFileUpdateBlankPath = 0,
  kFileUpdateNoProject = 1,
  kFileUpdateMutationFailed = 2,
  kFileUpdateSuccess = 3,
  kFileUpdateNothingAtPath = 4,
  kFileUpdateKindChange = 6,
};

// Success is 0 here, while 3, the success code of the other enums, is a failure.
enum EImportResult : int32_t {
  kImportSuccess = 0,
  kImportMissingItem = 1,
  kImportNameRefused = 2,
  kImportFolderFailed = 3,
  kImportBadDestination = 4,
  kImportOtherFailure = 5,
  kImportAssetUploadFailed = 6,
};

// Null for the success code (3, or 0 for the import); otherwise a new error with the message.
template <typename Code>
[[nodiscard]] std::shared_ptr<hxc::BaseError<Code>> makeOperationError(hxc::String message,
                                                                       Code code, Code success) {
  // The message is dropped for the success code, so callers can pass their result through without
  // testing it first.
  if (code == success) {
    return nullptr;
  }
  return hxc::makeError(message, code);
}

[[nodiscard]] inline std::shared_ptr<hxc::BaseError<EFolderCreateResult>>
makeFolderCreateError(hxc::String message, EFolderCreateResult code) {
  return makeOperationError(std::move(message), code, kFolderCreateSuccess);
}
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<EFolderDeleteResult>>
makeFolderDeleteError(hxc::String message, EFolderDeleteResult code) {
  return makeOperationError(std::move(message), code, kFolderDeleteSuccess);
}
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<EFolderMoveResult>>
makeFolderMoveError(hxc::String message, EFolderMoveResult code) {
  return makeOperationError(std::move(message), code, kFolderMoveSuccess);
}
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<EFileCreateResult>>
makeFileCreateError(hxc::String message, EFileCreateResult code) {
  return makeOperationError(std::move(message), code, kFileCreateSuccess);
}
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<EFileDeleteResult>>
makeFileDeleteError(hxc::String message, EFileDeleteResult code) {
  return makeOperationError(std::move(message), code, kFileDeleteSuccess);
}
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<EFileMoveResult>>
makeFileMoveError(hxc::String message, EFileMoveResult code) {
  return makeOperationError(std::move(message), code, kFileMoveSuccess);
}
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<EFileUpdateResult>>
makeFileUpdateError(hxc::String message, EFileUpdateResult code) {
  return makeOperationError(std::move(message), code, kFileUpdateSuccess);
}
// Passes 0 as the success code: kImportFolderFailed (3) therefore gives an error, although 3 gives
// null in the functions above.
[[nodiscard]] inline std::shared_ptr<hxc::BaseError<EImportResult>>
makeImportError(hxc::String message, EImportResult code) {
  return makeOperationError(std::move(message), code, kImportSuccess);
}

} // namespace zdw
