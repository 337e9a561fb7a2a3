// The hxt-bundles tool (found beside the test binary) over installed Debian packages, and the
// bundle manager downloading one of its bundles from the loopback bundle server serving the
// tool's output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "common/core/Data.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/DownloadManager.h"
#include "common/system/FSBlobDB.h"
#include "core/libraries/BundleList.h"
#include "core/libraries/BundleListChoices.h"
#include "core/libraries/BundleManager.h"
#include "core/settings/Lookup.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/libraries/LoopbackBundleServer.h"
#include "tex/files/BlobbedPackfile.h"
#include "tex/files/BlobbedPackfileIndex.h"
#include "tex/files/PackTreeBuilder.h"

namespace zd {
namespace {

// A tiny package as the bundle "base" and a small font package as the optional bundle, both
// installed with the Debian TeX tree below the same texmf root.
constexpr char const* kRoot = "/usr/share/texmf";
constexpr char const* kBase = "tex-common";
constexpr char const* kOptional = "fonts-lmodern";
constexpr char const* kFontFile = "fonts/opentype/public/lm/lmroman10-regular.otf";

std::string bundlesTool() {
  std::error_code error;
  return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "hxt-bundles").string();
}

// The tool's exit code.
int runTool(std::string const& arguments) {
  std::string const command = "'" + bundlesTool() + "' " + arguments + " >/dev/null 2>&1; echo $?";
  return std::stoi(hxc::test::commandLine(command.c_str()));
}

std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BundleTool, BuildsBundlesThatTheManagerDownloadsFromTheLoopbackServer) {
  std::string const fontPath = std::string(kRoot) + "/" + kFontFile;
  if (!std::filesystem::is_regular_file(fontPath)) {
    GTEST_SKIP() << kOptional << " is not installed";
  }
  test::ScratchFolder folder;
  std::string const output = folder.path("data");
  ASSERT_EQ(runTool(std::string("--base ") + kBase + " " + kRoot + " '" + output + "' " + kBase + " " + kOptional), 0);

  // The list: "base" built in, the other bundle optional, each naming its index.
  std::string const listText = readFile(output + "/resources/BundleList.txt");
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(listText.data(), listText.size()));
  BundleList list;
  ASSERT_TRUE(list.initWithReader(reader)) << listText;
  ASSERT_EQ(list.bundles().size(), 2U);
  auto const base = list.bundleById("base");
  auto const optional = list.bundleById(kOptional);
  ASSERT_TRUE(base && optional);
  EXPECT_EQ(base->name.getStdString(), kBase);
  EXPECT_FALSE(base->isOptional);
  EXPECT_TRUE(optional->isOptional);
  EXPECT_GT(optional->size, 0);

  // The built-in tree opens; the optional bundle's index is in the server's store under its
  // hash, and nothing else lies beside the store but that index.
  hxt::BlobbedPackfileIndex builtIn;
  EXPECT_EQ(builtIn.init(output + "/resources/packinindex.db"), nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(output + "/resources/packinblob.db"));
  std::string const indexHash = optional->indexHash.getStdString();
  EXPECT_EQ(readFile(output + "/server/Blobs/" + indexHash), readFile(output + "/server/" + kOptional + ".db"));
  std::set<std::string> serverFiles;
  for (auto const& entry : std::filesystem::directory_iterator(output + "/server")) {
    serverFiles.insert(entry.path().filename().string());
  }
  EXPECT_EQ(serverFiles, (std::set<std::string>{"Blobs", std::string(kOptional) + ".db"}));

  // The reverse lookup names the optional bundle for its files, and nothing for a name no
  // optional bundle holds.
  auto lookup = Lookup::lookupForPath(hxc::String(output + "/resources/reverselookup.db"));
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(lookup->lookupKey(hxc::String(std::filesystem::path(kFontFile).filename().string())),
            std::make_pair(hxc::String(kOptional), true));
  EXPECT_FALSE(lookup->lookupKey("latex.ltx").second);

  // The manager fetches the optional bundle from the loopback server serving the tool's store.
  test::LoopbackBundleServer server(output + "/server/Blobs");
  ASSERT_TRUE(server.started());
  auto const choices = std::make_shared<BundleListChoices>(list);
  auto const blobs = std::make_shared<hxc::FSBlobDB>();
  ASSERT_EQ(blobs->init(folder.path("Bundles/Blobs")), nullptr);
  auto const packfile = std::make_shared<hxt::BlobbedPackfile>();
  ASSERT_EQ(packfile->init(blobs, nullptr, nullptr, "/hxtpackfile/"), nullptr);
  auto const provider = std::make_shared<hxc::ConnectivityProxy>();
  ASSERT_EQ(provider->init(), nullptr);
  provider->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
  auto const downloads = std::make_shared<hxc::DownloadManager>();
  ASSERT_EQ(downloads->init(provider), nullptr);
  downloads->set3GPolicy(hxc::DownloadManager3GPolicyAllow);
  auto const manager = std::make_shared<BundleManager>();
  ASSERT_EQ(manager->init(packfile, list, choices, downloads, folder.path("Bundles"), server.baseURL()), nullptr);
  std::string const packed =
      "/hxtpackfile/" + hxt::PackTreeBuilder::packedPathForTexmfPath(kFontFile).first.getStdString();
  EXPECT_EQ(packfile->metadataAtPath(packed), nullptr);

  choices->selectBundle(optional);
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(manager->currentState().status() == BundleManagerState::Status::UpToDate &&
           packfile->metadataAtPath(packed)) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  downloads->removeClient(manager);
  EXPECT_EQ(manager->currentState().status(), BundleManagerState::Status::UpToDate);
  EXPECT_TRUE(std::filesystem::exists(folder.path("Bundles/" + indexHash)));
  auto const metadata = packfile->metadataAtPath(packed);
  ASSERT_NE(metadata, nullptr) << packed;
  EXPECT_EQ(metadata->size, std::filesystem::file_size(fontPath));
  EXPECT_NE(packfile->readFileAtPath(packed).file, nullptr);
  EXPECT_FALSE(server.requests().empty());
}

TEST(BundleTool, RefusesBadArgumentsAndWritesNoList) {
  test::ScratchFolder folder;
  std::string const output = "'" + folder.path("data") + "' ";
  std::string const planted = folder.path("planted");
  struct Case {
    char const* name;
    std::string arguments;
    int exitCode;
  };
  Case const cases[] = {
      {"too few arguments", std::string(kRoot) + " " + output, 2},
      {"unknown option", std::string("--fast ") + kRoot + " " + output + kBase, 2},
      {"package not installed", std::string(kRoot) + " " + output + kBase + " zendri-no-such-package", 1},
      {"shell characters", std::string(kRoot) + " " + output + "'" + kBase + ";touch " + planted + "'", 2},
      {"upper case", std::string(kRoot) + " " + output + "Tex-common", 2},
      {"base not among the packages", std::string("--base ") + kOptional + " " + kRoot + " " + output + kBase, 2},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(runTool(c.arguments), c.exitCode) << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder.path("data/resources/BundleList.txt"))) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(planted));
}

} // namespace
} // namespace zd
