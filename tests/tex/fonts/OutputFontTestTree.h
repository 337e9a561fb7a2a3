// A private font tree for the output font tests: files written in the test below "<root>/fonts",
// served through a folder provider whose content-update observable the test fires, with
// "/fonts" as the only font folder; and a native-font back end that counts its requests.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "common/core/Observable.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/fonts/FontPeerSupport.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/output/NativeFontManagerPlatformBackend.h"

namespace hxt::test {

// The folder provider, plus an observable the test notifies as if the contents had changed.
class NotifyingFolderProvider final : public FileSystemProxyProvider {
public:
  explicit NotifyingFolderProvider(hxc::String const& folder) { (void)_folder->safeInit(folder); }

  ProxyReadResult readFileAtPath(hxc::String const& path) override { return _folder->readFileAtPath(path); }
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override {
    return _folder->writeFileForPath(path, truncate);
  }
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    return _folder->metadataAtPath(path);
  }
  std::shared_ptr<ProxyCallbackFileProvider> providerForId(ProxyCallbackFileRestorationId const& id) override {
    return _folder->providerForId(id);
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return _updates; }
  bool mayServeBelow(std::string_view, std::string_view) override { return true; }

  void announceUpdate() { _updates->notify(); }

private:
  std::shared_ptr<FileSystemFSProxy> _folder = std::make_shared<FileSystemFSProxy>();
  std::shared_ptr<hxc::BaseObservable<>> _updates = std::make_shared<hxc::BaseObservable<>>();
};

// Answers no font, counting the requests (the native font manager asks it under its mutex).
class CountingBackend final : public NativeFontManagerPlatformBackend {
public:
  std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<SearchPaths>) override { return nullptr; }
  std::shared_ptr<NativeFontRepresentation> getFontWithId(BackendFontIdentifier const&) override {
    std::lock_guard lock(_mutex);
    ++_requests;
    return nullptr;
  }
  int requests() {
    std::lock_guard lock(_mutex);
    return _requests;
  }

private:
  std::mutex _mutex;
  int _requests = 0;
};

class OutputFontTestTree {
public:
  OutputFontTestTree() : root(std::filesystem::temp_directory_path() / "output-fonts") {
    std::filesystem::create_directories(root / "fonts");
    provider = std::make_shared<NotifyingFolderProvider>(hxc::String(root.string()));
    proxy = std::make_shared<FileSystemProxy>();
    EXPECT_FALSE(proxy->init({provider}));
    searchPaths = std::make_shared<SearchPaths>();
    EXPECT_FALSE(searchPaths->safeInit(proxy, nullptr, {"/fonts"}, {"."}, {}, PathRewrites()));
  }

  // Writes the bytes at the path below the tree's root.
  void write(std::string const& relativePath, std::string const& bytes) const {
    std::filesystem::path const path = root / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Copies the distribution's file (found with kpsewhich); false when there is none.
  bool copyFromDistribution(std::string const& name, std::string const& relativePath) const {
    std::string const source = kpsewhich(name);
    if (source.empty()) {
      return false;
    }
    std::filesystem::create_directories((root / relativePath).parent_path());
    std::filesystem::copy_file(source, root / relativePath, std::filesystem::copy_options::overwrite_existing);
    return true;
  }

  hxc::test::TestHomeFolder home; // first: the tree lives in its temporary folder
  std::filesystem::path root;
  std::shared_ptr<NotifyingFolderProvider> provider;
  std::shared_ptr<FileSystemProxy> proxy;
  std::shared_ptr<SearchPaths> searchPaths;
};

// A GF file with one character, code 65, two pixels wide; no postamble.
inline std::string tinyGf() {
  unsigned char const bytes[] = {247, 131, 1, 'x', 68, 65, 3, 5, 2, 7, 2, 2, 69};
  return std::string(reinterpret_cast<char const*>(bytes), sizeof bytes);
}

} // namespace hxt::test
