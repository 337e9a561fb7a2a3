// The saving scenes of zendri-shot, each made by the program's own start-up (ZendriApplication)
// in a scratch home: "save-changes" (the question before an untitled window with text closes:
// Save, Cancel, Don't Save) and "save-panel" (the save panel that Save opens for an untitled
// document). Each runs on its own (Xvfb or offscreen); under Xvfb the picture is the whole screen,
// the question over its window.
#pragma once

#include <string>

namespace zdshot {

[[nodiscard]] bool isSaveShotScene(std::string const& scene);
// Shows the scene, saves its picture to the output and answers the exit status.
[[nodiscard]] int runSaveShotScene(std::string const& scene, std::string const& output, bool offscreen, int argc,
                                   char** argv);

} // namespace zdshot
