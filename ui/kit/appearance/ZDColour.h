// zd::ZDColour: the interface's colour value, always held by shared pointer. Three kinds:
//   - a component colour (red, green, blue, alpha from 0 to 1, or a semantic hxc::Colour that the
//     process-wide resolver turns into components when read);
//   - a platform colour: a fixed QColor, or one of the system's role colours read live from a
//     SystemAppearance, so that it follows the light or dark appearance each time it is read;
//   - a blend of weighted parts, evaluated afresh on every read (so blends of role colours follow
//     the appearance too).
// A colour never changes after its factory returns, apart from its caches (the QColor of a
// component colour and the opacity answer).
//
// Threads: the components of component colours and of role colours (read under the system
// appearance's mutex) may be read from any thread; platformColour belongs to the main thread.
#pragma once

#include <QColor>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/core/Colour.h"
#include "platform/appkit/SystemAppearance.h"

namespace zd {

class ZDColour : public std::enable_shared_from_this<ZDColour> {
public:
  enum class Kind : int32_t { component = 0, platform = 1, blend = 2 };

  [[nodiscard]] static std::shared_ptr<ZDColour> colourWithComponents(double red, double green, double blue, double alpha);
  [[nodiscard]] static std::shared_ptr<ZDColour> colourWithWhite(double white, double alpha);
  [[nodiscard]] static std::shared_ptr<ZDColour> colourWithHXCColour(hxc::Colour const& colour);
  [[nodiscard]] static std::shared_ptr<ZDColour> colourWithPlatformColour(QColor const& colour);
  // A role colour of the system, read from the appearance (kept alive by the colour) on every read.
  [[nodiscard]] static std::shared_ptr<ZDColour> colourWithSystemColour(
      zdui::appkit::SystemColour role, std::shared_ptr<zdui::appkit::SystemAppearance const> appearance);

  // Named colours, each made once per process.
  [[nodiscard]] static std::shared_ptr<ZDColour> const& blackColour();
  [[nodiscard]] static std::shared_ptr<ZDColour> const& whiteColour();
  [[nodiscard]] static std::shared_ptr<ZDColour> const& clearColour();
  [[nodiscard]] static std::shared_ptr<ZDColour> const& zendriBlue();
  // Red, green and amber: fixed components (0.75, 0.22, 0.17), (0.29, 0.58, 0.03) and (1, 0.75, 0),
  // the same in light and dark, so badges and status icons keep one colour.
  [[nodiscard]] static std::shared_ptr<ZDColour> const& redColour();
  [[nodiscard]] static std::shared_ptr<ZDColour> const& greenColour();
  [[nodiscard]] static std::shared_ptr<ZDColour> const& amberColour();

  [[nodiscard]] Kind kind() const { return _kind; }
  [[nodiscard]] double red() const { return resolved().red(); }
  [[nodiscard]] double green() const { return resolved().green(); }
  [[nodiscard]] double blue() const { return resolved().blue(); }
  [[nodiscard]] double alpha() const { return resolved().alpha(); }
  // The concrete components now.
  [[nodiscard]] hxc::Colour hxcColour() const { return resolved(); }
  // The colour as Qt draws it, with the components of the moment.
  [[nodiscard]] QColor platformColour() const;

  // Alpha above 0.999; decided at the first call and kept.
  [[nodiscard]] bool isOpaque() const;

  // Each of red, green and blue c becomes 1 - (1 - c)(1 - fraction); alpha kept. Components of now.
  [[nodiscard]] std::shared_ptr<ZDColour> lighterColour(double fraction) const;
  [[nodiscard]] std::shared_ptr<ZDColour> similarColourWithAlpha(double alpha) const;
  // A blend of this colour (weight 1 - fraction) and the other (weight fraction). This colour
  // must be held by a shared pointer (std::bad_weak_ptr otherwise).
  [[nodiscard]] std::shared_ptr<ZDColour> blendWithColour(double fraction, std::shared_ptr<ZDColour> const& other) const;

  [[nodiscard]] bool operator==(ZDColour const& other) const;
  [[nodiscard]] bool operator!=(ZDColour const& other) const { return !(*this == other); }

  // Both null, or both present and equal.
  [[nodiscard]] static bool same(std::shared_ptr<ZDColour> const& a, std::shared_ptr<ZDColour> const& b);

  explicit ZDColour(Kind kind) : _kind(kind) {}

private:
  [[nodiscard]] hxc::Colour resolved() const;

  Kind _kind;
  hxc::Colour _components;
  std::optional<QColor> _fixedPlatformColour;
  std::optional<zdui::appkit::SystemColour> _role;
  std::shared_ptr<zdui::appkit::SystemAppearance const> _roleSource;
  std::vector<std::pair<std::shared_ptr<ZDColour const>, double>> _parts;
  mutable std::atomic<int32_t> _opacityCache{1}; // 1 unknown, 2 opaque, 0 not
};

} // namespace zd
