// hxc::SemanticColourResolver: what the interface supplies to turn the semantic colours of
// the core into concrete ones, so that a stored colour follows the current appearance.
//
// Ownership: the colour library keeps one process-wide pointer to a resolver
// (hxc::Colour::setSemanticResolver) and does not own it. Threads: once installed, a
// resolver is called on whatever thread reads a component of a semantic colour, possibly on
// several threads at once, so resolveSemanticColour must be safe to call concurrently.
#pragma once

#include <cstdint>

namespace hxc {

class Colour;

// The roles a semantic colour can name. A stored value outside the enumeration (a corrupt or
// newer binary form) resolves as PrimaryForeground, so that text drawn in it stays visible.
enum class SemanticColour : int32_t {
  BasicBackground = 0,   // without a resolver: opaque white
  PrimaryForeground = 1, // without a resolver: opaque black
};

class SemanticColourResolver {
public:
  virtual ~SemanticColourResolver() = default;

  // A concrete colour for the role. Asked only for the two values of the enumeration; an
  // answer that is itself semantic is resolved without the resolver. Must not install a
  // resolver (Colour::setSemanticResolver) from inside the call.
  [[nodiscard]] virtual Colour resolveSemanticColour(SemanticColour colour) const = 0;
};

} // namespace hxc
