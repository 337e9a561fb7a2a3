// Colour maths, the appearance's roles following a light or dark palette, fonts, and the image
// utilities' pixel rules on QImage.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QTemporaryDir>

#include "common/platform/Bundle.h"

#include "platform/appkit/ImageSupport.h"
#include "ui/kit/appearance/KitAppearance.h"
#include "ui/kit/appearance/KitFont.h"
#include "ui/kit/utilities/ZDImageUtilities.h"

namespace {

// Checks colour arithmetic, palette-driven roles, fonts and pixel operations against values worked
// out by hand or read from the same source. The appearance tests build a system appearance from a
// made-up palette and put the application's appearance on top of it. Refreshing the system part
// with the dark palette must then change role colours a caller already holds, while derived
// lighter copies stay as they were. The font folder test works on a temporary folder, and the
// image tests on small images with known pixels.
QPalette kitPalette(bool dark) {
  QPalette palette;
  QColor const window = dark ? QColor(30, 30, 30) : QColor(240, 240, 240);
  QColor const text = dark ? QColor(230, 230, 230) : QColor(20, 20, 20);
  // Window and base share one colour, as do both text roles below, so the results do not depend on
  // which role of each pair is read.
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::Base, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  return palette;
}

} // namespace

TEST(KitColour, ComponentMaths) {
  auto const grey = zd::ZDColour::colourWithWhite(0.5, 1);
  EXPECT_DOUBLE_EQ(grey->red(), 0.5);
  EXPECT_DOUBLE_EQ(grey->alpha(), 1);
  auto const lifted = zd::ZDColour::blackColour()->lighterColour(0.3);
  EXPECT_NEAR(lifted->red(), 0.3, 1e-12);
  EXPECT_NEAR(lifted->blue(), 0.3, 1e-12);
  EXPECT_DOUBLE_EQ(lifted->alpha(), 1);
  // White is already at 1, so adding 0.3 must stop there and not give 1.3.
  EXPECT_DOUBLE_EQ(zd::ZDColour::whiteColour()->lighterColour(0.3)->green(), 1);
  auto const blend = zd::ZDColour::blackColour()->blendWithColour(0.25, zd::ZDColour::whiteColour());
  // The weight is the share of the colour passed in: 0.75 times 0 plus 0.25 times 1 gives 0.25.
  EXPECT_DOUBLE_EQ(blend->red(), 0.25);
  EXPECT_DOUBLE_EQ(zd::ZDColour::colourWithComponents(1, 0, 0, 0.5)->similarColourWithAlpha(0.2)->alpha(), 0.2);
  // Opacity has a small tolerance: the limit lies above 0.999 and no higher than 0.9995.
  EXPECT_TRUE(zd::ZDColour::colourWithComponents(0, 0, 0, 0.9995)->isOpaque());
  EXPECT_FALSE(zd::ZDColour::colourWithComponents(0, 0, 0, 0.999)->isOpaque());
  auto const a = zd::ZDColour::blackColour()->blendWithColour(0.3, zd::ZDColour::whiteColour());
  auto const b = zd::ZDColour::blackColour()->blendWithColour(0.30000001, zd::ZDColour::whiteColour());
  // The weights differ by only 0.00000001, far less than an 8-bit channel can show, and the
  // colours still count as different.
  EXPECT_FALSE(*a == *b) << "weights compared exactly";
  // Both are pure opaque red, so the kind of colour decides here and not the visible result.
  EXPECT_FALSE(*zd::ZDColour::colourWithComponents(1, 0, 0, 1) == *zd::ZDColour::colourWithPlatformColour(QColor(255, 0, 0)))
      << "a component colour never equals a platform colour";
  EXPECT_TRUE(zd::ZDColour::same(nullptr, nullptr));
  // The helper accepts null on either side: two nulls are the same, and null differs from any real
  // colour.
  EXPECT_FALSE(zd::ZDColour::same(grey, nullptr));
  EXPECT_DOUBLE_EQ(zd::ZDColour::zendriBlue()->green(), 0.4);
}

