// hxc::Colour: concrete and semantic colours, their binary form, and the process-wide
// semantic-colour resolver with its installation protocol.
//
// The resolver pointer is read without a lock. To let the installer destroy a resolver it
// has just replaced, readers announce themselves in one of two in-flight counters chosen by
// an epoch; the installer swaps the pointer, flips the epoch and waits for the old epoch's
// counter to drain. Readers never wait; only installation (rare: once at start-up in the
// application, a few times in tests) does.
#include "common/core/Colour.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>
#include <thread>

#include "common/core/CharacterSet.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace hxc {

namespace {

std::atomic<SemanticColourResolver*> gResolver{nullptr};
std::atomic<uint64_t> gResolverEpoch{0};
std::atomic<int64_t> gResolverReaders[2] = {0, 0};
std::mutex gResolverInstallMutex; // serialises installers, so epochs flip one at a time
thread_local int tResolverDepth = 0; // calls into a resolver active on this thread

// Keeps the resolver that was current when it was made from being reported replaced until it
// goes away. Any number may nest on one thread.
class ResolverReadScope {
public:
  ResolverReadScope() {
    for (;;) {
      uint64_t const epoch = gResolverEpoch.load();
      gResolverReaders[epoch & 1].fetch_add(1);
      // An installer that flipped the epoch meanwhile may already have found the counter
      // empty: count in the new epoch instead.
      if (gResolverEpoch.load() == epoch) {
        _slot = epoch & 1;
        break;
      }
      gResolverReaders[epoch & 1].fetch_sub(1);
    }
    ++tResolverDepth;
  }
  ~ResolverReadScope() {
    --tResolverDepth;
    gResolverReaders[_slot].fetch_sub(1);
  }
  ResolverReadScope(ResolverReadScope const&) = delete;
  ResolverReadScope& operator=(ResolverReadScope const&) = delete;

private:
  uint64_t _slot = 0;
};

Colour fallbackColour(SemanticColour colour) {
  if (colour == SemanticColour::BasicBackground) {
    return Colour(1.0, 1.0, 1.0, 1.0);
  }
  return Colour(0.0, 0.0, 0.0, 1.0);
}

double clampUnit(double value) {
  if (!(value > 0.0)) {
    return 0.0; // also NaN
  }
  return value > 1.0 ? 1.0 : value;
}

uint32_t channelByte(double component) {
  double const scaled = std::round(component * 255.0);
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9223372036854775808.0) {
    // Beyond 2^63 every double is a multiple of 256, so its low byte is 0 anyway.
    return 0;
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) & 0xFFu);
}

// -1 when a sorts first, 1 when b does, 0 when level; NaN sorts after every number.
int compareComponent(double a, double b) {
  if (a < b) {
    return -1;
  }
  if (b < a) {
    return 1;
  }
  bool const aNaN = std::isnan(a);
  bool const bNaN = std::isnan(b);
  if (aNaN == bNaN) {
    return 0;
  }
  return aNaN ? 1 : -1;
}

bool writeLittleEndian(Writer& writer, uint64_t value, unsigned width) {
  uint8_t bytes[8];
  for (unsigned i = 0; i < width; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return writer.writeData(bytes, width);
}

bool readLittleEndian64(Reader& reader, uint64_t& value) {
  uint8_t bytes[8];
  if (!reader.readData(bytes, sizeof bytes)) {
    return false;
  }
  value = 0;
  for (unsigned i = 0; i < 8; ++i) {
    value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  }
  return true;
}

bool readDouble(Reader& reader, double& value) {
  uint64_t bits = 0;
  if (!readLittleEndian64(reader, bits)) {
    return false;
  }
  value = std::bit_cast<double>(bits);
  return true;
}

// The value of a lower-case hexadecimal digit, or -1.
int hexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') {
    return static_cast<int>(c - U'0');
  }
  if (c >= U'a' && c <= U'f') {
    return static_cast<int>(c - U'a') + 10;
  }
  return -1;
}

} // namespace

Colour const& Colour::black() {
  static Colour const kBlack(0.0, 0.0, 0.0, 1.0);
  return kBlack;
}

Colour Colour::semantic(SemanticColour colour) {
  Colour result;
  result._drawFromSemantic = true;
  result._semanticColour = colour;
  return result;
}

Colour Colour::CMYK(double cyan, double magenta, double yellow, double key) {
  double const white = 1.0 - clampUnit(key);
  return Colour((1.0 - clampUnit(cyan)) * white, (1.0 - clampUnit(magenta)) * white,
                (1.0 - clampUnit(yellow)) * white, 1.0);
}

std::pair<Colour, std::shared_ptr<BaseError<>>> Colour::parseHexColour(String const& text) {
  String const digits = text.lowercase().stringByTrimming(CharacterSet::whitespaceNewlineSet());
  uint64_t const length = digits.length();
  if (length != 6 && length != 8) {
    return {Colour(), makeError("Colour::parseHexColour: wrong length string")};
  }
  double components[4] = {0.0, 0.0, 0.0, 255.0};
  for (uint64_t pair = 0; pair < length / 2; ++pair) {
    int const high = hexDigitValue(digits.at(2 * pair));
    int const low = hexDigitValue(digits.at(2 * pair + 1));
    if (high < 0 || low < 0) {
      return {Colour(), makeError("Colour::parseHexColour: bad chars in hex string")};
    }
    components[pair] = static_cast<double>(high * 16 + low);
  }
  return {Colour(components[0] / 255.0, components[1] / 255.0, components[2] / 255.0,
                 components[3] / 255.0),
          nullptr};
}

