// zdui::appkit image support: images at a device pixel ratio. A platform image has a size in
// points and one or more bitmaps of it for screens of different scales; here a QImage or
// QPixmap carries its device pixel ratio, so its size in points is its pixel size divided by
// that ratio. Bitmaps drawn through our graphics layer (BitmapContext, in points with a scale)
// become such images, and resource images are picked by the screen's scale from files named
// with "@Nx" before the extension.
//
// Threads: QImage work may run on any thread; pixmaps only on the main thread.
#pragma once

#include <QImage>
#include <QString>

#include "common/core/Geometry.h"

namespace zd::images {
class PlatformImage;
} // namespace zd::images

namespace hxt::coregraphics {
class BitmapContext;
class Image;
} // namespace hxt::coregraphics

namespace zdui::appkit {

// The bitmap's pixels as an image whose device pixel ratio is the bitmap's scale.
[[nodiscard]] QImage imageFromBitmap(hxt::coregraphics::BitmapContext const& bitmap);
// The bitmap laid over black as an RGB32 image (what a bitmap filled with an opaque colour before
// drawing shows), without an image of every pixel unpremultiplied first.
[[nodiscard]] QImage opaqueImageFromBitmap(hxt::coregraphics::BitmapContext const& bitmap);
// An image of our graphics layer as a QImage of the given device pixel ratio.
[[nodiscard]] QImage imageFromGraphicsImage(hxt::coregraphics::Image const& image, double devicePixelRatio);
// The image's size in points: pixels divided by its device pixel ratio.
[[nodiscard]] hxc::Size pointSize(QImage const& image);
// The file name of a resource image for a screen scale: "name.ext" at scale 1 (and below),
// "name@Nx.ext" for the integer scale N of 2 or more (a fractional scale rounds up).
[[nodiscard]] QString scaledResourceName(QString const& name, QString const& extension, double scale);
// Loads the resource image for the scale from the folder: the "@Nx" file when there is one
// (its ratio N), else the plain file (ratio 1); a null image when neither loads.
[[nodiscard]] QImage loadResourceImage(QString const& folder, QString const& name, QString const& extension, double scale);

// The platform's image (straight RGBA with a size in points) as a QImage whose device pixel
// ratio is its pixels per point; its template mark comes along.
[[nodiscard]] QImage imageFromPlatformImage(zd::images::PlatformImage const& image);

// Template images: pictures whose colour is ignored and whose shape a control tints (the
// platform's template mark). The mark travels with the image as its text "zd-template" = "1".
[[nodiscard]] bool isTemplateImage(QImage const& image);
void setTemplateImage(QImage& image, bool isTemplate);

// The platform's named "stop progress freestanding" template image (the clear button of search
// fields): a filled circle with a cross cut out of it, of the given size in points at the given
// device pixel ratio.
[[nodiscard]] QImage stopProgressFreestandingTemplateImage(hxc::Size const& size, double devicePixelRatio);

} // namespace zdui::appkit