TEST(KitColour, RoleColoursAndBlendsFollowThePaletteLighterColoursDoNot) {
  auto system = std::make_shared<zdui::appkit::SystemAppearance>(kitPalette(false));
  zd::ui::AppAppearance appearance(system);
  auto const border = appearance.borderColour();
  // Lightening by 0 leaves the components alone, so the only thing that sets this copy apart from
  // the role colour is that it no longer follows the palette.
  auto const frozen = appearance.basicBackgroundColour()->lighterColour(0);
  // Kept as plain numbers, because after the refresh the role objects answer with dark values and
  // the light ones could not be read again.
  double const lightBackground = appearance.basicBackgroundColour()->red();
  double const lightBorder = border->red();
  EXPECT_EQ(appearance.mode(), 1);
  // The inputs of the mix are read from the system appearance, not copied from the palette, so the
  // expected value holds however the system maps its roles.
  double const background = system->colour(zdui::appkit::SystemColour::controlBackground).red();
  double const label = system->colour(zdui::appkit::SystemColour::label).red();
  EXPECT_NEAR(lightBorder, 0.7 * background + 0.3 * label, 1e-9) << "70 % background and 30 % label";

  system->refresh(kitPalette(true));
  EXPECT_EQ(appearance.mode(), 0);
  EXPECT_LT(appearance.basicBackgroundColour()->red(), lightBackground) << "the same object resolves dark now";
  // The border was fetched before the refresh and not again, so a blend must work out its
  // components when asked and not when made.
  EXPECT_NE(border->red(), lightBorder);
  EXPECT_DOUBLE_EQ(frozen->red(), lightBackground) << "a lighter copy keeps its components";
  double const darkBackground = system->colour(zdui::appkit::SystemColour::controlBackground).red();
  double const darkLabel = system->colour(zdui::appkit::SystemColour::label).red();
  EXPECT_NEAR(border->red(), 0.7 * darkBackground + 0.3 * darkLabel, 1e-9);
  EXPECT_NEAR(appearance.resolveSemanticColour(hxc::SemanticColour::BasicBackground).red(), darkBackground, 1e-9);
}

TEST(KitAppearance, FontsSizesAndNumbers) {
  auto system = std::make_shared<zdui::appkit::SystemAppearance>(kitPalette(false));
  zd::ui::AppAppearance appearance(system);
  EXPECT_DOUBLE_EQ(appearance.largeFont()->pointSize(), 13);
  EXPECT_DOUBLE_EQ(appearance.normalFont()->pointSize(), 12);
  EXPECT_DOUBLE_EQ(appearance.smallFont()->pointSize(), 11);
  EXPECT_TRUE(appearance.tableHeaderRowFont()->platformFont().bold());
  EXPECT_DOUBLE_EQ(appearance.tableHeaderRowFont()->pointSize(), 12);
  EXPECT_DOUBLE_EQ(appearance.tableRowSecondaryFont()->pointSize(), 11);
  EXPECT_TRUE(appearance.sheetTitleTextFontColourPair().first->platformFont().bold());
  EXPECT_DOUBLE_EQ(appearance.sheetTitleTextFontColourPair().first->pointSize(), 13);
  auto const greyed = appearance.tableRowGreyedOutColourSet().second;
  EXPECT_NEAR(greyed->red(), 0.3, 1e-12);
  // Greyed out means a lighter colour, not a transparent one, so alpha stays at 1.
  EXPECT_DOUBLE_EQ(greyed->alpha(), 1);
  EXPECT_EQ(appearance.tableRowPrimaryTextColourSet().first, appearance.primaryForegroundColour()) << "the same object";
  EXPECT_DOUBLE_EQ(appearance.animationDuration(), 0.3);
  EXPECT_DOUBLE_EQ(appearance.topUtilityBarHeight(), 26);
  EXPECT_EQ(zd::ui::AppAppearance::SizeScaleFromInteger(3), zd::AppAppearance::SizeScaleMedium);
  // An integer that matches no scale gives medium, so a bad value still leads to a usable size.
  EXPECT_EQ(zd::ui::AppAppearance::SizeScaleFromInteger(-1), zd::AppAppearance::SizeScaleMedium);
  EXPECT_EQ(zd::ui::AppAppearance::SizeScaleFromInteger(2), zd::AppAppearance::SizeScaleLarge);

  int fired = 0;
  // The token is held to the end of the test so that the observer stays registered. The counter it
  // refers to is declared earlier and therefore destroyed later.
  auto token = appearance.observable()->addObserverBlock([&fired] { ++fired; });
  // The starting scale is not assumed. The test picks one that differs from it, small if it was
  // large and large otherwise, and puts the old one back at the end.
  auto const before = appearance.sizeScale();
  appearance.setNewSizeScale(before);
  EXPECT_EQ(fired, 0) << "the same scale fires nothing";
  appearance.setNewSizeScale(zd::AppAppearance::SizeScaleLarge == before ? zd::AppAppearance::SizeScaleSmall
                                                                         : zd::AppAppearance::SizeScaleLarge);
  EXPECT_EQ(fired, 1);
  EXPECT_DOUBLE_EQ(appearance.normalFont()->pointSize(), 12) << "fonts keep their sizes";
  appearance.setNewSizeScale(before);
}

