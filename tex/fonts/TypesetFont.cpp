// hxt::TypesetFont: identity, the parameter table and its snapshot form.
#include "tex/fonts/TypesetFont.h"

#include <algorithm>
#include <vector>

#include "common/core/Serialise.h"
#include "tex/host/SavedImage.h"
#include "tex/host/TexUnits.h"

namespace hxt {

namespace {

// Parameter entries read from a snapshot image at once.
constexpr size_t kParameterBlock = 512;

} // namespace

std::shared_ptr<hxc::BaseError<>> TypesetFont::init(TypesetFontIdentifier const& identifier) {
  _resolvedIdentifier = identifier;
  return nullptr;
}

int64_t TypesetFont::getParameter(uint64_t n) const {
  return n < _parameters.size() ? _parameters[n] : 0;
}

bool TypesetFont::setParameter(uint64_t n, int64_t v) {
  if (n > kMaximumParameterNumber) {
    return false;
  }
  if (n >= _parameters.size()) {
    _parameters.resize(n + 1, 0);
  }
  _parameters[n] = static_cast<int32_t>(v);
  return true;
}

bool TypesetFont::setParameters(int32_t const* values, uint64_t count) {
  if (count > kMaximumParameterNumber) {
    return false;
  }
  if (count >= _parameters.size()) {
    _parameters.resize(count + 1, 0);
  }
  std::copy(values, values + count, _parameters.begin() + 1);
  return true;
}

int64_t TypesetFont::numberOfParameters() const {
  return static_cast<int64_t>(_parameters.size()) - 1;
}

void TypesetFont::resetForRun() {
  _parameters.clear();
  loadDefaultParameters();
}

void TypesetFont::releaseParameters() {
  std::vector<int32_t>().swap(_parameters);
  loadDefaultParameters();
}

double TypesetFont::postscriptCharacterAdvance(char32_t c) {
  return pdfFromDvi(static_cast<double>(texMetricsForCharacter(c).width));
}

double TypesetFont::postscriptCharacterHeight(char32_t c) {
  return pdfFromDvi(static_cast<double>(texMetricsForCharacter(c).height));
}

std::shared_ptr<hxc::BaseError<>> TypesetFont::serialiseTo(hxc::Writer& writer) const {
  if (hxc::writeBinary(static_cast<uint64_t>(_parameters.size()), writer)) {
    return hxc::makeError("TypesetFont::serialiseTo: unable to write parameter table size");
  }
  // Each entry as a little-endian 64-bit integer, the table in one write: the tables that
  // expl3's integer arrays keep in font parameters run to hundreds of thousands of entries, and
  // every live run saves and restores them.
  std::vector<uint8_t> bytes(_parameters.size() * 8);
  for (size_t k = 0; k < _parameters.size(); ++k) {
    auto const value = static_cast<uint64_t>(static_cast<int64_t>(_parameters[k]));
    for (size_t b = 0; b < 8; ++b) {
      bytes[k * 8 + b] = static_cast<uint8_t>(value >> (8 * b));
    }
  }
  if (!bytes.empty() && !writer.writeData(bytes.data(), bytes.size())) {
    return hxc::makeError("TypesetFont::serialiseTo: unable to write parameter entry");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> TypesetFont::restoreFrom(hxc::Reader& reader) {
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError("TypesetFont::restoreFrom: unable to read parameter table size");
  }
  // Nothing reserved from the count: a damaged count fails when the input runs out, with the
  // entries read until then in place. A snapshot image is read a block at a time, any other
  // reader an entry at a time.
  auto* const image = dynamic_cast<SavedImageReader*>(&reader);
  uint8_t block[kParameterBlock * 8];
  for (uint64_t slot = 0; slot < count;) {
    auto const wanted = static_cast<size_t>(std::min<uint64_t>(image ? kParameterBlock : 1, count - slot));
    size_t read = 0;
    if (image) {
      read = static_cast<size_t>(image->readAvailable(block, wanted * 8) / 8);
    } else if (reader.readData(block, 8)) {
      read = 1;
    }
    for (size_t k = 0; k < read; ++k, ++slot) {
      uint64_t value = 0;
      for (size_t b = 0; b < 8; ++b) {
        value |= static_cast<uint64_t>(block[k * 8 + b]) << (8 * b);
      }
      auto const entry = static_cast<int32_t>(static_cast<int64_t>(value));
      if (slot < _parameters.size()) {
        _parameters[static_cast<size_t>(slot)] = entry;
      } else {
        _parameters.push_back(entry);
      }
    }
    if (read < wanted) {
      return hxc::makeError("TypesetFont::restoreFrom: unable to read parameter entry");
    }
  }
  _parameters.resize(count);
  return nullptr;
}

} // namespace hxt
