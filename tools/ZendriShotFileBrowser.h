// The file browser scene of zendri-shot ("files"): the sidebar's Files pane over a small
// temporary project on the local disk, with a folder expanded and a file selected.
#pragma once

#include <memory>

class QWidget;

#include "platform/appkit/Window.h"

[[nodiscard]] std::unique_ptr<zdui::appkit::Window> makeFileBrowserShotWindow(double width, double height);

// The merge scene ("merge"): a merge-conflict sheet of "a b c" against "a x c" plus a few lines,
// begun on the shown window; the returned object keeps the sheet until it is dropped.
// `sheet` receives the sheet's window.
[[nodiscard]] std::shared_ptr<void> beginMergeShotSheet(QWidget* window, QWidget** sheet);
