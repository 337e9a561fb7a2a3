// Benchmarks of what an included picture costs: measuring a JPEG whose header holds N APP1
// markers (the engine measures every included picture; reading the header once kept every
// marker and grew with N squared), embedding a large PNG in a PDF page drawn directly (its own
// data copied, nothing inflated), and decoding one at the size a viewer shows it. Whole runs
// beside pdflatex are bench/tex/included-images.sh. Run `hxt_bench --benchmark_filter=Included`
// from a Release build on a quiet core. Figures on a shared 8-core VM (RelWithDebInfo): the
// header read 11 ns a marker, flat from 1,000 to 200,000 markers (2.1 ms for 200,000; a whole run
// with such a file took 182 s before); a 4,000 x 4,000 PNG embedded in 0.7 ms of wall time;
// decoded to 300 pixels wide in 126 ms (8 ns a pixel, most of it zlib and libpng's row filters).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "platform/imageio/ImageSource.h"
#include "tests/platform/coregraphics/PictureFixtures.h"

namespace {

void BM_IncludedJPEGHeaderWithMarkers(benchmark::State& state) {
  hxt::coregraphics::test::JPEGLayout layout{"many"};
  layout.otherMarkers = uint32_t(state.range(0));
  layout.exifResolution = 150;
  layout.exifFirst = true; // as a camera writes it: the Exif block decides
  std::vector<uint8_t> const jpeg = hxt::coregraphics::test::makePictureJPEG(layout, 32, 24);
  for (auto _ : state) {
    hxt::imageio::ImageSource source;
    if (source.safeInit(jpeg) != nullptr) {
      state.SkipWithError("not a JPEG");
      return;
    }
    auto const properties = source.copyPropertiesAtIndex(0);
    if (!properties || properties->dpiWidth != 150.0) {
      state.SkipWithError("the Exif resolution after the markers was not read");
      return;
    }
    benchmark::DoNotOptimize(properties);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_IncludedJPEGHeaderWithMarkers)->Arg(1000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

std::shared_ptr<hxc::Data const> const& includedLargePNG() {
  static auto const bytes = [] {
    std::vector<uint8_t> const png = hxt::coregraphics::test::makeUniformPNG(4000, 4000, 200, 120, 40);
    return std::make_shared<hxc::Data const>(png.data(), png.size());
  }();
  return bytes;
}

void BM_IncludedPNGEmbedded(benchmark::State& state) {
  std::filesystem::path const path = std::filesystem::temp_directory_path() / "included-image-bench.pdf";
  for (auto _ : state) {
    auto [image, error] = hxt::coregraphics::Image::createWithData(includedLargePNG());
    auto [context, made] = hxt::coregraphics::PDFContext::create(path.string(), hxc::Size(200, 200), {});
    if (!image || !context) {
      state.SkipWithError("cannot make the picture or the PDF");
      return;
    }
    context->setDrawsPagesDirectly(true);
    context->beginPage();
    context->drawImage(image, hxc::Rect(0, 0, 200, 200));
    if (context->finish()) {
      state.SkipWithError("the PDF was not written");
      return;
    }
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(int64_t(state.iterations()) * 4000 * 4000);
}
BENCHMARK(BM_IncludedPNGEmbedded)->Unit(benchmark::kMillisecond);

void BM_IncludedPNGDecodedAtTheSizeShown(benchmark::State& state) {
  for (auto _ : state) {
    auto [image, error] = hxt::coregraphics::Image::createWithData(includedLargePNG());
    auto const reduced = image ? image->reducedForSize(300, 300) : nullptr;
    if (!reduced) {
      state.SkipWithError("no reduced decode");
      return;
    }
    benchmark::DoNotOptimize(reduced->pixelAt(150, 150));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 4000 * 4000);
}
BENCHMARK(BM_IncludedPNGDecodedAtTheSizeShown)->Unit(benchmark::kMillisecond);

} // namespace
