// Scaled fixed-point arithmetic of the TeX program with e-TeX, as pure functions: overflow and
// division by zero are reported through an explicit arith_error flag, never by undefined
// behaviour, so results are the same on every machine and never depend on floating point
// (except pround, which rounds a double for glue setting and display).
//
// No state; thread-safe. HXTexCore's procedures of the same names (Arithmetic.inc) forward here
// with the engine's arith_error, remainder and dig.
#pragma once

#include <cstdint>

namespace hxt::scaled {

using scaled = int32_t;

constexpr scaled unity = 65536;    // 1.0 in units of 2^-16
constexpr int32_t inf_bad = 10000; // the badness of infinitely bad glue

// Intermediate values are taken in 64 bits throughout: the published algorithms negate and
// multiply 32-bit values that may be -2^31, which wraps silently in Pascal but is undefined in
// C++. For every input on which the published program does not overflow the results agree.

// x / 2, odd values rounded up.
[[nodiscard]] constexpr int32_t half(int32_t x) {
  int64_t const wide = x;
  return static_cast<int32_t>((wide % 2 != 0) ? (wide + 1) / 2 : wide / 2);
}

// The scaled value of the decimal fraction 0.d[0]d[1]...d[k-1], rounded; digits are 0..9.
[[nodiscard]] constexpr scaled round_decimals(uint8_t const* dig, int32_t k) {
  int64_t a = 0;
  for (int32_t i = k - 1; i >= 0; --i) {
    a = (a + int64_t{dig[i]} * 131072) / 10;
  }
  return static_cast<scaled>((a + 1) / 2);
}

// x div n truncated toward zero; remainder takes the sign of x. n = 0 is an error (result 0,
// remainder x). The one quotient beyond 32 bits, -2^31 / -1, is an error too (result 0,
// remainder 0).
[[nodiscard]] constexpr scaled x_over_n(scaled x, int32_t n, bool& arith_error, int32_t& remainder) {
  if (n == 0) {
    arith_error = true;
    remainder = x;
    return 0;
  }
  int64_t wx = x;
  int64_t wn = n;
  bool negative = false;
  if (wn < 0) {
    wx = -wx;
    wn = -wn;
    negative = true;
  }
  int64_t quotient = 0;
  int64_t rest = 0;
  if (wx >= 0) {
    quotient = wx / wn;
    rest = wx % wn;
  } else {
    quotient = -((-wx) / wn);
    rest = -((-wx) % wn);
  }
  if (negative) {
    rest = -rest;
  }
  if (quotient > INT32_MAX) {
    arith_error = true;
    remainder = 0;
    return 0;
  }
  remainder = static_cast<int32_t>(rest);
  return static_cast<scaled>(quotient);
}

// x * n / d exactly, truncated toward zero, for 0 <= n <= 65536 and d > 0; remainder takes the
// sign of x. A result of 2^30 or more is an error whose value is the published program's
// intermediate u (modulo 2^32). d = 0 (outside the published domain) is an error with result 0
// and remainder 0 instead of a division by zero.
[[nodiscard]] constexpr scaled xn_over_d(scaled x, int32_t n, int32_t d, bool& arith_error,
                                         int32_t& remainder) {
  if (d == 0) {
    arith_error = true;
    remainder = 0;
    return 0;
  }
  bool const positive = x >= 0;
  int64_t const ax = positive ? int64_t{x} : -int64_t{x};
  int64_t const t = (ax % 32768) * n;
  int64_t u = (ax / 32768) * n + (t / 32768);
  int64_t const v = (u % d) * 32768 + (t % 32768);
  if (u / d >= 32768) {
    arith_error = true;
  } else {
    u = 32768 * (u / d) + (v / d);
  }
  if (positive) {
    remainder = static_cast<int32_t>(v % d);
    return static_cast<scaled>(u);
  }
  remainder = static_cast<int32_t>(-(v % d));
  return static_cast<scaled>(-u);
}

// n * x + y when the result stays within +-max_answer; otherwise an error and 0. n = 0 gives y.
[[nodiscard]] constexpr int32_t mult_and_add(int32_t n, int32_t x, int32_t y, int32_t max_answer,
                                             bool& arith_error) {
  int64_t wn = n;
  int64_t wx = x;
  int64_t const wy = y;
  int64_t const wmax = max_answer;
  if (wn < 0) {
    wx = -wx;
    wn = -wn;
  }
  if (wn == 0) {
    return y;
  }
  if (wx <= (wmax - wy) / wn && -wx <= (wmax + wy) / wn) {
    return static_cast<int32_t>(wn * wx + wy);
  }
  arith_error = true;
  return 0;
}

// n * x + y within +-(2^30 - 1), the range of dimensions.
[[nodiscard]] constexpr scaled nx_plus_y(int32_t n, scaled x, scaled y, bool& arith_error) {
  return mult_and_add(n, x, y, 07777777777, arith_error);
}

// n * x within +-(2^31 - 1).
[[nodiscard]] constexpr int32_t mult_integers(int32_t n, int32_t x, bool& arith_error) {
  return mult_and_add(n, x, 0, 017777777777, arith_error);
}

// x * y wrapping around at 32 bits as two's complement hardware does (see wrapping_add).
[[nodiscard]] constexpr int32_t wrapping_mul(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
}

// The badness of stretching or shrinking by t when the total stretch or shrink is s: about
// 100 (t / s)^3, at most inf_bad. The published algorithm expects t >= 0; a negative t (a page
// total past 2^31 sp wraps round, and its distance from the goal with it) gives what tex gives,
// whose products wrap at 32 bits and whose last division rounds down (compared with pdftex's
// page traces on such pages), without undefined behaviour. For t >= 0 nothing wraps and
// rounding down is the published truncation.
[[nodiscard]] constexpr int32_t badness(scaled t, scaled s) {
  if (t == 0) {
    return 0;
  }
  if (s <= 0) {
    return inf_bad;
  }
  int32_t r = 0;
  if (t <= 7230584) {
    r = wrapping_mul(t, 297) / s;
  } else if (s >= 1663497) {
    r = t / (s / 297);
  } else {
    r = t;
  }
  if (r > 1290) {
    return inf_bad;
  }
  int64_t const cube = static_cast<int64_t>(wrapping_mul(wrapping_mul(r, r), r)) + 0400000;
  int32_t const wrapped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(cube)));
  // Rounded down (toward minus infinity), as an arithmetic shift rounds.
  return wrapped >= 0 ? wrapped / 01000000
                      : static_cast<int32_t>(-((-static_cast<int64_t>(wrapped) + 0777777) / 01000000));
}

