// Seams of the command names towards interfaces not yet published: the host's expandable
// (convert) commands. Each body is the least that keeps the names printing; it goes away when
// the interface exists.
//
// Runs on the run thread.
#include "tex/host/HXTexCore.h"

namespace hxt {

// hxt::ExpandingCommand is only declared so far, so its commandName cannot be asked: every
// convert modifier prints TeX's or e-TeX's name (\jobname for the host's codes) until then.
bool HXTexCore::convertCommandName(int32_t code, hxc::String& name) {
  (void)code;
  (void)name;
  return false;
}

} // namespace hxt
