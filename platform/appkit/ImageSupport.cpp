// zdui::appkit image support: graphics-layer bitmaps to QImage, and "@Nx" resource images.
#include "platform/appkit/ImageSupport.h"

#include <QDir>
#include <cmath>
#include <cstring>

#include "platform/coregraphics/BitmapContext.h"
#include "platform/coregraphics/Image.h"

namespace zdui::appkit {

namespace {

// Serves any source whose pixelAt returns red, green, blue and alpha. The pixels are copied
// unchanged; the ratio affects only the size in points.
template <typename Source>
QImage copyPixels(Source const& source, uint32_t width, uint32_t height, double ratio) {
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
  // Qt gives a null image for a size of zero or when the memory cannot be had; there are no rows
  // to write to then.
  if (image.isNull()) {
    return image;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uchar* const row = image.scanLine(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x) {
      auto const pixel = source.pixelAt(x, y);
      uchar const bytes[4] = {pixel.red, pixel.green, pixel.blue, pixel.alpha};
      // RGBA8888 is defined by the order of bytes in memory, so copying the four in this order is
      // right on any processor.
      std::memcpy(row + size_t(x) * 4, bytes, 4);
    }
  }
  image.setDevicePixelRatio(ratio);
  return image;
}

// The integer scale whose resource files serve a screen scale: 1, or N of 2 or more.
int resourceFactor(double scale) {
  // Rounds up so that a picture is scaled down rather than up: 1.25 gives 2, 2.0 gives 2, 2.5
  // gives 3. Infinity and NaN give 1, since converting them to int would be undefined.
  return std::isfinite(scale) && scale > 1.0 ? static_cast<int>(std::ceil(scale)) : 1;
}

} // namespace

QImage imageFromBitmap(hxt::coregraphics::BitmapContext const& bitmap) {
  // Row by row rather than through pixelAt: a page drawn for the viewer has about a million
  // pixels, and this runs in the paint of every page drawn directly.
  QImage image(static_cast<int>(bitmap.pixelWidth()), static_cast<int>(bitmap.pixelHeight()), QImage::Format_RGBA8888);
  if (image.isNull()) {
    return image;
  }
  // The row stride is Qt's own bytesPerLine, so the copy follows the image's real row layout.
  bitmap.copyRGBA8(image.bits(), size_t(image.bytesPerLine()));
  image.setDevicePixelRatio(bitmap.scale());
  return image;
}

QImage opaqueImageFromBitmap(hxt::coregraphics::BitmapContext const& bitmap) {
  // RGB32 has no alpha channel to blend, so the image is drawn as opaque.
  QImage image(static_cast<int>(bitmap.pixelWidth()), static_cast<int>(bitmap.pixelHeight()), QImage::Format_RGB32);
  if (image.isNull()) {
    return image;
  }
  bitmap.copyOpaqueRGB32(image.bits(), size_t(image.bytesPerLine()));
  image.setDevicePixelRatio(bitmap.scale());
  return image;
}

QImage imageFromGraphicsImage(hxt::coregraphics::Image const& image, double devicePixelRatio) {
  return copyPixels(image, image.width(), image.height(), devicePixelRatio);
}

hxc::Size pointSize(QImage const& image) {
  // A ratio of zero or below counts as 1, which keeps the division defined. An image of 300 by 150
  // pixels at ratio 2 measures 150 by 75 points.
  double const ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
  return hxc::Size(image.width() / ratio, image.height() / ratio);
}

QString scaledResourceName(QString const& name, QString const& extension, double scale) {
  int const factor = resourceFactor(scale);
  if (factor < 2) {
    return name + "." + extension;
  }
  return name + "@" + QString::number(factor) + "x." + extension;
}

QImage loadResourceImage(QString const& folder, QString const& name, QString const& extension, double scale) {
  QDir const dir(folder);
  QString const scaledName = scaledResourceName(name, extension, scale);
  QImage image(dir.filePath(scaledName));
  if (!image.isNull()) {
    // The ratio is the N of the file name, not the screen's scale: at scale 1.5 the "@2x" file
    // gets ratio 2, so its size in points is the same on every screen.
    image.setDevicePixelRatio(resourceFactor(scale));
    return image;
  }
  image = QImage(dir.filePath(name + "." + extension));
  // The plain file has one pixel per point whatever the screen: 16 pixels stay 16 points at scale
  // 2, instead of shrinking to 8.
  image.setDevicePixelRatio(1.0);
  return image;
}

} // namespace zdui::appkit

