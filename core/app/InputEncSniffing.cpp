/*
 * Slides a window over the reader's bytes until it ends with the closing text, then looks
 * backwards in it for the opening text and returns what lies between. The second function maps
 * such an option to an encoding through a fixed table, so text that is not exactly one table entry
 * gives nothing.
 */
#include "core/app/InputEncSniffing.h"

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

namespace zd {

hxc::String sniffInputEnc(hxc::Reader& reader) {
  // 12 bytes of opening, 20 of option and 11 of closing make 43; a change of either text changes
  // the longest option that fits.
  static constexpr std::size_t kWindow = 43;
  static constexpr char kOpening[] = "\\usepackage[";
  static constexpr char kClosing[] = "]{inputenc}";
  static constexpr std::size_t kOpeningLength = sizeof(kOpening) - 1;
  static constexpr std::size_t kClosingLength = sizeof(kClosing) - 1;
  std::deque<unsigned char> window;
  auto const matchesAt = [&window](std::size_t position, char const* text, std::size_t length) {
    for (std::size_t index = 0; index < length; ++index) {
      if (window[position + index] != static_cast<unsigned char>(text[index])) {
        return false;
      }
    }
    return true;
  };
  while (!reader.eof()) {
    window.push_back(reader.readByte());
    if (window.size() > kWindow) {
      window.pop_front();
    }
    auto const held = window.size();
    // Also keeps the unsigned subtraction below from wrapping.
    if (held < kOpeningLength + kClosingLength + 1) {
      continue;
    }
    auto const close = held - kClosingLength;
    if (!matchesAt(close, kClosing, kClosingLength)) {
      continue;
    }
    for (std::size_t start = close; start >= kOpeningLength; --start) {
      if (matchesAt(start - kOpeningLength, kOpening, kOpeningLength)) {
        std::u32string option;
        for (std::size_t index = start; index < close; ++index) {
          option.push_back(static_cast<char32_t>(window[index]));
        }
        std::string utf8;
        for (char32_t const code : option) {
          if (code < 0x80) {
            utf8.push_back(static_cast<char>(code));
          } else {
            // Each byte is taken as a code point up to 0xFF, so two UTF-8 bytes are enough: 0xE9
            // becomes 0xC3 0xA9.
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
        }
        return hxc::String(utf8);
      }
    }
  }
  return hxc::String();
}

std::optional<hxc::Encoding> encodingForInputEncOption(hxc::String const& option) {
  // The numbers are cast straight to hxc::Encoding, so they must stay in step with its values.
  static std::array<std::pair<char const*, int32_t>, 17> const kInputEncEncodings{{
      {"utf8", 0},    {"latin1", 9},   {"latin2", 10}, {"latin3", 11}, {"latin4", 12},  {"latin5", 13},
      {"latin9", 14}, {"latin10", 15}, {"applemac", 6}, {"cp437", 19}, {"cp865", 24},  {"cp1250", 16},
      {"cp1257", 18}, {"cp852", 22},   {"cp850", 21},  {"next", 8},    {"ascii", 5},
  }};
  for (auto const& [text, encoding] : kInputEncEncodings) {
    if (option == hxc::String(text)) {
      return static_cast<hxc::Encoding>(encoding);
    }
  }
  return std::nullopt;
}

} // namespace zd
