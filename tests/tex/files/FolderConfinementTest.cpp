// The read rule of a run (hxt::readRefusal): what TeX Live's restricted reading (openin_any=r)
// reads, with the links on the way followed, and the providers that apply it to a document's
// folder and to what the document names beyond it.
#include "tex/files/FolderConfinement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/system/TestHomeFolder.h"
#include "tex/files/DocumentDiskProvider.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"

namespace {

using hxt::EReadRefusal;

void writeText(std::string const& path, std::string const& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A document's folder inside a hidden folder (as a cloud project's copy lies in ~/.local),
// beside a folder "outside" and the user's ~/.ssh.
struct ReadRuleDisk {
  ReadRuleDisk() {
    writeText(home.path(".local/doc/main.tex"), "main\n");
    writeText(home.path(".local/doc/.git/config"), "git\n");
    writeText(home.path(".local/outside/shared.tex"), "shared\n");
    writeText(home.path(".ssh/id_rsa"), "key\n");
    std::filesystem::create_symlink("../outside", home.path(".local/doc/shared"));
    std::filesystem::create_symlink(".git", home.path(".local/doc/g"));
    std::filesystem::create_symlink(home.path(".ssh/id_rsa"), home.path(".local/doc/key"));
    std::filesystem::create_symlink("../../.ssh/id_rsa", home.path(".local/doc/relkey"));
    std::filesystem::create_symlink("shared/../doc/main.tex", home.path(".local/doc/round"));
    ::mkfifo(home.path(".local/doc/pipe").c_str(), 0600);
    folder = hxt::realFolder(home.path(".local/doc"));
  }
  hxc::test::TestHomeFolder home;
  std::string folder;
};

// The rule on names as a document writes them: hidden names refused as written, wherever the
// folder lies; links followed as the system follows them, a target naming a hidden name
// refused; "." and ".." are no hidden names; a pipe is never read; a name leading nowhere is
// not refused (its open fails).
TEST(FolderConfinement, ReadRefusalIsRestrictedReadingWithLinksFollowed) {
  ReadRuleDisk disk;
  struct Case {
    std::string name;
    EReadRefusal refusal;
    std::string resolved; // below the home folder; "" for none
  };
  for (Case const& c : {
           Case{"main.tex", EReadRefusal::None, ".local/doc/main.tex"},
           Case{"./main.tex", EReadRefusal::None, ".local/doc/main.tex"},
           Case{"../outside/shared.tex", EReadRefusal::None, ".local/outside/shared.tex"},
           Case{"shared/shared.tex", EReadRefusal::None, ".local/outside/shared.tex"},
           Case{"round", EReadRefusal::None, ".local/doc/main.tex"},
           Case{disk.home.path(".local/outside/shared.tex"), EReadRefusal::HiddenName, ""},
           Case{".git/config", EReadRefusal::HiddenName, ""},
           Case{"shared/../.git/config", EReadRefusal::HiddenName, ""},
           Case{"g/config", EReadRefusal::HiddenTarget, ""},
           Case{"key", EReadRefusal::HiddenTarget, ""},
           Case{"relkey", EReadRefusal::HiddenTarget, ""},
           Case{disk.home.path(".ssh/id_rsa"), EReadRefusal::HiddenName, ""},
           Case{"pipe", EReadRefusal::NotAFile, ""},
           Case{"missing.tex", EReadRefusal::None, ""},
           Case{"...", EReadRefusal::HiddenName, ""},
       }) {
    std::string resolved = "unset";
    EXPECT_EQ(hxt::readRefusal(disk.folder, c.name, true, &resolved), c.refusal) << c.name;
    EXPECT_EQ(resolved, c.resolved.empty() ? std::string() : hxt::realFolder(disk.home.root()) + "/" + c.resolved)
        << c.name;
  }
  // Without the written check (the distribution judged the name already) only the links count.
  EXPECT_EQ(hxt::readRefusal(disk.folder, ".git/config", false), EReadRefusal::None);
  EXPECT_EQ(hxt::readRefusal(disk.folder, "g/config", false), EReadRefusal::HiddenTarget);
  // A full path into the document's folder is judged by its part below it.
  EXPECT_EQ(hxt::documentReadRefusal(disk.home.path(".local/doc"), disk.folder, disk.home.path(".local/doc/main.tex")),
            EReadRefusal::None);
  EXPECT_EQ(hxt::documentReadRefusal(disk.home.path(".local/doc"), disk.folder, disk.home.path(".local/doc/key")),
            EReadRefusal::HiddenTarget);
}

// Through the file-system proxy: the document's folder serves its names, links out included;
// the document disk behind it serves "../" and absolute paths; neither serves what the rule
// refuses, and the proxy tells why.
TEST(FolderConfinement, TheDocumentsProvidersServeWhatTheRuleReadsAndSayWhyNot) {
  ReadRuleDisk disk;
  writeText(disk.home.path("plain/own.tex"), "own\n");
  auto project = std::make_shared<hxt::FileSystemFSProxy>();
  ASSERT_EQ(project->safeInit(hxc::String(disk.home.path(".local/doc"))), nullptr);
  project->confineToFolder();
  auto raw = std::make_shared<hxt::FileSystemFSProxy>();
  ASSERT_EQ(raw->safeInit(hxc::String()), nullptr);
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_EQ(proxy->init({project, std::make_shared<hxt::DocumentDiskProvider>(raw, disk.home.path(".local/doc"))}),
            nullptr);
  struct Case {
    std::string path;
    std::string contents; // "" when not served
    EReadRefusal refusal;
  };
  for (Case const& c : {
           Case{"./main.tex", "main\n", EReadRefusal::None},
           Case{"./shared/shared.tex", "shared\n", EReadRefusal::None},
           Case{"./../outside/shared.tex", "shared\n", EReadRefusal::None},
           Case{disk.home.path("plain/own.tex"), "own\n", EReadRefusal::None},
           Case{disk.home.path(".local/doc/main.tex"), "main\n", EReadRefusal::None},
           Case{"./.git/config", "", EReadRefusal::HiddenName},
           Case{"./g/config", "", EReadRefusal::HiddenTarget},
           Case{"./key", "", EReadRefusal::HiddenTarget},
           Case{"./../../.ssh/id_rsa", "", EReadRefusal::HiddenName},
           Case{disk.home.path(".ssh/id_rsa"), "", EReadRefusal::HiddenName},
           Case{"./missing.tex", "", EReadRefusal::None},
       }) {
    auto const data = proxy->contentsAtPath(hxc::String(c.path));
    std::string const read = data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "";
    EXPECT_EQ(read, c.contents) << c.path;
    EXPECT_EQ(proxy->fileExistsAtPath(c.path), !c.contents.empty()) << c.path;
    EXPECT_EQ(proxy->readRefusalAtPath(hxc::String(c.path)), c.refusal) << c.path;
  }
  // Writes never leave the folder, through a link least of all.
  EXPECT_EQ(proxy->fopen("./shared/new.tex", hxt::EFileSystemProxyMode::Write), 0u);
  EXPECT_FALSE(std::filesystem::exists(disk.home.path(".local/outside/new.tex")));
}

// The document's providers as hxt-tex stacks them: its folder, with kept listings, then the
// document disk.
std::shared_ptr<hxt::FileSystemProxy> hxtToolDocumentProxy(ReadRuleDisk const& disk) {
  auto project = std::make_shared<hxt::FileSystemFSProxy>();
  (void)project->safeInit(hxc::String(disk.home.path(".local/doc")), hxt::FileSystemFSProxy::EListingPolicy::KeepListings);
  project->confineToFolder();
  auto raw = std::make_shared<hxt::FileSystemFSProxy>();
  (void)raw->safeInit(hxc::String());
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  if (proxy->init({project, std::make_shared<hxt::DocumentDiskProvider>(raw, disk.home.path(".local/doc"))})) {
    return nullptr;
  }
  return proxy;
}

// A name that passes through a hidden folder as written is refused, whatever it simplifies to
// (".git/../main.tex" is "main.tex" once simplified); BibTeX and the indexer read through the
// same providers.
TEST(FolderConfinement, ANamePassingThroughAHiddenFolderIsRefusedAsWritten) {
  ReadRuleDisk disk;
  auto const proxy = hxtToolDocumentProxy(disk);
  ASSERT_NE(proxy, nullptr);
  for (char const* path : {"./.git/../main.tex", "./shared/../.git/../main.tex", "./../doc/.git/../main.tex"}) {
    EXPECT_EQ(proxy->contentsAtPath(hxc::String(path)), nullptr) << path;
    EXPECT_FALSE(proxy->fileExistsAtPath(path)) << path;
    EXPECT_EQ(proxy->readRefusalAtPath(hxc::String(path)), EReadRefusal::HiddenName) << path;
  }
  EXPECT_TRUE(proxy->fileExistsAtPath("./shared/../main.tex"));
}

// What the rule found is kept for a run only: a file that has become a link to a hidden file
// since is refused in the next run, in the document's folder and beyond it.
TEST(FolderConfinement, TheRulesVerdictsLastOneRun) {
  ReadRuleDisk disk;
  writeText(disk.home.path(".local/doc/swapped.tex"), "plain\n");
  writeText(disk.home.path(".local/outside/swapped.tex"), "plain\n");
  auto const proxy = hxtToolDocumentProxy(disk);
  ASSERT_NE(proxy, nullptr);
  std::string const outside = disk.home.path(".local/outside/swapped.tex");
  for (std::string const& path : {std::string("./swapped.tex"), std::string("./../outside/swapped.tex")}) {
    EXPECT_TRUE(proxy->fileExistsAtPath(path)) << path;
    EXPECT_NE(proxy->contentsAtPath(hxc::String(path)), nullptr) << path;
  }
  for (std::string const& file : {disk.home.path(".local/doc/swapped.tex"), outside}) {
    std::filesystem::remove(file);
    std::filesystem::create_symlink(disk.home.path(".ssh/id_rsa"), file);
  }
  proxy->resetForRun();
  for (std::string const& path : {std::string("./swapped.tex"), std::string("./../outside/swapped.tex")}) {
    EXPECT_FALSE(proxy->fileExistsAtPath(path)) << path;
    EXPECT_EQ(proxy->readRefusalAtPath(hxc::String(path)), EReadRefusal::HiddenTarget) << path;
  }
}

// Writes refuse hidden names as reads do (pdfTeX's openout_any=p): a ".latexmkrc" or ".envrc" a
// run wrote would be run by the next tool that looks for one.
TEST(FolderConfinement, WritesNeverTakeAHiddenName) {
  hxc::test::TestHomeFolder home;
  std::filesystem::create_directories(home.path("job/sub"));
  struct Case {
    char const* name;
    bool written;
  };
  for (Case const& c : {Case{".latexmkrc", false}, Case{".envrc", false}, Case{".git/x.tex", false},
                        Case{"sub/.hidden.txt", false}, Case{"./.x", false}, Case{"...", false},
                        Case{"notes.tex", true}, Case{"sub/notes.tex", true}, Case{"./sub/./x.aux", true},
                        Case{"a.b.tex", true}}) {
    EXPECT_EQ(hxt::mayWriteBelow(home.path("job"), c.name), c.written) << c.name;
    auto const check = hxt::writeCheckBelow({home.path("job")});
    EXPECT_EQ(check(hxc::String(c.name), hxt::EWrittenNameForm::Text), c.written) << c.name;
  }
}

} // namespace
