// hxt::CGContextWrapper: the platform drawing context one node context draws into, with the
// text state set on it (fill colour and font), so that a run of characters in one colour and
// font sets them once.
//
// Ownership: shares the platform context with whoever made it (the PDF output, the viewer's
// painter, a test) for as long as any node context holds the wrapper; remembers the font it set
// by address only (the drawing font that passed it keeps it alive).
// Threads: one thread at a time, the thread of the node context that holds it.
//
// State: text colour unset -> set: prepareForText; set -> unset: contextSpoiled (after every
// platform restore, which may have undone the colour and font set inside the saved state).
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"

namespace hxt {

namespace coregraphics {
class FontFace;
class GraphicsContext;
} // namespace coregraphics

class AppleNativeFontRepresentation;

class CGContextWrapper {
public:
  // Keeps the context and resets its text state: text position (0, 0), the identity text
  // matrix, the fill drawing mode. Error: "CGContextWrapper::safeInit: no context".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(
      std::shared_ptr<coregraphics::GraphicsContext> context);

  // Forgets the colour and font set, and resets the text state as safeInit does.
  void contextSpoiled();

  // Sets the fill colour (alpha included) when it differs from the one set for text, and the
  // face at the representation's point size when the representation differs from the last.
  void prepareForText(hxc::Colour const& colour, AppleNativeFontRepresentation const& representation,
                      std::shared_ptr<coregraphics::FontFace> const& face);

  [[nodiscard]] coregraphics::GraphicsContext& context() const { return *_context; }
  [[nodiscard]] std::shared_ptr<coregraphics::GraphicsContext> const& sharedContext() const {
    return _context;
  }

private:
  void resetTextState();

  std::shared_ptr<coregraphics::GraphicsContext> _context;
  bool _textColourSet = false;
  double _red = 0.0;
  double _green = 0.0;
  double _blue = 0.0;
  double _alpha = 0.0;
  // Compared by address only, never dereferenced.
  AppleNativeFontRepresentation const* _textFont = nullptr;
};

} // namespace hxt
