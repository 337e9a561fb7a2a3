// zd::AppAppearance: light or dark mode and the sidebar's size scale.
#include "core/appearance/AppAppearance.h"

namespace zd {

AppAppearance::AppAppearance() : _observable(std::make_shared<hxc::BaseObservable<>>()) {}

AppAppearance& AppAppearance::defaultAppearance() {
  static auto* const appearance = new AppAppearance();
  return *appearance;
}

int32_t AppAppearance::mode() {
  return defaultAppearance()._mode.load();
}

AppAppearance::ESizeScale AppAppearance::SizeScaleFromInteger(int64_t value) {
  return value == 0 || value == 2 ? static_cast<ESizeScale>(value) : SizeScaleMedium;
}

void AppAppearance::setMode(int32_t mode) {
  // Any value but kModeDark becomes light, so 7 is stored as 1.
  int32_t const normalised = mode == kModeDark ? kModeDark : kModeLight;
  // exchange stores and returns the old value in one step, so setting the current mode again
  // notifies nobody.
  if (_mode.exchange(normalised) != normalised) {
    _observable->notify();
  }
}

void AppAppearance::setNewSizeScale(ESizeScale scale) {
  // Compares with the replaced value, as setMode does, so a repeated scale stays silent.
  if (_sizeScale.exchange(scale) != scale) {
    _observable->notify();
  }
}

} // namespace zd
