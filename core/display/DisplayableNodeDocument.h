// zd::DisplayableNodeDocument, zd::DisplayableNode and zd::DisplayableNodeCharacterInformation:
// the own engine's page-node document as a displayable document: pages drawn through the
// engine's drawing context, links from the pages' goto rectangles resolved through the named
// destinations, and characters from replaying a page into the frozen-document recorder. The
// document is drawn from its nodes; nothing asks it for a file (its PDF is written by the
// typeset, or by Export and Print from the live pages).
//
// Threads: application queue only (pages draw on the main thread).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/display/Displayable.h"

namespace hxt {
class FileAccessSet;
class NodeDocument;
class NodeContextFontSource;
class PageNode;
} // namespace hxt

namespace zd {

class DisplayableNodeCharacterInformation final : public DisplayableCharacterInformation {
public:
  struct Record {
    uint32_t codePoint = 0;
    double x = 0, y = 0, width = 0, height = 0; // lower-left corner, PDF page coordinates
  };

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<hxt::PageNode> const& page,
                                                       std::shared_ptr<hxt::NodeContextFontSource> const& fonts);

  uint64_t numberOfCharacters() override { return _records.size(); }
  uint32_t characterAtIndex(uint64_t index) override { return _records[size_t(index)].codePoint; }
  hxc::Rect rectForCharacterAtIndex(uint64_t index) override {
    Record const& r = _records[size_t(index)];
    return hxc::Rect(r.x, r.y, r.width, r.height);
  }

private:
  std::vector<Record> _records;
};

class DisplayableNode final : public DisplayablePage {
public:
  void safeInit(std::shared_ptr<hxt::PageNode> page, uint64_t pageNumber,
                std::shared_ptr<hxt::FileAccessSet> fileAccessSet,
                std::map<hxc::String, DisplayableTarget> const& targets);

  hxc::Rect pageRect() override;
  double pageAngle() override { return 0; }
  uint64_t pageNumber() override { return _pageNumber; }
  bool pageDrawCanRunSlowly() override { return false; }
  void drawInContext(hxt::coregraphics::GraphicsContext& context, hxc::Rect const& rect) override;
  std::shared_ptr<DisplayableCharacterInformation> characterInformation() override;
  std::vector<DisplayableHyperlink> hyperlinks() override { return _links; }
  // The same page node drawn with the same fonts: a live update keeps the nodes of the pages it
  // did not typeset again, and a node never changes once made.
  [[nodiscard]] bool drawsAs(DisplayablePage const& other) const override;

private:
  std::shared_ptr<DisplayableCharacterInformation> _characterInformation;
  std::shared_ptr<hxt::PageNode> _page;
  std::shared_ptr<hxt::FileAccessSet> _fileAccessSet;
  uint64_t _pageNumber = 0;
  std::vector<DisplayableHyperlink> _links;
};

class DisplayableNodeDocument final : public DisplayableDocument {
public:
  ~DisplayableNodeDocument() override;
  void safeInit(std::shared_ptr<hxt::FileAccessSet> fileAccessSet, std::shared_ptr<hxt::NodeDocument> document);

  uint64_t numberOfPages() override;
  // No file stands for the document: it has no name of its own to show.
  hxc::String displayName() override { return hxc::String(); }
  [[nodiscard]] std::map<hxc::String, DisplayableTarget> const& targets() const { return _targets; }

protected:
  std::shared_ptr<DisplayablePage> createPageAtIndex(uint64_t index) override;

private:
  std::shared_ptr<hxt::NodeDocument> _document;
  std::shared_ptr<hxt::FileAccessSet> _fileAccessSet;
  std::map<hxc::String, DisplayableTarget> _targets;
};

} // namespace zd
