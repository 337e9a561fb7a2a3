// zdui::appkit::Workspace: file icons from the desktop's icon theme.
#include "platform/appkit/Workspace.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <QScreen>
#include <vector>

#include "platform/images/PlatformImage.h"

namespace zdui::appkit {

// Resolves a path to a MIME type, finds that type's icon in the current Qt theme and copies its
// rendered pixels into a new PlatformImage. A stage that yields nothing ends the call with null.
// The pixels are counted in device pixels, while the size set on the result is in points.
std::shared_ptr<zd::images::PlatformImage> Workspace::iconForFile(hxc::String const& path,
                                                                  double pointSize) {
  if (!QGuiApplication::instance()) {
    return nullptr;
  }
  // The name set here stays in effect for the whole application, not just for this lookup.
  if (QIcon::themeName().isEmpty()) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  }
  QMimeType const type =
      QMimeDatabase().mimeTypeForFile(QString::fromStdString(path.getStdString()));
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) {
    icon = QIcon::fromTheme(type.genericIconName());
  }
  if (icon.isNull()) {
    return nullptr;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  double const scale = screen ? screen->devicePixelRatio() : 1.0;
  int const side = static_cast<int>(pointSize);
  QImage const image =
      icon.pixmap(QSize(side, side), scale).toImage().convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) {
    return nullptr;
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(image.width()) *
                            static_cast<size_t>(image.height()) * 4);
  // Going through constScanLine keeps the tightly packed buffer independent of the image's stride.
  for (int y = 0; y < image.height(); ++y) {
    auto const* row = image.constScanLine(y);
    std::copy(row, row + image.width() * 4,
              rgba.begin() + static_cast<ptrdiff_t>(y) * image.width() * 4);
  }
  auto result =
      std::make_shared<zd::images::PlatformImage>(image.width(), image.height(), std::move(rgba));
  // A 64-pixel side at ratio 2 is reported as 64 / 2 = 32 points.
  double const ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
  result->setSize(image.width() / ratio, image.height() / ratio);
  return result;
}

} // namespace zdui::appkit
