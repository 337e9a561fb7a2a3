// hxc::openRegularFileForReading: opens a path for reading only when it holds a regular file.
//
// A named pipe blocks the open itself until a writer comes (for ever, when none does), a device
// can stream without end (/dev/zero) or act on being opened, and a socket cannot be opened at
// all: none of them is a document, an input or a resource. The path is looked at first, so a
// device is never opened; the open then asks not to wait, so a pipe put at the path in between
// comes back at once, and the descriptor's own status decides. Stateless; any thread.
#pragma once

#include <string>

namespace hxc {

// What lies at a path that is not a regular file, in words for a message: "a named pipe",
// "a device", "a socket", "a folder"; empty for a regular file or nothing there.
[[nodiscard]] std::string nonRegularFileKindAtPath(char const* path);

// A descriptor open for reading (close-on-exec, blocking reads), or -1. On -1, problem (may be
// null) says why: "not a regular file (a named pipe)" and the like, or "cannot open" with the
// system's description; errno is the system's, or EINVAL for a file that is not regular.
[[nodiscard]] int openRegularFileForReading(char const* path, std::string* problem = nullptr);

} // namespace hxc
