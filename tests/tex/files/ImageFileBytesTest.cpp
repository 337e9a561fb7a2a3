// hxt::readImageFileBytes: an image file is read only as far as its image needs, so that its
// length never decides memory. Regression: a 4 x 4 PNG followed by zeros to 2 GB took 6 GB (the
// engine read the whole file, and kept copies). Each image here is followed by two gigabytes of
// zeros that a file made up on the spot serves (nothing is held or written), and what is read of
// the file is counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/platform/imageio/TestImages.h"
#include "tex/files/ImageFileBytes.h"
#include "tex/files/ImageSizeProvider.h"
#include "tex/files/ProxyFile.h"

namespace hxt {
namespace {

using Bytes = imagetest::Bytes;

// The bytes, then `zeros` zero bytes, made as they are read; counts what was read and the most
// asked of one read (the buffer the reader made ready for it).
class PaddedImageFile final : public ProxyReadFile {
public:
  PaddedImageFile(Bytes bytes, uint64_t zeros) : _bytes(std::move(bytes)), _size(_bytes.size() + zeros) {}

  [[nodiscard]] bool feof() override { return _position >= _size; }
  uint64_t fread(void* buffer, uint64_t size, uint64_t count) override {
    _largestRequest = std::max(_largestRequest, size * count);
    uint64_t const wanted = std::min(size * count, _size - _position);
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint64_t at = 0; at < wanted; ++at) {
      uint64_t const from = _position + at;
      out[at] = from < _bytes.size() ? _bytes[from] : 0;
    }
    _position += wanted;
    return size == 0 ? 0 : wanted / size;
  }
  [[nodiscard]] uint64_t readSoFar() const { return _position; }
  [[nodiscard]] uint64_t largestRequest() const { return _largestRequest; }

private:
  Bytes _bytes;
  uint64_t _size;
  uint64_t _position = 0;
  uint64_t _largestRequest = 0;
};

constexpr uint64_t kTwoGigabytes = uint64_t(2) << 30;

Bytes bytesOf(std::shared_ptr<hxc::Data> const& data) {
  return data ? Bytes(data->ptr(), data->ptr() + data->size()) : Bytes();
}

TEST(ImageFileBytes, AnImageIsReadToItsEndAndNoFurther) {
  Bytes const gif = imagetest::makeGIF(4, 4);
  // Two images: the second is never drawn.
  Bytes animated(gif.begin(), gif.end() - 1);
  animated.insert(animated.end(), gif.begin() + 13 + 6 + 8, gif.end());
  struct Case {
    char const* name;
    Bytes file;
    Bytes kept;
  } const cases[] = {
      {"PNG", imagetest::makePNG(4, 4, std::nullopt, true), imagetest::makePNG(4, 4, std::nullopt, true)},
      {"JPEG", imagetest::makeJPEG(16, 16, {true, 1, 300, 300}), imagetest::makeJPEG(16, 16, {true, 1, 300, 300})},
      {"GIF", gif, gif},
      {"GIF of two images", animated, gif},
  };
  for (Case const& c : cases) {
    PaddedImageFile file(c.file, kTwoGigabytes);
    ImageFileBytes const read = readImageFileBytes(file, hxc::String("figure.img"));
    EXPECT_EQ(read.problem, hxc::String()) << c.name;
    EXPECT_EQ(bytesOf(read.bytes), c.kept) << c.name;
    EXPECT_LT(file.readSoFar(), uint64_t(1) << 20) << c.name;
  }
}

// A header that claims more than an image of its size can hold is refused before it is read;
// formats read whole (here a TIFF) are refused at their size, told by the provider, without a
// byte read; a PDF is read whole (its cross-reference table is at its end).
TEST(ImageFileBytes, DataBeyondWhatTheImageNeedsIsRefusedUnread) {
  Bytes const png = imagetest::makePNG(4, 4, std::nullopt);
  auto withChunk = [&png](uint32_t length, char const* type) {
    Bytes bytes(png.begin(), png.begin() + 33); // signature and header
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(uint8_t(length >> shift));
    }
    bytes.insert(bytes.end(), type, type + 4);
    return bytes;
  };
  Bytes const tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct Case {
    char const* name;
    Bytes file;
    uint64_t size; // the provider's size of the file
    char const* problem;
  } const cases[] = {
      {"PNG data of a gigabyte", withChunk(1u << 30, "IDAT"), 0, "its data runs far beyond"},
      {"PNG chunk longer than PNG allows", withChunk(0x80000000u, "IDAT"), 0, "longer than PNG allows"},
      {"TIFF of two gigabytes", tiff, kTwoGigabytes, "the file is larger than 256 MB"},
  };
  for (Case const& c : cases) {
    PaddedImageFile file(c.file, kTwoGigabytes);
    ImageFileBytes const read = readImageFileBytes(file, hxc::String("figure.img"), c.size);
    EXPECT_FALSE(read.bytes) << c.name;
    EXPECT_NE(read.problem.getStdString().find(c.problem), std::string::npos) << c.name << ": " << read.problem;
    EXPECT_LT(file.readSoFar(), uint64_t(1) << 20) << c.name;
  }
  // A file of 100 kB is read in steps of its own size, whatever it claims: past the first block,
  // a TIFF (read whole, its size not told) and a PNG whose header and chunk claim gigabytes took
  // buffers of 256 MB and 2 GB.
  Bytes hugePNG = withChunk(0x7fffffffu, "IDAT");
  for (int at : {18, 19, 22, 23}) {
    hugePNG[at] = 0xff; // 65,535 by 65,535 pixels
  }
  hugePNG[24] = 16; // 16 bits,
  hugePNG[25] = 6;  // RGBA
  for (Bytes const& small : {tiff, hugePNG}) {
    PaddedImageFile file(small, 100 << 10);
    (void)readImageFileBytes(file, hxc::String("figure.img"));
    EXPECT_LE(file.largestRequest(), uint64_t(1) << 20);
  }
  Bytes const pdf = imagetest::makePDF(100, 100);
  PaddedImageFile file(pdf, 1000);
  EXPECT_EQ(bytesOf(readImageFileBytes(file, hxc::String("figure.PDF")).bytes).size(), pdf.size() + 1000);
}

