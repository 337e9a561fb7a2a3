// hxt::ConsistencyTestContext: the one operation of the save-counting context that makes an
// object.
#include "tex/nodes/ConsistencyTestContext.h"

#include "tex/output/NodeContextFont.h"

namespace hxt {

std::shared_ptr<NodeContextFont> ConsistencyTestContext::createBackendFontForOutputFont(
    std::shared_ptr<OutputFont> const& font) {
  auto backendFont = std::make_shared<NodeContextFont>();
  if (!backendFont->initWithOutputFont(font)) {
    return nullptr;
  }
  return backendFont;
}

} // namespace hxt
