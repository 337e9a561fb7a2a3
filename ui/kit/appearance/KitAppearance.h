// zd::ui::AppAppearance: the one place where the interface takes its role colours, fonts, border
// width, bar heights and animation duration. Views never pick a literal colour or font size for
// a role it names.
//
// Role colours are the system's (read live from a SystemAppearance that follows Qt's palette), so
// the same colour objects resolve to light or dark components as the appearance switches; the
// derived colours (borders, light backgrounds) are blends of them, evaluated when drawn. The size
// scale and the light or dark mode are the core's (zd::AppAppearance, which the settings feed):
// this appearance forwards to it and reports palette switches to it.
//
// One process-wide instance, made on first use on the main thread after the QApplication exists,
// never destroyed. Accessors hand out the stored shared objects, never new ones.
#pragma once

#include <memory>
#include <utility>

#include "common/core/Observable.h"
#include "common/core/SemanticColourResolver.h"
#include "core/appearance/AppAppearance.h"
#include "platform/appkit/SystemAppearance.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/appearance/ZDColour.h"

namespace zd::ui {

using ColourPtr = std::shared_ptr<ZDColour>;
using FontPtr = std::shared_ptr<Font>;
using ColourSet = std::pair<ColourPtr, ColourPtr>;

// The marker width that stands for one device pixel.
inline constexpr double kOneDevicePixelBorderWidth = 1.7976931348623157e308;

class AppAppearance final : public hxc::SemanticColourResolver {
public:
  using ESizeScale = zd::AppAppearance::ESizeScale;
  enum EFontSizeClass : int32_t { kFontSizeLarge = 0, kFontSizeNormal = 1, kFontSizeSmall = 2 };

  // The process-wide appearance (main thread, after the QApplication).
  [[nodiscard]] static AppAppearance& defaultAppearance();

  // An appearance over the given system appearance (tests use a palette of their own).
  explicit AppAppearance(std::shared_ptr<zdui::appkit::SystemAppearance> system);
  ~AppAppearance() override;
  AppAppearance(AppAppearance const&) = delete;
  AppAppearance& operator=(AppAppearance const&) = delete;

  // ---- Fonts ----
  [[nodiscard]] FontPtr largeFont() const { return _largeFont; }
  [[nodiscard]] FontPtr normalFont() const { return _normalFont; }
  [[nodiscard]] FontPtr smallFont() const { return _smallFont; }
  [[nodiscard]] FontPtr normalMonospacedFont() const { return _normalMonospacedFont; }
  [[nodiscard]] FontPtr tableHeaderRowFont() const { return _tableHeaderRowFont; }
  [[nodiscard]] FontPtr tableRowPrimaryFont() const { return _tableRowPrimaryFont; }
  [[nodiscard]] FontPtr tableRowSecondaryFont() const { return _tableRowSecondaryFont; }

  // ---- Colours ----
  [[nodiscard]] ColourPtr basicBackgroundColour() const { return _basicBackground; }
  [[nodiscard]] ColourPtr standardHighlightColour() const { return _standardHighlight; }
  [[nodiscard]] ColourPtr fainterStandardHighlightColour() const { return _fainterStandardHighlight; }
  [[nodiscard]] ColourPtr primaryForegroundColour() const { return _primaryForeground; }
  [[nodiscard]] ColourPtr heavyForegroundColour() const { return _heavyForeground; }
  [[nodiscard]] ColourPtr mediumForegroundColour() const { return _mediumForeground; }
  [[nodiscard]] ColourPtr lightForegroundColour() const { return _lightForeground; }
  [[nodiscard]] ColourPtr borderColour() const { return _borderColour; }
  [[nodiscard]] ColourPtr weakerBorderColour() const { return _weakerBorderColour; }
  [[nodiscard]] ColourPtr lightBackgroundColour() const { return _lightBackground; }
  [[nodiscard]] ColourPtr lighterBackgroundColour() const { return _lighterBackground; }
  [[nodiscard]] ColourPtr errorRedColour() const { return _errorRed; }
  [[nodiscard]] ColourPtr warningAmberColour() const { return _warningAmber; }
  [[nodiscard]] ColourPtr greenColour() const { return _green; }

  [[nodiscard]] ColourSet tableRowHeaderTextColourSet() const { return _tableRowHeaderTextColourSet; }
  [[nodiscard]] ColourSet tableRowPrimaryTextColourSet() const { return _tableRowPrimaryTextColourSet; }
  [[nodiscard]] ColourSet tableRowSecondaryTextColourSet() const { return _tableRowSecondaryTextColourSet; }
  [[nodiscard]] ColourSet tableRowGreyedOutColourSet() const { return _tableRowGreyedOutColourSet; }
  [[nodiscard]] std::pair<FontPtr, ColourPtr> sheetTitleTextFontColourPair() const { return _sheetTitle; }

  // ---- Numbers ----
  [[nodiscard]] double standardBorderWidth() const { return kOneDevicePixelBorderWidth; }
  [[nodiscard]] double topUtilityBarHeight() const { return 26.0; }
  [[nodiscard]] double animationDuration() const { return 0.3; }

  // ---- Size scale and mode (the core's) ----
  [[nodiscard]] static ESizeScale SizeScaleFromInteger(long long value) { return zd::AppAppearance::SizeScaleFromInteger(value); }
  [[nodiscard]] ESizeScale sizeScale() const { return zd::AppAppearance::defaultAppearance().sizeScale(); }
  // Stores the scale in the core's appearance, which fires its observable on a change; the fonts
  // are rebuilt (their sizes do not depend on the scale).
  void setNewSizeScale(ESizeScale scale);
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& observable() const {
    return zd::AppAppearance::defaultAppearance().observable();
  }
  // 13, 12 or 11 points for the large, normal and small class, whatever the scale.
  [[nodiscard]] static double fontSizeForSizeScales(ESizeScale scale, EFontSizeClass sizeClass);
  void recalulateFontsForNewSizeScale();
  // 0 dark, 1 light: this appearance's system palette now.
  [[nodiscard]] int32_t mode() const;

  [[nodiscard]] std::shared_ptr<zdui::appkit::SystemAppearance> const& systemAppearance() const { return _system; }

  // The background (0) and foreground (1) of the moment; other roles the foreground.
  [[nodiscard]] hxc::Colour resolveSemanticColour(hxc::SemanticColour colour) const override;

private:
  void pullPlatformData();

  std::shared_ptr<zdui::appkit::SystemAppearance> _system;
  FontPtr _largeFont, _normalFont, _smallFont, _normalMonospacedFont;
  FontPtr _tableHeaderRowFont, _tableRowPrimaryFont, _tableRowSecondaryFont;
  ColourPtr _basicBackground, _standardHighlight, _primaryForeground, _heavyForeground, _mediumForeground, _lightForeground;
  ColourPtr _borderColour, _weakerBorderColour, _fainterStandardHighlight, _lightBackground, _lighterBackground;
  ColourPtr _errorRed, _warningAmber, _green;
  ColourSet _tableRowHeaderTextColourSet, _tableRowPrimaryTextColourSet, _tableRowSecondaryTextColourSet, _tableRowGreyedOutColourSet;
  std::pair<FontPtr, ColourPtr> _sheetTitle;
};

} // namespace zd::ui