// ---- Platform images, template marks and named images ----

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/images/PlatformImage.h"

namespace zdui::appkit {

QImage imageFromPlatformImage(zd::images::PlatformImage const& image) {
  // Checked before the buffer is wrapped, because QImage reads it without knowing its length: 2 by
  // 2 pixels need at least 16 bytes. A shorter buffer or an empty size gives a null image.
  if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0 ||
      image.rgba().size() < static_cast<size_t>(image.pixelWidth() * image.pixelHeight() * 4)) {
    return QImage();
  }
  // This constructor only refers to the caller's buffer, which must outlive the image; the copy
  // below ends that dependence before the result is returned.
  QImage result(image.rgba().data(), static_cast<int>(image.pixelWidth()), static_cast<int>(image.pixelHeight()),
                static_cast<qsizetype>(image.pixelWidth() * 4), QImage::Format_RGBA8888);
  result = result.copy(); // own the pixels
  // Pixels per point, taken from the widths alone: 64 pixels over 32 points give 2. A width of
  // zero points falls back to 1.
  double const ratio = image.width() > 0 ? static_cast<double>(image.pixelWidth()) / image.width() : 1.0;
  result.setDevicePixelRatio(ratio);
  setTemplateImage(result, image.isTemplate());
  return result;
}

// Only the exact text "1" marks a template, so an image that was never marked is not one.
bool isTemplateImage(QImage const& image) { return image.text(QStringLiteral("zd-template")) == QStringLiteral("1"); }

void setTemplateImage(QImage& image, bool isTemplate) {
  image.setText(QStringLiteral("zd-template"), isTemplate ? QStringLiteral("1") : QString());
}

QImage stopProgressFreestandingTemplateImage(hxc::Size const& size, double devicePixelRatio) {
  double const ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  // Rounded up so that the last part of a point is not cut off: 13 points at ratio 1.5 are 19.5
  // pixels and become 20. At least one pixel each way keeps the image valid for the painter even
  // at size zero.
  QImage image(QSize(std::max(1, static_cast<int>(std::ceil(size.width * ratio))),
                     std::max(1, static_cast<int>(std::ceil(size.height * ratio)))),
               QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is opened, so that everything below is drawn in points and the ratio
  // scales it to pixels.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  double const side = std::min(size.width, size.height);
  // The largest circle that fits, centred: a size of 20 by 14 gives a side of 14, starting 3
  // points from the left.
  QRectF const circle((size.width - side) / 2, (size.height - side) / 2, side, side);
  QPainterPath disc;
  disc.addEllipse(circle);
  double const arm = side * 0.22;
  QPointF const centre = circle.center();
  QPainterPathStroker stroker;
  // The proportions follow the side: at 14 points the arms reach 3.08 from the centre and the
  // stroke is 1.96 wide. The lower limit of one point keeps the cross visible in small sizes.
  stroker.setWidth(std::max(1.0, side * 0.14));
  stroker.setCapStyle(Qt::RoundCap);
  QPainterPath cross;
  cross.moveTo(centre + QPointF(-arm, -arm));
  cross.lineTo(centre + QPointF(arm, arm));
  cross.moveTo(centre + QPointF(-arm, arm));
  cross.lineTo(centre + QPointF(arm, -arm));
  // The cross is taken out of the disc, not painted over it, so the background shows through.
  // Black only fills the shape, as a template's colour is ignored.
  painter.fillPath(disc.subtracted(stroker.createStroke(cross)), Qt::black);
  // Ended before the mark is set, so that no painter is active on the image when it is changed and
  // returned.
  painter.end();
  setTemplateImage(image, true);
  return image;
}

} // namespace zdui::appkit
