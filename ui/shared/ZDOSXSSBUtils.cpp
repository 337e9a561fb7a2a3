/*
 * Turns local paths into file system items the app may use under sandboxing, asking the user for a
 * grant through a panel where needed. Registration first looks for a grant that already covers the
 * path and makes a bookmark only when that lookup fails. The panel route builds a request, shows
 * it, and feeds the chosen paths into the same registration. Everything draws on one shared
 * environment, whose replaceable parts supply the manager, defaults, panel, opener and sandbox
 * test, so it should be set before the other calls.
 */
#include "ui/shared/ZDOSXSSBUtils.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "common/core/Streams.h"
#include "common/platform/UserDefaults.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/settings/SandboxFlag.h"
#include "platform/appkit/StringBridge.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/shared/ZDOSXSandboxPortals.h"

namespace {

// The environment is built on first use and handed out by reference, so a change made through
// setEnvironment is seen by every later call.
ZDOSXSSBUtils::Environment& zdSSBEnvironment() {
  static ZDOSXSSBUtils::Environment environment;
  return environment;
}

// The result can still be null when the global manager is null, which is why callers test it.
std::shared_ptr<zd::FileSystemManager> zdSSBManager() {
  auto const& environment = zdSSBEnvironment();
  return environment.manager ? environment.manager : zd::FileSystemManager::globalManager();
}

// Three routes are tried in order: a panel given in the environment, the portal, then a Qt dialog.
// Each takes over `done`, so each branch must return after moving it.
void zdSSBRunPanel(ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
  if (zdSSBEnvironment().openPanel) {
    zdSSBEnvironment().openPanel(request, std::move(done));
    return;
  }
  // In a Flatpak sandbox only the desktop's file chooser, outside it, can grant a location.
  if (ZDOSXSandboxPortals::installed()) {
    ZDOSXSandboxPortals::runPanel(request, std::move(done));
    return;
  }
  auto* panel = new QFileDialog(nullptr, request.message, request.startFolder);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // The layout and label changes below act on Qt's own dialog widgets, which a native dialog would
  // not show.
  panel->setOption(QFileDialog::DontUseNativeDialog);
  panel->setFileMode(request.canSelectFiles ? (request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile)
                                            : QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly, !request.canSelectFiles);
  panel->setLabelText(QFileDialog::Accept, request.prompt);
  // The explanation goes in a new bottom row: with four rows, rowCount() is 4, the first free
  // index, and the label spans all columns. If the layout is not a grid, the dialog simply appears
  // without it.
  if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
    auto* explanation = new QLabel(request.explanation);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    grid->addWidget(explanation, grid->rowCount(), 0, 1, grid->columnCount());
  }
  // The selected files are passed on even after a cancel, so the receiver must check the flag
  // before using the list.
  QObject::connect(panel, &QFileDialog::finished, panel, [panel, done = std::move(done)](int result) {
    done(result == QDialog::Accepted, panel->selectedFiles());
  });
  // open() returns at once; the answer arrives later through the finished signal.
  panel->open();
}

// A null error gives an empty string, so callers can append the text even when the failure was a
// null result without an error.
std::string zdSSBMessage(ZDOSXSSBUtils::Error const& error) { return error ? error->message.getStdString() : std::string(); }

} // namespace

// Replaces the whole environment, not single fields: anything left empty in the new one goes back
// to its fallback.
void ZDOSXSSBUtils::setEnvironment(Environment environment) { zdSSBEnvironment() = std::move(environment); }

hxc::UserDefaults& ZDOSXSSBUtils::userDefaults() {
  auto* defaults = zdSSBEnvironment().defaults;
  return defaults != nullptr ? *defaults : hxc::UserDefaults::standard();
}

std::shared_ptr<zd::FileSystemManager> ZDOSXSSBUtils::fileSystemManager() { return zdSSBManager(); }

void ZDOSXSSBUtils::runOpenPanel(PanelRequest const& request, std::function<void(bool, QStringList)> done) {
  zdSSBRunPanel(request, std::move(done));
}

