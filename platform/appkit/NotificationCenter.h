// zdui::appkit::NotificationCenter: the interface's notifications by name inside the process (what
// one window tells others without knowing them, such as a project window's creation).
//
// An observer names the notification and, optionally, the object it cares about (null: any
// object); it stays registered while its token lives. Posting calls the matching observers at
// once, on the posting thread, in the order they were added; an observer added while a notification is
// being delivered is first called by the next post, and one removed meanwhile is not called. The object is compared by
// address only and never dereferenced.
//
// Threads: the main thread (the interface posts and observes there); the list is guarded, so a
// token released on another thread is safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/Deferred.h"

namespace zdui::appkit {

struct Notification {
  std::string name;
  void const* object = nullptr;
};

class NotificationCenter {
public:
  using Block = std::function<void(Notification const&)>;

  NotificationCenter() = default;
  NotificationCenter(NotificationCenter const&) = delete;
  NotificationCenter& operator=(NotificationCenter const&) = delete;

  [[nodiscard]] static NotificationCenter& defaultCenter();

  // Observes the notifications of that name posted with that object (null: with any object).
  [[nodiscard]] std::shared_ptr<hxc::Deferred> addObserver(std::string name, void const* object, Block block);
  void postNotification(std::string const& name, void const* object);
  [[nodiscard]] size_t observerCount() const;

private:
  struct Entry {
    uint64_t identifier;
    std::string name;
    void const* object;
    std::shared_ptr<Block> block;
  };
  void _remove(uint64_t identifier);

  mutable std::mutex _mutex;
  std::vector<Entry> _entries;
  uint64_t _nextIdentifier = 1;
};

} // namespace zdui::appkit
