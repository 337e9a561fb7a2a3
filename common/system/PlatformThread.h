// hxc::PlatformThread and hxc::PlatformThreadNix: the small thread abstraction through which
// the thread pool starts threads of a chosen stack size, and its POSIX implementation.
//
// Threads started here are neither detached nor joined: the pool's threads live until the
// process ends. A thread object is always owned by a shared pointer; the running thread takes
// its own pointer from the object's weak self-reference, so the owner must keep it alive.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/String.h"

namespace hxc {

class PlatformThread {
public:
  virtual ~PlatformThread() = default;

  // Starts the thread with that stack size (a size the platform refuses leaves its default)
  // running the body; the thread first names itself after the stack size. False when the
  // platform could not start the thread.
  [[nodiscard]] virtual bool startWithStackSize(unsigned long stackSize, std::function<void()> body) = 0;
  // Waits for the thread to end. Pool threads never end, so nothing calls it on them.
  virtual void join() = 0;
  // Releases the thread attributes.
  virtual void destroyAttributes() = 0;

  // A new, not yet started thread of this platform.
  [[nodiscard]] static std::shared_ptr<PlatformThread> createThread();
  // Runs the body inside whatever per-thread scope the platform's object runtime needs; on
  // this platform there is none, so it only calls the body.
  static void guardThread(std::function<void()> const& body);

  // How many processors this process may run on (its affinity mask at the first call; at least
  // 1). Work handed
  // to a thread of its own only pays where it is more than one: on one processor the handing
  // over and the caches the two threads take from each other cost more than it saves.
  [[nodiscard]] static unsigned processorsAvailable();

  // "PThreadQueueBackend(stacksize = %i)" filled with the stack size as an int.
  [[nodiscard]] static String threadNameForStackSize(uint64_t stackSize);
  // The name as the platform keeps it: Linux holds at most 15 bytes, so the long form becomes
  // "PTQueue " and the size, cut to 15 bytes.
  [[nodiscard]] static std::string platformThreadNameForStackSize(uint64_t stackSize);
};

class PlatformThreadNix : public PlatformThread, public std::enable_shared_from_this<PlatformThreadNix> {
public:
  PlatformThreadNix() = default;
  PlatformThreadNix(PlatformThreadNix const&) = delete;
  PlatformThreadNix& operator=(PlatformThreadNix const&) = delete;
  ~PlatformThreadNix() override;

  [[nodiscard]] bool startWithStackSize(unsigned long stackSize, std::function<void()> body) override;
  void join() override;
  void destroyAttributes() override;

private:
  static void* threadEntry(void* object);

  pthread_t _thread{};
  pthread_attr_t _attributes{};
  bool _attributesMade = false;
  bool _started = false;
  std::function<void()> _body;
};

} // namespace hxc
