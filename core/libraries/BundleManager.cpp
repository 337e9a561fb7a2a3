// zd::BundleManager: the shared bundle list and choices.
#include "core/libraries/BundleManager.h"

#include <mutex>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "core/libraries/BundleListChoices.h"
#include "core/settings/Settings.h"

namespace zd {

BundleList const& BundleManager::sharedBundleList() {
  static std::once_flag once;
  static BundleList* list = nullptr;
  std::call_once(once, [] {
    list = new BundleList();
    hxc::String const path = hxc::pathForResourceFile("BundleList.txt");
    std::shared_ptr<hxc::Data> data = path.length() != 0 ? hxc::readFromPath(path) : nullptr;
    if (!data) {
      return;
    }
    hxc::DataReader reader;
    reader.initWithData(data);
    if (!list->initWithReader(reader)) {
      hxc::cerr << "BundleManager::sharedBundleList: the bundle list at " << path
                << " is malformed; only the bundles before the fault are offered\n"
                << std::flush;
    }
  });
  return *list;
}

std::shared_ptr<BundleListChoices> BundleManager::sharedChoices() {
  return Settings::sharedSettings()->bundleChoices();
}

} // namespace zd
