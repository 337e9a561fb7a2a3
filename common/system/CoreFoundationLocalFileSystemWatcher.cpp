// hxc::CoreFoundationLocalFileSystemWatcher: the checks and error texts of a watch; the
// platform half (InotifyWatcher) does the watching.
#include "common/system/CoreFoundationLocalFileSystemWatcher.h"

#include <string>
#include <utility>

#include "common/platform/InotifyWatcher.h"
#include "common/system/FileUtilities.h"
#include "common/system/SystemErrorText.h"

namespace hxc {

// The platform half exists from construction on, so init, isWatching and destruction can use
// _watcher without a null check.
CoreFoundationLocalFileSystemWatcher::CoreFoundationLocalFileSystemWatcher()
    : _watcher(std::make_unique<InotifyWatcher>()) {}

// Defined here because the header only forward-declares InotifyWatcher, and destroying the
// unique_ptr needs the complete type.
CoreFoundationLocalFileSystemWatcher::~CoreFoundationLocalFileSystemWatcher() = default;

std::shared_ptr<BaseError<>> CoreFoundationLocalFileSystemWatcher::init(String const& path,
                                                                        std::function<void()> handler) {
  // Stopping comes before _handler is replaced, so the earlier watch has been told to end before
  // its handler is overwritten.
  _watcher->stop();
  _path = path;
  _handler = std::move(handler);
  if (_path.length() == 0) {
    return makeError("Cannot watch blank path.");
  }
  if (!_handler) {
    return makeError("Cannot watch a path when there is not change handler.");
  }
  // Filled by nativePath, which therefore has to stand first in the condition below; start then
  // gets the converted form, not the String.
  std::string native;
  // A path holding U+0000 names nothing the system could open.
  if (!nativePath(_path, native) || (!folderExistsAtPath(_path) && !fileExistsAtPath(_path))) {
    return makeError("Cannot watch a path that does not exist.");
  }
  switch (_watcher->start(native.c_str(), _handler)) {
  case InotifyWatcher::Step::Done:
    return nullptr;
  case InotifyWatcher::Step::OpeningPath:
    return makeError("Failed to setup the watcher (5).");
  case InotifyWatcher::Step::CreatingQueue:
    return makeError("Failed to setup the watcher (4).");
  case InotifyWatcher::Step::AddingWatch:
    return makeError("Failed to setup the watcher (3).");
  }
  // Reached only if start returns a value outside the three cases above.
  return makeError("Failed to setup the watcher (2).");
}

bool CoreFoundationLocalFileSystemWatcher::isWatching() const { return _watcher->isWatching(); }

} // namespace hxc
