// The freedesktop.org folder look-ups behind PlatformFolders.h.
#include "common/platform/PlatformFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/core/StringPath.h"

namespace hxc {

namespace {

// The variable's value when it is an absolute path; XDG says to ignore anything else.
bool absoluteVariable(char const* name, String& value) {
  char const* text = std::getenv(name);
  // A set but empty variable fails here too, since its first character is the terminator; value is
  // then left untouched and the caller goes on to its fallback.
  if (text == nullptr || text[0] != '/') {
    return false;
  }
  value = String(text);
  return true;
}

String withoutTrailingSeparators(String path) {
  // The length test keeps the root folder: "/home/ann//" becomes "/home/ann", but "/" stays "/".
  while (path.length() > 1 && path.at(path.length() - 1) == String::kDirectorySeparatorCharacter) {
    path.eraseFromIndex(path.length() - 1);
  }
  return path;
}

} // namespace

String platformHomeFolder() {
  String home;
  if (absoluteVariable("HOME", home)) {
    return withoutTrailingSeparators(home);
  }
  return homeFolderPath();
}

std::vector<String> platformUserDataFolders() {
  String folder;
  if (absoluteVariable("XDG_DATA_HOME", folder)) {
    return {withoutTrailingSeparators(folder)};
  }
  String const home = platformHomeFolder();
  // Checked before joining, as a component appended to an empty home would not give an absolute
  // path.
  if (home.length() == 0) {
    return {};
  }
  return {home.stringByAppendingPathComponent(String(".local/share"))};
}

String platformUserCachesFolder() {
  String folder;
  if (absoluteVariable("XDG_CACHE_HOME", folder)) {
    return withoutTrailingSeparators(folder);
  }
  String const home = platformHomeFolder();
  if (home.length() == 0) {
    return String();
  }
  return home.stringByAppendingPathComponent(String(".cache"));
}

String platformTemporaryFolder() {
  String folder;
  if (absoluteVariable("TMPDIR", folder)) {
    return withoutTrailingSeparators(folder);
  }
  return String("/tmp");
}

String platformExecutablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t const length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // Sizes double from 256, and 65536 is the last one whose result is used, so a path of up to
    // 65535 bytes can be answered; the next round, at 131072, gives up with the empty String.
    if (length < 0 || buffer.size() > (size_t(1) << 16)) {
      return String();
    }
    // Only a count strictly below the buffer size proves the path is whole; readlink adds no
    // terminator, so the resize drops the unused zero bytes.
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      return String(buffer);
    }
    // Possibly cut short: readlink does not say, so try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

} // namespace hxc
