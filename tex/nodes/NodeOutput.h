// hxt::NodeOutput: the abstract sink that pages of a node document are drawn into, one page at
// a time, each on a fresh node context (the PDF writer is the concrete one).
//
// Lives for one output document: init, then addPage per page. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"

namespace hxt {

class FileAccessSet;
class NodeContext;
class PageNode;

class NodeOutput {
public:
  virtual ~NodeOutput() = default;

  // Keeps the file-access set and sets the pages-added count to 0. Never fails here.
  [[nodiscard]] virtual std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<FileAccessSet> fileAccessSet);
  // Around the drawing of each page; nothing here.
  virtual void willOutputPage(std::shared_ptr<PageNode> const& page);
  virtual void didOutputPage(std::shared_ptr<PageNode> const& page);
  // A context ready to draw one page.
  [[nodiscard]] virtual std::shared_ptr<NodeContext> createNewPageContext() = 0;

  // Counts the page, then willOutputPage, a new context, the page drawn on it, didOutputPage.
  // The context is dropped afterwards. A null page is counted but neither announced nor drawn;
  // a null context skips the drawing with a line on hxc::cerr.
  void addPage(std::shared_ptr<PageNode> const& page);

  [[nodiscard]] std::shared_ptr<FileAccessSet> const& fileAccessSet() const { return _fileAccessSet; }
  // addPage calls since init.
  [[nodiscard]] std::uint64_t pagesAdded() const { return _pagesAdded; }

private:
  std::uint64_t _pagesAdded = 0;
  std::shared_ptr<FileAccessSet> _fileAccessSet;
};

} // namespace hxt
