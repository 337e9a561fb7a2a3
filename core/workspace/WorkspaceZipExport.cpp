/*
 * Packs a project into a zip archive in a fixed sequence: save the documents, fetch the
 * intermediate files if asked, create the archive, add the files, close it. Both waits end before
 * the archive is created, so no nested run loop started here runs while it is open. Documents,
 * intermediate files and the PDF all pass through one addFile step, which shares a single
 * ZipEntryNamer and records each outcome in the result. Because names are given first come, first
 * served, the order of adding decides which file keeps its plain name.
 */
#include "core/workspace/WorkspaceZipExport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "common/platform/RunLoopWait.h"
#include "common/system/TemporaryFiles.h"
#include "core/filesystems/ZipArchive.h"
#include "tex/files/ReadWriteFileSystemProxy.h"

namespace zd {

namespace {

// stat follows symbolic links, so a link to a regular file passes, while a folder or a pipe is
// refused even when access would allow it.
bool zipExportFileIsReadable(hxc::String const& path) {
  std::string const native = path.getStdString();
  struct stat status {};
  return ::stat(native.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(native.c_str(), R_OK) == 0;
}

void zipExportLog(hxc::String const& line) {
  hxc::cerr << "writeWorkspaceControllerAsZipArchive: " << line << "\n";
  hxc::cerr.flush();
}

} // namespace

// ---- ZipEntryNamer ----

hxc::String ZipEntryNamer::sanitisedRelativeName(hxc::String const& name) {
  std::vector<hxc::String> components;
  hxc::String current;
  // Ends one component. A ".." removes the component before it, or does nothing at the start:
  // "a/../../b" pushes a, pops it, ignores the second ".." and yields "b".
  auto const finishComponent = [&components, &current] {
    if (current == "..") {
      if (!components.empty()) {
        components.pop_back();
      }
    } else if (current.length() > 0 && current != ".") {
      components.push_back(current);
    }
    current = hxc::String();
  };
  name.iterateOverCodepoints(hxc::Range(0, name.length()), [&](uint64_t, char32_t c) {
    if (c == U'/' || c == U'\\') {
      finishComponent();
    } else if (c < 0x20 || c == 0x7F) {
      current.appendCharacter(U'_');
    } else {
      current.appendCharacter(c);
    }
    return true;
  });
  // The last component has no separator after it, so it is finished here.
  finishComponent();
  return hxc::stringByJoiningStrings(components, hxc::String("/"));
}

bool ZipEntryNamer::_isFree(hxc::String const& folded) const {
  return _files.count(folded) == 0 && _folders.count(folded) == 0;
}

hxc::String ZipEntryNamer::uniqueName(hxc::String const& name) {
  std::vector<hxc::String> const components = name.pathComponents();
  if (components.empty()) {
    return name;
  }
  // A folder may not have the name of a file taken before: such a folder gets the suffix.
  hxc::String chosen;
  // Only files are checked, since sharing a folder is normal. If "p/fig" is a file, "p/fig/a.pdf"
  // becomes "p/fig-2/a.pdf", and a later "p/fig/b.pdf" lands in the same "p/fig-2".
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    hxc::String folder = chosen.stringByAppendingPathComponent(components[i]);
    for (unsigned long suffix = 2; _files.count(folder.lowercase()) != 0; ++suffix) {
      folder = chosen.stringByAppendingPathComponent(components[i] + hxc::String("-") + hxc::String(suffix));
    }
    chosen = folder;
  }
  // The file may take neither a file's nor a folder's name: "-2", "-3", ... before its extension.
  hxc::String const& last = components.back();
  hxc::String file = chosen.stringByAppendingPathComponent(last);
  if (!_isFree(file.lowercase())) {
    hxc::String const base = last.stringByDeletingPathExtension();
    // Taken from the end of the base, so it keeps its dot: when "p/a.tex" is taken, "A.tex" splits
    // into "A" and ".tex" and becomes "p/A-2.tex".
    hxc::String const extension = last.substringFromIndex(base.length());
    for (unsigned long suffix = 2;; ++suffix) {
      file = chosen.stringByAppendingPathComponent(base + hxc::String("-") + hxc::String(suffix) + extension);
      if (_isFree(file.lowercase())) {
        break;
      }
    }
  }
  hxc::String const folded = file.lowercase();
  _files.insert(folded);
  // Records each parent folder, so that no later file can take its name: "p/x/b.tex" adds "p" and
  // "p/x".
  for (uint64_t i = 0; i < folded.length(); ++i) {
    if (folded.at(i) == U'/') {
      _folders.insert(folded.substring(0, static_cast<unsigned long>(i)));
    }
  }
  return file;
}

// ---- The export ----

WorkspaceZipExportResult writeWorkspaceControllerAsZipArchive(std::shared_ptr<WorkspaceArchiveSource> const& controller,
                                                              hxc::String const& path, bool includeIntermediateFiles) {
  WorkspaceZipExportResult result;
  if (!controller) {
    return result;
  }
  hxc::String const rootPath = controller->archiveRootFilePath();
  if (rootPath.length() == 0) {
    return result;
  }

  // The archive holds the files as saved, so everything unsaved is saved first; an archive of
  // what was saved before a failed save would not hold what the user sees.
  {
    // The callback captures both pointers by value, so they stay valid however long the project
    // keeps the callback.
    auto saved = std::make_shared<hxc::RunLoopWait>();
    auto saveError = std::make_shared<std::shared_ptr<hxc::BaseError<>>>();
    controller->archiveSaveAllUnsaved([saved, saveError](std::shared_ptr<hxc::BaseError<>> error) {
      *saveError = std::move(error);
      saved->stopRunloop();
    });
    saved->startRunloop();
    if (*saveError) {
      result.saveError = *saveError;
      zipExportLog(hxc::String("a document could not be saved, so no archive was written: ") +
                   result.saveError->message);
      return result;
    }
  }
  // The outer pointer is never null; the inner one stays null when intermediate files are not
  // wanted or none are handed over.
  auto intermediateFiles = std::make_shared<std::shared_ptr<hxt::ReadWriteFileSystemProxy>>();
  if (includeIntermediateFiles) {
    auto fetched = std::make_shared<hxc::RunLoopWait>();
    controller->archiveCallWithIntermediateFiles(
        [fetched, intermediateFiles](std::shared_ptr<hxt::ReadWriteFileSystemProxy> proxy) {
          *intermediateFiles = std::move(proxy);
          fetched->stopRunloop();
        });
    fetched->startRunloop();
  }

  ZipArchive archive;
  archive.safeInit();
  if (!archive.CreateZipFile2(path)) {
    zipExportLog(hxc::String("could not create the archive at ") + path);
    return result;
  }
  // "/work/thesis.tex" gives the folder "thesis".
  hxc::String topFolder = ZipEntryNamer::sanitisedRelativeName(rootPath.lastPathComponent().stringByDeletingPathExtension());
  if (topFolder.length() == 0) {
    topFolder = "project";
  }
  // The closing slash keeps "/work/paper" from matching "/work/paper-old/a.tex" as a prefix, and
  // leaves the relative path without a leading slash. The root folder "/" already ends in one.
  hxc::String rootFolder = rootPath.stringByDeletingLastPathComponent();
  if (!rootFolder.hasSuffix("/")) {
    rootFolder = rootFolder + hxc::String("/");
  }

  ZipEntryNamer namer;
  // Adds the file under the top-level folder and the relative name, and answers the entry name;
  // reports the file by the given name when it cannot be read or added.
  auto const addFile = [&](hxc::String const& source, hxc::String const& relativeName,
                           hxc::String const& reportedName) -> std::pair<bool, hxc::String> {
    hxc::String relative = ZipEntryNamer::sanitisedRelativeName(relativeName);
    if (relative.length() == 0) {
      relative = "unnamed";
    }
    // The name is taken before the file is checked, so a file that is then left out still uses it
    // up.
    hxc::String const entry = namer.uniqueName(topFolder + hxc::String("/") + relative);
    if (!zipExportFileIsReadable(source) || !archive.addFileToZipNewname(source, entry)) {
      zipExportLog(hxc::String("could not read ") + reportedName + hxc::String(": left out of the archive"));
      result.unreadableFiles.push_back(reportedName);
      return {false, entry};
    }
    result.entryNames.push_back(entry);
    return {true, entry};
  };

  std::set<hxc::String> addedDocuments;
  for (hxc::String const& documentPath : controller->archiveDocumentPaths()) {
    // Compares exact paths, so a document listed twice is added once instead of again with a "-2"
    // name.
    if (documentPath.length() == 0 || !addedDocuments.insert(documentPath).second) {
      continue;
    }
    // With the root folder "/work/", "/work/ch/one.tex" becomes "ch/one.tex", while
    // "/other/one.tex" becomes "one.tex".
    hxc::String const relative = documentPath.hasPrefix(rootFolder)
                                     ? documentPath.substringFromIndex(rootFolder.length())
                                     : documentPath.lastPathComponent();
    (void)addFile(documentPath, relative, documentPath);
  }

  if (std::shared_ptr<hxt::ReadWriteFileSystemProxy> const proxy = *intermediateFiles) {
    for (hxc::String const& filePath : proxy->allFiles()) {
      std::shared_ptr<hxc::Data> const data = proxy->fileAtPath(filePath);
      if (!data) {
        zipExportLog(hxc::String("the blob came out nil: ") + filePath);
        result.unreadableFiles.push_back(filePath);
        continue;
      }
      // addFile takes a path on disk, so the in-memory data is written out first. The temporary
      // item stays in scope until addFile returns, and failures are reported by the run's path
      // because the temporary one would mean nothing to the user.
      std::shared_ptr<hxc::TemporaryFileSystemItem> const temporary = hxc::getTemporaryFile("dat");
      if (!temporary || !data->writeToPath(temporary->path())) {
        zipExportLog(hxc::String("could not stage ") + filePath);
        result.unreadableFiles.push_back(filePath);
        continue;
      }
      (void)addFile(temporary->path(), filePath, filePath);
    }
  }

  // Added last, so if an intermediate file already took "thesis/thesis.pdf", this one becomes
  // "thesis/thesis-2.pdf".
  hxc::String const pdfPath = controller->archiveAssociatedPDFPath();
  if (pdfPath.length() > 0) {
    auto const [added, entry] = addFile(pdfPath, pdfPath.lastPathComponent(), pdfPath);
    if (!added) {
      zipExportLog(hxc::String("error writing file ") + entry + hxc::String(" to zip"));
    }
  }

  // Depends on closing alone: files left out do not make it false, so a caller must also look at
  // unreadableFiles to know whether the archive is complete.
  result.written = archive.CloseZipFile2();
  if (!result.written) {
    zipExportLog(hxc::String("could not finish the archive at ") + path);
  }
  return result;
}

} // namespace zd
