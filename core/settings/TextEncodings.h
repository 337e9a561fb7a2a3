// The text encodings the settings offer for reading and writing documents: their titles, the
// grouped order menus list them in (UTF-8; the preferred ones; all others), and how a stored
// number becomes a valid encoding. Encodings keep the platform's (CFStringEncoding) numbers;
// which of them have a converter is the common library's word (PlatformEncodings.h).
//
// Stateless apart from two tables built once under once-flags; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "common/core/Encoding.h"
#include "common/core/String.h"

namespace zd {

// What the settings offer: every offered encoding with its title, and the three groups.
struct EncodingOffer {
  std::map<hxc::PlatformEncoding, hxc::String> extendedEncodings;
  std::vector<std::vector<hxc::PlatformEncoding>> prioritisedEncodings;
};

// "UTF8 - Recommended for most LaTeX documents" for UTF-8; else the platform's name, the
// fallback table's, or the ISO 8859 family's; empty when none names it.
[[nodiscard]] hxc::String baseNameForEncoding(hxc::PlatformEncoding encoding);

// The base name; for an unnamed encoding logs "Settings::extendedEncodings(): Could not find
// name for cfstringencoding <n>" and answers the localised "Unknown".
[[nodiscard]] hxc::String titleForEncoding(hxc::PlatformEncoding encoding);

// Builds the offer from a platform list and an availability test. The symbol and dingbats
// encodings (33, 34) are skipped; encodings without a converter or without a name are dropped
// and logged. The preferred group holds the preferred encodings that have a converter, by
// title; the last group every other offered encoding but UTF-8, by title.
[[nodiscard]] EncodingOffer prepareEncodingOffer(std::vector<hxc::PlatformEncoding> const& platformList,
                                                 std::function<bool(hxc::PlatformEncoding)> const& isAvailable);
// prepareEncodingOffer over the common library's converters.
[[nodiscard]] EncodingOffer platformEncodingOffer();

// The stored integer when it is an encoding with a converter, else UTF-8.
[[nodiscard]] hxc::PlatformEncoding PlatformEncodingFromInteger(int64_t value);

} // namespace zd
