// hxt::NodeDocumentPartial: the pages one engine run produced, where they start in the document,
// the revision the run typeset, the source-file table of their sync rectangles and whether the
// run reached the end of the document.
//
// Made once by the box creator at the end of a run and never changed afterwards (a phantom page
// gives a new partial), so any thread may read it. Pages are shared, never copied.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxt {

class PageNode;

class NodeDocumentPartial {
public:
  using FileTable = std::map<std::uint32_t, hxc::String>;

  // Positions before the first page become placeholders of a document; engine runs stay far
  // below this, and a damaged value must not make a document allocate billions of them.
  static constexpr std::uint64_t kMaxFirstPageIndex = std::uint64_t(1) << 24;

  // Sets every field; the phantom page count starts at 0. A null page is refused, since every
  // page of a document is drawn: "NodeDocumentPartial::safeInit: null page at index <i>"; so is
  // a first page index above kMaxFirstPageIndex: "NodeDocumentPartial::safeInit: first page
  // index <n> out of range".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::uint64_t firstPageIndex, std::vector<std::shared_ptr<PageNode>> pages,
      std::uint64_t revision, FileTable const& fileNames, bool ranToEnd);

  // A new partial sharing these pages, with a copy of the file table and one more phantom page
  // (a placeholder after the last page); this partial is unchanged.
  [[nodiscard]] std::shared_ptr<NodeDocumentPartial> partialByAppendingPhantomPage() const;

  [[nodiscard]] std::uint64_t phantomPageCount() const { return _phantomPageCount; }
  [[nodiscard]] bool ranToEnd() const { return _ranToEnd; }
  [[nodiscard]] std::uint64_t firstPageIndex() const { return _firstPageIndex; }
  [[nodiscard]] std::uint64_t revision() const { return _revision; }
  [[nodiscard]] std::vector<std::shared_ptr<PageNode>> const& pages() const { return _pages; }
  [[nodiscard]] FileTable const& fileNames() const { return _fileNames; }

private:
  std::uint64_t _phantomPageCount = 0;
  bool _ranToEnd = false;
  std::uint64_t _firstPageIndex = 0;
  std::uint64_t _revision = 0;
  std::vector<std::shared_ptr<PageNode>> _pages;
  FileTable _fileNames;
};

} // namespace hxt