// e-TeX: x + y, or x - y when negative, within +-max_answer; otherwise an error and 0.
[[nodiscard]] constexpr int32_t add_or_sub(int32_t x, int32_t y, int32_t max_answer, bool negative,
                                           bool& arith_error) {
  int64_t const wx = x;
  int64_t wy = y;
  int64_t const wmax = max_answer;
  if (negative) {
    wy = -wy;
  }
  bool fits = false;
  if (wx >= 0) {
    fits = wy <= wmax - wx;
  } else {
    fits = wy >= -wmax - wx;
  }
  if (!fits) {
    arith_error = true;
    return 0;
  }
  return static_cast<int32_t>(wx + wy);
}

// e-TeX: n / d rounded to the nearest integer, halves away from zero; d = 0 is an error and 0.
[[nodiscard]] constexpr int32_t quotient(int32_t n, int32_t d, bool& arith_error) {
  if (d == 0) {
    arith_error = true;
    return 0;
  }
  int64_t wn = n;
  int64_t wd = d;
  bool negative = false;
  if (wd < 0) {
    wd = -wd;
    negative = true;
  }
  if (wn < 0) {
    wn = -wn;
    negative = !negative;
  }
  int64_t a = wn / wd;
  int64_t const r = wn - a * wd;
  if (2 * r >= wd) {
    ++a;
  }
  if (negative) {
    a = -a;
  }
  if (a > INT32_MAX) { // only -2^31 / -1 gets here
    arith_error = true;
    return 0;
  }
  return static_cast<int32_t>(a);
}

