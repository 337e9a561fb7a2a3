// hxt::HXTexCore's special commands: the text of each \special that reaches ship-out.
//
// Runs on the run thread.
#include "tex/host/HXTexCore.h"

namespace hxt {

void HXTexCore::interpretSpecialString(hxc::String const& text, double boxHeight) {
  (void)text;
  (void)boxHeight;
}

} // namespace hxt
