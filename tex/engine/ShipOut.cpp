// hxt::HXTexCore's ship-out: a finished box becomes a page of the page-node document.
//
// Runs on the run thread.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

void HXTexCore::shipPage(int32_t p) {
  reportNotYet("\\shipout");
  flush_node_list(p);
}

} // namespace hxt
