// zd::sniffInputEnc: the option of the first \usepackage[...]{inputenc} command of a file, for
// reopening a document that did not decode with the encoding the document itself names;
// zd::encodingForInputEncOption: that option's text encoding.
//
// Only the bytes are looked at: the opening "\usepackage[" and the closing "]{inputenc}" must lie
// within 43 consecutive bytes (an option of at most 20 bytes); comments, spaces and other
// options are part of the text found. Pure functions; any thread.
#pragma once

#include <optional>

#include "common/core/Encoding.h"
#include "common/core/Reader.h"
#include "common/core/String.h"

namespace zd {

// The option, or the empty string when there is none; reading stops at the first match.
[[nodiscard]] hxc::String sniffInputEnc(hxc::Reader& reader);

// The encoding of an inputenc option of the fixed table ("utf8", "latin1", ... "ascii"; exact
// text), or nothing.
[[nodiscard]] std::optional<hxc::Encoding> encodingForInputEncOption(hxc::String const& option);

} // namespace zd
