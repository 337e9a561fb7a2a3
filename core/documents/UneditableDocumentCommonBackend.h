// zd::UneditableDocumentCommonBackend: the backend of a document opened read-only for an included
// file: no undo, no saving, no reverting; closing always succeeds, on the next turn of the
// application queue. Made by std::make_shared, then safeInit; used on the application queue.
#pragma once

#include <cstdint>

#include "core/documents/DocumentCommonBackend.h"

namespace zd {

class UneditableDocumentCommonBackend : public DocumentCommonBackend {
public:
  // Stores the path and the file's modification date (0 when it cannot be examined).
  void safeInit(hxc::String const& path);

  void stackUndo(std::shared_ptr<DocumentCommonUndo> const&) override {}
  void forceDiskWrite() override {}
  [[nodiscard]] hxc::String filePath() override { return _path; }
  void basePathMovedTo(hxc::String const& path) override { _path = path; }
  void saveUnsavedChangesCompletion(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) override;
  void closeDocumentCompletion(std::function<void(bool)> completion) override;
  void revertDocumentToDisk() override {}
  [[nodiscard]] uint64_t unixFileModificationDate() override { return _modificationDate; }
  void setUnixFileModificationDate(uint64_t date) override { _modificationDate = date; }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<bool>> documentDirtyStateObservable() override {
    return nullptr;
  }

private:
  hxc::String _path;
  uint64_t _modificationDate = 0;
};

} // namespace zd
