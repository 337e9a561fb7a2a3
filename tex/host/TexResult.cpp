// hxt::TexResult: the page-node document of a run's result.
#include "tex/host/TexResult.h"

#include <ostream>

#include "common/core/Streams.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"

namespace hxt {

std::shared_ptr<NodeDocument> TexResult::createDocument() const {
  auto document = std::make_shared<NodeDocument>();
  // Building from a partial does not fail (its pages were checked when it was made); should that
  // change, the caller still gets a document, and the cause is logged once here.
  if (auto error = document->safeInit(partial)) {
    hxc::cerr << "TexResult::createDocument: " << error << std::endl;
  }
  return document;
}

} // namespace hxt
