// Builds small TFM files byte by byte for the TFM tests: a valid two-character font by default,
// which each test bends into the case it needs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/Data.h"

namespace hxt::test {

struct TFMBuilder {
  using Quad = std::array<uint8_t, 4>;

  static constexpr int32_t kOne = 1 << 20; // a fix_word of 1.0

  uint32_t bc = 'A';
  uint32_t ec = 'B';
  uint32_t lh = 2;
  int32_t designSize = 10 * kOne;
  // Per character from bc: width index, height/depth indices, italic index and tag, remainder.
  std::vector<Quad> charInfo{{1, 0x11, 0, 0}, {2, 0x10, 0, 0}};
  std::vector<int32_t> widths{0, kOne / 2, kOne / 4};
  std::vector<int32_t> heights{0, kOne * 7 / 10};
  std::vector<int32_t> depths{0, kOne / 5};
  std::vector<int32_t> italics{0};
  std::vector<Quad> ligKern;
  std::vector<int32_t> kerns;
  std::vector<Quad> extensibles;
  std::vector<int32_t> parameters{0, kOne / 3, kOne / 6, kOne / 9, kOne * 43 / 100, kOne, kOne / 9};
  int32_t lengthAdjustment = 0; // added to the lf the tables give
  uint32_t trailingBytes = 0;   // bytes after the declared length
  uint32_t cutBytes = 0;        // bytes taken off the end

  // The character at code c (which must lie in bc..ec).
  Quad& info(uint32_t c) { return charInfo.at(c - bc); }

  std::shared_ptr<hxc::Data> data() const {
    std::vector<uint8_t> out;
    auto two = [&](uint32_t v) {
      out.push_back(uint8_t(v >> 8));
      out.push_back(uint8_t(v));
    };
    auto four = [&](uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(v >> shift));
      }
    };
    auto words = [&](std::vector<int32_t> const& values) {
      for (int32_t v : values) {
        four(uint32_t(v));
      }
    };
    auto quads = [&](std::vector<Quad> const& values) {
      for (Quad const& q : values) {
        out.insert(out.end(), q.begin(), q.end());
      }
    };
    uint32_t const lf = 6 + lh + uint32_t(charInfo.size()) + uint32_t(widths.size() + heights.size() +
                        depths.size() + italics.size() + ligKern.size() + kerns.size() +
                        extensibles.size() + parameters.size()) + uint32_t(lengthAdjustment);
    for (uint32_t v : {lf, lh, bc, ec, uint32_t(widths.size()), uint32_t(heights.size()),
                       uint32_t(depths.size()), uint32_t(italics.size()), uint32_t(ligKern.size()),
                       uint32_t(kerns.size()), uint32_t(extensibles.size()), uint32_t(parameters.size())}) {
      two(v);
    }
    four(0x12345678); // check sum
    four(uint32_t(designSize));
    for (uint32_t i = 2; i < lh; ++i) {
      four(0);
    }
    quads(charInfo);
    words(widths);
    words(heights);
    words(depths);
    words(italics);
    quads(ligKern);
    words(kerns);
    quads(extensibles);
    words(parameters);
    out.insert(out.end(), trailingBytes, 0xAB);
    out.resize(out.size() - std::min<size_t>(cutBytes, out.size()));
    return std::make_shared<hxc::Data>(out.data(), out.size());
  }
};

} // namespace hxt::test
