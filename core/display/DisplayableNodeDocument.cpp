// zd::DisplayableNodeDocument and its pages over the engine's page-node model.
#include "core/display/DisplayableNodeDocument.h"

#include <filesystem>

#include "common/core/Streams.h"
#include "common/system/TemporaryFiles.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/host/FileAccessSet.h"
#include "tex/nodes/FrozenDocument.h"
#include "tex/nodes/FrozenDocumentContext.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/PageNode.h"
#include "tex/output/CGNodeContext.h"
#include "tex/output/CGPDFNodeOutput.h"

namespace zd {

// Shows the engine's page nodes through the displayable interface. The document's safeInit first
// gathers the named destinations of all pages into one map; a page made later copies the targets
// of its links from that map, so the map must be complete before the first page is requested.
// Drawing replays the node into a graphics context, while text comes from a separate replay into a
// frozen document, done on the first request for characters.
std::shared_ptr<hxc::BaseError<>> DisplayableNodeCharacterInformation::init(
    std::shared_ptr<hxt::PageNode> const& page, std::shared_ptr<hxt::NodeContextFontSource> const& fonts) {
  _records.clear();
  if (!page) {
    return nullptr;
  }
  std::shared_ptr<hxt::FrozenDocument> const frozen = hxt::FrozenDocumentContext::freezePage(*page, fonts);
  // A missing page or a failed freeze leaves no records but still counts as success, since null
  // means no error.
  if (!frozen) {
    return nullptr;
  }
  for (hxt::FrozenDocumentWord const& word : frozen->words()) {
    // The run's text where its code points are not (a glyph drawn at a private code point reads
    // as its name says: a big parenthesis as "(", a delimiter's piece as nothing).
    std::u32string const text = word.text ? *word.text : std::u32string(word.characters.begin(), word.characters.end());
    size_t const n = text.size();
    if (n == 0) {
      continue;
    }
    hxc::Point const p = page->convertPagePointToPDF(hxc::Point(word.estimateX(), word.estimateY()));
    // The same 72 right and 72 down that drawInContext applies before it replays the node.
    double const x0 = p.x + 72.0;
    double const y0 = p.y - 72.0;
    // Single glyph widths are not used: the word's width is shared equally. A word 30 wide with 3
    // characters gives boxes 10 wide at x0, x0 + 10 and x0 + 20.
    double const share = word.size.width / double(n);
    for (size_t k = 0; k < n; ++k) {
      _records.push_back(Record{uint32_t(text[k]), x0 + double(k) * share, y0, share, word.size.height});
    }
  }
  return nullptr;
}

void DisplayableNode::safeInit(std::shared_ptr<hxt::PageNode> page, uint64_t pageNumber,
                               std::shared_ptr<hxt::FileAccessSet> fileAccessSet,
                               std::map<hxc::String, DisplayableTarget> const& targets) {
  _page = std::move(page);
  _pageNumber = pageNumber;
  _fileAccessSet = std::move(fileAccessSet);
  _links.clear();
  if (!_page) {
    return;
  }
  double const height = _page->pageSize().height;
  for (hxt::GotoRect const& go : _page->gotoRects()) {
    hxc::Rect const r = go.pageRect;
    DisplayableHyperlink link;
    // Turns a distance measured down from the top into one measured up: on a page 800 high, an
    // origin y of 100 becomes 700.
    link.rect = hxc::Rect(r.origin.x, height - r.origin.y, r.size.width, r.size.height);
    if (go.type == hxt::GotoRectType::GotoDestination) {
      auto const found = targets.find(go.target);
      if (found == targets.end()) {
        hxc::cerr << "DisplayableNode::safeInit: could not find target '" << go.target << "'in target map"
                  << std::endl;
        continue;
      }
      link.target = found->second;
      link.target.point = _page->convertPagePointToPDF(found->second.point);
    } else {
      // Every other type of rectangle is taken as a url link, with its target text used unchanged.
      link.target.kind = 2;
      link.target.url = go.target;
    }
    _links.push_back(link);
  }
}

hxc::Rect DisplayableNode::pageRect() {
  return _page ? hxc::Rect(hxc::Point(), _page->pageSize()) : hxc::Rect();
}

void DisplayableNode::drawInContext(hxt::coregraphics::GraphicsContext& context, hxc::Rect const& rect) {
  context.saveGState();
  context.setFillColour(hxc::Colour(1.0, 1.0, 1.0, 1.0));
  context.fillRect(rect);
  if (_page && _page->pageSize().width > 0 && _page->pageSize().height > 0) {
    hxc::Size const size = _page->pageSize();
    // In Core Graphics the text matrix is outside the saved graphics state, so a value left by
    // earlier drawing has to be reset explicitly.
    context.setTextMatrix(hxt::coregraphics::AffineTransform::identity());
    // The page fills the rectangle wherever it lies: a render of part of a page places the
    // whole page so that only that part falls on the bitmap.
    context.translateCTM(rect.origin.x, rect.origin.y);
    context.scaleCTM(rect.size.width / size.width, rect.size.height / size.height);
    // Moves the origin to 72 points right of and below the top-left corner; on a page 792 high
    // that is y = 720.
    context.translateCTM(72.0, size.height - 72.0);
    auto nodeContext = std::make_shared<hxt::CGNodeContext>();
    // The caller owns the context, so this shared pointer has an empty deleter; nothing may use it
    // after the caller's context is gone.
    std::shared_ptr<hxt::coregraphics::GraphicsContext> borrowed(&context, [](hxt::coregraphics::GraphicsContext*) {});
    if (auto const error = nodeContext->safeInit(_fileAccessSet, borrowed)) {
      hxc::cerr << "DisplayableNode::drawInContext: " << error->message << std::endl;
    } else {
      _page->callWithContext(*nodeContext);
      nodeContext->finishDrawing();
    }
  }
  context.restoreGState();
}

bool DisplayableNode::drawsAs(DisplayablePage const& other) const {
  auto const* node = dynamic_cast<DisplayableNode const*>(&other);
  // Identity of the node is the test, not equal content; two pages without a node never match.
  return node != nullptr && _page && node->_page == _page && node->_fileAccessSet == _fileAccessSet;
}

std::shared_ptr<DisplayableCharacterInformation> DisplayableNode::characterInformation() {
  if (!_characterInformation && _fileAccessSet) {
    auto information = std::make_shared<DisplayableNodeCharacterInformation>();
    if (!information->init(_page, _fileAccessSet->outputFontManager())) {
      _characterInformation = information;
    }
  }
  return _characterInformation;
}

DisplayableNodeDocument::~DisplayableNodeDocument() = default;

void DisplayableNodeDocument::safeInit(std::shared_ptr<hxt::FileAccessSet> fileAccessSet,
                                       std::shared_ptr<hxt::NodeDocument> document) {
  _fileAccessSet = std::move(fileAccessSet);
  _document = std::move(document);
  _targets.clear();
  if (!_document) {
    return;
  }
  auto const& pages = _document->pages();
  for (size_t i = 0; i < pages.size(); ++i) {
    for (hxt::NamedDestination const& destination : pages[i]->destinationPoints()) {
      DisplayableTarget target;
      target.page = int64_t(i + 1);
      target.point = destination.location;
      target.scale = 1.0;
      target.kind = 1;
      // When a name occurs twice, the later one in page order replaces the earlier. The point
      // stays in the coordinates of the engine's page until a link uses it.
      _targets[destination.name] = target;
    }
  }
}

uint64_t DisplayableNodeDocument::numberOfPages() { return _document ? _document->pages().size() : 0; }

std::shared_ptr<DisplayablePage> DisplayableNodeDocument::createPageAtIndex(uint64_t index) {
  // Testing for 0 first keeps index - 1 from wrapping, and with no document the count is 0, so
  // _document is not touched below.
  if (index == 0 || index > numberOfPages()) {
    return nullptr;
  }
  auto page = std::make_shared<DisplayableNode>();
  page->safeInit(_document->pages()[size_t(index - 1)], index, _fileAccessSet, _targets);
  return placeholderUnlessShowable(page, index);
}

} // namespace zd
