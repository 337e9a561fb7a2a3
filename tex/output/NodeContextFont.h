// hxt::NodeContextFont: the base of a node context's back-end font, holding the output font it
// was made for.
//
// A back-end font lives in its context kind's font table for the life of the context core and
// is shared by every context of that kind, on any thread; this base is immutable once
// initialised. Subclasses add the drawing state of their back end.
#pragma once

#include <memory>

namespace hxt {

class OutputFont;

class NodeContextFont {
public:
  virtual ~NodeContextFont() = default;

  // Stores the output font; the base always succeeds.
  [[nodiscard]] virtual bool initWithOutputFont(std::shared_ptr<OutputFont> const& font) {
    _outputFont = font;
    return true;
  }

  [[nodiscard]] std::shared_ptr<OutputFont> const& outputFont() const { return _outputFont; }

private:
  std::shared_ptr<OutputFont> _outputFont;
};

} // namespace hxt
