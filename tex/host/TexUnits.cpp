// The engine host's arithmetic helpers.
#include "tex/host/TexUnits.h"

namespace hxt {

int64_t xnoverdIgnoreRemainder(int64_t x, int64_t n, int64_t d) {
  bool const negative = x < 0;
  int64_t const a = negative ? -x : x;
  int64_t const t = (a % 32768) * n;
  int64_t u = (a / 32768) * n + t / 32768;
  int64_t result;
  if (u / d > 32767) {
    result = u;
  } else {
    // Long division in base 32768: for x = 100000, n = 3, d = 2, u is 9 and t is 5088, giving 4 *
    // 32768 + 37856 / 2 = 150000.
    result = (u / d) * 32768 + ((u % d) * 32768 + t % 32768) / d;
  }
  return negative ? -result : result;
}

std::string scaledPointsText(int64_t scaledPoints) {
  constexpr int64_t kUnity = 65536;
  std::string text;
  // Unsigned, so that the most negative value negates.
  uint64_t value = static_cast<uint64_t>(scaledPoints);
  if (scaledPoints < 0) {
    text += '-';
    value = 0 - value;
  }
  text += std::to_string(value / kUnity);
  text += '.';
  uint64_t rest = 10 * (value % kUnity) + 5;
  uint64_t delta = 10;
  do {
    if (delta > kUnity) {
      // Reached only for a fifth decimal, where rest exceeds 100000, so the unsigned subtraction
      // cannot wrap; delta then passes any possible rest and the loop ends.
      rest = rest + 0100000 - 50000; // round the last digit
    }
    text += static_cast<char>('0' + rest / kUnity);
    rest = 10 * (rest % kUnity);
    delta *= 10;
  } while (rest > delta);
  return text;
}

} // namespace hxt
