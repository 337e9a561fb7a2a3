// hxt::NodeDocument: building a document from a partial, merging partials of live typesetting
// runs, and the source-file table look-ups of the sync database.
#include "tex/nodes/NodeDocument.h"

#include <algorithm>

#include "common/core/Geometry.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/NodeOutput.h"
#include "tex/nodes/PageNode.h"

namespace hxt {

namespace {

// A blank page standing for a position the run did not produce: the size and background of the
// partial's last page, or a white A4 page when it has none.
std::shared_ptr<PageNode> makePlaceholder(NodeDocumentPartial const& partial) {
  auto placeholder = std::make_shared<PageNode>();
  if (partial.pages().empty()) {
    placeholder->setPageSize(hxc::Rect::a4MediaBox().size);
    placeholder->setBackgroundColour(hxc::Colour(1.0, 1.0, 1.0, 1.0));
  } else {
    PageNode const& last = *partial.pages().back();
    placeholder->setPageSize(last.pageSize());
    placeholder->setBackgroundColour(last.backgroundColour());
  }
  return placeholder;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> NodeDocument::safeInit(
    std::shared_ptr<NodeDocumentPartial> const& partial) {
  if (!partial) {
    return nullptr;
  }
  std::shared_ptr<PageNode> placeholder = makePlaceholder(*partial);
  _pages.clear();
  _pageRevisions.clear();
  _fileNames.clear();
  // Placeholders share one object, so a far-off first page costs pointers, not pages.
  _pages.assign(partial->firstPageIndex(), placeholder);
  _pageRevisions.assign(partial->firstPageIndex(), 0);
  _pages.insert(_pages.end(), partial->pages().begin(), partial->pages().end());
  _fileNames = partial->fileNames();
  _pageRevisions.insert(_pageRevisions.end(), partial->pages().size(), partial->revision());
  _pages.insert(_pages.end(), partial->phantomPageCount(), placeholder);
  _pageRevisions.insert(_pageRevisions.end(), partial->phantomPageCount(), 0);
  return nullptr;
}

hxc::String NodeDocument::fileNameForId(std::uint32_t fileId) const {
  auto found = _fileNames.find(fileId);
  return found == _fileNames.end() ? hxc::String() : found->second;
}

std::uint32_t NodeDocument::idForFileName(hxc::String const& name) const {
  for (auto const& [fileId, path] : _fileNames) {
    if (path == name) {
      return fileId;
    }
  }
  hxc::String lastComponent = name.lastPathComponent();
  for (auto const& [fileId, path] : _fileNames) {
    if (path.lastPathComponent() == lastComponent) {
      return fileId;
    }
  }
  return 0;
}

std::set<hxc::String> NodeDocument::allFileNames() const {
  std::set<hxc::String> names;
  for (auto const& entry : _fileNames) {
    names.insert(entry.second);
  }
  return names;
}

std::shared_ptr<NodeDocument> NodeDocument::documentByMergingPartial(
    std::shared_ptr<NodeDocumentPartial> const& partial) {
  std::shared_ptr<NodeDocument> self = weak_from_this().lock();
  if (!partial) {
    return self ? self : std::make_shared<NodeDocument>(*this);
  }
  NodeDocument fresh;
  (void)fresh.safeInit(partial);

  auto merged = std::make_shared<NodeDocument>();
  merged->_fileNames = _fileNames;
  for (auto const& [fileId, path] : fresh._fileNames) {
    merged->_fileNames[fileId] = path;
  }
  std::size_t const common = std::min(_pages.size(), fresh._pages.size());
  merged->_pages.reserve(std::max(_pages.size(), fresh._pages.size()));
  merged->_pageRevisions.reserve(merged->_pages.capacity());
  for (std::size_t index = 0; index < common; ++index) {
    bool const keepOld = _pageRevisions[index] > fresh._pageRevisions[index];
    NodeDocument const& source = keepOld ? *this : fresh;
    merged->_pages.push_back(source._pages[index]);
    merged->_pageRevisions.push_back(source._pageRevisions[index]);
  }
  if (_pages.size() > common) {
    if (!partial->ranToEnd()) {
      merged->_pages.insert(merged->_pages.end(), _pages.begin() + common, _pages.end());
      merged->_pageRevisions.insert(merged->_pageRevisions.end(), _pageRevisions.begin() + common,
                                    _pageRevisions.end());
    }
  } else if (fresh._pages.size() > common) {
    merged->_pages.insert(merged->_pages.end(), fresh._pages.begin() + common, fresh._pages.end());
    merged->_pageRevisions.insert(merged->_pageRevisions.end(),
                                  fresh._pageRevisions.begin() + common, fresh._pageRevisions.end());
  }
  if (merged->_pageRevisions == _pageRevisions) {
    // Unchanged: this document, or a copy of it when it is not held by a shared pointer.
    return self ? self : std::make_shared<NodeDocument>(*this);
  }
  return merged;
}

void NodeDocument::writeToOutput(NodeOutput& output) const {
  for (std::shared_ptr<PageNode> const& page : _pages) {
    output.addPage(page);
  }
}

} // namespace hxt
