// Tests of zdui::appkit::SystemAppearance: role colours and the dark appearance from light and
// dark palettes, and the core's semantic colours following the palette.
#include "platform/appkit/SystemAppearance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <vector>

namespace {

using namespace zdui::appkit;

// Builds a palette from the four colours these tests vary. WindowText and Text get the same
// colour, so the result does not depend on which of the two is read as the text colour. Other
// roles keep what a default-constructed QPalette gives them.
QPalette makePalette(QColor window, QColor text, QColor base, QColor highlight) {
  QPalette palette;
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Highlight, highlight);
  return palette;
}

TEST(SystemAppearance, RoleColoursAndDarknessComeFromThePalette) {
  QPalette const light = makePalette(QColor(236, 236, 236), Qt::black, Qt::white, QColor(0, 100, 200));
  QPalette const dark = makePalette(QColor(40, 40, 40), QColor(230, 230, 230), QColor(30, 30, 30), QColor(10, 130, 255));
  SystemAppearance appearance(light);
  EXPECT_FALSE(appearance.isDark());
  EXPECT_EQ(appearance.colour(SystemColour::controlBackground), hxc::Colour(1, 1, 1, 1));
  // rgba() packs red into the highest byte and alpha into the lowest: the highlight (0, 100, 200)
  // at full alpha reads 0x00, 0x64, 0xc8, 0xff.
  EXPECT_EQ(appearance.colour(SystemColour::controlAccent).rgba(), 0x0064c8ffu);
  // Label roles take the palette's text colour and differ in alpha: black text gives 0.85 here and
  // 0.1 for the quaternary label, and the dark palette's grey 230 gives 230/255 at 0.5 for the
  // secondary one.
  EXPECT_EQ(appearance.colour(SystemColour::label), hxc::Colour(0, 0, 0, 0.85));
  EXPECT_EQ(appearance.colour(SystemColour::quaternaryLabel), hxc::Colour(0, 0, 0, 0.1));
  // Kept as a value to compare after refresh(). makePalette() is given no red, so the later
  // difference has to come from the change of appearance.
  hxc::Colour const lightRed = appearance.colour(SystemColour::systemRed);

  appearance.refresh(dark);
  EXPECT_TRUE(appearance.isDark());
  EXPECT_EQ(appearance.colour(SystemColour::controlBackground).rgba(), 0x1e1e1effu);
  EXPECT_NEAR(appearance.colour(SystemColour::secondaryLabel).red(), 230 / 255.0, 1e-6);
  EXPECT_DOUBLE_EQ(appearance.colour(SystemColour::secondaryLabel).alpha(), 0.5);
  EXPECT_FALSE(appearance.colour(SystemColour::systemRed) == lightRed);
}

TEST(SystemAppearance, SemanticColoursFollowTheInstalledAppearance) {
  SystemAppearance appearance(makePalette(QColor(40, 40, 40), Qt::white, QColor(20, 20, 20), Qt::blue));
  // Made before a resolver is installed, yet read as 0x141414ff (Base 20 is 0x14) afterwards: a
  // semantic colour is resolved when it is read, not when it is made.
  hxc::Colour const background = hxc::Colour::semantic(hxc::SemanticColour::BasicBackground);
  hxc::Colour::setSemanticResolver(&appearance);
  EXPECT_EQ(background.rgba(), 0x141414ffu);
  EXPECT_EQ(hxc::Colour::semantic(hxc::SemanticColour::PrimaryForeground).rgba(), 0xffffffffu);
  appearance.refresh(makePalette(Qt::white, Qt::black, Qt::white, Qt::blue));
  EXPECT_EQ(background.rgba(), 0xffffffffu); // the same stored colour, the new appearance
  // The resolver is a global pointer to this test's local object, so it must be cleared before
  // that object is destroyed.
  hxc::Colour::setSemanticResolver(nullptr);
}

TEST(SystemAppearance, ApplicationPaletteChangesReachTheObserver) {
  QPalette const original = QApplication::palette();
  SystemAppearance appearance;
  std::vector<bool> seen;
  appearance.observeApplicationPalette([&](bool dark) { seen.push_back(dark); });
  QApplication::setPalette(makePalette(QColor(30, 30, 30), Qt::white, QColor(20, 20, 20), Qt::blue));
  EXPECT_TRUE(appearance.isDark());
  QApplication::setPalette(makePalette(Qt::white, Qt::black, Qt::white, Qt::blue));
  // Detached before the original palette is put back, so that restoring it adds no third entry to
  // seen.
  appearance.observeApplicationPalette(nullptr);
  QApplication::setPalette(original);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(appearance.isDark());
}

} // namespace
