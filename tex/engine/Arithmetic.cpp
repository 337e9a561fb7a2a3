// HXTexCore's scaled-arithmetic procedures: the published program's arithmetic with e-TeX's
// additions, over the engine's arith_error, remainder and dig. Run on the engine's job thread.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "tex/engine/ScaledArithmetic.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

int32_t HXTexCore::half(int32_t x) {
  return scaled::half(x);
}

int32_t HXTexCore::round_decimals(int32_t k) {
  // dig holds at most 17 significant digits in the published program; a larger k would read
  // past the array.
  int32_t const capped = std::min<int32_t>(k, static_cast<int32_t>(std::size(st().dig)));
  return scaled::round_decimals(st().dig, capped);
}

int32_t HXTexCore::x_over_n(int32_t x, int32_t n) {
  return scaled::x_over_n(x, n, st().arith_error, st().remainder);
}

int32_t HXTexCore::xn_over_d(int32_t x, int32_t n, int32_t d) {
  return scaled::xn_over_d(x, n, d, st().arith_error, st().remainder);
}

int32_t HXTexCore::nx_plus_y(int32_t n, int32_t x, int32_t y) {
  return scaled::nx_plus_y(n, x, y, st().arith_error);
}

int32_t HXTexCore::mult_integers(int32_t n, int32_t x) {
  return scaled::mult_integers(n, x, st().arith_error);
}

int32_t HXTexCore::mult_and_add(int32_t n, int32_t x, int32_t y, int32_t max_answer) {
  return scaled::mult_and_add(n, x, y, max_answer, st().arith_error);
}

int32_t HXTexCore::badness(int32_t t, int32_t s) {
  return scaled::badness(t, s);
}

int32_t HXTexCore::add_or_sub(int32_t x, int32_t y, int32_t max_answer, bool negative) {
  return scaled::add_or_sub(x, y, max_answer, negative, st().arith_error);
}

int32_t HXTexCore::quotient(int32_t n, int32_t d) {
  return scaled::quotient(n, d, st().arith_error);
}

int32_t HXTexCore::fract(int32_t x, int32_t n, int32_t d, int32_t max_answer) {
  return scaled::fract(x, n, d, max_answer, st().arith_error);
}

int32_t HXTexCore::abs(int32_t n) {
  return scaled::abs(n);
}

int64_t HXTexCore::abs(int64_t n) {
  return n == INT64_MIN ? n : std::llabs(n);
}

double HXTexCore::abs(double v) {
  return std::fabs(v);
}

int32_t HXTexCore::pround(double v) {
  return scaled::pround(v);
}

} // namespace hxt