// e-TeX: x * n / d rounded to the nearest integer (halves away from zero) without intermediate
// overflow; d = 0 or a result beyond +-max_answer is an error and 0.
[[nodiscard]] constexpr int32_t fract(int32_t x, int32_t n, int32_t d, int32_t max_answer,
                                      bool& arith_error) {
  if (d == 0) {
    arith_error = true;
    return 0;
  }
  bool negative = false;
  int64_t wx = x;
  int64_t wn = n;
  int64_t wd = d;
  int64_t const wmax = max_answer;
  if (wd < 0) {
    wd = -wd;
    negative = !negative;
  }
  if (wx < 0) {
    wx = -wx;
    negative = !negative;
  } else if (wx == 0) {
    return 0;
  }
  if (wn < 0) {
    wn = -wn;
    negative = !negative;
  }
  int64_t a = 0;
  int64_t t = wn / wd;
  if (t > wmax / wx) {
    arith_error = true;
    return 0;
  }
  a = t * wx;
  wn = wn - t * wd;
  if (wn != 0) {
    t = wx / wd;
    if (t > (wmax - a) / wn) {
      arith_error = true;
      return 0;
    }
    a = a + t * wn;
    wx = wx - t * wd;
    if (wx != 0) {
      if (wx < wn) {
        int64_t const swap = wx;
        wx = wn;
        wn = swap;
      }
      // Now 0 < n <= x < d: f = floor(x n / d + 1/2) by doubling, without overflow.
      int64_t f = 0;
      int64_t r = (wd / 2) - wd;
      int64_t const h = -r;
      for (;;) {
        if (wn % 2 != 0) {
          r = r + wx;
          if (r >= 0) {
            r = r - wd;
            ++f;
          }
        }
        wn = wn / 2;
        if (wn == 0) {
          break;
        }
        if (wx < h) {
          wx = wx + wx;
        } else {
          int64_t const step = wx - wd;
          wx = step + wx;
          f = f + wn;
          if (wx < wn) {
            if (wx == 0) {
              break;
            }
            int64_t const swap = wx;
            wx = wn;
            wn = swap;
          }
        }
      }
      if (f > wmax - a) {
        arith_error = true;
        return 0;
      }
      a = a + f;
    }
  }
  if (negative) {
    a = -a;
  }
  return static_cast<int32_t>(a);
}

// Sums and differences of 32-bit integers that wrap around as two's complement hardware does
// (and as tex's own arithmetic does), for the sums of dimensions that TeX never checks (the page
// builder's totals, the packagers' and the line breaker's widths, vsplit's heights, positions
// at ship-out): material beyond 2^31 sp must not be undefined behaviour.
[[nodiscard]] constexpr int32_t wrapping_add(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}
[[nodiscard]] constexpr int32_t wrapping_sub(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}

// x += y, x -= y and -x, wrapping around as wrapping_add does.
constexpr void wrapping_add_to(int32_t& x, int32_t y) { x = wrapping_add(x, y); }
constexpr void wrapping_sub_from(int32_t& x, int32_t y) { x = wrapping_sub(x, y); }
[[nodiscard]] constexpr int32_t wrapping_neg(int32_t x) { return wrapping_sub(0, x); }

// The absolute value of a 32-bit integer; -2^31 stays -2^31 (as in two's complement hardware)
// instead of being undefined.
[[nodiscard]] constexpr int32_t abs(int32_t n) {
  if (n >= 0 || n == INT32_MIN) {
    return n;
  }
  return -n;
}

// A double rounded to a 32-bit integer, halves away from zero. Values beyond the 32-bit range
// saturate and NaN gives 0: converting them directly would be undefined.
[[nodiscard]] constexpr int32_t pround(double v) {
  if (v != v) {
    return 0;
  }
  double const shifted = v >= 0 ? v + 0.5 : v - 0.5;
  if (shifted >= 2147483647.0) {
    return INT32_MAX;
  }
  if (shifted <= -2147483648.0) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(shifted);
}

} // namespace hxt::scaled
