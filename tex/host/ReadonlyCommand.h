// hxt::ReadonlyCommand: an extension primitive of the engine that behaves like an internal
// quantity (as \lastpenalty does): it may take a fixed list of numeric arguments and yields an
// integer or a dimension wherever TeX reads one; it cannot be assigned.
//
// Ownership: held by the engine core through shared pointers, registered under commandName.
// Threads: called on the engine's run thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/String.h"

namespace hxt {

class ReadonlyCommand {
public:
  // What the engine scans for each parameter, in order. Any other kind is skipped.
  enum ParameterKind : int32_t {
    kParameterFont = 0,      // a font identifier (as after \fontname), passed as its font number
    kParameterInteger = 1,   // an integer
    kParameterCharacter = 2, // a character code
  };
  // The level of a result, kept in its high 32 bits.
  enum ResultLevel : uint32_t {
    kLevelInteger = 0,
    kLevelDimension = 1, // scaled points
  };

  virtual ~ReadonlyCommand() = default;

  // The primitive's name without the backslash.
  [[nodiscard]] virtual hxc::String commandName() = 0;
  // The parameter kinds, in the order the arguments follow the primitive.
  [[nodiscard]] virtual std::vector<int32_t> requiredParameters() = 0;
  // One value per parameter, in order; the value in the low 32 bits and its level in the high 32.
  [[nodiscard]] virtual uint64_t execute(std::vector<int32_t> const& parameters) = 0;

  // Packs a 32-bit value (taken as its two's-complement bits) with its level.
  [[nodiscard]] static uint64_t result(int32_t value, ResultLevel level) {
    return (static_cast<uint64_t>(level) << 32) | static_cast<uint32_t>(value);
  }
};

} // namespace hxt
