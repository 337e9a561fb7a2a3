// Tests of hxc::PlatformThreadNix: the thread names and a started thread's stack size.
#include "common/system/PlatformThread.h"

#include <gtest/gtest.h>

#include "tests/common/system/QueueTestSupport.h"

namespace {

TEST(PlatformThread, NamesFollowTheStackSizeAndFitTheKernelLimit) {
  struct Case {
    uint64_t stackSize;
    char const* full;
    char const* platform;
  };
  // The third size is a multiple of 2^32: its low 32 bits are zero, and both names show 0. The
  // kernel allows 15 characters and a terminator, so "PTQueue 8388608" just fits, while "PTQueue
  // 268435456" has 17 characters and loses its last two digits. The full name is not cut.
  for (auto const& c : {Case{524288, "PThreadQueueBackend(stacksize = 524288)", "PTQueue 524288"},
                        Case{8388608, "PThreadQueueBackend(stacksize = 8388608)", "PTQueue 8388608"},
                        Case{4294967296ull * 3, "PThreadQueueBackend(stacksize = 0)", "PTQueue 0"},
                        Case{268435456, "PThreadQueueBackend(stacksize = 268435456)", "PTQueue 2684354"}}) {
    SCOPED_TRACE(c.full);
    EXPECT_EQ(hxc::PlatformThread::threadNameForStackSize(c.stackSize).getStdString(), c.full);
    EXPECT_EQ(hxc::PlatformThread::platformThreadNameForStackSize(c.stackSize), c.platform);
  }
}

TEST(PlatformThread, StartedThreadRunsTheBodyWithTheRequestedStack) {
  auto thread = hxc::PlatformThread::createThread();
  hxc::testing::TestGate done;
  std::size_t stack = 0;
  char name[32] = {};
  ASSERT_TRUE(thread->startWithStackSize(1048576, [&] {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &stack);
      pthread_attr_destroy(&attributes);
    }
    pthread_getname_np(pthread_self(), name, sizeof name);
    done.open();
  }));
  ASSERT_TRUE(done.pass());
  // The body writes to locals of this test and opens the gate before it has returned. The join
  // makes sure that the thread has let go of them before they go away.
  thread->join();
  EXPECT_GE(stack, 1048576u);
  EXPECT_STREQ(name, "PTQueue 1048576");
}

} // namespace
