// The failed-save emergency backup: every open editable document written into a new folder of
// the application-support folder, the message that names it, the forced quit; and handing a
// file to the mail program.
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <chrono>
#include <map>
#include <string>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/AppController.h"
#include "core/app/DesktopLauncher.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"

namespace zd {

namespace {

// A name component safe to use as one folder name.
hxc::String appBackupSafeComponent(hxc::String const& text) {
  // The text is a file system's title or identifier, so it may hold a slash, which would split it
  // into two folders, or a NUL, which would cut the path short. Each becomes a dash: "a/b" gives
  // "a-b" and "../x" gives "..-x".
  std::string name = text.getStdString();
  for (char& character : name) {
    if (character == '/' || character == '\0') {
      character = '-';
    }
  }
  // An empty name would lose the folder level, and "." or ".." would mean the backup folder itself
  // or its parent, so these take a fixed name.
  if (name.empty() || name == "." || name == "..") {
    name = "file-system";
  }
  return hxc::String(name);
}

// Where a document goes inside the backup folder: its file system's title, then its path within
// that file system with no component that could climb out; "Untitled-<id>" for a document that
// has no file yet.
hxc::String appBackupRelativePath(std::shared_ptr<DocumentCommon> const& document,
                                  std::shared_ptr<FileSystemManager> const& manager) {
  // Built first because two branches below return it: a document without a file system item, and a
  // path with nothing left after filtering. The identifier keeps several unsaved documents apart
  // in the map of createPanicBackup().
  hxc::String const untitled =
      hxc::String("Untitled-") + hxc::String(std::to_string(document->uniqueDocumentIdentifier()));
  auto const item = document->filePath().length() > 0 ? document->fileSystemItem() : nullptr;
  if (!item) {
    return untitled;
  }
  hxc::String path;
  // Empty, "/", "." and ".." components are dropped, not resolved: the components "/", "a", "..",
  // "b.tex" give "a/b.tex", not "b.tex".
  for (auto const& component : item->path.pathComponents()) {
    if (component.length() == 0 || component == hxc::String(".") || component == hxc::String("..") ||
        component == hxc::String("/")) {
      continue;
    }
    path = path.length() == 0 ? component : path.stringByAppendingPathComponent(component);
  }
  if (path.length() == 0) {
    return untitled;
  }
  // The title as first folder keeps files with the same inner path on differently titled file
  // systems apart. If the identifier finds no file system, the identifier itself takes the title's
  // place.
  auto const fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  hxc::String const first = fileSystem ? fileSystem->title() : item->fileSystemIdentifier;
  return appBackupSafeComponent(first).stringByAppendingPathComponent(path);
}

} // namespace

void AppController::enterBadSaveState() {
  // The backup and the message run on the application queue, whichever thread reports the failed
  // save. The weak reference lets a block still in the queue do nothing once the controller is
  // gone, instead of keeping it alive.
  std::weak_ptr<AppController> const weakSelf = weak_from_this();
  hxc::QueueManager::applicationQueue()->dispatch([weakSelf] {
    if (auto const self = weakSelf.lock()) {
      self->_showEmergencyMessage();
    }
  });
}

void AppController::leaveBadSaveState() {
  // The same queue as in enterBadSaveState(), so that the block which stores the dismisser and the
  // one which takes it both run there.
  std::weak_ptr<AppController> const weakSelf = weak_from_this();
  hxc::QueueManager::applicationQueue()->dispatch([weakSelf] {
    if (auto const self = weakSelf.lock()) {
      self->_dismissEmergencyMessage();
    }
  });
}

void AppController::_showEmergencyMessage() {
  // The backup comes before the message because the text is made from its result, and because the
  // copies must have been attempted before the user is offered the button that ends the app.
  PanicBackup const backup = createPanicBackup();
  UserAlertMessage const message = emergencyMessageForBackup(backup);
  auto const display = _currentDisplay();
  // With no display the text goes to the error stream and no dismisser is stored.
  if (!display) {
    hxc::cerr << message.title << " " << message.text << std::endl;
    return;
  }
  // The returned function is kept so that _dismissEmergencyMessage() can take the message away.
  // The block passed in belongs to the button and ends the app.
  _emergencyMessageDismisser = display->showUserAndAutoCancellableMessage(message, "Quit Without Waiting", [] {
    hxc::panic(hxc::makeError("Terminating app as user has chosen not to wait for the save operation to complete."));
  });
}

void AppController::_dismissEmergencyMessage() {
  // The member is emptied before the call, so a second dismissal, or one without a message on
  // show, finds nothing to run.
  if (auto const dismisser = std::exchange(_emergencyMessageDismisser, {})) {
    dismisser();
  }
}

UserAlertMessage AppController::emergencyMessageForBackup(PanicBackup const& backup) {
  hxc::String text(
      "The file you were working on has failed to write to the filesystem, and editing functions are locked out "
      "until that operation completes to ensure you do not lose work.\n\n");
  // The folder decides which text is used. createPanicBackup() sets it only once the directory has
  // been made, and fills in the failure text on each earlier return, so the else branch has a
  // reason to quote.
  if (backup.folder) {
    text = text + "A backup of all open documents has been written to '" + backup.folderPath + "'.";
    // Both lists are empty when no open document had an editable model.
    if (backup.written.empty() && backup.notWritten.empty()) {
      text = text + "\n\nNo open document needed a copy.";
    }
    if (!backup.written.empty()) {
      text = text + "\n\nWritten:";
      for (auto const& entry : backup.written) {
        text = text + "\n  " + entry;
      }
    }
    if (!backup.notWritten.empty()) {
      text = text + "\n\nNot written:";
      for (auto const& entry : backup.notWritten) {
        text = text + "\n  " + entry;
      }
    }
  } else {
    text = text + "No backup of the open documents could be written (" + backup.failure + ").";
  }
  text = text +
         "\n\nIf you wish to terminate the app before it completes saving, choose 'Quit Without Waiting'. Please note "
         "that this may result in losing the changes made to the current document.";
  return UserAlertMessage{hxc::String("Failed to Save!"), text};
}

AppController::PanicBackup AppController::createPanicBackup() {
  // Until the folder exists, a problem ends the backup with only the failure text set. After that,
  // a problem with one document goes into notWritten and the loop carries on, so the other
  // documents still get their copies.
  PanicBackup backup;
  auto const manager = FileSystemManager::globalManager();
  auto const local = manager ? manager->localFileSystem() : nullptr;
  if (!local) {
    hxc::cerr << "AppController::createPanicBackup() Local file system nil." << std::endl;
    backup.failure = "the local file system is not available";
    return backup;
  }
  hxc::String const support = hxc::applicationSupportDirectory();
  if (support.length() == 0) {
    hxc::cerr << "AppController::createPanicBackup() No application-support folder." << std::endl;
    backup.failure = "there is no application-support folder";
    return backup;
  }
  hxc::String const name = hxc::String("Emergency-Backup_") + formattedDateForBackup();
  auto const [item, itemError] = local->makeItemFromPath(support.stringByAppendingPathComponent(name));
  if (itemError || !item) {
    hxc::cerr << "AppController::createPanicBackup() Failed to create backup file system item: " << name << std::endl;
    backup.failure = hxc::String("no item could be made for ") + name;
    return backup;
  }
  // The name is exact only to the second, so two backups within one second ask for the same
  // folder. The second should get a name of its own rather than write into the first.
  auto const folder = local->generateDuplicateItemIfNecessary(item);
  hxc::String const folderPath = local->localDiskPathForItem(folder);
  // A null item is turned into an error here, so that it takes the same exit as a directory that
  // could not be made.
  if (auto const error = folder ? local->createDirectoryAtPath(folderPath) : hxc::makeError("no free name")) {
    hxc::cerr << "AppController::createPanicBackup() Failed to create the backup folder " << folderPath << ": "
              << error->message << std::endl;
    backup.failure = hxc::String("the folder '") + folderPath + "' could not be made: " + error->message;
    return backup;
  }
  backup.folder = folder;
  backup.folderPath = folderPath;

  // Keyed by the relative path, so a file open in several workspaces is written once, with the
  // model met last. The map's order also sorts the lists in the message.
  std::map<hxc::String, std::shared_ptr<DocumentModel>> models;
  for (auto const& controller : workspaceControllers()) {
    for (auto const& document : controller->allDocumentCommons()) {
      auto const model = document ? document->model() : nullptr;
      if (!model || std::dynamic_pointer_cast<DocumentModelUneditable>(model)) {
        continue;
      }
      models[appBackupRelativePath(document, manager)] = model;
    }
  }
  for (auto const& [relative, model] : models) {
    // Not const, because the fallback below replaces the data when the document cannot be
    // serialised.
    auto [data, error] = model->serialisableDataContents();
    hxc::String shown = relative;
    if (error || !data) {
      // Text the user's encoding cannot hold is kept all the same, as UTF-8.
      hxc::cerr << "AppController::createPanicBackup(): error serialising doc at path " << relative << ": "
                << (error ? error->message : hxc::String("no data")) << "; writing it as UTF-8" << std::endl;
      std::string const utf8 = model->contents().getStdString();
      data = std::make_shared<hxc::Data>(utf8.data(), utf8.size());
      // Only the entry in the message gets the suffix; the file keeps its relative path.
      shown = relative + " (as UTF-8)";
    }
    bool answered = false;
    FileSystem::Error writeError;
    local->writeData(data, folderPath.stringByAppendingPathComponent(relative), true,
                     [&answered, &writeError](FileSystem::Error result) {
                       answered = true;
                       writeError = std::move(result);
                     });
    // A write that has not called back by the time writeData() returns is listed as not written.
    if (!answered && !writeError) {
      writeError = hxc::makeError("the file system did not answer");
    }
    if (writeError) {
      hxc::cerr << "AppController::createPanicBackup(): Failed to write emergency backup: " << writeError->message
                << std::endl;
      backup.notWritten.push_back(relative + ": " + writeError->message);
    } else {
      backup.written.push_back(shown);
    }
  }
  return backup;
}

hxc::String AppController::formattedDateForBackup() {
  auto const now = std::chrono::system_clock::now().time_since_epoch();
  // A null zone selects the default time zone, so the folder carries the user's local time.
  return formattedDateForBackup(std::chrono::duration<double>(now).count(), nullptr);
}

// Takes the time and zone as arguments, so the result can be reproduced: 0 seconds with "UTC"
// gives "1970-01-01__00-00-00".
hxc::String AppController::formattedDateForBackup(double secondsSince1970, char const* timeZone) {
  // The calendar year ("yyyy", never the week year "YYYY"), with ASCII digits whatever the
  // user's locale, since the text names a folder.
  static char16_t const kPattern[] = u"yyyy-MM-dd__HH-mm-ss";
  UErrorCode status = U_ZERO_ERROR;
  std::u16string zone;
  if (timeZone) {
    // Widens byte by byte, which is correct for ASCII zone identifiers such as "Europe/Paris".
    for (char const* character = timeZone; *character; ++character) {
      zone.push_back(static_cast<char16_t>(*character));
    }
  }
  // ICU uses the pattern only when both style arguments are UDAT_PATTERN. A length of -1 means
  // that the text ends at its NUL.
  UDateFormat* const format =
      udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", timeZone ? reinterpret_cast<UChar const*>(zone.c_str()) : nullptr,
                timeZone ? static_cast<int32_t>(zone.size()) : -1, reinterpret_cast<UChar const*>(kPattern), -1, &status);
  if (U_FAILURE(status) || !format) {
    if (format) {
      udat_close(format);
    }
    // Without a formatter the whole seconds name the folder, so a failure in ICU does not stop the
    // backup: 12.9 gives "12".
    return hxc::String(std::to_string(static_cast<int64_t>(secondsSince1970)));
  }
  UChar buffer[64] = {};
  // ICU counts in milliseconds, hence the factor of 1000.
  int32_t const length = udat_format(format, secondsSince1970 * 1000.0, buffer, 64, nullptr, &status);
  udat_close(format);
  // The pattern yields 20 characters for a four-digit year. A length of 64 or more means that the
  // text and its NUL did not fit.
  if (U_FAILURE(status) || length <= 0 || length >= 64) {
    return hxc::String(std::to_string(static_cast<int64_t>(secondsSince1970)));
  }
  std::string text;
  for (int32_t index = 0; index < length; ++index) {
    text.push_back(buffer[index] < 0x80 ? static_cast<char>(buffer[index]) : '_');
  }
  return hxc::String(text);
}

