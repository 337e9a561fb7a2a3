// zdui::appkit image support: graphics-layer bitmaps to QImage, and "@Nx" resource images.
#include "platform/appkit/ImageSupport.h"

#include <QDir>
#include <cmath>
#include <cstring>

#include "platform/coregraphics/BitmapContext.h"
#include "platform/coregraphics/Image.h"

namespace zdui::appkit {

namespace {

template <typename Source>
QImage copyPixels(Source const& source, uint32_t width, uint32_t height, double ratio) {
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
  if (image.isNull()) {
    return image;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uchar* const row = image.scanLine(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x) {
      auto const pixel = source.pixelAt(x, y);
      uchar const bytes[4] = {pixel.red, pixel.green, pixel.blue, pixel.alpha};
      std::memcpy(row + size_t(x) * 4, bytes, 4);
    }
  }
  image.setDevicePixelRatio(ratio);
  return image;
}

// The integer scale whose resource files serve a screen scale: 1, or N of 2 or more.
int resourceFactor(double scale) {
  return std::isfinite(scale) && scale > 1.0 ? static_cast<int>(std::ceil(scale)) : 1;
}

} // namespace

QImage imageFromBitmap(hxt::coregraphics::BitmapContext const& bitmap) {
  return copyPixels(bitmap, bitmap.pixelWidth(), bitmap.pixelHeight(), bitmap.scale());
}

QImage imageFromGraphicsImage(hxt::coregraphics::Image const& image, double devicePixelRatio) {
  return copyPixels(image, image.width(), image.height(), devicePixelRatio);
}

hxc::Size pointSize(QImage const& image) {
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
    image.setDevicePixelRatio(resourceFactor(scale));
    return image;
  }
  image = QImage(dir.filePath(name + "." + extension));
  image.setDevicePixelRatio(1.0);
  return image;
}

} // namespace zdui::appkit