Colour Colour::resolved() const {
  if (!_drawFromSemantic) {
    return *this;
  }
  SemanticColour role = _semanticColour;
  if (role != SemanticColour::BasicBackground && role != SemanticColour::PrimaryForeground) {
    role = SemanticColour::PrimaryForeground;
  }
  ResolverReadScope scope;
  SemanticColourResolver* resolver = gResolver.load();
  if (resolver == nullptr) {
    return fallbackColour(role);
  }
  Colour answer = resolver->resolveSemanticColour(role);
  // A resolver must answer concretely; one that does not must not send us round in circles.
  return answer._drawFromSemantic ? fallbackColour(role) : answer;
}

double Colour::red() const { return _drawFromSemantic ? resolved()._red : _red; }
double Colour::green() const { return _drawFromSemantic ? resolved()._green : _green; }
double Colour::blue() const { return _drawFromSemantic ? resolved()._blue : _blue; }
double Colour::alpha() const { return _drawFromSemantic ? resolved()._alpha : _alpha; }

bool Colour::operator==(Colour const& other) const {
  Colour const a = resolved();
  Colour const b = other.resolved();
  return a._red == b._red && a._green == b._green && a._blue == b._blue && a._alpha == b._alpha;
}

bool Colour::operator<(Colour const& other) const {
  Colour const a = resolved();
  Colour const b = other.resolved();
  for (auto member : {&Colour::_red, &Colour::_green, &Colour::_blue, &Colour::_alpha}) {
    int const order = compareComponent(a.*member, b.*member);
    if (order != 0) {
      return order < 0;
    }
  }
  return false;
}

Colour Colour::colourWithAlpha(double alpha) const {
  Colour const base = resolved();
  return Colour(base._red, base._green, base._blue, alpha);
}

uint32_t Colour::rgba() const {
  Colour const c = resolved();
  return channelByte(c._red) << 24 | channelByte(c._green) << 16 | channelByte(c._blue) << 8 |
         channelByte(c._alpha);
}

std::shared_ptr<BaseError<>> Colour::serialiseTo(Writer& writer) const {
  if (!writeLittleEndian(writer, _drawFromSemantic ? 1 : 0, 1)) {
    return makeError("Colour::serialiseTo: failed to write drawFromSemantic");
  }
  if (_drawFromSemantic) {
    // Sign-extended from the 32 bits of the enumeration.
    int64_t const value = static_cast<int32_t>(_semanticColour);
    if (!writeLittleEndian(writer, static_cast<uint64_t>(value), 8)) {
      return makeError("Colour::serialiseTo: failed to write semantic colour");
    }
    return nullptr;
  }
  static char const* const kFailures[4] = {
      "Colour::serialiseTo: failed to write red", "Colour::serialiseTo: failed to write green",
      "Colour::serialiseTo: failed to write blue", "Colour::serialiseTo: failed to write alpha"};
  double const components[4] = {_red, _green, _blue, _alpha};
  for (int i = 0; i < 4; ++i) {
    if (!writeLittleEndian(writer, std::bit_cast<uint64_t>(components[i]), 8)) {
      return makeError(kFailures[i]);
    }
  }
  return nullptr;
}

std::shared_ptr<BaseError<>> Colour::initWithReader(Reader& reader) {
  uint8_t flag = 0;
  if (!reader.readData(&flag, 1)) {
    return makeError("Colour::initWithReader: failed to read draw from semantic");
  }
  _drawFromSemantic = flag != 0;
  if (_drawFromSemantic) {
    uint64_t value = 0;
    if (!readLittleEndian64(reader, value)) {
      return makeError("Colour::initWithReader: failed to read semantic enum");
    }
    _semanticColour = static_cast<SemanticColour>(static_cast<int32_t>(value & 0xFFFFFFFFu));
    return nullptr;
  }
  static char const* const kFailures[4] = {"Colour::initWithReader: failed to read red",
                                           "Colour::initWithReader: failed to read green",
                                           "Colour::initWithReader: failed to read blue",
                                           "Colour::initWithReader: failed to read alpha"};
  double* const components[4] = {&_red, &_green, &_blue, &_alpha};
  for (int i = 0; i < 4; ++i) {
    if (!readDouble(reader, *components[i])) {
      return makeError(kFailures[i]);
    }
  }
  return nullptr;
}

void Colour::setSemanticResolver(SemanticColourResolver* resolver) {
  std::lock_guard<std::mutex> lock(gResolverInstallMutex);
  gResolver.exchange(resolver);
  if (tResolverDepth > 0) {
    return; // inside a resolver: waiting for the old one would wait for ourselves
  }
  uint64_t const oldEpoch = gResolverEpoch.fetch_add(1);
  while (gResolverReaders[oldEpoch & 1].load() != 0) {
    std::this_thread::yield();
  }
}

} // namespace hxc
