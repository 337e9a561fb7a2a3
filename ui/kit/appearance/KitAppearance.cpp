// zd::ui::AppAppearance: role colours, fonts and numbers of the interface.
#include "ui/kit/appearance/KitAppearance.h"

namespace zd::ui {

using zdui::appkit::SystemColour;

// Builds the interface's appearance on the first call and connects it to the core: palette
// switches and the current mode go to zd::AppAppearance, and semantic colours resolve through this
// object. The static holds a bare pointer that is never deleted, so the resolver registered below
// stays valid until the process ends. Nothing run inside the initialiser may call this function
// again, because re-entering a local static's initialisation is undefined.
AppAppearance& AppAppearance::defaultAppearance() {
  static AppAppearance* const appearance = [] {
    auto system = std::make_shared<zdui::appkit::SystemAppearance>();
    auto* made = new AppAppearance(system);
    // A palette switch is the platform's appearance switching: the core hears of it.
    system->observeApplicationPalette([](bool dark) {
      zd::AppAppearance::defaultAppearance().setMode(dark ? zd::AppAppearance::kModeDark : zd::AppAppearance::kModeLight);
    });
    // Sets the starting mode directly, so the core has it without waiting for a palette switch.
    zd::AppAppearance::defaultAppearance().setMode(system->isDark() ? zd::AppAppearance::kModeDark
                                                                    : zd::AppAppearance::kModeLight);
    // Registered only after construction, when the colours that resolveSemanticColour dereferences
    // exist.
    hxc::Colour::setSemanticResolver(made);
    return made;
  }();
  return *appearance;
}

AppAppearance::AppAppearance(std::shared_ptr<zdui::appkit::SystemAppearance> system) : _system(std::move(system)) {
  recalulateFontsForNewSizeScale();
  // Must come before the sets below: they copy the shared pointers, and would otherwise hold null.
  pullPlatformData();
  _tableRowHeaderTextColourSet = {_primaryForeground, ZDColour::whiteColour()};
  _tableRowPrimaryTextColourSet = {_primaryForeground, ZDColour::whiteColour()};
  _tableRowSecondaryTextColourSet = {_heavyForeground, ZDColour::whiteColour()};
  _tableRowGreyedOutColourSet = {_heavyForeground, ZDColour::blackColour()->lighterColour(0.3)};
  // Fixed at 13 points here; recalulateFontsForNewSizeScale does not rebuild it.
  _sheetTitle = {Font::systemFontAtSize(13)->boldVersion(), _heavyForeground};
}

AppAppearance::~AppAppearance() = default;

double AppAppearance::fontSizeForSizeScales(ESizeScale scale, EFontSizeClass sizeClass) {
  (void)scale;
  switch (sizeClass) {
  case kFontSizeLarge:
    return 13;
  case kFontSizeNormal:
    return 12;
  case kFontSizeSmall:
    return 11;
  }
  // Reached only by a value outside the enumerators, which gets the normal size.
  return 12;
}

// Replaces the font objects rather than changing them, so a view that kept an earlier FontPtr
// still draws with the old one.
void AppAppearance::recalulateFontsForNewSizeScale() {
  ESizeScale const scale = sizeScale();
  double const large = fontSizeForSizeScales(scale, kFontSizeLarge);
  double const normal = fontSizeForSizeScales(scale, kFontSizeNormal);
  double const small = fontSizeForSizeScales(scale, kFontSizeSmall);
  _largeFont = Font::systemFontAtSize(large);
  _normalFont = Font::systemFontAtSize(normal);
  _smallFont = Font::systemFontAtSize(small);
  _normalMonospacedFont = Font::systemMonospacedFontAtSize(normal);
  // The regular font is a temporary; the bold one outlives it through the returned shared pointer.
  _tableHeaderRowFont = Font::systemFontAtSize(normal)->boldVersion();
  _tableRowPrimaryFont = Font::systemFontAtSize(normal);
  _tableRowSecondaryFont = Font::systemFontAtSize(small);
}

void AppAppearance::setNewSizeScale(ESizeScale scale) {
  if (scale == sizeScale()) {
    return;
  }
  // Runs before the core stores the scale, so observers it fires already read the new font
  // objects.
  recalulateFontsForNewSizeScale();
  zd::AppAppearance::defaultAppearance().setNewSizeScale(scale);
}

void AppAppearance::pullPlatformData() {
  // Every role colour shares _system, the same object that mode() asks.
  auto role = [this](SystemColour colour) { return ZDColour::colourWithSystemColour(colour, _system); };
  _basicBackground = role(SystemColour::controlBackground);
  _standardHighlight = role(SystemColour::controlAccent);
  _primaryForeground = role(SystemColour::label);
  _heavyForeground = role(SystemColour::secondaryLabel);
  _mediumForeground = role(SystemColour::tertiaryLabel);
  _lightForeground = role(SystemColour::quaternaryLabel);
  // The blends dereference the role colours, so those must be assigned first.
  _borderColour = _basicBackground->blendWithColour(0.3, _primaryForeground);
  _weakerBorderColour = _basicBackground->blendWithColour(0.6, _primaryForeground);
  _fainterStandardHighlight = _standardHighlight->blendWithColour(0.3, _basicBackground);
  _lightBackground = _basicBackground->blendWithColour(0.05, _primaryForeground);
  _lighterBackground = _basicBackground->blendWithColour(0.2, _primaryForeground);
  _errorRed = ZDColour::redColour();
  _warningAmber = ZDColour::amberColour();
  _green = ZDColour::greenColour();
}

// Asks its own palette, not the mode stored in the core, so an appearance built over another
// palette answers for that one.
int32_t AppAppearance::mode() const { return _system->isDark() ? zd::AppAppearance::kModeDark : zd::AppAppearance::kModeLight; }

hxc::Colour AppAppearance::resolveSemanticColour(hxc::SemanticColour colour) const {
  if (colour == hxc::SemanticColour::BasicBackground) {
    return _basicBackground->hxcColour();
  }
  return _primaryForeground->hxcColour();
}

} // namespace zd::ui
