// Conversions between the system's strings and the code points the index processor reads its
// lines as: cutting and scanning a run of code points costs far less than going through a
// String's storage for every character.
#pragma once

#include <string>
#include <string_view>

#include "common/core/String.h"

namespace hxt {

[[nodiscard]] std::u32string codepointsOf(hxc::String const& text);
// A UTF-32 String holding the code points; the empty String for none.
[[nodiscard]] hxc::String stringOf(std::u32string_view codepoints);
// The UTF-8 bytes of the code points; false when one of them is no Unicode scalar value.
[[nodiscard]] bool appendUTF8(std::u32string_view codepoints, std::string& bytes);

} // namespace hxt
