// Conversions between strings and code points for the index processor.
#include "tex/indexer/IndexText.h"

namespace hxt {

// Converts between hxc::String and UTF-32 code points, and writes code points out as UTF-8 bytes.
// Both string conversions answer empty input early, without touching the string's UTF-32 storage.
std::u32string codepointsOf(hxc::String const& text) {
  if (text.length() == 0) {
    return {};
  }
  auto const storage = text.getU32Storage();
  return std::u32string(storage->data(), storage->length());
}

hxc::String stringOf(std::u32string_view codepoints) {
  hxc::String text;
  if (!codepoints.empty()) {
    text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  }
  return text;
}

// Appends after what `bytes` already holds. On false, the code points before the refused one
// remain appended, so the caller must discard them if it needs all or nothing. U+20AC takes the
// three-byte branch and gives E2 82 AC.
bool appendUTF8(std::u32string_view codepoints, std::string& bytes) {
  for (char32_t const c : codepoints) {
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Surrogates, D800 to DFFF, have no valid UTF-8 form.
      if (c >= 0xD800 && c < 0xE000) {
        return false;
      }
      bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x110000) {
      bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      return false;
    }
  }
  return true;
}

} // namespace hxt
