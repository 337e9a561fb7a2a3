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

namespace hxt::coregraphics {
class BitmapContext;
class Image;
} // namespace hxt::coregraphics

namespace zdui::appkit {

// The bitmap's pixels as an image whose device pixel ratio is the bitmap's scale.
[[nodiscard]] QImage imageFromBitmap(hxt::coregraphics::BitmapContext const& bitmap);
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

} // namespace zdui::appkit
