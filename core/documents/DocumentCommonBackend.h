// zd::DocumentCommonBackend: the ten operations through which an open document reaches whatever
// owns its file (the platform document, the read-only backend of an included file, or the
// headless file backend), and zd::DocumentCommonUndo, one undo or redo step.
//
// Backends are owned through shared pointers; every operation runs on the application queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/ObservableValue.h"
#include "common/core/Range.h"
#include "common/core/String.h"
#include "common/system/FileStamp.h"

namespace zd {

// Applying the step replaces range of the current text by text.
struct DocumentCommonUndo {
  hxc::String text;
  hxc::Range range;
};

class DocumentCommonBackend {
public:
  virtual ~DocumentCommonBackend() = default;

  // Records an undo step with the owner's undo machinery.
  virtual void stackUndo(std::shared_ptr<DocumentCommonUndo> const& undo) = 0;
  // Writes the current text to the file now.
  virtual void forceDiskWrite() = 0;
  // The file's absolute path; empty for a document never saved.
  [[nodiscard]] virtual hxc::String filePath() = 0;
  // The file now lives at this path.
  virtual void basePathMovedTo(hxc::String const& path) = 0;
  // Saves when there are unsaved changes, then calls the function once with the error of a
  // failed save (null when saved or nothing needed saving).
  virtual void saveUnsavedChangesCompletion(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) = 0;
  // Closes (the owner may ask the user), then calls the function with whether it closed.
  virtual void closeDocumentCompletion(std::function<void(bool)> completion) = 0;
  // Discards the edits and reloads the file; the text comes back through loadFromData.
  virtual void revertDocumentToDisk() = 0;
  // The version of the file the document last read, wrote or compared with its text (the file's
  // identity, size and modification time to the nanosecond), and its setter.
  [[nodiscard]] virtual hxc::FileStamp fileStamp() = 0;
  virtual void setFileStamp(hxc::FileStamp const& stamp) = 0;
  // The owner's observable of unsaved changes; null when it has none.
  [[nodiscard]] virtual std::shared_ptr<hxc::ObservableValue<bool>> documentDirtyStateObservable() = 0;
};

} // namespace zd
