// hxt::NodeOutput: adding one page to an output through a fresh node context.
#include "tex/nodes/NodeOutput.h"

#include "common/core/Streams.h"
#include "tex/nodes/PageNode.h"
#include "tex/output/NodeContext.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> NodeOutput::init(std::shared_ptr<FileAccessSet> fileAccessSet) {
  _pagesAdded = 0;
  _fileAccessSet = std::move(fileAccessSet);
  return nullptr;
}

void NodeOutput::willOutputPage(std::shared_ptr<PageNode> const&) {}

void NodeOutput::didOutputPage(std::shared_ptr<PageNode> const&) {}

void NodeOutput::addPage(std::shared_ptr<PageNode> const& page) {
  // Counted before the null check, so the count follows positions in the document even where
  // nothing is drawn.
  ++_pagesAdded;
  if (!page) {
    hxc::cerr << "NodeOutput::addPage: null page not drawn\n";
    return;
  }
  willOutputPage(page);
  // Created after willOutputPage, so an override can prepare what its createNewPageContext relies
  // on.
  std::shared_ptr<NodeContext> context = createNewPageContext();
  if (context) {
    page->callWithContext(*context);
  } else {
    hxc::cerr << "NodeOutput::addPage: no context to draw the page on\n";
  }
  // Reached without a context too, so each willOutputPage is paired with a didOutputPage.
  didOutputPage(page);
}

} // namespace hxt
