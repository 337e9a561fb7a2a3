// ZDOSXImageView: placing, scaling and recolouring one image.
#include "ui/kit/bars/ZDOSXImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/appkit/ImageSupport.h"
#include "ui/kit/categories/ZDOSXViewCategories.h"
#include "ui/kit/utilities/ZDImageUtilities.h"

// Keeps a source image and derives from it the image to show and the rectangle it fills. Changes
// to the image, box, tint or whiteout run updateImageViewFromSourceImage, which starts again from
// the source and ends in relayoutImageView; alignment and size changes need only the latter.
// drawRect just paints the stored result, so a new property that affects the look must go through
// one of these two steps. The two subclasses change only what a mouse press does.
ZDOSXImageView::ZDOSXImageView(hxc::Rect const& frame, ZDEdgeInsets insets) : ZDOSXView(frame), _edgeInsets(insets) {
  relayoutImageView();
}

ZDOSXImageView::~ZDOSXImageView() = default;

void ZDOSXImageView::setImage(QImage const& image) {
  // QImage's cache key identifies its content, so a match skips the scaling and recolouring. A
  // null image always passes, which clears the view.
  if (image.cacheKey() == _sourceImage.cacheKey() && !image.isNull()) {
    return;
  }
  _sourceImage = image;
  updateImageViewFromSourceImage();
}

void ZDOSXImageView::setImageBox(hxc::Size box) {
  _imageBox = box;
  updateImageViewFromSourceImage();
}

void ZDOSXImageView::setTintColour(zd::ui::ColourPtr colour) {
  _tintColour = std::move(colour);
  updateImageViewFromSourceImage();
}

void ZDOSXImageView::setWhiteout(bool whiteout) {
  _whiteout = whiteout;
  updateImageViewFromSourceImage();
}

void ZDOSXImageView::setHorizontalAlignment(int32_t alignment) {
  if (alignment != _horizontalAlignment) {
    _horizontalAlignment = alignment;
    relayoutImageView();
  }
}

void ZDOSXImageView::setVerticalAlignment(int32_t alignment) {
  if (alignment != _verticalAlignment) {
    _verticalAlignment = alignment;
    relayoutImageView();
  }
}

void ZDOSXImageView::updateImageViewFromSourceImage() {
  // Starting from the source and not from the shown image keeps repeated scaling or tinting from
  // piling up, and lets a removed tint bring the original colours back.
  QImage image = _sourceImage;
  // A box of 0 by 0 means no scaling; one non-zero side is enough to turn it on.
  if (!image.isNull() && (_imageBox.width != 0 || _imageBox.height != 0)) {
    image = zd::ui::imageProportionallyScaledIntoImageOfSize(image, _imageBox);
  }
  if (!image.isNull()) {
    if (_whiteout) {
      image = zd::ui::imageRecolouredWithColour(image, zd::ZDColour::whiteColour());
    } else if (_tintColour) {
      image = zd::ui::imageRecolouredWithColour(image, _tintColour);
    }
  }
  _shownImage = image;
  relayoutImageView();
}

void ZDOSXImageView::relayoutImageView() {
  // Nothing to place: the frame is emptied, and the redraw removes the previous image.
  if (_shownImage.isNull()) {
    _imageFrame = hxc::Rect();
    setNeedsDisplay();
    return;
  }
  hxc::Size const size = zdui::appkit::pointSize(_shownImage);
  hxc::Rect const b = bounds();
  double const freeWidth = b.size.width - size.width - _edgeInsets.left - _edgeInsets.right;
  double const freeHeight = b.size.height - size.height - _edgeInsets.top - _edgeInsets.bottom;
  // With no insets, a 20-point image in a 100-point view has 80 free, so x is 80 for right, 40 for
  // centre and 0 for left. An image larger than the view gives a negative offset when
  // right-aligned or centred.
  double x = _horizontalAlignment == 0 ? freeWidth : (_horizontalAlignment == 2 ? freeWidth / 2 : 0);
  double y = _verticalAlignment == 2 ? freeHeight : (_verticalAlignment == 1 ? freeHeight / 2 : 0);
  // Centring can land between device pixels, which would blur the image.
  x = zdosx::snapCoordinate(this, x);
  y = zdosx::snapCoordinate(this, y);
  _imageFrame = hxc::Rect(x, y, size.width, size.height);
  setNeedsDisplay();
}

void ZDOSXImageView::frameSizeChanged(hxc::Size const& oldSize) {
  ZDOSXView::frameSizeChanged(oldSize);
  relayoutImageView();
}

void ZDOSXImageView::drawRect(QPainter& painter, hxc::Rect const& dirty) {
  ZDOSXView::drawRect(painter, dirty);
  if (_shownImage.isNull()) {
    return;
  }
  painter.save();
  double const height = bounds().size.height;
  // View coordinates run upwards but drawImage puts the first row at the smallest y, so the axis
  // is flipped and the target measured from the top. In a view 30 high, an image 20 high at y 8
  // gets target y 30 - 8 - 20 = 2.
  painter.translate(0, height);
  painter.scale(1, -1);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QRectF const target(_imageFrame.origin.x, height - _imageFrame.origin.y - _imageFrame.size.height, _imageFrame.size.width,
                      _imageFrame.size.height);
  painter.drawImage(target, _shownImage);
  painter.restore();
}

void ZDOSXClickableImageView::mousePressEvent(QMouseEvent* event) {
  ZDOSXImageView::mousePressEvent(event);
  if (_clickHandler) {
    // The handler is copied first because it may replace itself or destroy the view while it runs;
    // nothing here touches the view afterwards.
    ClickHandler const handler = _clickHandler;
    handler(event);
  }
}

void ZDDragthroughImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Without a native window handle there is nothing to move, so the press takes the normal path,
    // as other buttons do.
    if (QWindow* const handle = window()->windowHandle()) {
      handle->startSystemMove();
      return;
    }
  }
  ZDOSXImageView::mousePressEvent(event);
}

QString ZDOSXImageView::description() const {
  QString name = _shownImage.text(QStringLiteral("name"));
  if (name.isEmpty()) {
    name = _shownImage.isNull() ? QStringLiteral("none") : QStringLiteral("%1x%2").arg(_shownImage.width()).arg(_shownImage.height());
  }
  return QStringLiteral("(icon:%1) <ZDOSXImageView: %2>").arg(name, QString::asprintf("%p", static_cast<void const*>(this)));
}
