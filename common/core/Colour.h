// hxc::Colour: the colour value of the whole system, concrete (four components from 0 to 1)
// or semantic (a role that the installed SemanticColourResolver turns into a concrete colour
// each time a component is read).
//
// A plain value with no lock: one Colour object is used by one thread at a time, copies are
// independent. Semantic colours are resolved on the reading thread through the process-wide
// resolver, which may be swapped from another thread at any time (setSemanticResolver).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/SemanticColourResolver.h"

namespace hxc {

class Reader;
class String;
class Writer;

class Colour {
public:
  // Transparent black, not semantic: every field zero.
  Colour() = default;
  // A grey: red, green and blue all the level, opaque.
  explicit Colour(double grey) : Colour(grey, grey, grey, 1.0) {}
  Colour(double red, double green, double blue, double alpha = 1.0)
      : _red(red), _green(green), _blue(blue), _alpha(alpha) {}

  // The shared opaque black.
  [[nodiscard]] static Colour const& black();
  // A colour that names a role and follows the installed resolver.
  [[nodiscard]] static Colour semantic(SemanticColour colour);
  // An opaque colour from device CMYK components. The conversion is the naive complement
  // formula, red = (1 - cyan)(1 - black) and so on, with each component first clamped to 0..1
  // (a NaN reads as 0): no colour management, so printing-press profiles are not modelled.
  [[nodiscard]] static Colour CMYK(double cyan, double magenta, double yellow, double key);
  // Six or eight hexadecimal digits (red, green, blue, optional alpha), in any case, with
  // white space and newlines around them allowed. On failure the colour is transparent black
  // and the error is "Colour::parseHexColour: wrong length string" or
  // "Colour::parseHexColour: bad chars in hex string".
  [[nodiscard]] static std::pair<Colour, std::shared_ptr<BaseError<>>> parseHexColour(
      String const& text);

  // Components: the stored ones, or those of the resolved colour when semantic (resolved
  // afresh on each call, so a change of appearance shows at once).
  [[nodiscard]] double red() const;
  [[nodiscard]] double green() const;
  [[nodiscard]] double blue() const;
  [[nodiscard]] double alpha() const;

  [[nodiscard]] bool drawFromSemantic() const { return _drawFromSemantic; }
  // Meaningful only when drawFromSemantic.
  [[nodiscard]] SemanticColour semanticColour() const { return _semanticColour; }

  // The concrete colour this one stands for now: itself when concrete.
  [[nodiscard]] Colour resolved() const;

  // The resolved components compared exactly, red, green, blue, alpha; a NaN component makes
  // colours unequal.
  [[nodiscard]] bool operator==(Colour const& other) const;
  // Lexicographic on the resolved red, green, blue, alpha. A NaN component sorts after every
  // number and level with another NaN, so the order stays strict and weak and colours remain
  // safe as keys of ordered maps.
  [[nodiscard]] bool operator<(Colour const& other) const;

  // A concrete colour with the resolved red, green and blue and the given alpha: it no longer
  // follows the resolver.
  [[nodiscard]] Colour colourWithAlpha(double alpha) const;
  // Red in the top byte, then green, blue, alpha in the low byte; each channel is the
  // component times 255, rounded half away from zero, keeping its low 8 bits (a NaN or
  // infinite channel gives 0).
  [[nodiscard]] uint32_t rgba() const;

  // Binary form: one byte drawFromSemantic; then either the semantic value as a signed 64-bit
  // integer, or red, green, blue and alpha as doubles; all little-endian. 9 or 33 bytes.
  [[nodiscard]] std::shared_ptr<BaseError<>> serialiseTo(Writer& writer) const;
  // Reads the binary form into this colour; on failure the fields read so far keep their new
  // values.
  [[nodiscard]] std::shared_ptr<BaseError<>> initWithReader(Reader& reader);

  // Installs the process-wide resolver (null uninstalls it) in one atomic exchange. On
  // return, no thread is still inside a call to the resolver it replaced, so the caller may
  // destroy that one; the exception is a call made from inside a resolver, which cannot wait
  // for itself.
  static void setSemanticResolver(SemanticColourResolver* resolver);

private:
  double _red = 0.0;
  double _green = 0.0;
  double _blue = 0.0;
  double _alpha = 0.0;
  bool _drawFromSemantic = false;
  SemanticColour _semanticColour = SemanticColour::BasicBackground;
};

} // namespace hxc
