/*
 * Registered blocks sit in one mutex-guarded list, and each registration returns a token whose
 * release erases its entry by identifier. Posting copies the matching blocks under the lock, then
 * runs them with it released, so a block may add, remove or post again without deadlock.
 */
#include "platform/appkit/NotificationCenter.h"

#include <algorithm>

namespace zdui::appkit {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

std::shared_ptr<hxc::Deferred> NotificationCenter::addObserver(std::string name, void const* object, Block block) {
  // An empty block registers nothing and gives a null token; calling an empty std::function would
  // throw during a post.
  if (!block) return nullptr;
  uint64_t identifier = 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    identifier = _nextIdentifier++;
    // Shared, so a block that drops its own token while running stays alive until the delivery
    // ends.
    _entries.push_back({identifier, std::move(name), object, std::make_shared<Block>(std::move(block))});
  }
  // The default centre lives as long as the process; a private one must outlive its tokens.
  return std::make_shared<hxc::Deferred>([this, identifier] { _remove(identifier); });
}

void NotificationCenter::_remove(uint64_t identifier) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::erase_if(_entries, [identifier](Entry const& entry) { return entry.identifier == identifier; });
}

void NotificationCenter::postNotification(std::string const& name, void const* object) {
  std::vector<std::pair<uint64_t, std::shared_ptr<Block>>> matching;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto const& entry : _entries) {
      // Posting with a null object reaches only the entries registered with null.
      if (entry.name == name && (entry.object == nullptr || entry.object == object)) matching.emplace_back(entry.identifier, entry.block);
    }
  }
  Notification const notification{name, object};
  for (auto const& [identifier, block] : matching) {
    // An observer removed by an earlier one of this delivery is not called.
    bool stillThere = false;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      stillThere = std::any_of(_entries.begin(), _entries.end(), [id = identifier](Entry const& entry) { return entry.identifier == id; });
    }
    if (stillThere) (*block)(notification);
  }
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _entries.size();
}

} // namespace zdui::appkit
