// The command-line tools' font lookups past the document's folder go through the index of the
// installed distribution's font trees while every other provider says it serves nothing below
// their folders, and ask every folder when one says it may.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/system/TestHomeFolder.h"
#include "tex/files/FileSystemProxyProvider.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/FileAccessSet.h"
#include "tools/TexToolSetup.h"

namespace zd::test {
namespace {

// Serves nothing; keeps the paths it is asked about, and says what it is told to of the folders
// below which it may serve.
class AskedPaths final : public hxt::FileSystemProxyProvider {
public:
  explicit AskedPaths(bool claims) : _claims(claims) {}

  hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override {
    asked.push_back(path.getStdString());
    return {};
  }
  std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const&, bool) override { return nullptr; }
  std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override {
    asked.push_back(path.getStdString());
    return nullptr;
  }
  std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(hxt::ProxyCallbackFileRestorationId const&) override {
    return nullptr;
  }
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  bool mayServeBelow(std::string_view, std::string_view) override { return _claims; }

  std::vector<std::string> asked;

private:
  bool _claims;
};

// Regression: a provider the index check did not know by its kind (the document disk behind
// everything, which hxt-tex's every run has) turned the index off, so each metric, virtual font
// and Type 1 font was asked of every one of the trees' folders, each asking the disk: hxt-tex
// took four times as long on a LaTeX article. The answer is the same either way.
TEST(TexToolSetupFontLookup, TheTreesIndexServesUnlessAProviderMayServeBelowTheirFolders) {
  if (std::system("kpsewhich cmr10.tfm >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs the distribution's cmr10.tfm";
  }
  hxc::test::TestHomeFolder home;
  std::filesystem::path const folder = home.path("job");
  std::filesystem::create_directories(folder);
  std::string resolved[2];
  for (bool const claims : {false, true}) {
    SCOPED_TRACE(claims ? "a provider may serve below the trees' folders" : "no provider may");
    std::string problem;
    auto format = hxt::tool::TexToolSetup::readFormat("plain.dgst", folder, &problem);
    ASSERT_NE(format, nullptr) << problem;
    auto overlay = std::make_shared<AskedPaths>(claims);
    hxt::tool::TexToolSetup setup;
    ASSERT_EQ(setup.setUp(folder, false, format, overlay), nullptr);
    auto const [path, found] =
        setup.fileAccessSet->searchPaths()->resolvePath(hxc::String("cmr10.tfm"), hxt::ESearchPathSet::Fonts);
    ASSERT_TRUE(found);
    resolved[claims ? 1 : 0] = path.getStdString();
    std::size_t belowTrees = 0;
    for (std::string const& asked : overlay->asked) {
      belowTrees += asked.starts_with("/") ? 1 : 0;
    }
    if (claims) {
      EXPECT_GT(belowTrees, 10u); // every folder up to the one that holds it
    } else {
      EXPECT_LE(belowTrees, 2u) << overlay->asked.size() << " paths asked";
    }
  }
  EXPECT_EQ(resolved[0], resolved[1]);
}

} // namespace
} // namespace zd::test
