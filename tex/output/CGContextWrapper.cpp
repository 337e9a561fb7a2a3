// hxt::CGContextWrapper: the platform context of a node context and its remembered text state.
#include "tex/output/CGContextWrapper.h"

#include "platform/coregraphics/FontFace.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coretext/CoreText.h"
#include "tex/output/AppleNativeFontRepresentation.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> CGContextWrapper::safeInit(
    std::shared_ptr<coregraphics::GraphicsContext> context) {
  // Must come before resetTextState, which uses the context without a check.
  if (!context) {
    return hxc::makeError("CGContextWrapper::safeInit: no context");
  }
  _context = std::move(context);
  resetTextState();
  return nullptr;
}

void CGContextWrapper::contextSpoiled() {
  // Makes a call before a successful safeInit do nothing.
  if (_context) {
    resetTextState();
  }
}

void CGContextWrapper::resetTextState() {
  // Clearing the flag is enough to forget the colour; the four stored components may stay stale
  // because they are compared only while it is set.
  _textColourSet = false;
  _textFont = nullptr;
  _context->setTextPosition(0.0, 0.0);
  _context->setTextMatrix(coregraphics::AffineTransform::identity());
  _context->setTextDrawingMode(coregraphics::TextDrawingMode::fill);
}

void CGContextWrapper::prepareForText(hxc::Colour const& colour,
                                      AppleNativeFontRepresentation const& representation,
                                      std::shared_ptr<coregraphics::FontFace> const& face) {
  double const red = colour.red();
  double const green = colour.green();
  double const blue = colour.blue();
  double const alpha = colour.alpha();
  // The flag matters for the first call: the components start at 0, so a fully transparent black
  // would otherwise look already set. For red, red, blue the fill colour is set twice, not three
  // times.
  if (!_textColourSet || red != _red || green != _green || blue != _blue || alpha != _alpha) {
    _context->setFillColour(hxc::Colour(red, green, blue, alpha));
    _red = red;
    _green = green;
    _blue = blue;
    _alpha = alpha;
    _textColourSet = true;
  }
  // Only the representation's address decides; a different face passed with the same
  // representation is not set.
  if (_textFont != &representation) {
    _context->setFont(face);
    _context->setFontSize(representation.platformFont()->size());
    _textFont = &representation;
  }
}

} // namespace hxt
