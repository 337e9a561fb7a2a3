// The application's folders and identity: the per-user application-support folder and the web
// client's cache folder below it, the main bundle with its resources, the build number, and
// the operating-system and machine descriptions printed in the error log's header. The home
// folder is homeFolderPath (StringPath.h).
//
// The resource-folder list is made once, on first use; everything else is computed afresh at
// every call. Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "common/core/String.h"

namespace hxc {

class Bundle;

// The first user data folder (XDG_DATA_HOME, else ~/.local/share) with the namespace's display
// name appended, without a trailing "/", made when missing at every call. Without a data folder:
// "No URLs returned for system Application Support lookup." on hxc::cerr and the empty string.
// When the folder cannot be made: "Failed to create a Application Support directory '<path>'
// (Error: <message>)." on hxc::cerr, and the path all the same.
[[nodiscard]] String applicationSupportDirectory();

// The application's error log, where its diagnostic lines go (hxc::cerr, once
// redirectLogOutputToFiles sent it there): "zendri-error-log.txt" in applicationSupportDirectory;
// empty without that folder.
[[nodiscard]] String applicationErrorLogPath();

// applicationSupportDirectory with the component ".Vaneth"; not made here.
[[nodiscard]] String baseWebappCacheDirectory();

// The bundle that holds the program: the executable's folder (Bundle.h).
[[nodiscard]] Bundle const& mainBundle();

// The main bundle's resource folder, <executable folder>/resources.
[[nodiscard]] String primaryResourceFolderPath();

// The first resource folder holding anything of that relative name (file variant) or a folder of
// that name (folder variant), joined with the name; empty when none does. The list of resource
// folders holds primaryResourceFolderPath alone. Lookups are serialised on one process-wide
// mutex.
[[nodiscard]] String pathForResourceFile(String const& name);
[[nodiscard]] String pathForResourceFolder(String const& name);

// The main bundle's "CFBundleVersion" read as an integer (leading digits); 0 when missing.
[[nodiscard]] int64_t zendriBuildNumber();
// The same of a bundle.
[[nodiscard]] int64_t zendriBuildNumber(Bundle const& bundle);

// The operating system's human-readable version (MachineDescription.h).
[[nodiscard]] String osVersion();

// The kernel's machine class, for example "x86_64".
[[nodiscard]] String deviceDescription();

// A list of resource folders searched in order; the process-wide lookups use one over the main
// bundle's resources. Immutable after construction, and its lookups hold the given mutex, so
// one instance may serve several threads.
class ResourceLocator {
public:
  explicit ResourceLocator(std::vector<String> folders) : _folders(std::move(folders)) {}

  [[nodiscard]] String pathForFile(String const& name) const;
  [[nodiscard]] String pathForFolder(String const& name) const;
  [[nodiscard]] std::vector<String> const& folders() const { return _folders; }

private:
  std::vector<String> const _folders;
  mutable std::mutex _mutex;
};

} // namespace hxc
