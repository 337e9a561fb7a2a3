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
  [[nodiscard]] hxc::FileStamp fileStamp() override { return _stamp; }
  void setFileStamp(hxc::FileStamp const& stamp) override { _stamp = stamp; }
  [[nodiscard]] std::shared_ptr<hxc::ObservableValue<bool>> documentDirtyStateObservable() override {
    return nullptr;
  }

private:
  hxc::String _path;
  hxc::FileStamp _stamp;
};

} // namespace zd
