// The application shell's scenes of zendri-shot: "shell-first-window" (the window the
// application shows first, made by its own start-up in a scratch home), "shell-guide" (the app
// guide that the first launch shows; "shell-guide-<page>" at that page, "shell-guide-search" at
// "search.html"), "shell-about" (the About window) and "shell-help" (the
// help centre at the quick-start article); "help-<identifier>" the help centre at that article.
// Each runs on its own (Xvfb or offscreen).
#pragma once

#include <string>

namespace zdshot {

[[nodiscard]] bool isShellShotScene(std::string const& scene);
// Shows the scene, saves its picture to the output and answers the exit status.
[[nodiscard]] int runShellShotScene(std::string const& scene, std::string const& output, bool offscreen, int argc,
                                    char** argv);

} // namespace zdshot
