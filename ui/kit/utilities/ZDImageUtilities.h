// Image utilities of the interface (the platform image class's extensions): rescaling icons into
// cells and buttons, recolouring template artwork in the appearance's colours, and blending for
// the unsaved-document icon. Every function returns a new image (one may return its argument when
// nothing changes) and keeps the size in points; pixel work runs on the image's own pixels, so
// high-resolution artwork keeps its density.
//
// Threads: any (QImage work).
#pragma once

#include <QImage>
#include <memory>

#include "common/core/Geometry.h"

namespace zd {
class ZDColour;
}

namespace zd::ui {

// An image of size S (points, the source's pixel density) onto which the source, resized to the
// rectangle's size, is drawn at the rectangle's origin (y upwards from the bottom); a template
// stays a template.
[[nodiscard]] QImage imageRescaledToRectInscribedInSize(QImage const& image, hxc::Rect const& rect, hxc::Size const& size);
// Stretched to S without keeping the aspect ratio.
[[nodiscard]] QImage imageRescaledToSize(QImage const& image, hxc::Size const& size);
// Fitted into S keeping its aspect ratio, only ever reduced; the same image when it fits already.
[[nodiscard]] QImage imageProportionallyScaledIntoSize(QImage const& image, hxc::Size const& size);
// An image of exactly S with the fitted picture centred in it.
[[nodiscard]] QImage imageProportionallyScaledIntoImageOfSize(QImage const& image, hxc::Size const& size);

// Every pixel takes the colour's red, green and blue, with its alpha scaled by the colour's
// alpha: the shape in one colour. A null image for a null image or colour.
[[nodiscard]] QImage imageRecolouredWithColour(QImage const& image, std::shared_ptr<ZDColour> const& colour);
// Each pixel's colour moved towards the colour by the factor, alpha kept.
[[nodiscard]] QImage imageBlendedWithColour(QImage const& image, std::shared_ptr<ZDColour> const& colour, double factor);
// Blended with black by 0.3.
[[nodiscard]] QImage imageTintedForUnsavedStatus(QImage const& image);

// The pixel rules on premultiplied RGBA bytes (0 to 255), as the functions above apply them.
void recolourPixel(uint8_t pixel[4], double red, double green, double blue, double alpha);
void blendPixel(uint8_t pixel[4], double red, double green, double blue, double factor);

} // namespace zd::ui
