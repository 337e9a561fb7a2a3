// hxt::ColourStack: the colour specials' stack and the page background, with their snapshot form.
#include "tex/nodes/ColourStack.h"

#include <atomic>
#include <mutex>
#include <ostream>

#include "common/core/Reader.h"
#include "common/core/Streams.h"
#include "common/core/Writer.h"

namespace hxt {

// Keeps a stack of colours plus a separate page background, and can write both to a stream and
// restore them. Whatever alters the colours ends in _changed, which takes a new stamp from one
// process-wide atomic counter, so that results cached against an old stamp are dropped. The
// counter only has to hand out distinct numbers, not order other memory, so relaxed ordering is
// enough. fetch_add returns the earlier value, hence the + 1: the first change gets 1, and 0 stays
// with untouched stacks. Colour names are resolved separately, through a table shared by the
// process.
void ColourStack::_changed() {
  // Any thread may change its own stack: the numbers come from one counter of the process.
  static std::atomic<uint64_t> lastStamp{0};
  _stamp = lastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Takes a new stamp even when the stack was already empty, so differing stamps do not prove that
// the colours differ.
void ColourStack::reset() {
  _colours.clear();
  _backgroundSet = false;
  _changed();
}

void ColourStack::pushColour(hxc::Colour const& colour) {
  _colours.push_back(colour);
  _changed();
}

void ColourStack::popColour() {
  // Returns before _changed: nothing was removed, so the stamp and anything cached against it stay
  // valid.
  if (_colours.empty()) {
    hxc::cerr << "ColourStack::popColour: colourstack size is 0" << std::endl;
    return;
  }
  _colours.pop_back();
  _changed();
}

hxc::Colour ColourStack::currentColour() const {
  // Calling back() on an empty vector is undefined, so this case has to be answered first.
  if (_colours.empty()) {
    hxc::cerr << "ColourStack::popColour: colourstack size is 0" << std::endl;
    return hxc::Colour::black();
  }
  return _colours.back();
}

// No call to _changed here, as the stamp speaks for _colours alone.
void ColourStack::setBackground(hxc::Colour const& colour) {
  _backgroundColour = colour;
  _backgroundSet = true;
}

void ColourStack::clearBackground() { _backgroundSet = false; }

// The stamp is left out: two stacks given the same pushes are equal though their stamps differ.
// The stored background colour counts even while both flags are clear, so reset stacks can still
// be unequal if their last backgrounds differed.
bool ColourStack::operator==(ColourStack const& other) const {
  return _backgroundSet == other._backgroundSet && _backgroundColour == other._backgroundColour &&
         _colours == other._colours;
}

std::shared_ptr<hxc::BaseError<>> ColourStack::serialiseTo(hxc::Writer& writer) const {
  // writeBinary gives a value that tests true on failure.
  if (hxc::writeBinary(_backgroundSet, writer)) {
    return hxc::makeError("ColourStack::serialiseTo: unable to write backgroundSet flag");
  }
  // Written whether or not the flag is set, which keeps the layout the same in both cases and lets
  // the reader skip any test of the flag.
  if (auto error = _backgroundColour.serialiseTo(writer)) {
    return hxc::makeError("ColourStack::serialiseTo: unable to write background colour", error);
  }
  // The cast fixes the width at 64 bits whatever size_t is on the platform.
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

// Everything is read into locals first; the members are touched only once the last colour has
// arrived.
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
  // No space is reserved from count: a damaged value such as 2^60 would ask for the memory before
  // a single colour had been read.
  std::vector<hxc::Colour> colours;
  for (uint64_t index = 0; index < count; ++index) {
    hxc::Colour colour;
    if (auto error = colour.initWithReader(reader)) {
      return hxc::makeError("ColourStack::initWithReader: unable to read colour stack entry", error);
    }
    colours.push_back(colour);
  }
  // No step from here on reports an error, so the three fields change together. The stamp is not
  // part of the stored form; a restored stack takes a fresh one.
  _backgroundSet = backgroundSet;
  _backgroundColour = background;
  _colours = std::move(colours);
  _changed();
  return nullptr;
}

// ---- Named colours ----

namespace {

struct DviPsColour {
  char const* name;
  double cyan, magenta, yellow, black;
};

} // namespace

// Assigns through operator[], so a name already in the table gets the value given here.
void addDviPsNames(std::map<hxc::String, hxc::Colour>& table) {
  static constexpr DviPsColour kColours[] = {
      {"greenyellow", 0.15, 0, 0.69, 0},
      {"yellow", 0, 0, 1, 0},
      {"goldenrod", 0, 0.1, 0.84, 0},
      {"dandelion", 0, 0.29, 0.84, 0},
      {"apricot", 0, 0.32, 0.52, 0},
      {"peach", 0, 0.5, 0.7, 0},
      {"melon", 0, 0.46, 0.5, 0},
      {"yelloworange", 0, 0.42, 1, 0},
      {"orange", 0, 0.61, 0.87, 0},
      {"burntorange", 0, 0.51, 1, 0},
      {"bittersweet", 0, 0.75, 1, 0.24},
      {"redorange", 0, 0.77, 0.87, 0},
      {"mahogany", 0, 0.85, 0.87, 0.35},
      {"maroon", 0, 0.87, 0.68, 0.32},
      {"brickred", 0, 0.89, 0.94, 0.28},
      {"red", 0, 1, 1, 0},
      {"orangered", 0, 1, 0.5, 0},
      {"rubinered", 0, 1, 0.13, 0},
      {"wildstrawberry", 0, 0.96, 0.39, 0},
      {"salmon", 0, 0.53, 0.38, 0},
      {"carnationpink", 0, 0.63, 0, 0},
      {"magenta", 0, 1, 0, 0},
      {"violetred", 0, 0.81, 0, 0},
      {"rhodamine", 0, 0.82, 0, 0},
      {"mulberry", 0.34, 0.9, 0, 0.02},
      {"redviolet", 0.07, 0.9, 0, 0.34},
      {"fuchsia", 0.47, 0.91, 0, 0.08},
      {"lavender", 0, 0.48, 0, 0},
      {"thistle", 0.12, 0.59, 0, 0},
      {"orchid", 0.32, 0.64, 0, 0},
      {"darkorchid", 0.4, 0.8, 0.2, 0},
      {"purple", 0.45, 0.86, 0, 0},
      {"plum", 0.5, 1, 0, 0},
      {"violet", 0.79, 0.88, 0, 0},
      {"royalpurple", 0.75, 0.9, 0, 0},
      {"blueviolet", 0.86, 0.91, 0, 0.04},
      {"periwinkle", 0.57, 0.55, 0, 0},
      {"cadetblue", 0.62, 0.57, 0.23, 0},
      {"cornflowerblue", 0.65, 0.13, 0, 0},
      {"midnightblue", 0.98, 0.13, 0, 0.43},
      {"navyblue", 0.94, 0.54, 0, 0},
      {"royalblue", 1, 0.5, 0, 0},
      {"blue", 1, 1, 0, 0},
      {"cerulean", 0.94, 0.11, 0, 0},
      {"cyan", 1, 0, 0, 0},
      {"processblue", 0.96, 0, 0, 0},
      {"skyblue", 0.62, 0, 0.12, 0},
      {"turquoise", 0.85, 0, 0.2, 0},
      {"tealblue", 0.86, 0, 0.34, 0.02},
      {"aquamarine", 0.82, 0, 0.3, 0},
      {"bluegreen", 0.85, 0, 0.33, 0},
      {"emerald", 1, 0, 0.5, 0},
      {"junglegreen", 0.99, 0, 0.52, 0},
      {"seagreen", 0.69, 0, 0.5, 0},
      {"green", 1, 0, 1, 0},
      {"forestgreen", 0.91, 0, 0.88, 0.12},
      {"pinegreen", 0.92, 0, 0.59, 0.25},
      {"limegreen", 0.5, 0, 1, 0},
      {"yellowgreen", 0.44, 0, 0.74, 0},
      {"springgreen", 0.26, 0, 0.76, 0},
      {"olivegreen", 0.64, 0, 0.95, 0.4},
      {"rawsienna", 0, 0.72, 1, 0.45},
      {"sepia", 0, 0.83, 1, 0.7},
      {"brown", 0, 0.81, 1, 0.6},
      {"tan", 0.14, 0.42, 0.56, 0},
  };
  for (DviPsColour const& entry : kColours) {
    // The fourth number is the black component, not an opacity: "sepia" is 0, 0.83, 1 with 0.7
    // black.
    table[hxc::String(entry.name)] = hxc::Colour::CMYK(entry.cyan, entry.magenta, entry.yellow, entry.black);
  }
}

// The keys are stored in lower case and only the requested name is folded, so "NavyBlue" finds
// "navyblue". A key added with a capital letter could not be found.
bool ColourStack::interpretNamedColourConstant(hxc::String const& name, hxc::Colour& colour) {
  // Built once for the process; read-only afterwards, so lookups need no lock.
  static std::once_flag built;
  static std::map<hxc::String, hxc::Colour> table;
  // Threads that arrive during the build wait here until it has finished, so none of them searches
  // a half-filled table.
  std::call_once(built, [] {
    table[hxc::String("black")] = hxc::Colour(0.0);
    table[hxc::String("white")] = hxc::Colour(1.0);
    table[hxc::String("gray")] = hxc::Colour(0.5);
    addDviPsNames(table);
  });
  // find, unlike operator[], adds no entry for an unknown name; an insertion here would be an
  // unguarded write to a table other threads are reading.
  auto const found = table.find(name.lowercase());
  if (found == table.end()) {
    return false;
  }
  colour = found->second;
  return true;
}

} // namespace hxt
