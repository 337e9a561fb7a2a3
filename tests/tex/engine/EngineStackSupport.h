// Runs a piece of a test on a thread whose stack is as large as the one the application gives
// the engine, so that a recursion as deep as a document can make it fails in the test as it
// would in the application (the test's own thread may have a larger stack, or a smaller one).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/system/PlatformThread.h"

namespace hxt::test {

// The engine thread's stack in the application, the smallest of those it runs the engine on.
constexpr unsigned long kEngineStackSize = 8ul * 1024 * 1024;

// Runs body on a new thread with that much stack and waits for it to end.
inline void runOnEngineStack(std::function<void()> const& body,
                             unsigned long stackSize = kEngineStackSize) {
  std::shared_ptr<hxc::PlatformThread> const thread = hxc::PlatformThread::createThread();
  ASSERT_TRUE(thread->startWithStackSize(stackSize, body));
  thread->join();
  thread->destroyAttributes();
}

} // namespace hxt::test
