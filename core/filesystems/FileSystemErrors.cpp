/*
 * Builds the error objects that file systems report, in two families. The typed makers pair a
 * caller's message with an enumeration value and do nothing else. The coded family turns an
 * EErrorCode into text through the localisation manager, then adds the number and an optional
 * detail. ErrorFromErrorCode relies on ErrorCodeString for the text and treats the code none as no
 * error at all.
 */
#include "core/filesystems/FileSystemErrors.h"

#include "core/filesystems/FileSystem.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

// The makers differ only in name and enumeration, so one body serves them all; a new enumeration
// needs a line here and a declaration in the header.
#define ZD_TYPED_ERROR_MAKER(function, Enumeration)                                                \
  std::shared_ptr<hxc::BaseError<Enumeration>> function(hxc::String const& message, Enumeration code) { \
    return hxc::makeError(message, code);                                                          \
  }
ZD_TYPED_ERROR_MAKER(makeFileSystemCreateError, EFileSystemCreateResult)
ZD_TYPED_ERROR_MAKER(makeFileSystemDeleteError, EFileSystemDeleteResult)
ZD_TYPED_ERROR_MAKER(makeFileSystemListError, EFileSystemListResult)
ZD_TYPED_ERROR_MAKER(makeFileSystemMoveError, EFileSystemMoveResult)
ZD_TYPED_ERROR_MAKER(makeFileSystemOpenError, EFileSystemOpenResult)
ZD_TYPED_ERROR_MAKER(makeFileSystemWriteError, EFileSystemWriteResult)
ZD_TYPED_ERROR_MAKER(makeFileSystemReadError, EFileSystemReadResult)
#undef ZD_TYPED_ERROR_MAKER

hxc::String FileSystem::ErrorCodeString(EErrorCode code) {
  LocalisationManager* strings = GLM();
  // Without a default label, compilers can warn when a new code has no case. Four codes return
  // their own name as untranslated text.
  switch (code) {
  case none: return strings->none();
  case unknown: return strings->unknown();
  case fileAlreadyExists: return strings->fileAlreadyExists();
  case failedToCreateFolder: return strings->failedToCreateFolder();
  case failedToCreateFile: return strings->failedToCreateFile();
  case attemptingToOpenDirectoryAsFileFailed: return "attemptingToOpenDirectoryAsFileFailed";
  case failedToWriteToDisk: return strings->failedToWriteToDisk();
  case failedToCreateParentDirectory: return strings->failedToCreateParentDirectory();
  case failedToCreateLocalCopy: return strings->failedToCreateLocalCopy();
  case failedToDelete: return strings->failedToDelete();
  case failedToDeleteOriginalFileAfterMove: return "failedToDeleteOriginalFileAfterMove";
  case failedToDeleteLocalCopy: return strings->failedToDeleteLocalCopy();
  case failedToDuplicateFile: return strings->failedToDuplicateFile();
  case failedToReadCorruptFile: return strings->failedToReadCorruptFile();
  case failedToDownloadFile: return strings->failedToDownloadFile();
  case failedToUploadFile: return strings->failedToUploadFile();
  case failedToOpenDocument: return strings->failedToOpenDocument();
  case fileDoesNotExist: return "fileDoesNotExist";
  case zendriVanethError: return "zendriVanethError";
  }
  // Reached only by a value that matches no case, such as an integer cast to the enumeration.
  return strings->unknown();
}

std::shared_ptr<hxc::BaseError<>> FileSystem::ErrorFromErrorCode(EErrorCode code, hxc::String const& detail) {
  // Null means success to callers that test the returned pointer, so none must not produce an
  // object.
  if (code == none) {
    return nullptr;
  }
  hxc::String message = ErrorCodeString(code) + hxc::String(" (Code ") +
                        hxc::String(static_cast<long long>(code)) + hxc::String(")");
  // An empty detail ends the message with a full stop, "text (Code n)."; otherwise it reads "text
  // (Code n): detail".
  message = message + (detail.length() == 0 ? hxc::String(".") : hxc::String(": ") + detail);
  return hxc::makeError(message);
}

} // namespace zd
