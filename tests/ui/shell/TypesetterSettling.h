// Waiting, in an interface test, until a project's typesetter has no run under way and the last
// run's results have been handled and shown.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <memory>

#include "core/typeset/TypesetController.h"

namespace zdtest {

// False when a run was still under way after the time given.
inline bool settleTypesetter(std::shared_ptr<zd::TypesetController> const& typesetter, int timeoutMs) {
  if (!typesetter) {
    return false;
  }
  auto idle = std::make_shared<std::atomic<bool>>(false);
  typesetter->queueBlockUntilTypesetterIdle([idle] { idle->store(true); });
  bool const settled = QTest::qWaitFor([&] { return idle->load(); }, timeoutMs);
  typesetter->waitForResultHandling();
  QCoreApplication::processEvents();
  return settled;
}

} // namespace zdtest
