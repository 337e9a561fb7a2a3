// The typeset configuration sheet's scenes of zendri-shot: "typeset-configuration" (a live
// project: the built-in typesetter on, the Summary tab) and "typeset-configuration-manual" (an
// external typesetter with auto-sense off: the General tab with its choices), each begun as a
// sheet on a window standing for the project window. Each runs on its own (Xvfb or offscreen).
#pragma once

#include <string>

namespace zdshot {

[[nodiscard]] bool isTypesetConfigShotScene(std::string const& scene);
// Shows the scene, saves its picture (the window with the sheet on it) and answers the exit status.
[[nodiscard]] int runTypesetConfigShotScene(std::string const& scene, std::string const& output, bool offscreen,
                                            int argc, char** argv);

} // namespace zdshot
