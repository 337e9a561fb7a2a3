/*
 * Copies the documents of an open local project into a fresh temporary folder, has the web client
 * import that copy, and opens the result once its changes are synced. Control passes through
 * callbacks: the checks run on the caller's thread, the copying after the save, the import on a
 * detached thread, and the ending on the host's window queue. A VanethImportRun, held by shared
 * pointer in these callbacks, carries the state from step to step. Its finished flag lets a single
 * outcome, failure or success, reach the user and the caller.
 */
#include "core/vanethfs/VanethAppUtils.h"

#include <stdlib.h>

#include <atomic>
#include <thread>

#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/FileUtilities.h"
#include "common/system/QueueManager.h"
#include "core/filesystems/FileSystem.h"
#include "core/vanethfs/VanethAccount.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "web/Project.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"

namespace zd {

namespace {

// Both the making of import folders and the check before deleting one build on this name through
// vanethImportsRoot, so the two agree on where imports live.
hxc::String const kImportsFolderName("zendri-vaneth-temporary-imports");

hxc::String vanethImportsRoot() {
  return hxc::platformSpecificTemporaryDirectory().stringByAppendingPathComponent(kImportsFolderName);
}

// Whether files of the path are assets: an extension that is not one of the sync files'.
std::shared_ptr<zdw::Project::PathImport> vanethImportEntry(hxc::String const& source, hxc::String const& destination,
                                                            zdw::Project::PathImport::Type type) {
  auto entry = std::make_shared<zdw::Project::PathImport>();
  entry->safeInit(source, destination, type);
  return entry;
}

bool vanethImportIsAssetPath(hxc::String const& path) {
  return zdw::Project::PathImport::isPathAssetPath(path);
}

// One import's state shared by its steps.
struct VanethImportRun {
  std::shared_ptr<VanethImportWorkspace> workspace;
  std::shared_ptr<VanethImportHost> host;
  std::shared_ptr<VanethAccount> account;
  VanethAppUtils::Completion completion;
  hxc::String importFolder;
  // Set when the workspace has no root item. It selects where the root text comes from and, at the
  // end, whether the workspace is closed before the new project opens.
  bool unsaved = false;
  double syncWaitSeconds = VanethAppUtils::kSyncWaitSeconds;
  // Taken with exchange by fail and by the success path, so whichever comes first ends the import
  // and the other does nothing.
  std::atomic<bool> finished{false};

