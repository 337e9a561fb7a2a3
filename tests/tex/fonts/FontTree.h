// A private font tree served through the file-system proxy and search paths, for the tests of
// the font managers.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/fonts/TFMTestBuilder.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"

namespace hxt::test {

inline void writeFile(std::filesystem::path const& path, hxc::Data const& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(data.ptr()), std::streamsize(data.size()));
}

// A font tree in a private folder: fonts/tfm/tiny.tfm, fonts/bad.tfm (corrupt) and
// fonts/vf/tiny.vf (and notvf.vf, not a virtual font), served through a folder provider with "/fonts" as the only font folder.
class FontTree {
public:
  FontTree() {
    std::filesystem::path const root = std::filesystem::temp_directory_path() / "fonts-root";
    writeFile(root / "fonts/tfm/tiny.tfm", *TFMBuilder().data());
    TFMBuilder bad;
    bad.lengthAdjustment = 1;
    writeFile(root / "fonts/bad.tfm", *bad.data());
    uint8_t const vf[] = {247, 202, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0, 1, 'A', 0, 0, 0, 65, 248};
    writeFile(root / "fonts/vf/tiny.vf", hxc::Data(vf, sizeof vf));
    writeFile(root / "fonts/vf/notvf.vf", hxc::Data("junk", 4));

    auto provider = std::make_shared<hxt::FileSystemFSProxy>();
    (void)provider->safeInit(hxc::String(root.string()));
    auto proxy = std::make_shared<hxt::FileSystemProxy>();
    EXPECT_FALSE(proxy->init({provider}));
    searchPaths = std::make_shared<hxt::SearchPaths>();
    EXPECT_FALSE(searchPaths->safeInit(proxy, nullptr, {"/fonts"}, {}, {}, hxt::PathRewrites()));
  }

  hxc::test::TestHomeFolder home; // first: the tree lives in its temporary folder
  std::shared_ptr<hxt::SearchPaths> searchPaths;
};

} // namespace hxt::test
