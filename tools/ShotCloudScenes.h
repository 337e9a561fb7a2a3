// The cloud scenes of zendri-shot, made by the application itself: the loopback services
// (zendri-loopback-services) and one or two `zendri` in processes of their own with private
// homes, on a private Xvfb display, driven from outside through their windows (the driver the
// end-to-end tests use), never through test doubles:
//   "cloud-projects"   the Organiser signed in, its cloud projects listed;
//   "cloud-sidebar"    an open cloud project's window with the sidebar's cloud tab (the
//                      project, a collaborator, the history tab);
//   "cloud-live-edit"  two installations' windows side by side, the paragraph typed in the left
//                      one already in the right one's editor;
//   "cloud-included-file" the two side by side after the left one made the file of a new
//                      include and wrote a section into it: the right one lists it as included
//                      (SUB) and shows its text.
#pragma once

#include <string>

namespace zdshot {

[[nodiscard]] bool isCloudShotScene(std::string const& scene);
// Makes the scene, saves its picture to the output and answers the exit status.
[[nodiscard]] int runCloudShotScene(std::string const& scene, std::string const& output, int argc, char** argv);

} // namespace zdshot
