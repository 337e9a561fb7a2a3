// The app guide's pictures, "guide-pictures": the application starts as the program does in a
// scratch home, opens a copy of a project (the bundled example), typesets it with our own engine
// and then stages, one after the other, what each page of the app guide talks about in the real
// project window: the whole window, the file browser, the outline, the typeset bar, the output
// pane, a jump from the source to the PDF, a project search, the editor with lines commented,
// the completion list, the typeset configuration sheet and the help centre. Each picture is a
// part of the screen, scaled down to fit the guide's page, saved as <page>.png (the page's file
// name without ".html") in the output folder.
//
//   zendri-shot --scene guide-pictures --project <root file> --output <folder> [--offscreen]
//
// Without a display (and without --offscreen) it runs on a private Xvfb server. The pictures are
// full colour; tools/make-guide-pictures.sh reduces their colours for the resources.
#pragma once

#include <string>

namespace zdshot {

[[nodiscard]] bool isGuideShotScene(std::string const& scene);
// Runs the scene and answers the exit status: 0 every picture saved, 1 otherwise.
[[nodiscard]] int runGuideShotScene(std::string const& project, std::string const& outputFolder, bool offscreen,
                                    int argc, char** argv);

} // namespace zdshot