// Measuring an image needs its header only: a PNG up to its first IDAT chunk, a JPEG up to its
// first scan's header, and they measure as the whole file does (its resolution included, from a
// pHYs chunk, a JFIF header or an Exif block). Before, the whole file was read to be measured,
// beside the copy read to draw it. A file of known size reads to the same bytes as one whose size
// is not told, and reads no further than the image.
TEST(ImageFileBytes, TheHeaderAloneIsReadToMeasureAnImage) {
  struct Case {
    char const* name;
    char const* path;
    Bytes file;
  } const cases[] = {
      {"PNG with pHYs", "figure.png",
       imagetest::makePNG(300, 200, imagetest::PNGResolution{11811, 11811, PNG_RESOLUTION_METER}, true)},
      {"JPEG with JFIF", "figure.jpg", imagetest::makeJPEG(320, 240, {true, 1, 300, 300})},
      {"JPEG with Exif", "figure.jpg",
       imagetest::makeJPEG(320, 240, {false}, imagetest::makeExifResolution(150, 2))},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    PaddedImageFile whole(c.file, 0);
    Bytes const all = bytesOf(readImageFileBytes(whole, hxc::String(c.path)).bytes);
    ASSERT_EQ(all, c.file);
    PaddedImageFile sized(c.file, kTwoGigabytes);
    EXPECT_EQ(bytesOf(readImageFileBytes(sized, hxc::String(c.path), c.file.size() + kTwoGigabytes).bytes), c.file);
    EXPECT_LT(sized.readSoFar(), uint64_t(1) << 20);

    PaddedImageFile header(c.file, 0);
    Bytes const head = bytesOf(readImageFileBytes(header, hxc::String(c.path), c.file.size(), true).bytes);
    ASSERT_FALSE(head.empty());
    EXPECT_LT(head.size(), all.size()) << "the image's data is left unread";
    EXPECT_TRUE(std::equal(head.begin(), head.end(), all.begin()));
    hxc::String const path(c.path);
    hxc::Size const measured = ImageSizeCache::implementSizeOfImage(path, hxc::Data(head.data(), head.size()));
    hxc::Size const expected = ImageSizeCache::implementSizeOfImage(path, hxc::Data(all.data(), all.size()));
    EXPECT_EQ(measured.width, expected.width);
    EXPECT_EQ(measured.height, expected.height);
    EXPECT_LT(expected.width, 200.0) << "the resolution is the file's, not 72 dpi (300 or 320 points)";
  }
}

} // namespace
} // namespace hxt
