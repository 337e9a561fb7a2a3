// hxt::HXTexCore's run exit: the one way out of a run, through TexExitSignal to the exit point
// that executeEscapable arms. Runs on the run thread.
#include "tex/host/HXTexCore.h"

#include "common/core/Streams.h"

namespace hxt {

void HXTexCore::hxtexExit(int exitCode) {
  if (!_exitPointArmed) {
    // Reached only through a bug (a procedure that ends runs called outside a run); throwing
    // would escape into code that expects no exceptions.
    hxc::panic(hxc::makeError("HXTexCore::hxtexExit: called outside a run"));
  }
  throw TexExitSignal{exitCode};
}

} // namespace hxt
