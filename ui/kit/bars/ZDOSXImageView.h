// ZDOSXImageView: one image inside a kit view, placed by its alignments in the free space
// (horizontal 0 right, 1 left, 2 centre; vertical 0 bottom, 1 middle, 2 top) and snapped to the
// device pixel grid, optionally scaled into a box, tinted (template icons) or whited out (white
// wins over the tint). ZDOSXClickableImageView calls a handler on a click;
// ZDDragthroughImageView lets the window be dragged by the image.
//
// Threads: the main thread only.
#pragma once

#include <QImage>
#include <functional>

#include "ui/kit/base/ZDOSXView.h"

class ZDOSXImageView : public ZDOSXView {
public:
  explicit ZDOSXImageView(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10), ZDEdgeInsets insets = {});
  ~ZDOSXImageView() override;

  // The image as set; setting the same image again does nothing.
  void setImage(QImage const& image);
  [[nodiscard]] QImage const& sourceImage() const { return _sourceImage; }
  // The image shown, after scaling and recolouring.
  [[nodiscard]] QImage const& image() const { return _shownImage; }
  [[nodiscard]] hxc::Size imageBox() const { return _imageBox; }
  void setImageBox(hxc::Size box);
  [[nodiscard]] zd::ui::ColourPtr tintColour() const { return _tintColour; }
  void setTintColour(zd::ui::ColourPtr colour);
  [[nodiscard]] bool whiteout() const { return _whiteout; }
  void setWhiteout(bool whiteout);
  [[nodiscard]] int32_t horizontalAlignment() const { return _horizontalAlignment; }
  void setHorizontalAlignment(int32_t alignment);
  [[nodiscard]] int32_t verticalAlignment() const { return _verticalAlignment; }
  void setVerticalAlignment(int32_t alignment);
  [[nodiscard]] ZDEdgeInsets edgeInsets() const { return _edgeInsets; }
  // Where the image sits in the view (empty size when hidden).
  [[nodiscard]] hxc::Rect imageFrame() const { return _imageFrame; }
  [[nodiscard]] bool imageHidden() const { return _shownImage.isNull(); }
  // For debugging: "(icon:<name>) <ZDOSXImageView: address>", the name being the image's "name"
  // text where its maker set one, else its size in pixels, or "none" without an image.
  [[nodiscard]] QString description() const;

protected:
  void drawRect(QPainter& painter, hxc::Rect const& dirty) override;
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void updateImageViewFromSourceImage();
  void relayoutImageView();

  ZDEdgeInsets _edgeInsets;
  int32_t _horizontalAlignment = 2;
  int32_t _verticalAlignment = 1;
  hxc::Size _imageBox;
  QImage _sourceImage;
  QImage _shownImage;
  zd::ui::ColourPtr _tintColour;
  bool _whiteout = false;
  hxc::Rect _imageFrame;
};

class ZDOSXClickableImageView : public ZDOSXImageView {
public:
  using ClickHandler = std::function<void(QMouseEvent* event)>;
  using ZDOSXImageView::ZDOSXImageView;
  void setClickHandler(ClickHandler handler) { _clickHandler = std::move(handler); }

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  ClickHandler _clickHandler;
};

class ZDDragthroughImageView : public ZDOSXImageView {
public:
  using ZDOSXImageView::ZDOSXImageView;

protected:
  void mousePressEvent(QMouseEvent* event) override;
};
