// hxt::diskPath, hxt::diskWriteName and hxt::diskPathString: how a path the engine names stands
// for a name on the disk. A path is UTF-8 text, and so are nearly all names on a Linux disk; a
// name that is not valid UTF-8 (a file named in Latin-1, "ab\xC3.tex") stands in the engine's
// text as its bytes taken one by one as Latin-1 characters, which is how the engine in 8-bit mode
// packs a name whose bytes are not UTF-8. pdfTeX passes a name's bytes through as they are, so
// such a name must reach the file its bytes name, and a file written by such a name is named by
// its bytes.
//
// Free functions; thread-safe (they only ask the disk).
#pragma once

#include <cstdint>
#include <string>

#include "common/core/String.h"

namespace hxt {

// The bytes to hand the system for a path given in UTF-8: the path itself when it is all ASCII
// or names something as it stands; otherwise, component by component from the left, each as it
// stands or, when that names nothing and all its characters are Latin-1 ones, as their Latin-1
// bytes. The path itself when neither form leads to anything.
[[nodiscard]] std::string diskPath(std::string const& path);

// How the engine's text for the name of a file it writes stands for the name's bytes: as its
// UTF-8, or, for a name whose bytes were not UTF-8 (8-bit mode packs each such byte as the
// Latin-1 character of its value), as the Latin-1 bytes of its characters.
enum class EWrittenNameForm : uint8_t { Text, Latin1Bytes };

// The bytes of the name of a file to be written, given in UTF-8: the name as it stands or, in
// the Latin1Bytes form, the Latin-1 bytes of its characters (when all of them lie below U+0100),
// the bytes the name was made of, which pdfTeX names the file by.
[[nodiscard]] std::string diskWriteName(std::string const& name, EWrittenNameForm form);

// The engine's text for a path of bytes from the disk (what realpath answers): the bytes as
// UTF-8 when they are valid UTF-8, else each byte as the Latin-1 character of its value, so that
// diskPath finds the same bytes again.
[[nodiscard]] hxc::String diskPathString(std::string const& bytes);

} // namespace hxt
