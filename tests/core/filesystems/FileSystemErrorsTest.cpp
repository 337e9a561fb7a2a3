// File-system error codes and texts, with a localisation active, and the typed result errors.
#include "core/filesystems/FileSystemErrors.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "core/filesystems/FileSystem.h"
#include "core/settings/LocalisationManager.h"

namespace zd {
namespace {

// Restores the string table after each test. A table installed through GLM() is not local to the
// test that sets it, so without this step a translation set in one test would change the texts
// another one expects.
class FileSystemErrors : public ::testing::Test {
protected:
  // The replacement finds no entry for any key, which leaves the built-in texts in force.
  void TearDown() override { GLM()->setStringTable([](hxc::String const&) { return std::optional<hxc::String>(); }); }
};

// A message is the text for the code, then " (Code N)", then "." when the detail is empty or ": "
// and the detail when it is not. Codes such as 17 and 100 show their own identifier as the text. A
// number without a text of its own borrows "Unknown" but keeps its number: 42 gives "Unknown (Code
// 42)."
TEST_F(FileSystemErrors, MessagesJoinTextCodeAndDetail) {
  struct Case {
    // A plain int, so that the rows can also hold numbers such as 42, 18 and 101; the loop casts
    // it to the enum.
    int code;
    char const* detail;
    char const* message;
  } const cases[] = {
      {FileSystem::fileDoesNotExist, "", "fileDoesNotExist (Code 17)."},
      {FileSystem::failedToWriteToDisk, "/tmp/out.pdf", "Failed to write string or data to disk (Code 6): /tmp/out.pdf"},
      {FileSystem::unknown, "", "Unknown (Code 1)."},
      {42, "", "Unknown (Code 42)."},
      {18, "x", "Unknown (Code 18): x"},
      {101, "", "Unknown (Code 101)."},
      {FileSystem::fileAlreadyExists, "  ", "File already exists! (Code 2):   "},
      {FileSystem::failedToCreateFolder, "", "Could not create folder (Code 3)."},
      {FileSystem::failedToCreateFile, "", "Could not create file! (Code 4)."},
      {FileSystem::attemptingToOpenDirectoryAsFileFailed, "", "attemptingToOpenDirectoryAsFileFailed (Code 5)."},
      {FileSystem::failedToCreateParentDirectory, "", "Failed to create parent directory for a new item (Code 7)."},
      {FileSystem::failedToCreateLocalCopy, "", "Failed to create a local copy of cloud item for upload (Code 8)."},
      {FileSystem::failedToDelete, "", "Failed to delete! (Code 9)."},
      {FileSystem::failedToDeleteOriginalFileAfterMove, "", "failedToDeleteOriginalFileAfterMove (Code 10)."},
      {FileSystem::failedToDeleteLocalCopy, "", "Failed to delete local copy (Code 11)."},
      {FileSystem::failedToDuplicateFile, "", "Error duplicating file (Code 12)."},
      {FileSystem::failedToReadCorruptFile, "", "Failed to read data from a corrupt file (Code 13)."},
      {FileSystem::failedToDownloadFile, "", "Failed to download file (Code 14)."},
      {FileSystem::failedToUploadFile, "", "Failed to upload file (Code 15)."},
      {FileSystem::failedToOpenDocument, "", "Failed to open document (Code 16)."},
      {FileSystem::zendriVanethError, "", "zendriVanethError (Code 100)."},
  };
  for (auto const& c : cases) {
    auto error = FileSystem::ErrorFromErrorCode(static_cast<FileSystem::EErrorCode>(c.code), c.detail);
    // Stops the test on null, because the next line dereferences the error.
    ASSERT_NE(error, nullptr) << c.code;
    // The detail is neither trimmed nor tested for blanks: two spaces count as a detail, so that
    // message ends in the colon, the separating space and the two spaces.
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
  // The code none stands for success: no error object is made, even when a detail is passed. It
  // still has a text of its own when asked for directly.
  EXPECT_EQ(FileSystem::ErrorFromErrorCode(FileSystem::none, "whatever"), nullptr);
  EXPECT_EQ(FileSystem::ErrorCodeString(FileSystem::none).getStdString(), "None");
}

TEST_F(FileSystemErrors, LocalisedTextsFollowTheCatalogueAndLiteralsStay) {
  // Keys are the code's name behind "ZD:". An empty optional means that the catalogue has no
  // entry, and the caller then falls back to its own text.
  GLM()->setStringTable([](hxc::String const& key) -> std::optional<hxc::String> {
    static std::map<hxc::String, hxc::String> const table = {{"ZD:failedToDelete", "Löschen fehlgeschlagen"},
                                                             {"ZD:unknown", "Unbekannt"}};
    auto it = table.find(key);
    // Wrapping the found text in an optional gives both branches of the conditional a common type.
    return it == table.end() ? std::nullopt : std::optional<hxc::String>(it->second);
  });
  EXPECT_EQ(FileSystem::ErrorCodeString(FileSystem::failedToDelete).getStdString(), "Löschen fehlgeschlagen");
  // 101 has no text of its own, so it is looked up as unknown, and that fallback goes through the
  // catalogue too.
  EXPECT_EQ(FileSystem::ErrorCodeString(static_cast<FileSystem::EErrorCode>(101)).getStdString(), "Unbekannt");
  // These four codes have no entry in the table above. They must keep their own text and not slip
  // into the translated text for unknown codes.
  for (auto code : {FileSystem::attemptingToOpenDirectoryAsFileFailed, FileSystem::failedToDeleteOriginalFileAfterMove,
                    FileSystem::fileDoesNotExist, FileSystem::zendriVanethError}) {
    EXPECT_EQ(FileSystem::ErrorCodeString(code).getStdString().find("Unbekannt"), std::string::npos) << code;
  }
}

// Each maker pairs a message with a code from its own result enum. An empty message still yields
// an error object, so callers can tell failure by the pointer alone.
TEST_F(FileSystemErrors, TypedErrorsKeepMessageAndCode) {
  auto create = makeFileSystemCreateError("", EFileSystemCreateResult::itemAlreadyExists);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->message.getStdString(), "");
  EXPECT_EQ(create->code, EFileSystemCreateResult::itemAlreadyExists);
  // The error is a temporary here; it lives until the end of the full expression, long enough for
  // its code to be read.
  EXPECT_EQ(makeFileSystemDeleteError("d", EFileSystemDeleteResult::itemNotFound)->code,
            EFileSystemDeleteResult::itemNotFound);
  EXPECT_EQ(makeFileSystemListError("l", EFileSystemListResult::folderNotFound)->message.getStdString(), "l");
  EXPECT_EQ(makeFileSystemMoveError("m", EFileSystemMoveResult::destinationAlreadyExists)->code,
            EFileSystemMoveResult::destinationAlreadyExists);
  EXPECT_EQ(makeFileSystemOpenError("o", EFileSystemOpenResult::sessionFailed)->code,
            EFileSystemOpenResult::sessionFailed);
  EXPECT_EQ(makeFileSystemWriteError("w", EFileSystemWriteResult::writeFailed)->code,
            EFileSystemWriteResult::writeFailed);
  EXPECT_EQ(makeFileSystemReadError("r", EFileSystemReadResult::readFailed)->code, EFileSystemReadResult::readFailed);
}

} // namespace
} // namespace zd
