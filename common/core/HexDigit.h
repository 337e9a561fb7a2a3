// hxc::hexDigitValue: the value of one hexadecimal digit, for the readers of hex text (Data's
// hex form, Type 1 fonts' hex sections, glyph names such as "uni00E9").
#pragma once

namespace hxc {

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

} // namespace hxc
