// zdosx::installCloudServices and zdosx::connectOrganiserToCloud: the start-up of the
// application's cloud parts, run by the delegate's start-up (ZDOSXAppDelegate):
//   - the deployment's endpoints are read (ServiceEndpoints.h), their problems logged, and the
//     collaboration server's certificate pinned;
//   - the file-system manager gets the web account and the factory of the cloud-project file
//     system (with its artwork), and the artwork's item icons;
//   - one cloud account over the process's account manager serves the cloud-project file system,
//     every document the application opens (live collaboration) and the sidebar's cloud pane,
//     whose host the project windows get;
//   - the Organiser's context gets the cloud-project opener.
// Without a web service set by the deployment there is no account manager: nothing is restored
// or contacted, and the cloud parts show the signed-out state.
//
// Threads: the main thread, once at start-up (installing again replaces what was installed).
#pragma once

struct ZDOSXOrganiserContext;

namespace zdosx {

void installCloudServices();
void connectOrganiserToCloud(ZDOSXOrganiserContext& context);

} // namespace zdosx
