// hxt::NodeContext::outputPicture: the replay of a PGF picture through the context.
//
// Kept apart from NodeContext.cpp because it is the one place where contexts need the picture
// model's class.
#include "tex/output/NodeContext.h"

#include "tex/pgf/PGFPicture.h"

namespace hxt {

void NodeContext::outputPicture(std::shared_ptr<PGFPicture> const& picture) {
  // An unbalanced picture would leave the context's state stack or a transparency group open
  // for the rest of the page.
  if (!picture || picture->pictureInconsistent()) {
    return;
  }
  saveState();
  picture->executeOnOutput(*this);
  restoreState();
}

} // namespace hxt
