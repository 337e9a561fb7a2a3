// Tests of hxt::BoundingBoxProvider: the generated text, which names it serves, remembering,
// metadata, and its place in front of a real file-system proxy.
#include "tex/files/BoundingBoxProvider.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/core/Creation.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/platform/imageio/TestImages.h"
#include "tests/tex/files/ImageTestProvider.h"
#include "tex/files/FileSystemFSProxy.h"
#include "tex/files/FileSystemProxy.h"

namespace hxt {
namespace {

using imagetest::Bytes;
using imagetest::ImageTestProvider;

// 600 pixels at 300 per inch are 2 inches, or 144 points, and 300 pixels are 72 points.
constexpr char const kFigureLine[] = "%%BoundingBox: 0 0 144.000000 72.000000\n";

Bytes figure() {
  // PNG stores its resolution in whole pixels per metre: 300 per inch is 300 / 0.0254 = 11811.02,
  // hence 11811.
  return imagetest::makePNG(600, 300, imagetest::PNGResolution{11811, 11811, PNG_RESOLUTION_METER});
}

// The provider asks the cache for sizes and the cache reads images from the in-memory provider.
// That one counts the reads of each path, which is how the tests tell a remembered answer from a
// new measurement.
struct Fixture {
  std::shared_ptr<ImageTestProvider> images = std::make_shared<ImageTestProvider>();
  std::shared_ptr<ImageSizeCache> cache;
  std::shared_ptr<BoundingBoxProvider> provider;