bool ZDOSXSSBUtils::sandboxed() {
  auto const& environment = zdSSBEnvironment();
  return environment.sandboxed ? environment.sandboxed() : zd::macOSSandboxEnabled();
}

// Outside the sandbox every path counts as accessible. Inside it, the file system found must also
// be a LocalSharedFileSystem; another kind gives false.
bool ZDOSXSSBUtils::doesPathHaveSSB(hxc::String const& path) {
  if (!sandboxed()) return true;
  auto const manager = zdSSBManager();
  if (!manager) return false;
  auto const [fileSystem, error] = manager->localSharedFileSystemByLocalPath(path);
  return !error && std::dynamic_pointer_cast<zd::LocalSharedFileSystem>(fileSystem) != nullptr;
}

// Finds an item without creating a grant. Success needs a file system for the path, an item made
// from it, and that item existing; a failure at any step returns a null item with a non-null
// error.
std::tuple<ZDOSXSSBUtils::Item, bool, ZDOSXSSBUtils::Error> ZDOSXSSBUtils::existingItemIfAlreadyLinked(hxc::String const& path) {
  auto const manager = zdSSBManager();
  if (!manager) return {nullptr, false, hxc::makeError(hxc::String("No SSB file systems available."))};
  auto const [fileSystem, error] = manager->localSharedFileSystemByLocalPath(path);
  if (error || !fileSystem) return {nullptr, false, error ? error : hxc::makeError(hxc::String("No SSB file systems available."))};
  auto const [item, itemError] = fileSystem->makeItemFromPath(path);
  if (itemError || !item) return {nullptr, false, itemError ? itemError : hxc::makeError(hxc::String("URL does not belong to a file system"))};
  auto const [exists, isFolder] = fileSystem->itemExistsAndIsDirectory(item);
  if (!exists) return {nullptr, false, hxc::makeError(hxc::String("URL does not belong to a file system"))};
  return {item, isFolder, nullptr};
}

// The third value tells whether the item was already linked: true from the lookup, false after a
// new registration or a failure.
std::tuple<ZDOSXSSBUtils::Item, bool, bool, ZDOSXSSBUtils::Error> ZDOSXSSBUtils::registerOrRetrieve(hxc::String const& path) {
  // No grant covering the location yet is no failure: one is made.
  if (auto [item, isFolder, error] = existingItemIfAlreadyLinked(path); !error) {
    hxc::dout << "-- previously linked item found: " << item->identifier().getStdString() << (isFolder ? "(folder)" : "(file)") << std::endl;
    return {item, isFolder, true, nullptr};
  }
  auto const [data, dataError] = zd::LocalSharedFileSystem::createBookmarkDataForURL(zd::sandbox::URL::fileURLWithPath(path));
  if (dataError || !data) {
    return {nullptr, false, false, hxc::makeError(hxc::String("Failed to create bookmark data: " + zdSSBMessage(dataError)))};
  }
  auto const manager = zdSSBManager();
  if (!manager) return {nullptr, false, false, hxc::makeError(hxc::String("No SSB file systems available."))};
  auto const [item, isFolder, error] = manager->registerSecurityScopedURLData(data);
  if (error || !item) {
    return {nullptr, false, false,
            hxc::makeError(hxc::String("Cannot link the incoming URL (" + path.getStdString() + "). Will try to import it. ERROR: " + zdSSBMessage(error)))};
  }
  return {item, isFolder, false, nullptr};
}

// Opening comes after linking, so an error about a folder or a lacking opener leaves the new link
// in place. The flag still reports whether the link existed before.
std::pair<ZDOSXSSBUtils::Error, bool> ZDOSXSSBUtils::registerURLIfNeccessary(hxc::String const& path, bool openOnSuccess) {
  auto const [item, isFolder, alreadyLinked, error] = registerOrRetrieve(path);
  if (error) {
    return {hxc::makeError(hxc::String("Failed to register or retrieve file item '" + path.getStdString() + "' to open: " + zdSSBMessage(error))),
            alreadyLinked};
  }
  if (!openOnSuccess) return {nullptr, alreadyLinked};
  if (isFolder) return {hxc::makeError(hxc::String("Cann open a folder in Zendri after linking it.")), alreadyLinked};
  // The local shared pointer keeps the opener alive during openItem, even if the environment is
  // replaced meanwhile.
  std::shared_ptr<ZDOSXDocumentOpener> const opener = zdSSBEnvironment().opener;
  if (!opener) return {hxc::makeError(hxc::String("No document opener was given to open the linked file.")), alreadyLinked};
  opener->openItem(item);
  return {nullptr, alreadyLinked};
}

