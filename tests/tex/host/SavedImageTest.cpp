// Tests of hxt::SavedImage: images read back exactly what was written, neighbouring images share
// the chunks they have in common, and a run started from a shared image goes on as the straight
// run does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tex/engine/EngineRunSupport.h"
#include "tex/host/SavedImage.h"
#include "tex/host/SavedState.h"
#include "tex/host/TexResult.h"

namespace hxt {
namespace {

// Writes the pieces as the engine does (a small header, then large blocks) and returns the image.
SavedImage savedImageOf(std::vector<std::vector<uint8_t>> const& pieces) {
  SavedImage image;
  SavedImageWriter writer(image);
  for (auto const& piece : pieces) {
    if (piece.size() == 1) {
      EXPECT_TRUE(writer.writeByte(piece[0]));
    } else {
      EXPECT_TRUE(writer.writeData(piece.data(), piece.size()));
    }
  }
  writer.finish();
  return image;
}

std::vector<uint8_t> savedImageBytes(SavedImage const& image, uint64_t step) {
  SavedImageReader reader(image);
  std::vector<uint8_t> bytes;
  while (!reader.eof()) {
    std::vector<uint8_t> part(step);
    uint64_t const before = bytes.size();
    bool const whole = reader.readData(part.data(), step);
    part.resize(whole ? step : image.size() - before);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  return bytes;
}

std::vector<uint8_t> savedImagePattern(uint64_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  uint32_t value = seed;
  for (uint8_t& byte : bytes) {
    value = value * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(value >> 24);
  }
  return bytes;
}

TEST(SavedImage, ReadsBackExactlyAndSharesUnchangedBlocksAcrossAShiftedPrefix) {
  std::vector<uint8_t> const big = savedImagePattern(5 * SavedImage::kChunkBytes + 123, 1);
  std::vector<uint8_t> const table = savedImagePattern(3 * SavedImage::kChunkBytes, 2);
  std::vector<std::vector<uint8_t>> first{{7}, savedImagePattern(100, 3), big, {9}, table};
  // The neighbour's header is longer and one chunk of the big block differs: everything else
  // is the same bytes at other offsets of the image.
  std::vector<uint8_t> changed = big;
  changed[2 * SavedImage::kChunkBytes + 5] ^= 0x55;
  std::vector<std::vector<uint8_t>> second{{7}, savedImagePattern(260, 3), changed, {9}, table};

  SavedImage const a = savedImageOf(first);
  SavedImage const b = savedImageOf(second);
  for (auto const& [image, pieces] : {std::pair{&a, &first}, std::pair{&b, &second}}) {
    std::vector<uint8_t> expected;
    for (auto const& piece : *pieces) {
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(image->size(), expected.size());
    for (uint64_t step : {uint64_t{1}, uint64_t{1000}, SavedImage::kChunkBytes + 7}) {
      EXPECT_EQ(savedImageBytes(*image, step), expected) << step;
    }
  }
  // Shared: the big block's four unchanged whole chunks and its tail, the lone byte, the table.
  uint64_t const apart = SavedImage::heldBytes({&a}) + SavedImage::heldBytes({&b});
  uint64_t const together = SavedImage::heldBytes({&a, &b});
  EXPECT_EQ(apart - together, 7 * SavedImage::kChunkBytes + 123 + 1);
  // A reader past the end fails and reads the filler.
  SavedImageReader reader(a);
  std::vector<uint8_t> all(a.size() + 1);
  EXPECT_FALSE(reader.readData(all.data(), all.size()));
  EXPECT_EQ(reader.readByte(), 0);
}

TEST(SavedImage, ChunksLeaveTheTableWithTheirLastImage) {
  uint64_t const before = SavedImage::liveChunkCount();
  {
    SavedImage const a = savedImageOf({savedImagePattern(4 * SavedImage::kChunkBytes, 11)});
    SavedImage const b = savedImageOf({savedImagePattern(4 * SavedImage::kChunkBytes, 11)});
    EXPECT_EQ(SavedImage::liveChunkCount(), before + 4);
    EXPECT_EQ(a.chunks(), b.chunks());
  }
  EXPECT_EQ(SavedImage::liveChunkCount(), before);
}

// The engine's snapshots of one run share most of their bytes, and a run started from the later
// one (whose image is mostly chunks of the earlier) gives the straight run's log.
TEST(SavedImage, RunFromASharedSnapshotGoesOnAsTheStraightRun) {
  test::EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr) << runner.setupError->message.getStdString();
  std::string const input = "\\catcode`\\{=1 \\catcode`\\}=2\n\\def\\a{one}\\message{\\a}\n"
                            "\\count1=7 \\message{two}\n\\def\\a{three}\\message{\\a\\the\\count1}\n"
                            "\\message{four}\n\\end\n";
  test::EngineRunner::Options options;
  options.stoppingPoints = {
      StoppingPoint(1, hxc::String("job.tex"), StoppingPoint::kLine, StoppingPoint::kSnapshot),
      StoppingPoint(3, hxc::String("job.tex"), StoppingPoint::kLine, StoppingPoint::kSnapshot)};
  test::EngineRunner::Outcome const straight = runner.run(input, options);
  ASSERT_EQ(straight.result->savedStates.size(), 2u) << straight.log;
  SavedImage const& early = straight.result->savedStates.begin()->second->_image;
  SavedImage const& late = straight.result->savedStates.rbegin()->second->_image;
  ASSERT_FALSE(late.empty());
  EXPECT_LT(SavedImage::heldBytes({&early, &late}), early.size() + late.size() / 4);

  test::EngineRunner::Options resumed;
  resumed.startingState = straight.result->savedStates.rbegin()->second;
  test::EngineRunner::Outcome const second = runner.run(input, resumed);
  EXPECT_EQ(second.log, straight.log);
  EXPECT_NE(straight.log.find("one two three7 four"), std::string::npos) << straight.log;
}

} // namespace
} // namespace hxt