  Fixture() {
    images->add("/doc/figure.png", figure());
    cache = hxc::make<ImageSizeCache>(std::vector<std::shared_ptr<FileSystemProxyProvider>>{images});
    provider = hxc::make<BoundingBoxProvider>(cache);
  }
};

// The whole text a read result's file holds; empty without a file.
std::string textOf(ProxyReadResult const& result) {
  if (!result.file) {
    return {};
  }
  // The string is built from pointer and size, so the bytes need no terminating zero.
  auto const bytes = result.file->readAll();
  return std::string(reinterpret_cast<char const*>(bytes->ptr()), bytes->size());
}

TEST(BoundingBoxProvider, ServesTheBoundingBoxLineOfTheMeasuredImage) {
  Fixture fixture;
  ProxyReadResult const result = fixture.provider->readFileAtPath("/doc/figure.png.bb");
  ASSERT_NE(result.file, nullptr);
  // The proxy is told not to cache the text; the provider remembers it itself.
  EXPECT_EQ(result.cachePolicy, EDataCachePolicy::NoCache);
  EXPECT_EQ(textOf(result), kFigureLine);
}

TEST(BoundingBoxProvider, FormatsSizesAsPrintfFixedWithSixDecimals) {
  struct Case {
    hxc::Size size;
    char const* text;
  } const cases[] = {
      {{144, 72}, "%%BoundingBox: 0 0 144.000000 72.000000\n"},
      {{0, 0}, "%%BoundingBox: 0 0 0.000000 0.000000\n"},
      {{1.0 / 3.0, 2.0 / 3.0}, "%%BoundingBox: 0 0 0.333333 0.666667\n"},
      {{1234567.125, 0.0000005}, "%%BoundingBox: 0 0 1234567.125000 0.000000\n"},
      {{1e20, 100}, "%%BoundingBox: 0 0 100000000000000000000.000000 100.000000\n"},
  };
  // Each size is checked against a written text and against what printf gives. 1e20 must come out
  // with all its digits rather than an exponent, and 0.0000005 as 0.000000, since its nearest
  // double lies just below half of the last decimal.
  for (auto const& item : cases) {
    char printed[512];
    // printf turns each "%%" into one percent sign, so four are needed here for the two in the
    // expected text.
    std::snprintf(printed, sizeof printed, "%%%%BoundingBox: 0 0 %f %f\n", item.size.width, item.size.height);
    EXPECT_EQ(BoundingBoxProvider::boundingBoxText(item.size), item.text);
    EXPECT_EQ(BoundingBoxProvider::boundingBoxText(item.size), printed);
  }
}

TEST(BoundingBoxProvider, ServesOnlyNamesEndingInLowerCaseDotBB) {
  Fixture fixture;
  fixture.images->add("", figure()); // even an image at the empty path is not asked for
  struct Case {
    char const* path;
    bool served;
  } const cases[] = {
      {"/doc/figure.png.bb", true},  {"/doc/figure.png.BB", false}, {"/doc/figure.png.Bb", false},
      {"/doc/figure.png", false},    {"/doc/figure.bb", false},     {"/doc/figure.png.bb.bb", false},
      {".bb", false},                {"bb", false},                 {"b", false},
      {"", false},                   {"/doc/figure.pngbb", false},
  };
  // Exactly one ".bb" is removed before the image is looked up. "/doc/figure.bb" therefore asks
  // for "/doc/figure" and "/doc/figure.png.bb.bb" for "/doc/figure.png.bb", and neither is an
  // image here. A bare ".bb" would leave an empty path and is refused before that.
  for (auto const& item : cases) {
    SCOPED_TRACE(item.path);
    EXPECT_EQ(fixture.provider->readFileAtPath(item.path).file != nullptr, item.served);
    EXPECT_EQ(fixture.provider->metadataAtPath(item.path) != nullptr, item.served);
  }
  // Shows that the refusal comes from the name itself: the image stored at the empty path was
  // never read.
  EXPECT_EQ(fixture.images->readsOf(""), 0);
}

TEST(BoundingBoxProvider, MeasuresTheSimplifiedImagePathButRemembersTheNameAsRequested) {
  Fixture fixture;
  // Removing ".bb" leaves "/doc/./sub/../figure.png", which simplifies to "/doc/figure.png". Only
  // the simplified path may reach the image provider.
  EXPECT_EQ(textOf(fixture.provider->readFileAtPath("/doc/./sub/../figure.png.bb")), kFigureLine);
  EXPECT_EQ(fixture.images->readsOf("/doc/figure.png"), 1);
  EXPECT_EQ(fixture.images->readsOf("/doc/./sub/../figure.png"), 0);
  // The same image under its plain name: a new text, but the cache already has the size.
  EXPECT_EQ(textOf(fixture.provider->readFileAtPath("/doc/figure.png.bb")), kFigureLine);
  // Both spellings have now been requested, so this text is already remembered. Three requests
  // have cost one image read.
  EXPECT_EQ(textOf(fixture.provider->readFileAtPath("/doc/./sub/../figure.png.bb")), kFigureLine);
  EXPECT_EQ(fixture.images->readsOf("/doc/figure.png"), 1);
}

TEST(BoundingBoxProvider, RepeatedRequestsKeepTheFirstTextAndEachReadGetsItsOwnFile) {
  Fixture fixture;
  ProxyReadResult const first = fixture.provider->readFileAtPath("/doc/figure.png.bb");
  // The replacement has another size and no resolution, so a second measurement would give a
  // different text. The old text below proves that there was none.
  fixture.images->add("/doc/figure.png", imagetest::makePNG(10, 10, std::nullopt));
  ProxyReadResult const second = fixture.provider->readFileAtPath("/doc/figure.png.bb");
  ASSERT_NE(first.file, nullptr);
  ASSERT_NE(second.file, nullptr);
  // The two results must not share a file object; each is read to its end below and yields the
  // whole text.
  EXPECT_NE(first.file, second.file);
  EXPECT_EQ(textOf(first), kFigureLine);
  EXPECT_EQ(textOf(second), kFigureLine);
  EXPECT_EQ(fixture.images->readsOf("/doc/figure.png"), 1);
}

TEST(BoundingBoxProvider, MetadataGeneratesTheTextAndReportsZeros) {
  Fixture fixture;
  auto const metadata = fixture.provider->metadataAtPath("/doc/figure.png.bb");
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->modificationDate, 0);
  EXPECT_EQ(metadata->creationDate, 0);
  // The size is 0 although the text is 40 characters long, so metadata tells that the name is
  // served but not how much there is to read.
  EXPECT_EQ(metadata->size, 0u);
  // Answering for metadata already requires measuring the image. The read that follows reuses the
  // result, so the count stays at 1.
  EXPECT_EQ(fixture.images->readsOf("/doc/figure.png"), 1);
  EXPECT_EQ(textOf(fixture.provider->readFileAtPath("/doc/figure.png.bb")), kFigureLine);
  EXPECT_EQ(fixture.images->readsOf("/doc/figure.png"), 1);
}

TEST(BoundingBoxProvider, ImageNoProviderServesIsNotFoundUntilItAppears) {
  Fixture fixture;
  // A failure must not be remembered, by the cache or by the provider, or the image added below
  // would stay unknown.
  EXPECT_EQ(fixture.provider->readFileAtPath("/doc/later.png.bb").file, nullptr);
  EXPECT_EQ(fixture.provider->metadataAtPath("/doc/later.png.bb"), nullptr);
  fixture.images->add("/doc/later.png", figure());
  EXPECT_EQ(textOf(fixture.provider->readFileAtPath("/doc/later.png.bb")), kFigureLine);
}

TEST(BoundingBoxProvider, TakesNoWritesAndNeverChanges) {
  Fixture fixture;
  EXPECT_EQ(fixture.provider->writeFileForPath("/doc/figure.png.bb", true), nullptr);
  EXPECT_EQ(fixture.provider->providerForId(ProxyCallbackFileRestorationId("/doc/figure.png.bb", "any", 0)), nullptr);
  // A null observable means that there is nothing to subscribe to, in line with texts that stay as
  // first generated.
  EXPECT_EQ(fixture.provider->contentUpdateObservable(), nullptr);
}

// In front of a real proxy over a folder: generated texts for images on disk, and a real ".bb"
// file still served by the next provider when its image is missing.
TEST(BoundingBoxProvider, ServesThroughTheFileSystemProxyAndYieldsToRealFiles) {
  hxc::test::TestHomeFolder home;
  ASSERT_TRUE(imagetest::writeFile(home.path("figure.png"), figure()));
  std::string const realText = "%%BoundingBox: 0 0 1 2\n";
  // Has no "missing.png" beside it, so the bounding box provider finds nothing to measure for this
  // name.
  ASSERT_TRUE(imagetest::writeFile(home.path("missing.png.bb"), Bytes(realText.begin(), realText.end())));
  auto disk = hxc::make<FileSystemFSProxy>(hxc::String(home.root()));
  // The cache measures images through the same folder provider that the proxy uses, so both see
  // the same paths.
  auto cache = hxc::make<ImageSizeCache>(std::vector<std::shared_ptr<FileSystemProxyProvider>>{disk});
  auto boxes = hxc::make<BoundingBoxProvider>(cache);
  auto proxy = std::make_shared<FileSystemProxy>();
  // The order matters: the generated text is tried first, and the folder is asked only for names
  // the first provider does not serve.
  ASSERT_EQ(proxy->init({boxes, disk}), nullptr);

  auto const generated = proxy->contentsAtPath("figure.png.bb");
  ASSERT_NE(generated, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(generated->ptr()), generated->size()), kFigureLine);
  auto const real = proxy->contentsAtPath("missing.png.bb");
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(real->ptr()), real->size()), realText);

  // The engine's byte-by-byte path reads the same text.
  auto const handle = proxy->fopen("figure.png.bb", EFileSystemProxyMode::Read);
  // A default handle stands for a failed open.
  ASSERT_NE(handle, FileSystemProxy::Handle{});
  std::string read;
  // The character is kept as an int so that the end mark -1 stays distinct from every byte value.
  for (int c = proxy->fgetc(handle); c != -1; c = proxy->fgetc(handle)) {
    read += char(c);
  }
  EXPECT_EQ(read, kFigureLine);
  EXPECT_EQ(proxy->fclose(handle), 0);
}

