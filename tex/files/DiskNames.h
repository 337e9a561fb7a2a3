// hxt::diskPath and hxt::diskPathString: how a path the engine names stands for a name on the
// disk. A path is UTF-8 text, and so are nearly all names on a Linux disk; a name that is not
// valid UTF-8 (a file named in Latin-1, "ab\xC3.tex") stands in the engine's text as its bytes
// taken one by one as Latin-1 characters, which is how the engine in 8-bit mode packs a name
// whose bytes are not UTF-8. pdfTeX passes a name's bytes through as they are, so such a name
// must reach the file its bytes name.
//
// Free functions; thread-safe (they only ask the disk).
#pragma once

#include <string>

#include "common/core/String.h"

namespace hxt {

// The bytes to hand the system for a path given in UTF-8: the path itself when it is all ASCII
// or names something as it stands; otherwise, component by component from the left, each as it
// stands or, when that names nothing and all its characters are Latin-1 ones, as their Latin-1
// bytes. The path itself when neither form leads to anything.
[[nodiscard]] std::string diskPath(std::string const& path);

// The engine's text for a path of bytes from the disk (what realpath answers): the bytes as
// UTF-8 when they are valid UTF-8, else each byte as the Latin-1 character of its value, so that
// diskPath finds the same bytes again.
[[nodiscard]] hxc::String diskPathString(std::string const& bytes);

} // namespace hxt
