// The project zip export checked with Debian's zipinfo and unzip: entry names and order for
// documents inside and outside the root folder, intermediate files with hostile names from the
// write layer (never unpacked outside the folder), duplicates, saving before packing, unreadable
// files reported, no root document, and the archive appearing only when complete.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/workspace/WorkspaceZipExport.h"
#include "tests/core/CoreTestSupport.h"
#include "tex/files/ReadWriteFileSystemProxy.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

// Standard output of a program run with these arguments (no shell), and its exit status.
std::pair<std::string, int> zipExportCommandOutput(std::vector<std::string> const& arguments) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    return {"", -1};
  }
  // Made before the fork: the child of a threaded process only calls what is safe there.
  std::vector<char*> argv;
  // The pointers lead into the caller's strings, which outlive the call. The cast is there because
  // execvp takes pointers to non-const characters.
  for (auto const& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  // execvp finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  pid_t const child = ::fork();
  // The child sends its output into the pipe and its error stream to /dev/null. If the program
  // cannot be started it leaves by _exit, which runs no exit handlers and does not flush buffers
  // copied from the parent.
  if (child == 0) {
    ::dup2(pipeEnds[1], 1);
    int const null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(pipeEnds[0]);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  ssize_t count = 0;
  // Reading ends when no write end is open any more, which is why the parent closes its own first.
  // Reading comes before waitpid because a child that fills the pipe would block while the parent
  // waited for it.
  while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<size_t>(count));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A program ended by a signal gives -1, and one that could not be started gives 127.
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Returns the names in the order the archive lists them, one per line of zipinfo's output. A
// failed listing becomes a single odd name, so a comparison with the expected names fails and
// shows the text.
std::vector<std::string> zipExportEntries(std::string const& archive) {
  auto [listing, status] = zipExportCommandOutput({"zipinfo", "-1", archive});
  std::vector<std::string> names;
  if (status != 0) {
    return {"zipinfo failed: " + listing};
  }
  size_t start = 0;
  while (start < listing.size()) {
    // With "a\nb" the first round takes "a" and moves start to 2. The second finds no newline,
    // takes "b" up to the end and sets start to 3, which ends the loop.
    size_t const end = listing.find('\n', start);
    names.push_back(listing.substr(start, end - start));
    start = end == std::string::npos ? listing.size() : end + 1;
  }
  return names;
}

// The project as the export sees it; the files live in a scratch folder.
class ZipExportTestProject : public WorkspaceArchiveSource {
public:
  hxc::String archiveRootFilePath() override { return root; }
  std::vector<hxc::String> archiveDocumentPaths() override { return documents; }
  void archiveSaveAllUnsaved(std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) override {
    // Counts requests, so a save that fails is counted as well.
    ++saves;
    // Saves complete later, on the application queue, as the documents' backends report.
    hxc::QueueManager::applicationQueue()->dispatch([this, completion] {
      // A failing save writes no file and keeps the unsaved texts.
      if (failSave) {
        completion(hxc::makeError("The disk is full."));
        return;
      }
      for (auto const& [path, text] : unsaved) {
        test::writeFile(path, text);
      }
      unsaved.clear();
      completion(nullptr);
    });
  }
  void archiveCallWithIntermediateFiles(
      std::function<void(std::shared_ptr<hxt::ReadWriteFileSystemProxy>)> block) override {
    ++intermediateRequests;
    // Runs the block before returning, and passes a null proxy when the test has set none.
    block(intermediate);
  }
  hxc::String archiveAssociatedPDFPath() override { return pdf; }

  // An empty root is a project without a root document.
  hxc::String root;
  std::vector<hxc::String> documents;
  hxc::String pdf;
  std::shared_ptr<hxt::ReadWriteFileSystemProxy> intermediate;
  std::vector<std::pair<std::string, std::string>> unsaved;
  bool failSave = false;
  int saves = 0;
  int intermediateRequests = 0;
};

class WorkspaceZipExportTest : public ::testing::Test {
protected:
  void SetUp() override { project = std::make_shared<ZipExportTestProject>(); }

  hxc::String file(std::string const& name, std::string const& text = "x") {
    test::writeFile(scratch.path(name), text);
    return hxc::String(scratch.path(name).c_str());
  }
  std::string archive() const { return scratch.path("out/project.zip"); }
  WorkspaceZipExportResult exportArchive(bool intermediate = false) {
    // Does nothing when the folder is there already, so a test can export several times to the
    // same place.
    fs::create_directories(scratch.path("out"));
    return writeWorkspaceControllerAsZipArchive(project, archive().c_str(), intermediate);
  }

  test::ScratchFolder scratch;
  std::shared_ptr<ZipExportTestProject> project;
};

TEST_F(WorkspaceZipExportTest, DocumentsKeepTheirPlaceBelowTheRootFolderThenThePDF) {
  project->root = file("F/thesis.tex");
  // The root is listed twice but packed once. proj2 and F2 lie outside the root's folder F, so
  // their files lose their folders and go directly below "thesis", the root's name without its
  // extension.
  project->documents = {project->root, file("F/chapters/one.tex"), file("F/refs.bib"), file("proj2/x.tex"),
                        file("F2/y.tex"), project->root};
  project->pdf = file("F/thesis.pdf");
  auto const result = exportArchive();
  ASSERT_TRUE(result.written);
  EXPECT_EQ(zipExportEntries(archive()),
            (std::vector<std::string>{"thesis/thesis.tex", "thesis/chapters/one.tex", "thesis/refs.bib", "thesis/x.tex",
                                      "thesis/y.tex", "thesis/thesis.pdf"}));
  EXPECT_TRUE(result.unreadableFiles.empty());
  // The export was asked to leave intermediate files out, so it must not even request them.
  EXPECT_EQ(project->intermediateRequests, 0);
  EXPECT_EQ(project->saves, 1);
  // unzip -t reads each entry and checks its checksum, which a listing of names does not.
  EXPECT_EQ(zipExportCommandOutput({"unzip", "-tq", archive()}).second, 0);
}

TEST_F(WorkspaceZipExportTest, SiblingFolderWithTheRootFolderAsPrefixIsOutside) {
  project->root = file("a/proj/main");
  // The root's folder is a/proj. The path of project2 starts with the same letters but not with
  // "a/proj/", so x.tex counts as outside, while z.tex keeps its sub/deeper.
  project->documents = {project->root, file("a/project2/x.tex"), file("a/proj/sub/deeper/z.tex")};
  ASSERT_TRUE(exportArchive().written);
  // No extension: the top-level folder is the whole file name; no PDF, no PDF entry.
  EXPECT_EQ(zipExportEntries(archive()), (std::vector<std::string>{"main/main", "main/x.tex", "main/sub/deeper/z.tex"}));
}

TEST_F(WorkspaceZipExportTest, DuplicateNamesGetSuffixes) {
  project->root = file("p/main.tex");
  // Names are compared without regard to case: Notes.tex meets notes.tex and then notes-2.tex, so
  // it becomes Notes-3.tex. A different extension is no clash, so main.pdf keeps its name beside
  // main.tex.
  project->documents = {project->root, file("q/notes.tex"), file("r/notes.tex"), file("s/Notes.tex"),
                        file("t/main.tex"), file("u/.latexmkrc")};
  project->pdf = file("p/main.pdf");
  ASSERT_TRUE(exportArchive().written);
  EXPECT_EQ(zipExportEntries(archive()),
            (std::vector<std::string>{"main/main.tex", "main/notes.tex", "main/notes-2.tex", "main/Notes-3.tex",
                                      "main/main-2.tex", "main/.latexmkrc", "main/main.pdf"}));
}

TEST_F(WorkspaceZipExportTest, HostileWriteLayerNamesStayInsideTheFolder) {
  // This text differs from that of the main.tex in the write layer, so the unpacked files show
  // which of them got the suffix.
  project->root = file("p/main.tex", "root");
  project->documents = {project->root};
  project->intermediate = std::make_shared<hxt::ReadWriteFileSystemProxy>();
  (void)project->intermediate->safeInit();
  struct Named {
    char const* path;
    char const* text;
  } const written[] = {
      {"main.aux", "aux"},
      {"../../escaped.txt", "up"},
      {"/etc/evil.cfg", "absolute"},
      {"a\\..\\..\\..\\b.log", "backslashes"},
      {"./x/./y.toc", "dots"},
      {"ctl\x01name.out", "control"},
      {"..", "nothing left"},
      {"main.tex", "a second main.tex"},
  };
  for (auto const& named : written) {
    // The length is given explicitly, so the terminating null is not part of the file.
    project->intermediate->addFile(std::make_shared<hxc::Data>(named.text, std::strlen(named.text)), named.path);
  }
  auto const result = exportArchive(true);
  ASSERT_TRUE(result.written);
  EXPECT_EQ(project->intermediateRequests, 1);
  std::vector<std::string> const entries = zipExportEntries(archive());
  // These checks hold for whatever names the export picks, apart from the exact mapping compared
  // further down. rfind with position 0 is a test for the start of the text.
  for (auto const& entry : entries) {
    EXPECT_EQ(entry.rfind("main/", 0), 0u) << entry;
    EXPECT_EQ(entry.find(".."), std::string::npos) << entry;
    EXPECT_EQ(entry.find('\\'), std::string::npos) << entry;
  }
  // One root document and eight written files make nine entries: a name that cannot be used is
  // replaced, and its file is not dropped.
  EXPECT_EQ(entries.size(), 1 + std::size(written));
  // What every write-layer name became (the layer lists its paths in order).
  std::vector<std::string> expected = {"main/main.tex"};
  for (auto const& name : project->intermediate->allFiles()) {
    std::string const path = name.getStdString();
    // The left side is the path as the layer lists it, so "./x/./y.toc" appears without its first
    // "./". Backslashes count as separators: in a\..\..\..\b.log the first ".." removes "a", the
    // others have nothing left to remove, and b.log remains. The second main.tex gets its suffix
    // because the root document is packed first.
    std::string const mapped = path == "../../escaped.txt"         ? "main/escaped.txt"
                               : path == "/etc/evil.cfg"            ? "main/etc/evil.cfg"
                               : path == "a\\..\\..\\..\\b.log"     ? "main/b.log"
                               : path == "x/./y.toc"                ? "main/x/y.toc"
                               : path == "ctl\x01name.out"          ? "main/ctl_name.out"
                               : path == ".."                       ? "main/unnamed"
                               : path == "main.tex"                 ? "main/main-2.tex"
                                                                    : "main/" + path;
    expected.push_back(mapped);
  }
  EXPECT_EQ(entries, expected);
  // Unpacked, nothing lands outside the destination folder.
  fs::create_directories(scratch.path("unpack/inside"));
  ASSERT_EQ(zipExportCommandOutput({"unzip", "-q", archive(), "-d", scratch.path("unpack/inside")}).second, 0);
  // The walk starts one level above the destination, so a file that climbed out by one folder
  // would be met here.
  for (auto const& entry : fs::recursive_directory_iterator(scratch.path("unpack"))) {
    // The destination itself is shorter than the prefix checked below and would fail that check.
    if (entry.path() == scratch.path("unpack/inside")) {
      continue;
    }
    EXPECT_EQ(entry.path().string().rfind(scratch.path("unpack/inside/main"), 0), 0u) << entry.path();
  }
  EXPECT_EQ(test::readFile(scratch.path("unpack/inside/main/escaped.txt")), "up");
  EXPECT_EQ(test::readFile(scratch.path("unpack/inside/main/main.tex")), "root");
  EXPECT_EQ(test::readFile(scratch.path("unpack/inside/main/main-2.tex")), "a second main.tex");
}

TEST_F(WorkspaceZipExportTest, UnsavedTextIsSavedFirstAndUnreadableFilesAreReported) {
  project->root = file("p/main.tex", "old text");
  // The disk has "old text" and the project still holds "saved text", so the archive's content
  // shows whether the save came before the reading.
  project->unsaved = {{project->root.getStdString(), "saved text"}};
  // A folder listed as a document exists but has no content to read, so it is reported just like
  // the missing file.
  hxc::String const folder = hxc::String(scratch.path("p/figures").c_str());
  fs::create_directories(folder.getStdString());
  hxc::String const missing = hxc::String(scratch.path("p/missing.tex").c_str());
  project->documents = {project->root, missing, folder, file("p/ok.tex", "ok")};
  // A PDF that went away after it was found.
  project->pdf = hxc::String(scratch.path("p/main.pdf").c_str());
  auto const result = exportArchive();
  // Files that cannot be read do not fail the export; they are left out of the archive and listed
  // in the result.
  ASSERT_TRUE(result.written);
  EXPECT_EQ(project->saves, 1);
  EXPECT_EQ(zipExportEntries(archive()), (std::vector<std::string>{"main/main.tex", "main/ok.tex"}));
  // The list follows the packing order, documents first and the PDF last.
  EXPECT_EQ(result.unreadableFiles, (std::vector<hxc::String>{missing, folder, project->pdf}));
  EXPECT_EQ(zipExportCommandOutput({"unzip", "-p", archive(), "main/main.tex"}).first, "saved text");
  EXPECT_EQ(result.saveError, nullptr);

  // A save that fails: no archive of stale text, the old one stays, the reason is given.
  project->failSave = true;
  // Were the failed save ignored, the export would replace the archive; its unchanged content
  // below shows that it stopped before that.
  project->unsaved = {{project->root.getStdString(), "newer text"}};
  auto const failed = exportArchive();
  EXPECT_FALSE(failed.written);
  ASSERT_NE(failed.saveError, nullptr);
  EXPECT_EQ(failed.saveError->message.getStdString(), "The disk is full.");
  EXPECT_EQ(zipExportCommandOutput({"unzip", "-p", archive(), "main/main.tex"}).first, "saved text");
}

TEST_F(WorkspaceZipExportTest, NoRootDocumentWritesNothingAndAFailedExportKeepsTheOldArchive) {
  auto const nothing = exportArchive();
  EXPECT_FALSE(nothing.written);
  EXPECT_FALSE(fs::exists(archive()));
  // The missing root is noticed before the project is asked to save, so a hopeless export has no
  // side effects.
  EXPECT_EQ(project->saves, 0);

  project->root = file("p/main.tex", "first");
  project->documents = {project->root};
  ASSERT_TRUE(exportArchive().written);
  // Exporting again to the same path must replace the first archive, not fail on it or add to it.
  test::writeFile(project->root.getStdString(), "second");
  ASSERT_TRUE(exportArchive().written);
  EXPECT_EQ(zipExportCommandOutput({"unzip", "-p", archive(), "main/main.tex"}).first, "second");

  // A folder in the way of the archive: the export fails and leaves no temporary file behind.
  fs::create_directories(scratch.path("out/blocked.zip/inner"));
  // The target is a folder that is not empty, so the finished archive cannot take its place. In
  // the next call the parent folder does not exist.
  EXPECT_FALSE(writeWorkspaceControllerAsZipArchive(project, scratch.path("out/blocked.zip").c_str(), false).written);
  EXPECT_FALSE(writeWorkspaceControllerAsZipArchive(project, scratch.path("nowhere/x.zip").c_str(), false).written);
  std::vector<std::string> left;
  for (auto const& entry : fs::directory_iterator(scratch.path("out"))) {
    left.push_back(entry.path().filename().string());
  }
  // The order of a directory listing is unspecified, so the names are sorted before they are
  // compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"blocked.zip", "project.zip"}));
}

TEST(ZipEntryNamer, SanitisedNames) {
  struct Case {
    char const* name;
    char const* sanitised;
  } const cases[] = {
      {"a/b/c.tex", "a/b/c.tex"}, {"/abs/x", "abs/x"},      {"../../x", "x"},  {"a/../../b", "b"},
      {"a\\b", "a/b"},            {"./a//b/.", "a/b"},      {"..", ""},        {"", ""},
      {"tab\tname", "tab_name"},  {"caf\xC3\xA9.tex", "caf\xC3\xA9.tex"},
  };
  // A ".." with nothing before it is dropped: in "a/../../b" the first one removes "a", the second
  // has no effect, and "b" is left. A name may come out empty, as ".." does, and the caller then
  // has to supply one. Control characters become "_", while UTF-8 bytes stay as they are.
  for (auto const& c : cases) {
    EXPECT_EQ(ZipEntryNamer::sanitisedRelativeName(c.name).getStdString(), c.sanitised) << c.name;
  }
  // The namer remembers what it has given out, so each result below depends on the calls before it
  // and their order matters.
  ZipEntryNamer namer;
  EXPECT_EQ(namer.uniqueName("top/a").getStdString(), "top/a");
  // A file may not take the name of a folder, nor a folder the name of a file.
  EXPECT_EQ(namer.uniqueName("top").getStdString(), "top-2");
  // "top/a" is already a file, so the folder becomes "a-2". The next call with the same folder
  // gets "a-2" again and not a new number, which keeps files of one folder together.
  EXPECT_EQ(namer.uniqueName("top/a/b.tex").getStdString(), "top/a-2/b.tex");
  EXPECT_EQ(namer.uniqueName("top/a/c.tex").getStdString(), "top/a-2/c.tex");
  EXPECT_EQ(namer.uniqueName("top/a.tar.gz").getStdString(), "top/a.tar.gz");
  // Clashes with a.tar.gz once case is ignored. The suffix goes before the last extension only,
  // which gives A.tar-2.gz.
  EXPECT_EQ(namer.uniqueName("top/A.tar.gz").getStdString(), "top/A.tar-2.gz");
}

} // namespace
} // namespace zd