// Returns null on success, otherwise an error whose text can be shown to the user.
std::shared_ptr<hxc::BaseError<>> AppController::launchMailClientWithAttachment(hxc::String const& path) const {
  if (path.length() == 0 || !hxc::fileExistsAtPath(path)) {
    return hxc::makeError("Cannot email a file that does not exist.");
  }
  if (DesktopLauncher::executableInPath("xdg-email").length() == 0) {
    return hxc::makeError("Cannot email the file (failed to find the default mail client).");
  }
  // An absolute path, so that the argument can never read as an option.
  hxc::String absolute = path;
  if (!absolute.hasPrefix(hxc::String("/"))) {
    // With a null buffer getcwd() allocates the result, which must be freed here; free() accepts
    // the null of a failed call, for which "/" is used.
    char* const current = ::getcwd(nullptr, 0);
    absolute = hxc::String(current ? current : "/").stringByAppendingPathComponent(path);
    std::free(current);
  }
  auto const [status, error] = DesktopLauncher::run(hxc::String("xdg-email"), {hxc::String("--attach"), absolute});
  if (error) {
    return hxc::makeError(hxc::String("Failed to mail attachment: ") + error->message);
  }
  // The same message as for the search above, for a tool found to be missing only when it is run.
  if (status && *status == DesktopLauncher::kStatusToolMissing) {
    return hxc::makeError("Cannot email the file (failed to find the default mail client).");
  }
  if (status && *status != 0) {
    return hxc::makeError(hxc::String("Failed to mail attachment: xdg-email ended with status ") +
                          hxc::String(std::to_string(*status)));
  }
  return nullptr;
}

} // namespace zd