TEST(KitFont, BoldSimilarAndMeasuring) {
  auto const font = zd::ui::Font::systemFontAtSize(12);
  // Asking for the size the font already has gives back the same object, not an equal copy.
  EXPECT_EQ(font->similarFontWithPointSize(12), font);
  EXPECT_DOUBLE_EQ(font->similarFontWithPointSize(14)->pointSize(), 14);
  EXPECT_EQ(font->boldVersion(), font->boldVersion()) << "made once";
  EXPECT_DOUBLE_EQ(font->widthOfText(QString()), 0);
  EXPECT_GT(font->widthOfText(QStringLiteral("Zendri")), 10);
  EXPECT_GT(font->lineHeight(), 10);
  double const one = font->heightOfTextWithWidth(QStringLiteral("word"), 500);
  // A width of 40 forces the five words to wrap. The factor 1.5 asks for clearly more than one
  // line without fixing how many, since that depends on the machine's font.
  EXPECT_GT(font->heightOfTextWithWidth(QStringLiteral("word word word word word"), 40), one * 1.5);
  auto const unknown = zd::ui::Font::fontWithNameAndSize(hxc::String("No Such Font Family Zendri"), 12);
  EXPECT_GT(unknown->widthOfText(QStringLiteral("abc")), 0) << "falls back to a real font";
}

// The fonts that ship with the application: every "ttf" and "otf" file of the folder and its
// subfolders, except under a hidden first folder; one that cannot be registered is named on the
// error stream. Regression: the test build mode registered nothing.
TEST(KitFont, ApplicationFontsOfTheFolderAreRegistered) {
  QString const source = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  if (!QFile::exists(source)) GTEST_SKIP() << "needs fonts-dejavu-core (" << source.toStdString() << ")";
  QTemporaryDir folder;
  QDir root(folder.path());
  for (QString const& sub : {QStringLiteral("mono"), QStringLiteral(".hidden"), QStringLiteral("mono/.cache")}) root.mkpath(sub);
  // Each copy tests one rule. Two are taken: the one in the plain folder, and the one whose hidden
  // folder is not the first. The other three drop out through a hidden first folder, an upper-case
  // extension and a foreign extension.
  for (QString const& copy : {QStringLiteral("mono/Mono.ttf"), QStringLiteral(".hidden/Hidden.ttf"), QStringLiteral("Upper.TTF"),
                              QStringLiteral("mono/.cache/Kept.otf"), QStringLiteral("Mono.woff")}) {
    ASSERT_TRUE(QFile::copy(source, root.filePath(copy))) << copy.toStdString();
  }
  // The extension is accepted but the content is not a font, so the file gets as far as
  // registration and fails there. It must be reported without stopping the others.
  QFile broken(root.filePath("broken.otf"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a font");
  // Closing writes the buffered text to disk before the folder is read.
  broken.close();
  testing::internal::CaptureStderr();
  auto const registered = zd::ui::registerApplicationFonts(folder.path());
  std::string const said = testing::internal::GetCapturedStderr();
  std::vector<QString> paths;
  for (auto const& [path, id] : registered) {
    paths.push_back(path);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains("DejaVu Sans Mono")) << path.toStdString();
  }
  // Must come after the family lookup, which needs the ids to be registered, and it keeps these
  // copies from being visible to later tests.
  for (auto const& [path, id] : registered) QFontDatabase::removeApplicationFont(id);
  // The paths are relative to the folder and in sorted order: ".cache" comes before "Mono.ttf"
  // because a dot sorts before letters.
  EXPECT_EQ(paths, (std::vector<QString>{"mono/.cache/Kept.otf", "mono/Mono.ttf"}));
  EXPECT_NE(said.find("Failed to register path: broken.otf"), std::string::npos) << said;
  EXPECT_TRUE(zd::ui::registerApplicationFonts(root.filePath("none")).empty());
  // The program's folder: the bundle's resources and the information's font folder.
  EXPECT_EQ(zd::ui::applicationFontFolder(),
            QString::fromStdString(hxc::Bundle::main().resourcePath().getStdString()) + "/fonts");
}

TEST(KitImageUtilities, RecolourAndBlendPixelRules) {
  uint8_t transparent[4] = {10, 20, 30, 0};
  zd::ui::recolourPixel(transparent, 1, 0, 0, 1);
  EXPECT_EQ(transparent[3], 0);
  // The old 10 must not survive: colour is stored multiplied by alpha, so with alpha 0 every
  // channel has to be 0.
  EXPECT_EQ(transparent[0], 0);
  uint8_t opaque[4] = {0, 0, 0, 255};
  zd::ui::recolourPixel(opaque, 1, 0.5, 0, 0.5);
  EXPECT_EQ(opaque[3], 127) << "alpha 255 times 0.5, truncated";
  EXPECT_EQ(opaque[0], 127);
  // The channels are scaled by the new alpha: 0.5 times 127 is 63.5, cut to 63, while full red
  // gives 127.
  EXPECT_EQ(opaque[1], 63);
  uint8_t white[4] = {255, 255, 255, 255};
  zd::ui::blendPixel(white, 0, 0, 0, 0.3);
  // Blending 30 % black into white leaves 255 times 0.7, which is 178.5 and is cut to 178; alpha
  // is untouched.
  EXPECT_EQ(white[0], 178);
  EXPECT_EQ(white[2], 178);
  EXPECT_EQ(white[3], 255);

  QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0, 0, 0, 255));
  image.setPixelColor(0, 0, QColor(0, 0, 0, 0));
  // Marked as a template first, otherwise the check that the result is plain would prove nothing.
  zdui::appkit::setTemplateImage(image, true);
  QImage const red = zd::ui::imageRecolouredWithColour(image, zd::ZDColour::colourWithComponents(1, 0, 0, 1));
  EXPECT_EQ(red.pixelColor(1, 1), QColor(255, 0, 0, 255));
  EXPECT_EQ(red.pixelColor(0, 0).alpha(), 0);
  EXPECT_FALSE(zdui::appkit::isTemplateImage(red)) << "recoloured images are plain";
  QImage whiteImage(2, 2, QImage::Format_ARGB32_Premultiplied);
  whiteImage.fill(Qt::white);
  // The same 178 as in the single-pixel blend above: white darkened by 30 % black.
  EXPECT_EQ(zd::ui::imageTintedForUnsavedStatus(whiteImage).pixelColor(0, 0), QColor(178, 178, 178, 255));
  EXPECT_TRUE(zd::ui::imageRecolouredWithColour(QImage(), zd::ZDColour::whiteColour()).isNull());
}

