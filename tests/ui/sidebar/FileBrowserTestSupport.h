// A temporary project on the real local file system and a fake project window for the file
// browser's tests.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/filesystems/LocalFileSystem.h"
#include "ui/sidebar/ZDFileBrowserHost.h"
#include "ui/sidebar/ZDOSXProjectSidebarFileBrowserView.h"

// Lets a test drive the file browser over real files while a fake host stands in for the project
// window. The project writes its files into a temporary folder, fills the host with the disk, root
// and document paths, and only then builds the browser on that host. What the browser asks of the
// host is answered from public fields or recorded in lists, so a test sets fields before an action
// and reads lists after it. Rows are looked up through items made by the same file system the host
// holds.
class FileBrowserFakeHost : public ZDFileBrowserHost {
public:
  Item root;
  std::shared_ptr<zd::FileSystem> fileSystem;
  // Affects only the lookup by identifier; localFileSystem() still returns the disk.
  bool fileSystemGone = false;
  bool inaccessible = false;
  bool confirmAnswer = false;
  std::vector<hxc::String> documents;
  std::vector<std::pair<std::string, std::string>> alerts; // title, text
  std::vector<std::pair<std::string, std::string>> moves;  // from, to (paths)
  std::vector<std::string> jumps, tabs, inserts, reveals, windows;

  Item rootItem() override { return root; }
  std::vector<hxc::String> documentFilePaths() override { return documents; }
  std::shared_ptr<zd::FileSystem> fileSystemByIdentifier(hxc::String const& identifier) override {
    return !fileSystemGone && fileSystem && identifier == fileSystem->identifier() ? fileSystem : nullptr;
  }
  std::shared_ptr<zd::FileSystem> localFileSystem() override { return fileSystem; }
  bool parentFolderIsInaccessible() override { return inaccessible; }
  std::vector<std::string> folderRequests;
  // Records the folder, then refuses at once, before returning to the caller; an empty completion
  // is tolerated.
  void requestFolderAccess(hxc::String const& folderPath, std::function<void(bool)> completion) override {
    folderRequests.push_back(folderPath.getStdString());
    if (completion) completion(false);
  }
  void jumpToItem(Item const& item) override { jumps.push_back(item->path.getStdString()); }
  void createNewTabForItem(Item const& item) override { tabs.push_back(item->path.getStdString()); }
  void openItemInNewWindow(Item const& item) override { windows.push_back(item->path.getStdString()); }
  void insertItemIntoEditor(Item const& item) override { inserts.push_back(item->path.getStdString()); }
  void revealItem(hxc::String const& path) override { reveals.push_back(path.getStdString()); }
  void itemDidMove(Item const& from, Item const& to) override {
    moves.emplace_back(from->path.getStdString(), to->path.getStdString());
  }
  void alert(hxc::String const& title, hxc::String const& text) override {
    alerts.emplace_back(title.getStdString(), text.getStdString());
  }
  // Answers inside the call with the value confirmAnswer has at that moment. An empty answer
  // function would throw std::bad_function_call.
  void confirm(hxc::String const&, hxc::String const&, hxc::String const&, std::function<void(bool)> answer) override {
    answer(confirmAnswer);
  }
};

// main.tex, main.pdf, chapters/intro.tex, .zendritmp/main.log, a backup ~main.tex and .git/config
// in a fresh folder, shown by a browser in a shown window.
class FileBrowserProject {
public:
  // local: the disk the browser lists (a plain local file system unless given).
  explicit FileBrowserProject(std::shared_ptr<zd::LocalFileSystem> local = nullptr) {
    // The folders come first because QFile creates a missing file but not its missing parent
    // folder.
    QDir(dir.path()).mkpath(QStringLiteral("chapters"));
    QDir(dir.path()).mkpath(QStringLiteral(".zendritmp"));
    QDir(dir.path()).mkpath(QStringLiteral(".git"));
    write("main.tex", "\\documentclass{article}\n");
    write("main.pdf", "%PDF-1.4\n");
    write("chapters/intro.tex", "Intro\n");
    write(".zendritmp/main.log", "log\n");
    write("~main.tex", "backup\n");
    write(".git/config", "[core]\n");
    if (!local) local = std::make_shared<zd::LocalFileSystem>();
    (void)local->init("local", "Local Disk", "/", "");
    // Must precede any call of item() or row(), which reach the disk through the host.
    host->fileSystem = local;
    host->root = local->makeItemFromPath(hxc::String(path("main.tex"))).first;
    host->documents = {hxc::String(path("main.tex")), hxc::String(path("chapters/intro.tex"))};
    window.resize(300, 500);
    window.show();
    browser = new ZDOSXProjectSidebarFileBrowserView(hxc::Rect(0, 0, 300, 500), host);
    // From here the window owns the browser and deletes it.
    browser->setParent(&window);
    browser->show();
    // A fixed time keeps names or texts built from it the same on each run.
    browser->setTimeTextProvider([] { return hxc::String("2024-05-01 at 14.03.07"); });
    browser->documentLoadingDidComplete();
  }

  std::string path(std::string const& relative) const { return dir.path().toStdString() + "/" + relative; }
  // Replaces the whole content of an existing file. The explicit size keeps zero bytes inside the
  // text.
  void write(std::string const& relative, std::string const& text) const {
    QFile file(QString::fromStdString(path(relative)));
    (void)file.open(QIODevice::WriteOnly);
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
  // An empty file gives an empty string, so it stays distinct from one that cannot be opened.
  std::string read(std::string const& relative) const {
    QFile file(QString::fromStdString(path(relative)));
    if (!file.open(QIODevice::ReadOnly)) return "(missing)";
    return file.readAll().toStdString();
  }
  // True for folders too, such as "chapters".
  bool exists(std::string const& relative) const { return QFileInfo::exists(QString::fromStdString(path(relative))); }
  std::shared_ptr<zd::FileSystemItem> item(std::string const& relative) const {
    return host->fileSystem->makeItemFromPath(hxc::String(path(relative))).first;
  }
  // The shown rows' titles in display order, indented by two spaces a level.
  std::vector<std::string> shownTitles() const;
  // Goes by identifier because item() asks for an item anew on each call. Null when the row found
  // is not a file item row.
  std::shared_ptr<ZDOSXProjectSidebarFileItemRowData> row(std::string const& relative) const {
    return std::dynamic_pointer_cast<ZDOSXProjectSidebarFileItemRowData>(
        browser->rowForItemIdentifier(item(relative)->identifier()));
  }
  void expand(std::string const& relative) const { browser->table()->expandRow(row(relative), false); }

  // Members are destroyed in reverse order: the window with its browser, then this reference to
  // the host, and the folder on disk last.
  QTemporaryDir dir;
  std::shared_ptr<FileBrowserFakeHost> host = std::make_shared<FileBrowserFakeHost>();
  QWidget window;
  ZDOSXProjectSidebarFileBrowserView* browser = nullptr;
};

inline std::vector<std::string> FileBrowserProject::shownTitles() const {
  std::vector<std::string> titles;
  auto* outline = browser->table()->underlyingOutlineView();
  for (size_t i = 0; i < outline->numberOfRows(); ++i) {
    auto const row = outline->itemAtRow(i);
    // Level 0 gets no indent and level 2 gets four spaces, so a test can compare nesting as plain
    // strings.
    std::string const indent(static_cast<size_t>(outline->levelForRow(i)) * 2, ' ');
    titles.push_back(indent + row->primaryCell()->title().toStdString());
  }
  return titles;
}
