// The file browser scene of zendri-shot ("files"): the sidebar's Files pane over a small
// temporary project on the local disk, with a folder expanded and a file selected.
#pragma once

#include <memory>

#include "platform/appkit/Window.h"

[[nodiscard]] std::unique_ptr<zdui::appkit::Window> makeFileBrowserShotWindow(double width, double height);
