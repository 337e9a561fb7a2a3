// hxt::ColourStack: the colour specials' stack and the page background, with their snapshot form.
#include "tex/nodes/ColourStack.h"

#include <ostream>

#include "common/core/Reader.h"
#include "common/core/Streams.h"
#include "common/core/Writer.h"

namespace hxt {

void ColourStack::reset() {
  _colours.clear();
  _backgroundSet = false;
}

void ColourStack::pushColour(hxc::Colour const& colour) { _colours.push_back(colour); }

void ColourStack::popColour() {
  if (_colours.empty()) {
    hxc::cerr << "ColourStack::popColour: colourstack size is 0" << std::endl;
    return;
  }
  _colours.pop_back();
}

hxc::Colour ColourStack::currentColour() const {
  if (_colours.empty()) {
    hxc::cerr << "ColourStack::currentColour: colourstack size is 0, using black" << std::endl;
    return hxc::Colour::black();
  }
  return _colours.back();
}

void ColourStack::setBackground(hxc::Colour const& colour) {
  _backgroundColour = colour;
  _backgroundSet = true;
}

void ColourStack::clearBackground() { _backgroundSet = false; }

bool ColourStack::operator==(ColourStack const& other) const {
  return _backgroundSet == other._backgroundSet && _backgroundColour == other._backgroundColour &&
         _colours == other._colours;
}

std::shared_ptr<hxc::BaseError<>> ColourStack::serialiseTo(hxc::Writer& writer) const {
  if (hxc::writeBinary(_backgroundSet, writer)) {
    return hxc::makeError("ColourStack::serialiseTo: unable to write backgroundSet flag");
  }
  if (auto error = _backgroundColour.serialiseTo(writer)) {
    return hxc::makeError("ColourStack::serialiseTo: unable to write background colour", error);
  }
  if (hxc::writeBinary(uint64_t(_colours.size()), writer)) {
    return hxc::makeError("ColourStack::serialiseTo: unable to write colour stack size");
  }
  for (hxc::Colour const& colour : _colours) {
    if (auto error = colour.serialiseTo(writer)) {
      return hxc::makeError("ColourStack::serialiseTo: unable to write colour stack entry", error);
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> ColourStack::initWithReader(hxc::Reader& reader) {
  auto const [backgroundSet, flagError] = hxc::readBinary<bool>(reader);
  if (flagError) {
    return hxc::makeError("ColourStack::initWithReader: unable to read backgroundSet flag");
  }
  hxc::Colour background;
  if (auto error = background.initWithReader(reader)) {
    return hxc::makeError("ColourStack::initWithReader: unable to read background colour", error);
  }
  auto const [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError("ColourStack::initWithReader: unable to read colour stack size");
  }
  std::vector<hxc::Colour> colours;
  for (uint64_t index = 0; index < count; ++index) {
    hxc::Colour colour;
    if (auto error = colour.initWithReader(reader)) {
      return hxc::makeError("ColourStack::initWithReader: unable to read colour stack entry", error);
    }
    colours.push_back(colour);
  }
  _backgroundSet = backgroundSet;
  _backgroundColour = background;
  _colours = std::move(colours);
  return nullptr;
}

} // namespace hxt
