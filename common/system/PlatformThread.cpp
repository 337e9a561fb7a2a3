// hxc::PlatformThreadNix: POSIX threads with a chosen stack size, named after it.
#include "common/system/PlatformThread.h"

#include <sched.h>

#include <thread>

#include "common/core/StringFormat.h"

namespace hxc {

namespace {

// pthread_setname_np rejects a longer name and leaves the thread's old one, and startWithStackSize
// ignores that result, so the limit has to be met beforehand.
constexpr std::size_t kLongestPlatformThreadName = 15;

} // namespace

std::shared_ptr<PlatformThread> PlatformThread::createThread() {
  return std::make_shared<PlatformThreadNix>();
}

unsigned PlatformThread::processorsAvailable() {
  // Asked once: a writer on one processor would otherwise ask the kernel for every stream.
  static unsigned const count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's processor mask does not fit in cpu_set_t; the count then
    // comes from hardware_concurrency, which may answer 0 for unknown.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
      int const found = CPU_COUNT(&set);
      return found > 0 ? static_cast<unsigned>(found) : 1U;
    }
    unsigned const known = std::thread::hardware_concurrency();
    return known > 0 ? known : 1U;
  }();
  return count;
}

void PlatformThread::guardThread(std::function<void()> const& body) { body(); }

String PlatformThread::threadNameForStackSize(uint64_t stackSize) {
  return sprintF(String("PThreadQueueBackend(stacksize = %i)"), static_cast<int>(stackSize));
}

std::string PlatformThread::platformThreadNameForStackSize(uint64_t stackSize) {
  std::string name = threadNameForStackSize(stackSize).getStdString();
  if (name.size() <= kLongestPlatformThreadName) {
    return name;
  }
  // 524288 gives "PTQueue 524288" (14 bytes) and 8388608 gives exactly 15, so both stay whole;
  // 16777216 would give 16 and lose its last digit.
  name = "PTQueue " + sprintF(String("%i"), static_cast<int>(stackSize)).getStdString();
  if (name.size() > kLongestPlatformThreadName) {
    name.resize(kLongestPlatformThreadName);
  }
  return name;
}

PlatformThreadNix::~PlatformThreadNix() { destroyAttributes(); }

bool PlatformThreadNix::startWithStackSize(unsigned long stackSize, std::function<void()> body) {
  if (!_attributesMade) {
    _attributesMade = pthread_attr_init(&_attributes) == 0;
  }
  if (_attributesMade) {
    // Refused sizes (below the platform's minimum) leave the default stack size.
    (void)pthread_attr_setstacksize(&_attributes, stackSize);
  }
  std::string const name = platformThreadNameForStackSize(stackSize);
  // Set before pthread_create, because the new thread may read it at once. The name is captured by
  // value, since this call's locals may be gone by then.
  _body = [name, body = std::move(body)] {
    (void)pthread_setname_np(pthread_self(), name.c_str());
    body();
  };
  _started = pthread_create(&_thread, _attributesMade ? &_attributes : nullptr, &PlatformThreadNix::threadEntry,
                            this) == 0;
  return _started;
}

void* PlatformThreadNix::threadEntry(void* object) {
  std::shared_ptr<PlatformThreadNix> self = static_cast<PlatformThreadNix*>(object)->shared_from_this();
  // A copy on the thread's own stack, so the running closure does not depend on the object's
  // member.
  std::function<void()> const body = self->_body;
  guardThread(body);
  self.reset();
  return nullptr;
}

void PlatformThreadNix::join() {
  // Clearing the flag makes a second join do nothing; joining the same pthread twice is undefined.
  if (_started) {
    (void)pthread_join(_thread, nullptr);
    _started = false;
  }
}

void PlatformThreadNix::destroyAttributes() {
  // The flag lets this be called by hand and again by the destructor; a later start makes the
  // attributes anew.
  if (_attributesMade) {
    (void)pthread_attr_destroy(&_attributes);
    _attributesMade = false;
  }
}

} // namespace hxc
