// zd::images::PlatformImage over gdk-pixbuf and libpng.
#include "platform/images/PlatformImage.h"

#include <atomic>
#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include "common/core/Data.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"

namespace zd::images {

namespace {

// Atomic, so one thread can store the scale while others read it without a lock.
std::atomic<double> backingScale{1.0};

// The pixbuf's pixels as tightly packed RGBA.
std::shared_ptr<PlatformImage> fromPixbuf(GdkPixbuf* pixbuf) {
  int const width = gdk_pixbuf_get_width(pixbuf);
  int const height = gdk_pixbuf_get_height(pixbuf);
  int const channels = gdk_pixbuf_get_n_channels(pixbuf);
  int const stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar const* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // The copy below reads one byte per sample in RGB or RGBA order, so other layouts are refused.
  // Positive sizes also keep the casts to size_t from wrapping.
  if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return nullptr;
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride because they may end in padding: a 5 pixel wide RGB row holds 15
    // bytes but may take up 16, and becomes 20 packed RGBA bytes.
    guchar const* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      std::memcpy(out, row + x * channels, 3);
      out[3] = channels == 4 ? row[x * channels + 3] : 255;
    }
  }
  return std::make_shared<PlatformImage>(width, height, std::move(rgba));
}

} // namespace

// Expects pixelWidth * pixelHeight * 4 bytes, with no padding between rows. The size in points
// starts equal to the pixel size.
PlatformImage::PlatformImage(int64_t pixelWidth, int64_t pixelHeight, std::vector<uint8_t> rgba)
    : _pixelWidth(pixelWidth), _pixelHeight(pixelHeight), _rgba(std::move(rgba)),
      _width(static_cast<double>(pixelWidth)), _height(static_cast<double>(pixelHeight)) {}

std::shared_ptr<PlatformImage> PlatformImage::imageWithData(uint8_t const* bytes, uint64_t count) {
  if (bytes == nullptr || count == 0) {
    return nullptr;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool const written = gdk_pixbuf_loader_write(loader, bytes, count, &error) != FALSE;
  // The loader must be closed before its last reference goes, even after a failed write. GLib
  // wants an error variable to be null when passed in, so one that the write has filled is not
  // handed over again.
  bool const closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr) != FALSE;
  if (error != nullptr) {
    g_error_free(error);
  }
  std::shared_ptr<PlatformImage> image;
  if (written && closed) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      // The loader owns this pixbuf; fromPixbuf copies its pixels, so the image outlives the
      // loader.
      image = fromPixbuf(pixbuf);
    }
  }
  g_object_unref(loader);
  return image;
}

namespace {

// Asks the loader for an image whose longer side is at most the limit, keeping the aspect; the
// loader then decodes at that size (JPEG even decodes at a fraction of the cost).
void platformImageLimitSize(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  int64_t const limit = *static_cast<int64_t const*>(data);
  if (width <= 0 || height <= 0 || (width <= limit && height <= limit)) {
    return;
  }
  // One factor for both sides keeps the aspect: 4000 x 3000 with a limit of 1000 gives 0.25, so
  // 1000 x 750.
  double const scale = static_cast<double>(limit) / static_cast<double>(width > height ? width : height);
  gint const w = static_cast<gint>(static_cast<double>(width) * scale + 0.5);
  gint const h = static_cast<gint>(static_cast<double>(height) * scale + 0.5);
  // A very thin image can round to zero on its short side, as 3000 x 1 does at a limit of 100, so
  // each side is kept at 1 or more.
  gdk_pixbuf_loader_set_size(loader, w > 0 ? w : 1, h > 0 ? h : 1);
}

} // namespace

std::shared_ptr<PlatformImage> PlatformImage::imageWithDataAtMostPixels(uint8_t const* bytes, uint64_t count,
                                                                        int64_t longestSide) {
  if (bytes == nullptr || count == 0 || longestSide <= 0) {
    return nullptr;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // The handler gets this local's address. That holds because the size is announced during the
  // write or close below, before the function returns.
  int64_t limit = longestSide;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(platformImageLimitSize), &limit);
  GError* error = nullptr;
  bool const written = gdk_pixbuf_loader_write(loader, bytes, count, &error) != FALSE;
  bool const closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr) != FALSE;
  if (error != nullptr) {
    g_error_free(error);
  }
  std::shared_ptr<PlatformImage> image;
  if (written && closed) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
      image = fromPixbuf(pixbuf);
    }
  }
  g_object_unref(loader);
  return image;
}

std::shared_ptr<PlatformImage> PlatformImage::imageWithPNGData(uint8_t const* bytes, uint64_t count) {
  if (bytes == nullptr || count < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
    return nullptr;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&png, bytes, count) == 0) {
    return nullptr;
  }
  // The format is set between the two read steps: libpng converts to it, and PNG_IMAGE_SIZE
  // depends on it. A 3 x 2 image needs 24 bytes.
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return nullptr;
  }
  return std::make_shared<PlatformImage>(png.width, png.height, std::move(rgba));
}

std::shared_ptr<PlatformImage> PlatformImage::imageNamed(hxc::String const& name) {
  if (name.length() == 0) {
    return nullptr;
  }
  // A candidate that is missing, unreadable or does not decode gives way to the next. The suffix
  // is added even to a name that has one, so "a.png" tries "a.png.png" first.
  for (hxc::String const& candidate : {name + hxc::String(".png"), name}) {
    hxc::String const path = hxc::pathForResourceFile(candidate);
    if (path.length() == 0) {
      continue;
    }
    if (std::shared_ptr<hxc::Data> data = hxc::readFromPath(path)) {
      if (auto image = imageWithData(data->ptr(), data->size())) {
        return image;
      }
    }
  }
  return nullptr;
}

std::shared_ptr<PlatformImage> PlatformImage::copy() const {
  return std::make_shared<PlatformImage>(*this);
}

void PlatformImage::setSize(double width, double height) {
  // Only the size in points changes; the pixels are not resampled. A 64 x 64 bitmap set to 32 x 32
  // has two pixels per point.
  _width = width;
  _height = height;
}

double PlatformScreen::mainScreenBackingScaleFactor() {
  return backingScale.load();
}

void PlatformScreen::setMainScreenBackingScaleFactor(double scale) {
  // Zero, negative and NaN scales all fail the comparison and become 1.0, so readers can divide by
  // the result.
  backingScale.store(scale > 0 ? scale : 1.0);
}

} // namespace zd::images
