/*
 * Prepares two scenes: a file browser over a throwaway project, and a merge sheet with a
 * ready-made conflict. The browser's window writes empty files into a temporary folder, describes
 * them to the view through a small host object, then expands two folders and selects a file by
 * looking up their rows. The host has to be filled before the view is built on it. The merge scene
 * shares nothing with that window and works on whatever window it is given.
 */
#include "tools/ZendriShotFileBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "core/filesystems/LocalFileSystem.h"
#include "ui/sidebar/ZDFileBrowserHost.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"
#include "ui/sidebar/ZDOSXVanethMergeSheet.h"

namespace {

// A project window reduced to what the browser asks of it.
class ShotFileBrowserHost : public ZDFileBrowserHost {
public:
  Item root;
  std::shared_ptr<zd::FileSystem> fileSystem;
  std::vector<hxc::String> documents;

  Item rootItem() override { return root; }
  std::vector<hxc::String> documentFilePaths() override { return documents; }
  std::shared_ptr<zd::FileSystem> fileSystemByIdentifier(hxc::String const& identifier) override {
    // Also answers null as long as the constructor has not yet set the file system.
    return fileSystem && identifier == fileSystem->identifier() ? fileSystem : nullptr;
  }
  std::shared_ptr<zd::FileSystem> localFileSystem() override { return fileSystem; }
  void jumpToItem(Item const&) override {}
  void createNewTabForItem(Item const&) override {}
  void openItemInNewWindow(Item const&) override {}
  void insertItemIntoEditor(Item const&) override {}
  void itemDidMove(Item const&, Item const&) override {}
  void alert(hxc::String const&, hxc::String const&) override {}
  void confirm(hxc::String const&, hxc::String const&, hxc::String const&, std::function<void(bool)> answer) override {
    // Refuses at once, before confirm() returns, so the caller's callback must cope with running
    // inside its own call.
    answer(false);
  }
};

class FileBrowserShotWindow : public zdui::appkit::Window {
public:
  FileBrowserShotWindow(double width, double height)
      : Window(hxc::Rect(0, 0, width, height), zdui::appkit::kWindowStyleMaskTitled | zdui::appkit::kWindowStyleMaskClosable) {
    setWindowTitle("Zendri file browser");
    // The path is just composed here; mkpath() below creates "thesis" as the parent of the first
    // folder. Folder names are relative to the temporary folder, file names to this root.
    QDir const root(_folder.path() + QStringLiteral("/thesis"));
    for (auto const* folder : {"thesis/chapters", "thesis/figures", "thesis/.zendritmp", "thesis/.git", "thesis/ZendriSnapshots"}) {
      QDir(_folder.path()).mkpath(QString::fromLatin1(folder));
    }
    // Opening for writing creates an empty file but no missing folder, which is why the folders
    // come first. Each file is closed when its QFile goes out of scope.
    for (auto const* file : {"main.tex", "main.pdf", "references.bib", "chapters/introduction.tex", "chapters/methods.tex",
                             "chapters/results.tex", "figures/plot.pdf", "figures/diagram.png", ".zendritmp/main.aux",
                             ".zendritmp/main.log", "~main.tex", "notes.md", "ZendriSnapshots/main 2024-05-01 at 14.03.07.tex"}) {
      QFile out(root.filePath(QString::fromLatin1(file)));
      (void)out.open(QIODevice::WriteOnly);
    }
    auto local = std::make_shared<zd::LocalFileSystem>();
    (void)local->init("local", "Local Disk", "/", "");
    _host->fileSystem = local;
    // The root item is the main document, main.tex, and not the folder around it.
    _host->root = local->makeItemFromPath(hxc::String(root.filePath(QStringLiteral("main.tex")).toStdString())).first;
    // Full paths of the documents that count as part of the project. chapters/results.tex is on
    // disk but left out, so the browser has both kinds to show.
    for (auto const* document : {"main.tex", "chapters/introduction.tex", "chapters/methods.tex", "references.bib"}) {
      _host->documents.push_back(hxc::String(root.filePath(QString::fromLatin1(document)).toStdString()));
    }
    auto* browser = new ZDOSXProjectSidebarFileBrowserView(contentView()->bounds(), _host);
    browser->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    contentView()->addSubview(browser);
    browser->documentLoadingDidComplete();
    for (auto const* folder : {"chapters", ".zendritmp"}) {
      auto item = local->makeItemFromPath(hxc::String(root.filePath(QString::fromLatin1(folder)).toStdString())).first;
      // Rows are found by the item's identifier instead of a fixed number, so the lookup does not
      // depend on how the listing is sorted.
      auto row = browser->rowForItemIdentifier(item->identifier());
      browser->recordExpansionOfRow(row);
    }
    browser->reloadTable();
    auto selected = local->makeItemFromPath(hxc::String(root.filePath(QStringLiteral("chapters/methods.tex")).toStdString())).first;
    // Looked up after the reload, as the file lies inside "chapters" and its row number depends on
    // what is expanded.
    browser->selectRow(browser->rowForItemIdentifier(selected->identifier()));
  }

private:
  // Removes the files from disk when it is destroyed, so they last as long as the window does.
  QTemporaryDir _folder;
  std::shared_ptr<ShotFileBrowserHost> _host = std::make_shared<ShotFileBrowserHost>();
};

} // namespace

std::unique_ptr<zdui::appkit::Window> makeFileBrowserShotWindow(double width, double height) {
  return std::make_unique<FileBrowserShotWindow>(width, height);
}

std::shared_ptr<void> beginMergeShotSheet(QWidget* window, QWidget** sheet) {
  auto merger = std::make_shared<ZDOSXVanethDocumentMerger>(window);
  auto merge = std::make_shared<zdc::DocumentMerger::Merge>();
  // The two sides share the heading and differ twice: "b" against "x" in the second line, a
  // replacement, and "well" in the third, an insertion.
  merge->ours = "\\section{Results}\na b c\nThe measured values agree with the model.\n";
  merge->theirs = "\\section{Results}\na x c\nThe measured values agree well with the model.\n";
  merge->cancellable = true;
  merger->presentMerge(merge);
  *sheet = merger->currentSheet();
  // As a shared_ptr<void> it still destroys the merger properly, since the deleter was fixed when
  // the object was made.
  return merger;
}