  // Hides the message, tells the user and the caller; once.
  void fail(hxc::String const& title, hxc::String const& text, std::shared_ptr<hxc::BaseError<>> const& error) {
    // exchange returns the former value: the first call reads false and goes on, a later one reads
    // true and leaves, even when both arrive on different threads.
    if (finished.exchange(true)) {
      return;
    }
    workspace->hideBlockingMessage();
    host->alert(title, text);
    if (completion) {
      // The caller gets the specific error when there is one; without it the text shown to the
      // user becomes the error, so a failure never reaches the completion with a null error.
      completion(hxc::String(), error ? error : hxc::makeError(text));
    }
  }
};

} // namespace

// Runs on the calling thread, which importWorkspaceToVaneth makes a detached one. The missing
// manager or cache must be answered through request.completion, because the blocking message of
// the window is taken down only from there.
void VanethImportHost::importProject(std::shared_ptr<VanethAccount> const& account, zdw::Project::ImportRequest request) {
  auto const manager = account ? account->projectManager() : nullptr;
  if (!manager || !manager->projectCache()) {
    if (request.completion) {
      request.completion(hxc::String(), hxc::makeError(hxc::String("Not signed in."), zdw::kImportOtherFailure));
    }
    return;
  }
  // The import writes the texts through the live-document store, which the account wires to the
  // project cache when it is first asked for it.
  (void)account->syncContentManager();
  manager->projectCache()->importProject(std::move(request));
}

// Callers look at the project alone: an error here is the ordinary result for a local project and
// means that it may be imported.
std::pair<std::shared_ptr<zdw::Project>, std::shared_ptr<hxc::BaseError<>>>
VanethAppUtils::vanethProjectForWorkspace(std::shared_ptr<VanethImportWorkspace> const& workspace,
                                          std::shared_ptr<VanethFileSystem> const& fileSystem) {
  if (!workspace) {
    return {nullptr, hxc::makeError("Workspace is nil.")};
  }
  if (!fileSystem) {
    return {nullptr, hxc::makeError("Vaneth file system is nil (user may not be signed in).")};
  }
  auto const item = workspace->rootItem();
  // An item of another file system is turned away before projectFromItem sees it. A null item, as
  // an unsaved document has, skips this test and leaves the answer to projectFromItem.
  if (item && item->fileSystemIdentifier != fileSystem->identifier()) {
    return {nullptr, hxc::makeError("The file system item does not belong to Vaneth project (2).")};
  }
  auto [project, error] = fileSystem->projectFromItem(item);
  if (error) {
    return {nullptr, hxc::makeError("The file system item does not belong to Vaneth project (1)", error)};
  }
  if (project) {
    return {project, nullptr};
  }
  return {nullptr, hxc::makeError("The file system item does not belong to Vaneth project (2).")};
}

void VanethAppUtils::attemptToIimportWorkspaceToVaneth(std::shared_ptr<VanethImportWorkspace> const& workspace,
                                                       std::shared_ptr<VanethImportHost> const& host,
                                                       std::shared_ptr<VanethFileSystem> const& fileSystem,
                                                       std::shared_ptr<VanethAccount> const& account,
                                                       Completion completion) {
  if (!host) {
    return;
  }
  // A null workspace or file system yields no project and so passes this point;
  // importWorkspaceToVaneth repeats the check and reports those cases after the user has accepted.
  if (auto [project, error] = vanethProjectForWorkspace(workspace, fileSystem); project) {
    host->alert(hxc::String("Cannot import an exsiting Zendri Vaneth project"),
                "The project appears to be under Zendri Vaneth as " + project->pub_id);
    return;
  }
  // The lambda holds its own copies of the shared pointers and the completion, since the answer
  // may come after this method has returned.
  host->confirm(hxc::String("Confirm import"), hxc::String("Import this project, including all subfiles to Zendri Vaneth?"),
                hxc::String("Import"), hxc::String("Cancel"), [workspace, host, fileSystem, account, completion] {
                  importWorkspaceToVaneth(workspace, host, fileSystem, account, completion);
                });
}

std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> VanethAppUtils::makeImportFolder() {
  hxc::String const root = vanethImportsRoot();
  // mkdtemp creates only the last component of its pattern, so the parent has to exist first.
  if (auto error = hxc::ensureFolderExists(root)) {
    return {hxc::String(), hxc::makeError("Failed to make the folder of imports", error)};
  }
  // mkdtemp writes the chosen name over the six X characters in place, which is why the pattern is
  // a mutable std::string. After success the same string is the path of the new folder.
  std::string pattern = root.stringByAppendingPathComponent(hxc::String("import-XXXXXX")).getStdString();
  if (!mkdtemp(pattern.data())) {
    return {hxc::String(), hxc::makeError(hxc::String("Failed to make a folder for the import."))};
  }
  return {hxc::String(pattern), nullptr};
}

std::vector<std::shared_ptr<zdw::Project::PathImport>>
VanethAppUtils::importEntries(hxc::String const& importFolder, hxc::String const& rootFilePath,
                              hxc::String const& rootFileName, std::shared_ptr<hxc::BaseError<>>* error) {
  std::vector<std::shared_ptr<zdw::Project::PathImport>> entries;
  auto [paths, listError] = hxc::contentsOfDirectoryAtPath(importFolder);
  if (listError) {
    if (error) {
      *error = listError;
    }
    return entries;
  }
  // Stripping the prefix gives the name within the import: with the folder "/tmp/import-a1", the
  // path "/tmp/import-a1/ch" becomes "ch". A path that lacks the prefix falls back to its last
  // component.
  hxc::String const prefix = importFolder + "/";
  for (auto const& path : paths) {
    hxc::String const name = path.hasPrefix(prefix) ? path.substringFromIndex(prefix.length()) : path.lastPathComponent();
    // The root file travels in the request's own rootFilePath and rootFileName, so listing it here
    // as well would name it twice.
    if (name.length() == 0 || name.hasPrefix(hxc::String(".")) || name == rootFileName) {
      continue;
    }
    zdw::Project::PathImport::Type type = zdw::Project::PathImport::kSyncFile;
    // The order of these tests matters. The folder test comes first, so a folder named
    // "figures.pdf" stays a folder. The PDF test comes before the one for assets, so with the root
    // "main.tex" the file "main.pdf" or "main.PDF" is typeset output, while "plot.pdf" goes on to
    // the asset test.
    if (hxc::folderExistsAtPath(path)) {
      type = zdw::Project::PathImport::kFolder;
    } else if (path.pathExtension().lowercase() == hxc::String("pdf") &&
               path.stringByDeletingPathExtension() == rootFilePath.stringByDeletingPathExtension()) {
      type = zdw::Project::PathImport::kTypesetOutput;
    } else if (vanethImportIsAssetPath(path)) {
      type = zdw::Project::PathImport::kAsset;
    }
    entries.push_back(vanethImportEntry(path, name, type));
  }
  return entries;
}

void VanethAppUtils::importWorkspaceToVaneth(std::shared_ptr<VanethImportWorkspace> const& workspace,
                                             std::shared_ptr<VanethImportHost> const& host,
                                             std::shared_ptr<VanethFileSystem> const& fileSystem,
                                             std::shared_ptr<VanethAccount> const& account, Completion completion,
                                             double syncWaitSeconds) {
  // Holds the completion by reference, so it may be used only before the completion is moved into
  // the run below. Later failures go through run->fail.
  auto const report = [&completion](hxc::String const& message) {
    if (completion) {
      completion(hxc::String(), hxc::makeError(message));
    }
  };
  if (!host) {
    report(hxc::String("No application to import through."));
    return;
  }
  // Tested before the sign-in. With a null file system no project is found, and control goes on to
  // the sign-in check.
  if (auto [project, error] = vanethProjectForWorkspace(workspace, fileSystem); project) {
    host->alert(hxc::String("Cannot import an exsiting Zendri Vaneth project"),
                "The project appears to be under Zendri Vaneth as " + project->pub_id);
    report(hxc::String("The project is already a Zendri Vaneth project."));
    return;
  }
  // Without an account there is nothing to import into: the user is told, nothing ends.
  if (!account || !account->signedIn()) {
    host->alert(hxc::String("Sign in required"), hxc::String("Please sign in to Zendri Vaneth via the Organiser window."));
    report(hxc::String("Not signed in to Zendri Vaneth."));
    return;
  }
  if (!workspace) {
    hxc::cerr << "importWorkspaceToVaneth called for nil workspace controller." << std::endl;
    report(hxc::String("No workspace to import."));
    return;
  }
  auto run = std::make_shared<VanethImportRun>();
  run->workspace = workspace;
  run->host = host;
  run->account = account;
  run->completion = std::move(completion);
  run->syncWaitSeconds = syncWaitSeconds;
  // Saving comes first because the documents are copied from their files on disk; edits still in
  // the editor would be missing from the import.
  workspace->saveAllUnsaved([run] {
    auto const workspace = run->workspace;
    zdw::Project::ImportRequest request;
    // A saved project is named after its folder, as the user named it; an unsaved one has no
    // folder and gets a dated name.
    hxc::String const folderName = workspace->rootItem()
                                       ? workspace->rootDocumentFilePath().stringByDeletingLastPathComponent().lastPathComponent()
                                       : hxc::String();
    // For the root document "/home/u/Thesis/main.tex" the title is "Thesis". A root document
    // directly under "/" has no usable folder name and gets the dated title, like an unsaved one.
    request.title = folderName.length() > 0 && !(folderName == hxc::String("/"))
                        ? folderName
                        : "New Project (Imported on " + hxc::currentTimeAsString() + ")";
    request.description = hxc::String("Project imported via Zendri for Linux");
    // From here on, every way out has to hide this message: failures do it through run->fail,
    // success in the last step.
    workspace->showBlockingMessage(hxc::String("Importing files..."));
    auto [folder, folderError] = makeImportFolder();
    if (folderError) {
      run->fail(hxc::String("Import failed"), folderError->message, folderError);
      return;
    }
    run->importFolder = folder;
    run->unsaved = !workspace->rootItem();
    if (run->unsaved) {
      request.rootFilePath = folder.stringByAppendingPathComponent(hxc::String("root.tex"));
      request.rootFileName = hxc::String("root.tex");
      // The text comes from the editor, as there is no file to copy. The folder then holds just
      // root.tex, which importEntries leaves out, so the request has a root file and no entries.
      if (auto error = hxc::writeStringAtomicallyToPath(workspace->rootDocumentText(), request.rootFilePath)) {
        run->fail(hxc::String("Import failed"), "Failed to write the document for importing it (" + error->message + ").",
                  error);
        return;
      }
    } else {
      hxc::String const rootPath = workspace->rootDocumentFilePath();
      hxc::String const rootFolder = rootPath.stringByDeletingLastPathComponent();
      for (auto const& path : workspace->documentFilePaths()) {
        // Documents outside the root folder have no relative path within the project; they are
        // logged and left out, and the import goes on. The folder itself is excluded because the
        // substring below starts one past its length.
        if (!pathIsAtOrBelow(path, rootFolder) || path == rootFolder) {
          hxc::cerr << "Cannot import document that is not local to the current workspace: " << path
                    << " (root folder : " << rootFolder << ")" << std::endl;
          continue;
        }
        // The extra one skips the separator: with the root folder "/home/u/Thesis" (14
        // characters), "/home/u/Thesis/ch/one.tex" is cut at index 15 to "ch/one.tex", so the copy
        // keeps the subfolder.
        hxc::String const relative = path.substringFromIndex(rootFolder.length() + 1);
        hxc::String const copy = folder.stringByAppendingPathComponent(relative);
        std::shared_ptr<hxc::BaseError<>> error = hxc::ensureFolderExists(copy.stringByDeletingLastPathComponent());
        if (!error) {
          error = hxc::copyPath(path, copy);
        }
        if (error) {
          run->fail(hxc::String("Import failed"),
                    "Failed to make a temporary copy of file " + path + " for importing it (" + error->message + ").",
                    error);
          return;
        }
        // The root file is recognised by an exact match with its path among the documents. Its
        // copy lies at the top of the import folder, where importEntries can skip it by name.
        if (path == rootPath) {
          request.rootFilePath = copy;
          request.rootFileName = copy.lastPathComponent();
        }
      }
    }
    // Still empty when the document list did not contain the root document.
    if (request.rootFilePath.length() == 0) {
      run->fail(hxc::String("Import failed"), hxc::String("Root file not found in the project."), nullptr);
      return;
    }
    std::shared_ptr<hxc::BaseError<>> listError;
    request.entries = importEntries(folder, request.rootFilePath, request.rootFileName, &listError);
    if (listError) {
      run->fail(hxc::String("Import failed"),
                "Failed to list temporary directory " + folder + " for importing it (" + listError->message + ").",
                listError);
      return;
    }
    // Called by the import on its own thread, so whatever touches the window goes through
    // dispatchToWindow.
    request.completion = [run](hxc::String pubId, std::shared_ptr<hxc::BaseError<zdw::EImportResult>> error) {
      auto const host = run->host;
      if (error) {
        hxc::cerr << "Error encountered when importing project: " << error->message << std::endl;
        host->dispatchToWindow([run, error] {
          run->fail(hxc::String("Failed to import project"),
                    hxc::String("Project could not be imported due to an internal error (1)."),
                    hxc::makeError(error->message));
        });
        return;
      }
      // The last step, once every change has reached the service or the wait is over.
      auto const once = std::make_shared<std::atomic<bool>>(false);
      auto const lastStep = [run, pubId, once](bool synced) {
        if (once->exchange(true)) {
          return;
        }
        std::shared_ptr<hxc::BaseError<>> failure;
        std::shared_ptr<zdw::Project> project;
        // Asked of the account again, not kept from before the wait, so a sign-out in the meantime
        // shows up as a null manager and ends in the failure below.
        auto const manager = run->account->projectManager();
        if (!synced) {
          failure = hxc::makeError("The imported project's changes did not reach the web service in time.");
        } else if (pubId.length() == 0) {
          failure = hxc::makeError("Imported project has blank id.");
        } else if (!manager || !(project = manager->projectByPubId(pubId))) {
          failure = hxc::makeError("Failed to find the project '" + pubId +
                                   "' after importing it (no import error raised).");
        }
        run->host->dispatchToWindow([run, pubId, failure] {
          if (failure) {
            hxc::cerr << failure->message << std::endl;
            run->fail(hxc::String("Failed to import project"),
                      hxc::String("Project could not be imported due to an internal error (2)."), failure);
            return;
          }
          if (run->finished.exchange(true)) {
            return;
          }
          run->workspace->hideBlockingMessage();
          // The check confines the deletion to the folder of temporary imports, whatever path the
          // run holds.
          if (pathIsAtOrBelow(run->importFolder, vanethImportsRoot())) {
            (void)hxc::deletePath(run->importFolder);
          }
          auto const open = [run, pubId] {
            run->host->navigateToVanethProject(pubId);
            if (run->completion) {
              run->completion(pubId, nullptr);
            }
          };
          if (run->unsaved) {
            open();
          } else {
            // The local project closes first and the new one opens from its completion, which is
            // dispatched again because it need not arrive on the window's queue.
            run->workspace->closeWorkspace([run, open] { run->host->dispatchToWindow(open); });
          }
        });
      };
      auto const manager = run->account->projectManager();
      if (!manager) {
        // With no manager there is nothing to wait for. Passing true skips the timeout error, and
        // the missing manager then yields a failure in the last step anyway.
        lastStep(true);
        return;
      }
      manager->runBlockWhenMutationsSynced([lastStep] { lastStep(true); });
      auto const deadline = std::chrono::duration<double>(run->syncWaitSeconds);
      // Looks every 20 milliseconds whether the last step has run. If the sync ends after 2
      // seconds of the default 300, the loop leaves shortly afterwards and the call with false
      // returns at once; otherwise that call reports the timeout. The steady clock keeps the wait
      // unaffected by changes of the system time.
      std::thread([lastStep, once, deadline] {
        auto const end = std::chrono::steady_clock::now() + deadline;
        while (!once->load() && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        lastStep(false);
      }).detach();
    };
    auto const account = run->account;
    auto const host = run->host;
    // The import occupies the thread it is called on, so it gets its own and the caller returns at
    // once. The lambda is mutable so that its copy of the request can be moved on.
    std::thread([host, account, request]() mutable { host->importProject(account, std::move(request)); }).detach();
  });
}

} // namespace zd
