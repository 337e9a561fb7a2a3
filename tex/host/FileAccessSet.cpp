// hxt::FileAccessSet: making one typesetter's file and font access in dependency order.
#include "tex/host/FileAccessSet.h"

#include "tex/files/SearchPaths.h"
#include "tex/fonts/OutputFontManager.h"
#include "tex/output/NativeFontManagerPlatformBackend.h"
#include "tex/output/NodeContextCore.h"

namespace hxt {

// Each step needs the object made before it, so everything is built in local variables first. The
// members are set only after the last step has succeeded; an error on the way leaves all four as
// they were.
std::shared_ptr<hxc::BaseError<>> FileAccessSet::safeInit(std::shared_ptr<SearchPaths> searchPaths) {
  if (!searchPaths) {
    return hxc::makeError("FileAccessSet::safeInit: no search paths");
  }
  // The search paths are passed on as a copy of the pointer here and to the output font manager,
  // because they are still needed for the member at the end.
  auto backend = NativeFontManagerPlatformBackend::create(searchPaths);
  if (!backend) {
    return hxc::makeError("FileAccessSet::safeInit: unable to create the native font back end");
  }
  auto outputFontManager = std::make_shared<OutputFontManager>();
  if (auto error = outputFontManager->safeInit(searchPaths, backend)) {
    return hxc::makeError("FileAccessSet::safeInit: unable to create the output font manager", error);
  }
  auto nodeContextCore = std::make_shared<NodeContextCore>();
  if (auto error = nodeContextCore->safeInit(outputFontManager)) {
    return hxc::makeError("FileAccessSet::safeInit: unable to create the node context core", error);
  }
  _searchPaths = std::move(searchPaths);
  _platformNativeManager = std::move(backend);
  _outputFontManager = std::move(outputFontManager);
  _nodeContextCore = std::move(nodeContextCore);
  return nullptr;
}

} // namespace hxt
