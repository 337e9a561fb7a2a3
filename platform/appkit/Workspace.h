// zdui::appkit::Workspace: the desktop's services for files, over Qt. For now the icon the
// desktop shows for a file: its MIME type's icon (then the generic one) from the desktop's icon
// theme, drawn at the main screen's scale.
//
// Threads: main thread only (Qt's icon engines and pixmaps).
#pragma once

#include <memory>

#include "common/core/String.h"

namespace zd::images {
class PlatformImage;
}

namespace zdui::appkit {

class Workspace {
public:
  Workspace() = delete;

  // The theme's icon for the file at the path (which need not exist), sized pointSize points at
  // the main screen's scale; null when the theme has no icon for its type. A new image each call.
  [[nodiscard]] static std::shared_ptr<zd::images::PlatformImage>
  iconForFile(hxc::String const& path, double pointSize = 32);
};

} // namespace zdui::appkit
