// zd::BundleManager: the process-wide bundle list and the choices the settings hold. (The
// downloading manager itself comes later; these are what the settings need of it.)
//
// Any thread: the list is built once under a once-flag and only read afterwards.
#pragma once

#include <memory>

#include "core/libraries/BundleList.h"

namespace zd {

class BundleListChoices;

class BundleManager {
public:
  // The list read from the resource "BundleList.txt" on first use; empty when it is missing,
  // and as far as it read when it is malformed (logged once).
  [[nodiscard]] static BundleList const& sharedBundleList();
  // The choices object held by the shared settings.
  [[nodiscard]] static std::shared_ptr<BundleListChoices> sharedChoices();
};

} // namespace zd
