// The engine host's unit conversions, shared by file access, fonts, page output and the engine.
//
// Engine lengths are scaled points (1/65536 of a TeX point); page geometry and the platform's
// drawing use big points. These are the only conversions between the two.
#pragma once

#include <cstdint>
#include <string>

namespace hxt {

// Scaled points to big points: 72 / 72.27 / 65536 per scaled point.
inline double pdfFromDvi(double scaledPoints) { return scaledPoints * 1.5201782378580227e-05; }

// Big points to scaled points (about 65781.76 per big point). Callers that store the result as an
// integer truncate toward zero.
inline double pdfToDvi(double bigPoints) { return bigPoints * 1670856704000.0105 / 2.54e7; }

// x * n / d as TeX computes it in its arithmetic on 15-bit halves, without the remainder; the
// result takes the sign of x. Used where fonts scale their metrics to a requested size.
int64_t xnoverdIgnoreRemainder(int64_t x, int64_t n, int64_t d);

// A length in scaled points as TeX prints it, in points without the unit: a sign, the whole
// points, a full stop and the fewest decimals (at least one) that read back as the same length
// ("10.0", "9.96265", "-0.5").
std::string scaledPointsText(int64_t scaledPoints);

} // namespace hxt