TEST(KitImageUtilities, ProportionalScaling) {
  QImage image(32, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  zdui::appkit::setTemplateImage(image, true);
  QImage const same = zd::ui::imageProportionallyScaledIntoSize(image, hxc::Size(64, 64));
  // A 32 × 16 picture already fits into 64 × 64 and is not enlarged. The equal cache key shows
  // that no pixels were copied.
  EXPECT_EQ(same.cacheKey(), image.cacheKey()) << "the very same image";
  // The width sets the scale, 16 / 32 = 0.5, which gives 16 × 8. The 8 spare rows are split
  // evenly, 4 above and 4 below.
  QImage const boxed = zd::ui::imageProportionallyScaledIntoImageOfSize(image, hxc::Size(16, 16));
  ASSERT_EQ(boxed.size(), QSize(16, 16));
  EXPECT_TRUE(zdui::appkit::isTemplateImage(boxed)) << "a template stays a template";
  // 16 × 8 drawn from y = 4 (bottom-up): rows 4 to 11 from the top hold the picture.
  EXPECT_EQ(boxed.pixelColor(8, 3).alpha(), 0);
  EXPECT_EQ(boxed.pixelColor(8, 4).alpha(), 255);
  EXPECT_EQ(boxed.pixelColor(8, 11).alpha(), 255);
  EXPECT_EQ(boxed.pixelColor(8, 12).alpha(), 0);
  QImage retina(64, 32, QImage::Format_ARGB32_Premultiplied);
  // At a ratio of 2 the 64 × 32 pixels stand for 32 × 16 points. The target of 16 × 16 is in
  // points too, so the result needs 32 × 32 pixels.
  retina.setDevicePixelRatio(2);
  retina.fill(Qt::black);
  QImage const scaled = zd::ui::imageRescaledToSize(retina, hxc::Size(16, 16));
  EXPECT_EQ(scaled.size(), QSize(32, 32)) << "keeps its density";
  EXPECT_DOUBLE_EQ(zdui::appkit::pointSize(scaled).width, 16);
}