// The image special asks the cache on the engine's thread while ".bb" names are read through the
// provider on another: each image is still read once and every answer agrees.
TEST(BoundingBoxProviderThreads, CacheAndProviderShareSizesAcrossThreads) {
  // The threads below capture this fixture by reference, so they must all be joined before the
  // test ends.
  Fixture fixture;
  constexpr int kImages = 8;
  for (int i = 0; i < kImages; ++i) {
    fixture.images->add("/doc/image" + std::to_string(i) + ".png", figure());
  }
  auto askCache = [&] {
    for (int round = 0; round < 50; ++round) {
      for (int i = 0; i < kImages; ++i) {
        hxc::Size size;
        EXPECT_TRUE(fixture.cache->sizeOfImage(hxc::String("/doc/image" + std::to_string(i) + ".png"), size));
        EXPECT_EQ(size, hxc::Size(144, 72));
      }
    }
  };
  auto readBoxes = [&] {
    for (int round = 0; round < 50; ++round) {
      // Runs through the images backwards while the other thread goes forwards, so that either the
      // cache or the provider can be the first to ask for an image.
      for (int i = kImages - 1; i >= 0; --i) {
        EXPECT_EQ(textOf(fixture.provider->readFileAtPath(hxc::String("/doc/image" + std::to_string(i) + ".png.bb"))),
                  kFigureLine);
      }
    }
  };
  std::thread engine(askCache);
  std::thread reader(readBoxes);
  std::thread secondReader(readBoxes);
  engine.join();
  reader.join();
  secondReader.join();
  for (int i = 0; i < kImages; ++i) {
    // 3 threads, 50 rounds and 8 images make 1200 requests, and yet each image is read exactly
    // once. Two threads that ask for the same unmeasured image at the same time must therefore
    // share one measurement.
    EXPECT_EQ(fixture.images->readsOf("/doc/image" + std::to_string(i) + ".png"), 1);
  }
}

} // namespace
} // namespace hxt
