// ZDOSXSSBUtils: the interface's one way to the folder grants of the sandbox: whether a path lies
// inside a grant, the open panel that asks the user for one (with an explanation), and the
// registration of chosen locations as grants, reusing a grant that already covers a location, and
// optionally opening a granted file. Outside the sandbox every path counts as accessible and the
// panel is never shown; the registrations make no sandbox test of their own.
//
// Failures come back as errors (the panel's flow writes them to the error stream); nothing here
// is shown to the user. Registering several locations stops at the first failure; the grants
// made before it stay.
//
// What the utilities work on (the sandbox switch, the file-system manager, the document opener
// and the panel) is the process's own unless an environment is set: tests set one with the
// switch forced on, a private manager and a panel that answers at once.
//
// Threads: the main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {
class UserDefaults;
}
namespace zd {
class FileSystemItem;
class FileSystemManager;
} // namespace zd
class ZDOSXDocumentOpener;

struct SSBSeekingPanelParams {
  hxc::String path;
  bool canSelectFiles = false;
  bool canSelectFolders = true;
  bool allowsMultipleSelection = false;
  bool openSelectedFile = false;
  std::function<void(std::vector<bool>)> completion;
  // Called instead when the user cancels the panel (so that a request is always answered).
  std::function<void()> cancellation;
  // Called with the failure of the registration (before the completion), so that a caller that
  // asked for the grant can show it.
  std::function<void(std::shared_ptr<hxc::BaseError<>>)> failure;
};

class ZDOSXSSBUtils {
public:
  using Error = std::shared_ptr<hxc::BaseError<>>;
  using Item = std::shared_ptr<zd::FileSystemItem>;

  // What the panel is asked to show; its answer is whether the default button was pressed and
  // the chosen paths.
  struct PanelRequest {
    QString startFolder;
    bool canSelectFiles = false;
    bool canSelectFolders = true;
    bool allowsMultipleSelection = false;
    QString prompt;
    QString message;
    QString explanation;
  };
  using OpenPanel = std::function<void(PanelRequest const&, std::function<void(bool accepted, QStringList paths)>)>;

  struct Environment {
    std::function<bool()> sandboxed;                 // empty: zd::macOSSandboxEnabled
    std::shared_ptr<zd::FileSystemManager> manager;  // null: the process-wide manager
    std::shared_ptr<ZDOSXDocumentOpener> opener;     // what opens a linked file (the application's, from the shell)
    OpenPanel openPanel;                             // empty: the file chooser portal in a Flatpak
                                                     // sandbox, else a free-standing file dialogue
    hxc::UserDefaults* defaults = nullptr;           // null: the standard store
  };
  // Replaces what the utilities work on (an empty environment: the process's own).
  static void setEnvironment(Environment environment);

  [[nodiscard]] static bool sandboxed();
  // The file-system manager the grants are registered with.
  [[nodiscard]] static std::shared_ptr<zd::FileSystemManager> fileSystemManager();
  // Runs an open panel that does not block (the environment's, else a file dialogue); done gets
  // whether the default button was pressed and the chosen paths.
  static void runOpenPanel(PanelRequest const& request, std::function<void(bool accepted, QStringList paths)> done);
  [[nodiscard]] static hxc::UserDefaults& userDefaults();
  [[nodiscard]] static bool doesPathHaveSSB(hxc::String const& path);
  // Item, is-folder, error.
  [[nodiscard]] static std::tuple<Item, bool, Error> existingItemIfAlreadyLinked(hxc::String const& path);
  // Item, is-folder, already linked (a grant covered it before the call), error.
  [[nodiscard]] static std::tuple<Item, bool, bool, Error> registerOrRetrieve(hxc::String const& path);
  // Error, already linked.
  [[nodiscard]] static std::pair<Error, bool> registerURLIfNeccessary(hxc::String const& path, bool openOnSuccess);
  // Error, one already-linked flag per path (false from the failing one on).
  [[nodiscard]] static std::pair<Error, std::vector<bool>> registerURLsIfNeccessary(std::vector<hxc::String> const& paths);
  // Shows the panel (only in the sandbox) and returns at once; the completion runs after the
  // user's choice was registered; a cancelled panel runs the cancellation instead.
  static void presentSSBSeekingPanel(SSBSeekingPanelParams params);
  // The explanation the panel shows for a suggested path (empty: none named).
  [[nodiscard]] static QString explanationForPath(QString const& path);
};