// Stops at the first failure, keeping earlier links. The flags always match the paths in number:
// if the first of three was already linked and the second fails, they are true, false, false.
std::pair<ZDOSXSSBUtils::Error, std::vector<bool>> ZDOSXSSBUtils::registerURLsIfNeccessary(std::vector<hxc::String> const& paths) {
  std::vector<bool> flags(paths.size(), false);
  for (size_t i = 0; i < paths.size(); ++i) {
    auto const [item, isFolder, alreadyLinked, error] = registerOrRetrieve(paths[i]);
    if (error) return {error, flags};
    flags[i] = alreadyLinked;
  }
  return {nullptr, flags};
}

QString ZDOSXSSBUtils::explanationForPath(QString const& path) {
  QString text = QStringLiteral(
      "Where possible, allow access to folders as without access to the parent folder of a file, Zendri will neither be able to write "
      "the typeset PDFs, nor will be able to access any subfiles or images you may include in your files.");
  if (!path.isEmpty()) {
    text += QStringLiteral("\n\nNavigate to the folder %1 if it is not already selected by the Open panel and press the 'Grant Access' button below.")
                .arg(path);
  } else {
    text += QStringLiteral(
        "\n\nNavigate to the folder you wish to add if it is not already selected by the Open panel and press the 'Grant Access' button below.");
  }
  return text;
}

// Returns at once outside the sandbox, with no panel and no callback run.
void ZDOSXSSBUtils::presentSSBSeekingPanel(SSBSeekingPanelParams params) {
  if (!sandboxed()) return;
  PanelRequest request;
  request.startFolder = zdui::appkit::toQString(params.path);
  request.canSelectFiles = params.canSelectFiles;
  request.canSelectFolders = params.canSelectFolders;
  request.allowsMultipleSelection = params.allowsMultipleSelection;
  request.prompt = QStringLiteral("Grant Access");
  request.message = QStringLiteral("Selecting a folder or a file here will allow Zendri access to it.");
  request.explanation = explanationForPath(request.startFolder);
  // The request was filled before this point because params is moved into the closure, which keeps
  // the callbacks alive until the panel answers.
  zdSSBRunPanel(request, [params = std::move(params)](bool accepted, QStringList paths) {
    if (!accepted) {
      if (params.cancellation) params.cancellation();
      return;
    }
    Error error;
    std::vector<bool> flags;
    // Opening accepts one file only: two paths give an error and link nothing, leaving the flags
    // empty. An empty selection gives no error and empty flags.
    if (params.openSelectedFile) {
      if (paths.size() >= 2) {
        error = hxc::makeError(hxc::String("Multiple files (" + std::to_string(paths.size()) + ") selected in the open dialogue!"));
      } else if (paths.size() == 1) {
        auto [openError, alreadyLinked] = registerURLIfNeccessary(zdui::appkit::toHXString(paths.front()), true);
        error = openError;
        flags.push_back(alreadyLinked);
      }
    } else {
      std::vector<hxc::String> chosen;
      for (QString const& path : paths) chosen.push_back(zdui::appkit::toHXString(path));
      std::tie(error, flags) = registerURLsIfNeccessary(chosen);
    }
    if (error) {
      hxc::cerr << "Failed to register or retrieve incoming items: " << error->message << std::endl;
      if (params.failure) params.failure(error);
    }
    // Completion also runs after a failure, so its flags alone don't show success: an unlinked
    // path and a failed one both read false.
    if (params.completion) params.completion(flags);
  });
}
