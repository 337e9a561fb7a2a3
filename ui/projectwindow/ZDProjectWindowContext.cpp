// ZDProjectWindowContext: the application's context for its project windows.
#include "ui/projectwindow/ZDProjectWindowContext.h"

namespace {

// A function-local static is made on first use, so code running during static initialisation can
// call this too. Returning a reference lets installShared replace the pointer that shared reads.
std::shared_ptr<ZDProjectWindowContext const>& zdProjectWindowSharedContext() {
  static std::shared_ptr<ZDProjectWindowContext const> context;
  return context;
}

} // namespace

std::shared_ptr<ZDProjectWindowContext const> ZDProjectWindowContext::shared() {
  auto& context = zdProjectWindowSharedContext();
  if (!context) {
    context = std::make_shared<ZDProjectWindowContext const>();
  }
  return context;
}

// Replaces the context for later calls of shared; holders of the earlier one keep it alive.
void ZDProjectWindowContext::installShared(std::shared_ptr<ZDProjectWindowContext const> context) {
  zdProjectWindowSharedContext() = std::move(context);
}
