// The application's folders, resources, build number and machine descriptions (AppFolders.h).
#include "common/system/AppFolders.h"

#include "common/core/Streams.h"
#include "common/platform/Bundle.h"
#include "common/platform/MachineDescription.h"
#include "common/platform/PlatformFolders.h"
#include "common/system/BuildMode.h"
#include "common/system/FileUtilities.h"

namespace hxc {

// Looks the folder up afresh on each call and makes sure it exists, so merely asking for the path
// can touch the disk. Empty means that the platform named no user data folder; when several are
// named, the first one wins.
String applicationSupportDirectory() {
  std::vector<String> const folders = platformUserDataFolders();
  if (folders.empty()) {
    cerr << "No URLs returned for system Application Support lookup." << '\n';
    cerr.flush();
    return String();
  }
  String path = folders.front().stringByAppendingPathComponent(currentAppNamespace().displayName);
  // One trailing separator is dropped, so "/data/App/" becomes "/data/App". The length test comes
  // first because an empty path has no last character to look at.
  if (path.length() > 0 && path.at(path.length() - 1) == String::kDirectorySeparatorCharacter) {
    path.eraseFromIndex(path.length() - 1);
  }
  // A failure here is only logged and the path is still returned, so a non-empty answer does not
  // prove that the folder exists.
  if (std::shared_ptr<BaseError<>> const error = ensureFolderExists(path)) {
    cerr << "Failed to create a Application Support directory '" << path
         << "' (Error: " << error->message << ")." << '\n';
    cerr.flush();
  }
  return path;
}

String applicationErrorLogPath() {
  String const folder = applicationSupportDirectory();
  // Without a support folder the answer stays empty instead of becoming a bare file name.
  return folder.length() > 0 ? folder.stringByAppendingPathComponent(String("zendri-error-log.txt")) : String();
}

String baseWebappCacheDirectory() {
  return applicationSupportDirectory().stringByAppendingPathComponent(String(".Vaneth"));
}

Bundle const& mainBundle() {
  return Bundle::main();
}

String primaryResourceFolderPath() {
  return mainBundle().resourcePath();
}

namespace {

ResourceLocator const& processResources() {
  // Built once, on first use, with the resource folder as it is then. It is never deleted, so
  // lookups made while the process exits still find it.
  static ResourceLocator const* const locator = new ResourceLocator({primaryResourceFolderPath()});
  return *locator;
}

} // namespace

String pathForResourceFile(String const& name) {
  return processResources().pathForFile(name);
}

String pathForResourceFolder(String const& name) {
  return processResources().pathForFolder(name);
}

// Tries the folders in list order under the lock and answers the first match, or an empty String
// when none matches.
String ResourceLocator::pathForFile(String const& name) const {
  std::lock_guard<std::mutex> lock(_mutex);
  for (String const& folder : _folders) {
    String const candidate = folder.stringByAppendingPathComponent(name);
    // An empty folder entry never matches, even if the candidate built from it happens to exist.
    if (folder.length() > 0 && fileExistsAtPath(candidate)) {
      return candidate;
    }
  }
  return String();
}

String ResourceLocator::pathForFolder(String const& name) const {
  std::lock_guard<std::mutex> lock(_mutex);
  for (String const& folder : _folders) {
    String const candidate = folder.stringByAppendingPathComponent(name);
    if (folder.length() > 0 && folderExistsAtPath(candidate)) {
      return candidate;
    }
  }
  return String();
}

int64_t zendriBuildNumber() {
  return zendriBuildNumber(mainBundle());
}

int64_t zendriBuildNumber(Bundle const& bundle) {
  return bundle.infoValue(String("CFBundleVersion")).integerValue();
}

String osVersion() {
  return platformOSVersionDescription();
}

String deviceDescription() {
  return platformMachineClass();
}

} // namespace hxc
