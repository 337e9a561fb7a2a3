// Image utilities: rescaling, recolouring and blending.
#include "ui/kit/utilities/ZDImageUtilities.h"

#include <QPainter>
#include <cmath>

#include "platform/appkit/ImageSupport.h"
#include "ui/kit/appearance/ZDColour.h"

namespace zd::ui {

namespace {

// Draws or rewrites pixels into fresh images while keeping the source's pixel density. The scaling
// functions work out a target rectangle in points and all end in
// imageRescaledToRectInscribedInSize, which paints onto a blank canvas. The colouring functions
// read the colour's components once, then run a per-pixel rule through zdImageRewritePixels. Null
// images are turned away before either path starts.
QImage zdImageBlank(hxc::Size const& size, double ratio) {
  QImage result(QSize(std::max(1, static_cast<int>(std::lround(size.width * ratio))),
                      std::max(1, static_cast<int>(std::lround(size.height * ratio)))),
                QImage::Format_ARGB32_Premultiplied);
  result.setDevicePixelRatio(ratio);
  result.fill(Qt::transparent);
  return result;
}

// Runs the rule over every pixel of the image in premultiplied RGBA bytes; the result is a plain
// (not template) image of the same size in points.
template <typename Rule>
QImage zdImageRewritePixels(QImage const& image, Rule const& rule) {
  // The buffer may share its data with the source when the format already matches; the non-const
  // scanLine below detaches it, so the source's pixels are never written.
  QImage buffer = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  buffer.setDevicePixelRatio(image.devicePixelRatio());
  for (int x = 0; x < buffer.width(); ++x) {
    for (int y = 0; y < buffer.height(); ++y) {
      rule(buffer.scanLine(y) + static_cast<std::ptrdiff_t>(x) * 4);
    }
  }
  zdui::appkit::setTemplateImage(buffer, false);
  return buffer;
}

} // namespace

QImage imageRescaledToRectInscribedInSize(QImage const& image, hxc::Rect const& rect, hxc::Size const& size) {
  if (image.isNull()) {
    return QImage();
  }
  double const ratio = image.devicePixelRatio();
  QImage result = zdImageBlank(size, ratio);
  {
    // The inner scope ends the painter before the canvas is marked and returned.
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode replaces the canvas pixels, alpha included, rather than blending over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Our rectangles are y-up from the bottom; Qt's images are y-down from the top.
    QRectF const target(rect.origin.x, size.height - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
    // The target's top is counted from the canvas top: with a height of 20 and a rectangle at y 2,
    // 10 high, it is 20 - 2 - 10 = 8.
    painter.drawImage(target, image);
  }
  // The blank canvas knows nothing of the source's template mark, so it is carried over by hand.
  zdui::appkit::setTemplateImage(result, zdui::appkit::isTemplateImage(image));
  return result;
}

QImage imageRescaledToSize(QImage const& image, hxc::Size const& size) {
  return imageRescaledToRectInscribedInSize(image, hxc::Rect(0, 0, size.width, size.height), size);
}

QImage imageProportionallyScaledIntoSize(QImage const& image, hxc::Size const& size) {
  if (image.isNull()) {
    return image;
  }
  hxc::Size const own = zdui::appkit::pointSize(image);
  hxc::Size const fitted = hxc::SizeForProportionalScalingInto(own, size);
  // An image that already fits is returned as it is, which spares it a needless resampling.
  if (fitted == own) {
    return image;
  }
  return imageRescaledToRectInscribedInSize(image, hxc::Rect(0, 0, fitted.width, fitted.height), fitted);
}

QImage imageProportionallyScaledIntoImageOfSize(QImage const& image, hxc::Size const& size) {
  if (image.isNull()) {
    return image;
  }
  hxc::Size const fitted = hxc::SizeForProportionalScalingInto(zdui::appkit::pointSize(image), size);
  // Half the spare room goes on each side: a 32 by 16 picture fitted into 16 by 16 becomes 16 by 8
  // and sits at y 4.
  hxc::Rect const placed((size.width - fitted.width) * 0.5, (size.height - fitted.height) * 0.5, fitted.width, fitted.height);
  return imageRescaledToRectInscribedInSize(image, placed, size);
}

void recolourPixel(uint8_t pixel[4], double red, double green, double blue, double alpha) {
  // The combined alpha as a fraction. The pixel's old colour is ignored, and the new one is
  // multiplied by this fraction because the bytes are premultiplied. Alpha byte 101 with colour
  // alpha 0.5 stores 50, and a red of 0.5 stores 25, since the casts truncate. Components are
  // expected in 0 to 1.
  double const x = pixel[3] * alpha / 255.0;
  pixel[0] = static_cast<uint8_t>(red * x * 255);
  pixel[1] = static_cast<uint8_t>(green * x * 255);
  pixel[2] = static_cast<uint8_t>(blue * x * 255);
  pixel[3] = static_cast<uint8_t>(x * 255);
}

void blendPixel(uint8_t pixel[4], double red, double green, double blue, double factor) {
  double const a = pixel[3];
  pixel[0] = static_cast<uint8_t>((pixel[0] * (1 - factor) / 255.0 + red * factor) * a);
  pixel[1] = static_cast<uint8_t>((pixel[1] * (1 - factor) / 255.0 + green * factor) * a);
  pixel[2] = static_cast<uint8_t>((pixel[2] * (1 - factor) / 255.0 + blue * factor) * a);
}

QImage imageRecolouredWithColour(QImage const& image, std::shared_ptr<ZDColour> const& colour) {
  if (image.isNull() || !colour) {
    return QImage();
  }
  hxc::Colour const c = colour->hxcColour();
  double const r = c.red(), g = c.green(), b = c.blue(), a = c.alpha();
  return zdImageRewritePixels(image, [=](uint8_t* pixel) { recolourPixel(pixel, r, g, b, a); });
}

QImage imageBlendedWithColour(QImage const& image, std::shared_ptr<ZDColour> const& colour, double factor) {
  if (image.isNull() || !colour) {
    return QImage();
  }
  hxc::Colour const c = colour->hxcColour();
  // The colour's own alpha is not read; the factor alone sets the strength.
  double const r = c.red(), g = c.green(), b = c.blue();
  return zdImageRewritePixels(image, [=](uint8_t* pixel) { blendPixel(pixel, r, g, b, factor); });
}

// An opaque channel of 201 becomes 201 * 0.7 = 140.7, stored as 140.
QImage imageTintedForUnsavedStatus(QImage const& image) { return imageBlendedWithColour(image, ZDColour::blackColour(), 0.3); }

} // namespace zd::ui
