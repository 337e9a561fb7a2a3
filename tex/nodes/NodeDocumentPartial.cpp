// hxt::NodeDocumentPartial: one run's pages, and the copy with a phantom page appended.
#include "tex/nodes/NodeDocumentPartial.h"

namespace hxt {

// Both checks come before the first assignment, so a refused call leaves the partial with its
// earlier values.
std::shared_ptr<hxc::BaseError<>> NodeDocumentPartial::safeInit(
    std::uint64_t firstPageIndex, std::vector<std::shared_ptr<PageNode>> pages,
    std::uint64_t revision, FileTable const& fileNames, bool ranToEnd) {
  for (std::size_t index = 0; index < pages.size(); ++index) {
    if (!pages[index]) {
      return hxc::makeError(hxc::String("NodeDocumentPartial::safeInit: null page at index ") +
                            hxc::String(static_cast<std::uint64_t>(index)));
    }
  }
  // The bound itself is accepted: 16777216 passes, 16777217 is refused.
  if (firstPageIndex > kMaxFirstPageIndex) {
    return hxc::makeError(hxc::String("NodeDocumentPartial::safeInit: first page index ") +
                          hxc::String(firstPageIndex) + hxc::String(" out of range"));
  }
  _phantomPageCount = 0;
  _firstPageIndex = firstPageIndex;
  _pages = std::move(pages);
  _revision = revision;
  _fileNames = fileNames;
  _ranToEnd = ranToEnd;
  return nullptr;
}

std::shared_ptr<NodeDocumentPartial> NodeDocumentPartial::partialByAppendingPhantomPage() const {
  // The copy keeps the revision and the ranToEnd flag. NodeDocument::safeInit gives phantom
  // positions revision 0, so in a merge a page already typeset there, say at revision 3, wins over
  // the phantom.
  auto partial = std::make_shared<NodeDocumentPartial>(*this);
  partial->_phantomPageCount = _phantomPageCount + 1;
  return partial;
}

} // namespace hxt
