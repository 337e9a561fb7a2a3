// The project window's scene of zendri-shot: "project-window-panes" (the window over a scratch
// project of two files, with two tabs, the outline shown and the editor beside the output). It
// runs on its own (Xvfb or offscreen).
#pragma once

#include <string>

namespace zdshot {

[[nodiscard]] bool isProjectWindowShotScene(std::string const& scene);
// Shows the scene, saves its picture to the output and answers the exit status.
[[nodiscard]] int runProjectWindowShotScene(std::string const& scene, std::string const& output, double width,
                                            double height, bool offscreen, int argc, char** argv);

} // namespace zdshot
