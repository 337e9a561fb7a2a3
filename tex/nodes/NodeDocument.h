// hxt::NodeDocument: the whole typeset document of the own engine: every page with the revision
// of the run that produced it, and the table of source files that sync rectangles refer to.
//
// Made by shared construction then safeInit (from one partial), or by merging a newer partial
// into an older document (live typesetting). Complete when made and never changed afterwards,
// so the viewer, the PDF writer and live typesetting read one document from several threads at
// once. Pages are shared between documents and partials, never copied.
//
// Invariants: pages and pageRevisions have the same length; no page is null; placeholder
// positions (revision 0) made in one build share one placeholder page object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxt {

class NodeDocumentPartial;
class NodeOutput;
class PageNode;

class NodeDocument : public std::enable_shared_from_this<NodeDocument> {
public:
  // Placeholders for the partial's leading positions, its pages, then its phantom pages; a null
  // partial leaves the document empty. Never fails.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<NodeDocumentPartial> const& partial);

  [[nodiscard]] std::vector<std::shared_ptr<PageNode>> const& pages() const { return _pages; }
  [[nodiscard]] std::vector<std::uint64_t> const& pageRevisions() const { return _pageRevisions; }
  [[nodiscard]] std::map<std::uint32_t, hxc::String> const& fileNames() const { return _fileNames; }

  // The path for the id, or the empty string.
  [[nodiscard]] hxc::String fileNameForId(std::uint32_t fileId) const;
  // The first id (ascending) whose path equals the name; failing that, the first whose path's
  // last component equals the name's; failing that, 0.
  [[nodiscard]] std::uint32_t idForFileName(hxc::String const& name) const;
  [[nodiscard]] std::set<hxc::String> allFileNames() const;

  // Position by position the page of the higher revision (a tie goes to the partial); the old
  // pages past the partial's end stay unless the run reached the end of the document. When no
  // revision changes, the answer is this very document (compare pointers to tell); a document
  // not held by a shared pointer answers a copy of itself instead. A null partial changes
  // nothing.
  [[nodiscard]] std::shared_ptr<NodeDocument> documentByMergingPartial(
      std::shared_ptr<NodeDocumentPartial> const& partial);

  // Adds every page in order, placeholders included, to the output.
  void writeToOutput(NodeOutput& output) const;

private:
  std::map<std::uint32_t, hxc::String> _fileNames;
  std::vector<std::shared_ptr<PageNode>> _pages;
  std::vector<std::uint64_t> _pageRevisions;
};

} // namespace hxt
