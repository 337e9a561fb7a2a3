// hxt::TypesetFont: identity, the parameter table and its snapshot form.
#include "tex/fonts/TypesetFont.h"

#include <algorithm>

#include "common/core/Serialise.h"
#include "tex/host/TexUnits.h"

namespace hxt {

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
  for (int32_t value : _parameters) {
    if (hxc::writeBinary(static_cast<int64_t>(value), writer)) {
      return hxc::makeError("TypesetFont::serialiseTo: unable to write parameter entry");
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> TypesetFont::restoreFrom(hxc::Reader& reader) {
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError("TypesetFont::restoreFrom: unable to read parameter table size");
  }
  for (uint64_t slot = 0; slot < count; ++slot) {
    auto [value, valueError] = hxc::readBinary<int64_t>(reader);
    if (valueError) {
      return hxc::makeError("TypesetFont::restoreFrom: unable to read parameter entry");
    }
    if (slot < _parameters.size()) {
      _parameters[slot] = static_cast<int32_t>(value);
    } else {
      _parameters.push_back(static_cast<int32_t>(value));
    }
  }
  _parameters.resize(count);
  return nullptr;
}

} // namespace hxt
