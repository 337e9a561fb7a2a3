// Texts for the operating system's error numbers, and the check that a path can be handed to
// the operating system at all. Shared by the file, folder and temporary-file functions.
//
// Stateless; any thread (strerror_r keeps no shared buffer).
#pragma once

#include <cstring>
#include <string>

#include "common/core/String.h"

namespace hxc {

// The system's description of an error number, for example "No such file or directory".
[[nodiscard]] inline String systemErrorDescription(int errorNumber) {
  char buffer[256] = {};
  // The GNU form returns a pointer to the text, which may or may not be the buffer.
  char const* text = strerror_r(errorNumber, buffer, sizeof buffer);
  return String(text != nullptr ? text : "Unknown error");
}

// The path's UTF-8 bytes for a system call. False for a path holding U+0000, which the system
// would silently cut short, so that a call never acts on a different path than it was given.
[[nodiscard]] inline bool nativePath(String const& path, std::string& native) {
  native = path.getStdString();
  return native.find('\0') == std::string::npos;
}

} // namespace hxc
