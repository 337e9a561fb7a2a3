// zd::ZDColour: component, platform and blended colours.
#include "ui/kit/appearance/ZDColour.h"

namespace zd {

// Builds shared colour objects through static factories and turns any of them into concrete red,
// green, blue and alpha on demand. Every read goes through resolved(), which picks the source by
// kind and, for a blend, calls itself on the parts. lighterColour and similarColourWithAlpha take
// a snapshot of that result as a new component colour, while blendWithColour keeps references to
// its parts and so stays live. A blend can only refer to colours that existed before it, so the
// recursion ends.
std::shared_ptr<ZDColour> ZDColour::colourWithComponents(double red, double green, double blue, double alpha) {
  auto colour = std::make_shared<ZDColour>(Kind::component);
  colour->_components = hxc::Colour(red, green, blue, alpha);
  return colour;
}

std::shared_ptr<ZDColour> ZDColour::colourWithWhite(double white, double alpha) {
  return colourWithComponents(white, white, white, alpha);
}

// The colour is stored unresolved, so a semantic one is looked up at each read and not frozen
// here.
std::shared_ptr<ZDColour> ZDColour::colourWithHXCColour(hxc::Colour const& colour) {
  auto result = std::make_shared<ZDColour>(Kind::component);
  result->_components = colour;
  return result;
}

std::shared_ptr<ZDColour> ZDColour::colourWithPlatformColour(QColor const& colour) {
  auto result = std::make_shared<ZDColour>(Kind::platform);
  result->_fixedPlatformColour = colour;
  return result;
}

std::shared_ptr<ZDColour> ZDColour::colourWithSystemColour(
    zdui::appkit::SystemColour role, std::shared_ptr<zdui::appkit::SystemAppearance const> appearance) {
  auto result = std::make_shared<ZDColour>(Kind::platform);
  result->_role = role;
  result->_roleSource = std::move(appearance);
  return result;
}

// Function-local statics are initialised once even when threads race, and the returned reference
// stays valid while the process runs normally.
std::shared_ptr<ZDColour> const& ZDColour::blackColour() {
  static auto const colour = colourWithComponents(0, 0, 0, 1);
  return colour;
}

std::shared_ptr<ZDColour> const& ZDColour::whiteColour() {
  static auto const colour = colourWithComponents(1, 1, 1, 1);
  return colour;
}

std::shared_ptr<ZDColour> const& ZDColour::clearColour() {
  static auto const colour = colourWithComponents(0, 0, 0, 0);
  return colour;
}

std::shared_ptr<ZDColour> const& ZDColour::zendriBlue() {
  static auto const colour = colourWithComponents(0.1, 0.4, 0.66, 1);
  return colour;
}

std::shared_ptr<ZDColour> const& ZDColour::redColour() {
  static auto const colour = colourWithComponents(0.75, 0.22, 0.17, 1);
  return colour;
}

std::shared_ptr<ZDColour> const& ZDColour::greenColour() {
  static auto const colour = colourWithComponents(0.29, 0.58, 0.03, 1);
  return colour;
}

std::shared_ptr<ZDColour> const& ZDColour::amberColour() {
  static auto const colour = colourWithComponents(1.0, 0.75, 0.0, 1);
  return colour;
}

hxc::Colour ZDColour::resolved() const {
  switch (_kind) {
  case Kind::component:
    return _components.resolved();
  case Kind::platform:
    // A fixed colour takes precedence over a role. It is converted to RGB first because a QColor
    // may be held in another model such as HSV.
    if (_fixedPlatformColour) {
      QColor const rgb = _fixedPlatformColour->toRgb();
      return hxc::Colour(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    }
    if (_role && _roleSource) {
      return _roleSource->colour(*_role).resolved();
    }
    return hxc::Colour();
  case Kind::blend: {
    double weights = 0, red = 0, green = 0, blue = 0, alpha = 0;
    // Weighted mean over the parts, alpha averaged like the other channels and not multiplied into
    // them. Black and white at fraction 0.25 give (0 * 0.75 + 1 * 0.25) / 1 = 0.25 in each of red,
    // green and blue.
    for (auto const& [part, weight] : _parts) {
      hxc::Colour const c = part->resolved();
      weights += weight;
      red += c.red() * weight;
      green += c.green() * weight;
      blue += c.blue() * weight;
      alpha += c.alpha() * weight;
    }
    // Guards the division. The sum is zero when, for example, the fraction was 1 and there was no
    // other colour.
    if (weights == 0) {
      return hxc::Colour();
    }
    return hxc::Colour(red / weights, green / weights, blue / weights, alpha / weights);
  }
  }
  return hxc::Colour();
}

QColor ZDColour::platformColour() const {
  hxc::Colour const c = resolved();
  // A blend fraction outside 0 to 1 can push a component out of range: white blended by 1.5
  // towards black computes 1 * -0.5 + 0 * 1.5 = -0.5, drawn as 0.
  auto clamp01 = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
  return QColor::fromRgbF(static_cast<float>(clamp01(c.red())), static_cast<float>(clamp01(c.green())),
                          static_cast<float>(clamp01(c.blue())), static_cast<float>(clamp01(c.alpha())));
}

bool ZDColour::isOpaque() const {
  int32_t cached = _opacityCache.load();
  // Two first calls at once may both work out the answer; the atomic keeps each load and store
  // whole, so no lock is taken.
  if (cached == 1) {
    cached = alpha() > 0.999 ? 2 : 0;
    _opacityCache.store(cached);
  }
  return cached == 2;
}

std::shared_ptr<ZDColour> ZDColour::lighterColour(double fraction) const {
  hxc::Colour const c = resolved();
  // Shrinks the distance to 1 by the fraction: 0.4 at fraction 0.5 becomes 1 - 0.6 * 0.5 = 0.7.
  // Fraction 0 changes nothing and 1 gives white.
  auto lift = [fraction](double v) { return 1.0 - (1.0 - v) * (1.0 - fraction); };
  return colourWithComponents(lift(c.red()), lift(c.green()), lift(c.blue()), c.alpha());
}

std::shared_ptr<ZDColour> ZDColour::similarColourWithAlpha(double alpha) const {
  hxc::Colour const c = resolved();
  return colourWithComponents(c.red(), c.green(), c.blue(), alpha);
}

std::shared_ptr<ZDColour> ZDColour::blendWithColour(double fraction, std::shared_ptr<ZDColour> const& other) const {
  auto blend = std::make_shared<ZDColour>(Kind::blend);
  blend->_parts.emplace_back(shared_from_this(), 1.0 - fraction);
  // Without another colour the blend has one part, and dividing by its weight gives this colour
  // back for fractions other than 1.
  if (other) {
    blend->_parts.emplace_back(other, fraction);
  }
  return blend;
}

// Compares how colours are made, not how they look: a component colour and a platform colour of
// the same shade differ.
bool ZDColour::operator==(ZDColour const& other) const {
  if (_kind != other._kind) {
    return false;
  }
  switch (_kind) {
  case Kind::component:
    return _components == other._components;
  case Kind::platform:
    if (_fixedPlatformColour || other._fixedPlatformColour) {
      return _fixedPlatformColour == other._fixedPlatformColour;
    }
    // Role sources are compared by pointer, so the same role from two appearance objects is
    // unequal.
    return _role == other._role && _roleSource == other._roleSource;
  case Kind::blend:
    if (_parts.size() != other._parts.size()) {
      return false;
    }
    // Order and exact weights count, so a half-and-half blend of A with B differs from one of B
    // with A unless A equals B.
    for (std::size_t i = 0; i < _parts.size(); ++i) {
      if (_parts[i].second != other._parts[i].second || !(*_parts[i].first == *other._parts[i].first)) {
        return false;
      }
    }
    return true;
  }
  return false;
}

bool ZDColour::same(std::shared_ptr<ZDColour> const& a, std::shared_ptr<ZDColour> const& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return a == b || *a == *b;
}

} // namespace zd
