// The project window's scene of zendri-shot, "project-window": the application starts as the
// program does (its delegate, the document controller, the application controller with the
// platform's workspace controllers and the project window's load callbacks) in a scratch home,
// opens a project's root file through the document controller, typesets it with our own engine,
// shows the outline, and once the typeset PDF is on the screen saves a picture of the window.
// It then prints the picture's path and the typeset log's issues ("<file>:<line>: <kind>:
// <text>") and ends through the application's orderly shut-down.
//
// "project-fatal-stop" leaves the typesetting to the project's own (live) runs and saves the
// picture once the pages say they are out of date (a root whose run stops at a fatal error);
// "project-held-after-crash" first leaves in the scene's home what a process killed during a run
// of the project leaves behind, and saves the picture of the window that opens with typesetting
// held.
//
//   zendri-shot --scene project-window|project-ref-completion|project-fatal-stop|project-held-after-crash
//               --project <root file> [--output FILE.png] [--scale 2] [--width POINTS] [--height POINTS] [--offscreen]
//
// Without a display (and without --offscreen) it runs on a private Xvfb server. The project is
// used in place: its PDF and intermediate files are written beside it.
#pragma once

#include <string>

namespace zdshot {

struct ProjectOpenShotOptions {
  std::string project;  // the root file
  std::string output;
  double width = 1200;
  double height = 760;
  double scale = 1;
  bool offscreen = false;
  int timeoutSeconds = 300;
  // The sidebar tab shown ("files": the file browser; empty: the window's own choice).
  std::string sidebarTab;
  // "project-ref-completion": instead of typesetting, "\\ref{" is typed at the end of the root's
  // first paragraph once the project has been parsed, and the picture shows the window with the
  // completion list and the card of its first label.
  bool refCompletion = false;
  // "project-window-live": after the typeset the project is switched to live typesetting, and
  // the picture is taken once the typeset bar's badge reads "LIVE" and the live run has ended.
  bool live = false;
  // The picture waits for the notice above the pages instead of a typeset of its own: the
  // stopped run's ("project-fatal-stop") or the crash's ("project-held-after-crash").
  bool waitForNotice = false;
  bool heldAfterCrash = false;
};

[[nodiscard]] bool isProjectOpenShotScene(std::string const& scene);
// Runs the scene and answers the exit status: 0 saved (the log may hold issues), 1 failed.
[[nodiscard]] int runProjectOpenShotScene(ProjectOpenShotOptions const& options, int argc, char** argv);

} // namespace zdshot
