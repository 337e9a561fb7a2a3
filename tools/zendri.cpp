// zendri: the application. One instance runs per user: a second launch hands its files and
// application URLs to the running one over a local socket in the user's runtime folder and ends.
// The arguments are files to open and URLs of the application's scheme; nothing else is read.
// With nothing to open the Organiser shows. Closing the last project window shows it again, and
// closing the Organiser when it is the last window asks the application to end, in its orderly
// way (documents saved and awaited, projects and queues stopped, both bounded in time): a
// process without a window could only be reached by launching it again. The start-up itself is
// ZendriApplication's, which the tests run too.
#include "ui/shell/ZendriApplication.h"

int main(int argc, char** argv) { return ZendriApplication::main(argc, argv); }
