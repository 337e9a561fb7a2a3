// zdui::appkit::SystemAppearance: the platform's system colours and its light or dark
// appearance, read from Qt's palette: the role colours the interface's appearance takes (control
// background, accent, the four label levels, red, green and orange) and whether the palette is
// dark. It also resolves the core's semantic colours (hxc::SemanticColourResolver) from the
// palette, so colours stored as roles follow the appearance.
//
// Threads: made, refreshed and observed on the main thread (the palette is the application's);
// the colours it answers are a snapshot taken then, readable from any thread under its mutex.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "common/core/Colour.h"
#include "common/core/SemanticColourResolver.h"

class QObject;
class QPalette;

namespace zdui::appkit {

enum class SystemColour : int {
  controlBackground = 0,
  controlAccent,
  label,
  secondaryLabel,
  tertiaryLabel,
  quaternaryLabel,
  systemRed,
  systemGreen,
  systemOrange,
};
inline constexpr std::size_t kSystemColourCount = 9;

// Dark when the palette's window background is darker than its text.
[[nodiscard]] bool isDarkPalette(QPalette const& palette);
[[nodiscard]] hxc::Colour systemColourFromPalette(SystemColour colour, QPalette const& palette);

class SystemAppearance final : public hxc::SemanticColourResolver {
public:
  // A snapshot of the application's palette (main thread).
  SystemAppearance();
  // A snapshot of the given palette (tests; any palette).
  explicit SystemAppearance(QPalette const& palette);
  ~SystemAppearance() override;
  SystemAppearance(SystemAppearance const&) = delete;
  SystemAppearance& operator=(SystemAppearance const&) = delete;

  // Takes a new snapshot; main thread.
  void refresh(QPalette const& palette);
  // From now on, whenever the application's palette changes (the platform's appearance
  // switched), takes a new snapshot of it and calls the handler with isDark(); main thread.
  // A later call replaces the handler; null stops observing.
  void observeApplicationPalette(std::function<void(bool dark)> handler);

  [[nodiscard]] hxc::Colour colour(SystemColour colour) const;
  [[nodiscard]] bool isDark() const;

  // hxc::SemanticColourResolver: the background from the palette's base, the foreground from
  // its text.
  [[nodiscard]] hxc::Colour resolveSemanticColour(hxc::SemanticColour colour) const override;

private:
  mutable std::mutex _mutex;
  std::array<hxc::Colour, kSystemColourCount> _colours; // guarded by _mutex
  hxc::Colour _background;                              // guarded by _mutex
  hxc::Colour _foreground;                              // guarded by _mutex
  bool _dark = false;                                   // guarded by _mutex
  std::unique_ptr<QObject> _paletteWatcher;             // main thread
};

} // namespace zdui::appkit
