// Platform text encodings beyond hxc::Encoding, and Unicode normalisation: the services the
// platform's string framework offers, here carried out by ICU. Only PlatformEncodings.cpp
// includes ICU.
//
// Encoding numbers keep the platform's (CFStringEncoding) meanings, so settings and documents
// written elsewhere read the same. The 25 numbers of hxc::Encoding always go through the
// library's own tables; the others through an ICU converter named after the charset. Every
// conversion is strict: nothing is substituted, and a refusal is reported as such. All calls
// are stateless and safe on any thread.
//
// The String members dataWithPlatformEncoding, stringFromDataWithPlatformEncoding and
// platformUnicodeNormalisation are implemented with these services.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/core/Encoding.h"

namespace hxc {

class String;

enum class UnicodeNormalisationForm : int32_t { NFC = 0, NFD = 1, NFKC = 2, NFKD = 3 };

// The text in the given normalisation form. Code points that are not Unicode scalar values
// (surrogates, values above U+10FFFF) are kept where they are and bound the runs normalised
// around them, since no character combines with them.
[[nodiscard]] String normaliseUnicode(String const& text, UnicodeNormalisationForm form);

// The charset name that stands for a platform number (an IANA name where one exists), for the
// 25 numbers of hxc::Encoding as well; empty when the number is unknown here.
[[nodiscard]] std::string_view charsetNameForPlatformEncoding(PlatformEncoding number);

// True when text can be converted in this platform encoding: one of hxc::Encoding's numbers, or
// a number with a charset whose converter is present.
[[nodiscard]] bool isPlatformEncodingAvailable(PlatformEncoding number);

// Every available platform number, hxc::Encoding's first (in the enumeration's order, each
// number once), then the others in ascending order.
[[nodiscard]] std::vector<PlatformEncoding> availablePlatformEncodings();

} // namespace hxc
