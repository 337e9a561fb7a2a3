// hxt::HXTexCore's colour specials: pushes and pops of the box creator's colour stack, the page
// background, and the colour words they name (rgb, cmyk, gray or a colour name).
//
// Runs on the run thread, during ship-out.
#include <cmath>

#include "common/core/CharacterSet.h"
#include "common/core/Colour.h"
#include "tex/host/HXTexCore.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/ColourStack.h"
#include "tex/pgf/PGFInterpreter.h"

namespace hxt {

void HXTexCore::interpretSpecialColour(hxc::String const& text) {
  if (!_boxCreator) {
    return;
  }
  auto const reportError = [this, &text] {
    _boxCreator->internalError(
        hxc::String("NHXTexCore::interpretColour: failed to parse presumed colour extension string: ") + text);
  };
  std::vector<hxc::String> const words = text.splitOnSet(hxc::CharacterSet::whitespaceSet());
  if (words.empty()) {
    reportError();
    return;
  }
  hxc::String const& command = words.front();
  std::vector<hxc::String> const colourWords(words.begin() + 1, words.end());

  if (command == "hxtexcolourpush") {
    if (colourWords.empty()) {
      reportError();
      return;
    }
    bool found = false;
    hxc::Colour const colour = colourFromTexCommands(colourWords, found);
    if (!found) {
      // Still a push, so that the document's matching pop finds its entry.
      _boxCreator->pushColour(_boxCreator->currentColour());
      reportError();
      return;
    }
    if (_pgfInterpreter) {
      _pgfInterpreter->setColour(colour);
    }
    _boxCreator->pushColour(colour);
  } else if (command == "hxtexcolourpop") {
    // The run's base entry is never popped: an empty stack would leave every later character
    // without a colour of its own. A pop of nothing is the document's (an unbalanced
    // \special{hxtexcolourpop}), so a warning at its line, as pdftex warns of it.
    if (_boxCreator->colourStack().colours().size() <= 1) {
      documentWarning(hxc::String("\\special{") + text + hxc::String("} without a matching hxtexcolourpush, ignored"));
      return;
    }
    _boxCreator->popColour();
  } else if (command == "hxtexcoloursetbackground") {
    if (colourWords.empty()) {
      reportError();
      return;
    }
    bool found = false;
    hxc::Colour const colour = colourFromTexCommands(colourWords, found);
    if (!found) {
      reportError();
      return;
    }
    _boxCreator->setBackground(colour);
  } else if (command == "hxtexcolourclearbackground") {
    _boxCreator->clearBackground();
  } else {
    reportError();
  }
}

hxc::Colour HXTexCore::colourFromTexCommands(std::vector<hxc::String> const& words, bool& found) {
  found = false;
  if (words.empty()) {
    return hxc::Colour();
  }
  hxc::String const& model = words.front();
  std::size_t needed = 0;
  if (model == "rgb") {
    needed = 4;
  } else if (model == "cmyk") {
    needed = 5;
  } else if (model == "gray") {
    needed = 2;
  }
  if (needed == 0) {
    hxc::Colour colour;
    found = ColourStack::interpretNamedColourConstant(model, colour);
    return colour;
  }
  if (words.size() < needed) {
    return hxc::Colour();
  }
  double values[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t index = 1; index < needed; ++index) {
    values[index - 1] = words[index].floatingValue();
    // "nan" and "inf" read as numbers, but no page can be drawn in them.
    if (!std::isfinite(values[index - 1])) {
      return hxc::Colour();
    }
  }
  found = true;
  if (needed == 4) {
    return hxc::Colour(values[0], values[1], values[2]);
  }
  if (needed == 5) {
    return hxc::Colour::CMYK(values[0], values[1], values[2], values[3]);
  }
  return hxc::Colour(values[0]);
}

} // namespace hxt
