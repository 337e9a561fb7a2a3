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
    result = (u / d) * 32768 + ((u % d) * 32768 + t % 32768) / d;
  }
  return negative ? -result : result;
}

} // namespace hxt
