// Opening the document of an included file that no open document provides. The subfile pool
// (SubfilePool.h) asks zd::SubfilePool::createSubdocumentFromSearchPathForceUneditableCompletion,
// which hands the file to the installed opener on the application queue. The interface installs an opener over its
// document controller, so that a later tab or window shows the same document; until then the
// core opener reads the file through its file system and decodes it as the document does.
//
// The pool operation may be called from any thread; openers run, and completions are called, on
// the application queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zd {

class DocumentCommon;
class FileSystemItem;

// 0 opened, 1 the file cannot be decoded with the chosen encoding, 2 failed.
enum EZDDocumentOpenCode : int32_t {
  EZDDocumentOpenCodeOpened = 0,
  EZDDocumentOpenCodeEncodingUnreadable = 1,
  EZDDocumentOpenCodeFailed = 2,
};

class SubfileDocumentOpener {
public:
  using Completion = std::function<void(EZDDocumentOpenCode, std::shared_ptr<DocumentCommon> const&)>;
  virtual ~SubfileDocumentOpener() = default;
  // Opens the item's document and calls the completion once, with a null document unless opened.
  virtual void openDocument(std::shared_ptr<FileSystemItem> const& item, Completion const& completion) = 0;
};

// The file system of the item's identifier (the local one for an empty identifier), then the
// document's own decoding.
class CoreSubfileDocumentOpener : public SubfileDocumentOpener {
public:
  void openDocument(std::shared_ptr<FileSystemItem> const& item, Completion const& completion) override;
};

} // namespace zd
