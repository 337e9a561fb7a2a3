// The project sidebar's scenes of zendri-shot:
//   "sidebar-outline": the Contents pane's structure outline of a real document (TeX Live's
//     sample2e.tex, else a built-in article) parsed by the core, with the entry under the
//     editor's caret lit and selected;
//   "sidebar-typeset": the Typeset Result pane with the issues of a real pdflatex run (a built-in
//     log when pdflatex is missing).
#pragma once

#include <memory>
#include <string>

#include "platform/appkit/Window.h"

[[nodiscard]] bool isSidebarShotScene(std::string const& scene);
[[nodiscard]] std::unique_ptr<zdui::appkit::Window> makeSidebarShotWindow(std::string const& scene, double width, double height);
