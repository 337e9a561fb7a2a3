// The project window toolbar's scenes of zendri-shot: "typeset-bar" (the project toolbar along
// the window's top, below it the typeset button and typeset bar in each state stacked: idle,
// typesetting with the cogs spinning and the result's circle turning, errors and warnings, live, caching, paused, cloud, a chain
// with runs and a build script, and the same toolbar narrowed into its overflow menu) and
// "export-popover" (the toolbar with the export popover open in the live mode) and
// "live-off-notice" (a live project's toolbar with the notice that live typesetting was turned
// off, below the bar inside the window), "live-off-notice-top" (the same window against the top
// of the screen: the picture is what the screen shows) and "live-off-notice-moved" (the window
// moved with the notice up: the notice went with it). Each runs on its own (Xvfb or
// offscreen).
#pragma once

#include <string>

namespace zdshot {

[[nodiscard]] bool isProjectToolbarShotScene(std::string const& scene);
// Shows the scene, saves its picture to the output and answers the exit status.
[[nodiscard]] int runProjectToolbarShotScene(std::string const& scene, std::string const& output, bool offscreen, int argc, char** argv);

} // namespace zdshot
