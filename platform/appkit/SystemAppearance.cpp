// zdui::appkit::SystemAppearance: role colours and the dark appearance from a Qt palette.
#include "platform/appkit/SystemAppearance.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QObject>
#include <QPalette>

namespace zdui::appkit {

namespace {

// toRgb comes first because a QColor may be held in another model, such as HSV.
hxc::Colour fromQt(QColor const& colour) {
  QColor const rgb = colour.toRgb();
  return hxc::Colour(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

// A weighted brightness from 0 for black to 1 for white, with green counting most. The components
// are used as stored, without linearising them, which is enough for comparing two colours of one
// palette.
double luminance(QColor const& colour) {
  QColor const rgb = colour.toRgb();
  return 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
}

// Watches the application object for palette changes.
class PaletteWatcher final : public QObject {
public:
  explicit PaletteWatcher(std::function<void()> onChange) : _onChange(std::move(onChange)) {}

  // A filter on the application object sees events for other objects too, so the receiver is
  // checked as well as the type. Returning false lets each event go on to its normal handling.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
      _onChange();
    }
    return false;
  }

private:
  std::function<void()> _onChange;
};

} // namespace

// White text (1.0) on a black window (0.0) is dark; equal brightness is not, as the comparison is
// strict.
bool isDarkPalette(QPalette const& palette) {
  return luminance(palette.color(QPalette::Active, QPalette::Window)) <
         luminance(palette.color(QPalette::Active, QPalette::WindowText));
}

hxc::Colour systemColourFromPalette(SystemColour colour, QPalette const& palette) {
  bool const dark = isDarkPalette(palette);
  hxc::Colour const text = fromQt(palette.color(QPalette::Active, QPalette::WindowText));
  // The label levels are the text colour at falling opacities; the signal colours are a
  // little lighter on a dark appearance so they keep their contrast.
  switch (colour) {
  case SystemColour::controlBackground:
    return fromQt(palette.color(QPalette::Active, QPalette::Base));
  case SystemColour::controlAccent:
    return fromQt(palette.color(QPalette::Active, QPalette::Highlight));
  case SystemColour::label:
    return text.colourWithAlpha(0.85);
  case SystemColour::secondaryLabel:
    return text.colourWithAlpha(0.5);
  case SystemColour::tertiaryLabel:
    return text.colourWithAlpha(0.25);
  case SystemColour::quaternaryLabel:
    return text.colourWithAlpha(0.1);
  case SystemColour::systemRed:
    return dark ? hxc::Colour(0.95, 0.3, 0.27) : hxc::Colour(0.86, 0.2, 0.17);
  case SystemColour::systemGreen:
    return dark ? hxc::Colour(0.3, 0.82, 0.38) : hxc::Colour(0.2, 0.7, 0.3);
  case SystemColour::systemOrange:
    return dark ? hxc::Colour(1.0, 0.62, 0.1) : hxc::Colour(0.95, 0.55, 0.0);
  }
  // Reached only by a value outside the enumerators, which then gets the plain text colour.
  return text;
}

SystemAppearance::SystemAppearance() { refresh(QApplication::palette()); }

SystemAppearance::SystemAppearance(QPalette const& palette) { refresh(palette); }

SystemAppearance::~SystemAppearance() = default;

void SystemAppearance::observeApplicationPalette(std::function<void(bool dark)> handler) {
  // Destroying the old watcher also removes it from the application's event filters, so two
  // handlers are never active together.
  _paletteWatcher.reset();
  if (!handler || QCoreApplication::instance() == nullptr) {
    return;
  }
  // The snapshot is renewed before the handler runs, so the handler reads the new colours. No lock
  // is held at that point, which lets it call the getters. Capturing this works because the
  // watcher is owned by this object and goes with it.
  _paletteWatcher = std::make_unique<PaletteWatcher>([this, handler = std::move(handler)] {
    refresh(QApplication::palette());
    handler(isDark());
  });
  QCoreApplication::instance()->installEventFilter(_paletteWatcher.get());
}

// The role colours are computed before the lock is taken, and all the fields are then replaced
// under one lock, so a reader never gets a half-updated snapshot.
void SystemAppearance::refresh(QPalette const& palette) {
  std::array<hxc::Colour, kSystemColourCount> colours;
  // The loop index is cast to the enum, and colour() indexes the array the same way. The
  // enumerators must therefore run from 0 without gaps, and kSystemColourCount must grow with
  // them.
  for (std::size_t i = 0; i < kSystemColourCount; ++i) {
    colours[i] = systemColourFromPalette(static_cast<SystemColour>(i), palette);
  }
  std::lock_guard<std::mutex> lock(_mutex);
  _colours = colours;
  _background = fromQt(palette.color(QPalette::Active, QPalette::Base));
  _foreground = fromQt(palette.color(QPalette::Active, QPalette::Text));
  _dark = isDarkPalette(palette);
}

hxc::Colour SystemAppearance::colour(SystemColour colour) const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _colours[static_cast<std::size_t>(colour)];
}

bool SystemAppearance::isDark() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _dark;
}

hxc::Colour SystemAppearance::resolveSemanticColour(hxc::SemanticColour colour) const {
  std::lock_guard<std::mutex> lock(_mutex);
  // Every role other than BasicBackground resolves to the foreground.
  return colour == hxc::SemanticColour::BasicBackground ? _background : _foreground;
}

} // namespace zdui::appkit
