// hxt::HXTexCore's number printing: decimal, two-digit, hexadecimal, roman and scaled values,
// all through print_char with the digit buffer dig of the engine state.
//
// Runs on the run thread only.
#include <cstdlib>

#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexUnits.h"

namespace hxt {

void HXTexCore::print_the_digs(int32_t k) {
  while (k > 0) {
    --k;
    int32_t const d = st().dig[k];
    print_char(d < 10 ? '0' + d : 'A' - 10 + d);
  }
}

void HXTexCore::print_int(int32_t n) {
  int32_t k = 0;
  if (n < 0) {
    print_char('-');
    if (n > -100000000) {
      n = -n;
    } else {
      // Split off the last digit first so that no negation overflows (-2147483648).
      int32_t m = -1 - n;
      n = m / 10;
      m = (m % 10) + 1;
      k = 1;
      if (m < 10) {
        st().dig[0] = static_cast<uint8_t>(m);
      } else {
        st().dig[0] = 0;
        ++n;
      }
    }
  }
  do {
    st().dig[k] = static_cast<uint8_t>(n % 10);
    n /= 10;
    ++k;
  } while (n != 0);
  print_the_digs(k);
}

void HXTexCore::print_two(int32_t n) {
  int32_t const m = static_cast<int32_t>(std::llabs(static_cast<long long>(n)) % 100);
  print_char('0' + m / 10);
  print_char('0' + m % 10);
}

void HXTexCore::print_hex(int32_t n) {
  // Callers pass non-negative values; the bits of a negative one are shown as unsigned.
  auto u = static_cast<uint32_t>(n);
  int32_t k = 0;
  print_char('"');
  do {
    st().dig[k] = static_cast<uint8_t>(u % 16);
    u /= 16;
    ++k;
  } while (u != 0);
  print_the_digs(k);
}

void HXTexCore::print_roman_int(int32_t n) {
  // The digit string pairs each numeral with the ratio to the next smaller one:
  // m 2 d 5 c 2 l 5 x 2 v 5 i.
  int32_t const digits = builtin(BuiltinString{kStrRomanDigits});
  if (digits >= str_ptr()) {
    return; // the pool has not been started
  }
  StringPool& pool = stringPool();
  auto at = [&pool](int32_t j) { return static_cast<int32_t>(pool.poolCharacter(j)); };
  int32_t j = stringStartPointer(digits);
  int32_t v = 1000;
  while (true) {
    while (n >= v) {
      print_char(at(j));
      n -= v;
    }
    if (n <= 0) {
      return;
    }
    int32_t k = j + 2;
    int32_t u = v / (at(k - 1) - '0');
    if (at(k - 1) == '2') {
      k += 2;
      u /= at(k - 1) - '0';
    }
    if (n + u >= v) {
      print_char(at(k));
      n += u;
    } else {
      j += 2;
      v /= at(j - 1) - '0';
    }
  }
}

void HXTexCore::print_scaled(int32_t s) {
  for (char const c : scaledPointsText(s)) {
    print_char(c);
  }
}

} // namespace hxt
