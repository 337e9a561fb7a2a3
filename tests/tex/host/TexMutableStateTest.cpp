// Tests of hxt::TexMutableState: a new state is zero, its serialised form round-trips every
// piece (bulk, paged memory and flags, string pool, the five stacks), and failures carry the
// piece's message with the cause after it.
#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/Data.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/constants/Nodes.h"
#include "tex/host/TexMutableState.h"
#include "tex/host/ZeroedBlock.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

using hxt::TexMutableState;

// Accepts the first `capacity` bytes, then refuses everything (writeData all or nothing).
class CappedWriter : public hxc::Writer {
public:
  explicit CappedWriter(uint64_t capacity) : _capacity(capacity) {}
  bool writeByte(uint8_t byte) override { return writeData(&byte, 1); }
  bool writeData(void const*, uint64_t count) override {
    if (written + count > _capacity) {
      return false;
    }
    written += count;
    return true;
  }
  uint64_t written = 0;

private:
  uint64_t _capacity;
};

std::shared_ptr<TexMutableState> makeState() {
  auto state = TexMutableState::create();
  EXPECT_EQ(state->safeInit([](hxc::String const&) {}), nullptr);
  return state;
}

std::shared_ptr<hxc::Data> image(TexMutableState const& state) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  EXPECT_EQ(state.serialiseTo(writer), nullptr);
  return data;
}

std::shared_ptr<hxc::BaseError<>> texMutableStateRestore(TexMutableState& state,
                                          std::shared_ptr<hxc::Data> const& data) {
  hxc::DataReader reader;
  reader.initWithData(data);
  return state.restoreFrom(reader);
}

// A state with something in every piece of the form.
std::shared_ptr<TexMutableState> makeFilledState() {
  auto state = makeState();
  auto& bulk = state->bulk;
  bulk.eqtb[hxt::int_base + hxt::tolerance_code].cint = 200;
  bulk.eqtb[hxt::eqtb_size].sc = -65536;
  bulk.hash[hxt::hash_base + 5].rh = 300;
  bulk.xeq_level[hxt::kXeqLevelEntries - 1] = 3;
  bulk.cur_list.mode_field = -hxt::hmode;
  bulk.hyph_list[hxt::hyph_size] = 17;
  bulk.log_file = 0x1234567890ull;
  bulk.trie_min[65536] = 9;
  state->mem[20].hh.rh = 1000;
  state->mem[hxt::mem_top].hh.lh = 12;
  state->free[hxt::mem_top] = 1;
  state->was_free[5] = 1;
  state->stringPool->ensureAllocated(3);
  for (uint32_t c : {0x41u, 0x1F600u, 0x42u}) {
    state->stringPool->setPoolCharacter(state->stringPool->pool_ptr++, c);
  }
  state->param_stack = {1, 2, 3};
  state->fontStack.resize(2);
  state->fontStack[1].font_size = 655360;
  state->fontStack[1].skew_char = -1;
  state->input_stack.resize(4);
  state->input_stack[3].file_id = 7;
  state->input_stack[3].state_field = hxt::new_line;
  state->inputFileStack.resize(3);
  state->inputFileStack[1].input_file = 99;
  state->inputFileStack[1].eof_seen = 1;
  state->save_stack.resize(5);
  state->save_stack[4].hh.b0 = hxt::restore_old_value;
  state->save_stack[4].hh.rh = 42;
  bulk.hash_high = 2;
  state->hashExtension->eqtb[1].hh.rh = 77;
  state->hashExtension->hash[1].rh = 301;
  return state;
}

TEST(TexMutableState, NewStateIsZeroWithOnePageSlotPerVector) {
  auto state = TexMutableState::create();
  std::vector<uint8_t> zero(sizeof(state->bulk), 0);
  EXPECT_EQ(std::memcmp(&state->bulk, zero.data(), zero.size()), 0);
  EXPECT_EQ(state->mem.pageCount(), 1);
  EXPECT_EQ(state->mem.presentPageCount(), 0);
  EXPECT_EQ(state->free.pageCount(), 1);
  EXPECT_EQ(state->stringPool, nullptr);
  EXPECT_EQ(state->logLength, 0u);
  ASSERT_EQ(state->safeInit([](hxc::String const&) {}), nullptr);
  EXPECT_NE(state->stringPool, nullptr);
}

// The pattern block is made without writing it: its pages stay unbacked (and zero) until used.
TEST(TexMutableState, NewInitexBlockIsZeroAndLeavesItsPagesUntouched) {
  auto block = hxt::InitexMutableState::create();
  auto const pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t const pages = (sizeof(hxt::InitexMutableState) + pageSize - 1) / pageSize;
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(::mincore(block.get(), sizeof(hxt::InitexMutableState), resident.data()), 0);
  std::size_t touched = 0;
  for (unsigned char page : resident) {
    touched += page & 1u;
  }
  EXPECT_LE(touched, 2u) << "of " << pages << " pages";
  std::vector<uint8_t> zero(sizeof(hxt::InitexMutableState), 0);
  EXPECT_EQ(std::memcmp(block.get(), zero.data(), zero.size()), 0);
}

// Preparing a range for writing backs its whole pages at once and changes no byte; a range
// within one page, or an empty one, asks for nothing.
TEST(TexMutableState, PreparingARangeForWritingBacksItsPagesAndKeepsItsZeros) {
  auto state = TexMutableState::create();
  auto const pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto* const bytes = reinterpret_cast<unsigned char*>(&state->bulk);
  auto const residentPages = [&](std::size_t offset, std::size_t length) {
    std::vector<unsigned char> resident(length / pageSize);
    EXPECT_EQ(::mincore(bytes + offset, length, resident.data()), 0);
    std::size_t count = 0;
    for (unsigned char page : resident) {
      count += page & 1u;
    }
    return count;
  };
  // A page-aligned window well inside the bulk, away from anything the constructor wrote.
  std::size_t const start = (sizeof(state->bulk) / 2 + pageSize - 1) / pageSize * pageSize;
  std::size_t const offset = start - (reinterpret_cast<std::uintptr_t>(bytes) % pageSize);
  ASSERT_LT(offset + 8 * pageSize, sizeof(state->bulk));
  EXPECT_FALSE(hxt::prepareForWriting(bytes + offset + 1, pageSize - 2)); // inside one page
  EXPECT_FALSE(hxt::prepareForWriting(bytes + offset, 0));
  EXPECT_EQ(residentPages(offset, 8 * pageSize), 0u);
  // A system without the request backs nothing and says so.
  bool const prepared = hxt::prepareForWriting(bytes + offset, 8 * pageSize);
  EXPECT_EQ(residentPages(offset, 8 * pageSize), prepared ? 8u : 0u);
  std::vector<unsigned char> const zero(8 * pageSize, 0);
  EXPECT_EQ(std::memcmp(bytes + offset, zero.data(), zero.size()), 0);
}

TEST(TexMutableState, RoundTripRestoresEveryPiece) {
  auto source = makeFilledState();
  auto data = image(*source);

  auto target = makeState();
  ASSERT_EQ(texMutableStateRestore(*target, data), nullptr);

  EXPECT_EQ(std::memcmp(&target->bulk, &source->bulk, sizeof(hxt::ntexstate)), 0);
  EXPECT_EQ(target->mem[20].hh.rh, 1000);
  EXPECT_EQ(target->mem[hxt::mem_top].hh.lh, 12);
  EXPECT_EQ(target->mem.presentPageCount(), 2);
  EXPECT_EQ(target->free[hxt::mem_top], 1);
  EXPECT_EQ(target->was_free[5], 1);
  EXPECT_EQ(target->stringPool->pool_ptr, 3);
  EXPECT_EQ(target->stringPool->poolCharacter(1), 0x1F600u);
  EXPECT_EQ(target->param_stack, (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(target->fontStack.size(), 2u);
  EXPECT_EQ(target->fontStack[1].font_size, 655360);
  EXPECT_EQ(target->fontStack[1].skew_char, -1);
  ASSERT_EQ(target->input_stack.size(), 4u);
  EXPECT_EQ(target->input_stack[3].file_id, 7);
  EXPECT_EQ(target->input_stack[3].state_field, hxt::new_line);
  ASSERT_EQ(target->inputFileStack.size(), 3u);
  EXPECT_EQ(target->inputFileStack[1].input_file, 99u);
  EXPECT_EQ(target->inputFileStack[1].eof_seen, 1);
  ASSERT_EQ(target->save_stack.size(), 5u);
  EXPECT_EQ(target->save_stack[4].hh.rh, 42);
  EXPECT_EQ(target->hashExtension->eqtb[1].hh.rh, 77);
  EXPECT_EQ(target->hashExtension->hash[1].rh, 301);

  // The image of the restored state is the same bytes: nothing is lost or added.
  auto again = image(*target);
  ASSERT_EQ(again->size(), data->size());
  EXPECT_EQ(std::memcmp(again->ptr(), data->ptr(), data->size()), 0);
}

TEST(TexMutableState, ImageBeginsWithTheRawBulkAndUntouchedVectorsTakeNineBytes) {
  auto state = makeState();
  state->bulk.cs_count = 0x01020304;
  auto data = image(*state);
  ASSERT_GT(data->size(), sizeof(hxt::ntexstate) + 27);
  EXPECT_EQ(std::memcmp(data->ptr(), &state->bulk, sizeof(hxt::ntexstate)), 0);
  // mem, free, was_free: a slot count of 1 and an absent flag each.
  std::vector<uint8_t> const untouched = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(data->ptr() + sizeof(hxt::ntexstate) + 9 * i, untouched.data(), 9), 0);
  }
}

TEST(TexMutableState, RestoreResizesStacksToExactlyTheStoredCounts) {
  auto source = makeState();
  source->param_stack = {5};
  auto data = image(*source);
  auto target = makeFilledState(); // longer stacks everywhere
  ASSERT_EQ(texMutableStateRestore(*target, data), nullptr);
  EXPECT_EQ(target->param_stack, (std::vector<int32_t>{5}));
  EXPECT_TRUE(target->fontStack.empty());
  EXPECT_TRUE(target->input_stack.empty());
  EXPECT_TRUE(target->inputFileStack.empty());
  EXPECT_TRUE(target->save_stack.empty());
  // Pages the image does not mention keep what the target had.
  EXPECT_EQ(target->mem[hxt::mem_top].hh.lh, 12);
}

TEST(TexMutableState, WriteFailuresNameThePieceAndWrapTheCause) {
  auto state = makeFilledState();
  uint64_t const bulk = sizeof(hxt::ntexstate);
  uint64_t const memStart = bulk;
  struct Case {
    uint64_t capacity;
    char const* message;
  } const cases[] = {
      {bulk - 1, "Unable to serialise the bulk of the ntexstate"},
      {memStart + 8 + 1, // count and page 0's flag: the page itself fails
       "Unable to serialise main memory block: Sparsevector::serialiseTo: failed to write block"},
  };
  for (auto const& c : cases) {
    CappedWriter writer(c.capacity);
    auto error = state->serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.capacity;
    EXPECT_EQ(error->message, c.message) << c.capacity;
  }
}

TEST(TexMutableState, TruncatedImageReportsTheFirstMissingPiece) {
  auto source = makeFilledState();
  auto full = image(*source);
  // Locate the stacks' part: everything after the string pool. The parameter stack is count (8)
  // plus 3 x 4 bytes, and after it come the other stacks, then the hash extension's two names;
  // cut inside the parameter stack data.
  uint64_t const extension = 2 * 8 + 2 * 8;
  uint64_t const tail = 8 + 3 * 4 + 8 + 2 * 36 + 8 + 4 * 24 + 8 + 3 * 24 + 8 + 5 * 8 + extension;
  uint64_t const paramStart = full->size() - tail;
  struct Case {
    uint64_t length;
    char const* message;
  } const cases[] = {
      {100, "Unable to deserialise the bulk of the ntexstate"},
      {sizeof(hxt::ntexstate) + 4,
       "Unable to deserialise main memory block: "
       "Sparsevector::initWithReader: failed to read allocated block count"},
      {paramStart + 4, "Unable to deserialise parameter stack size"},
      {paramStart + 8 + 5, "Unable to deserialise parameter stack data"},
      {full->size() - extension - 1, "Unable to deserialise save stack blob"},
      {full->size() - 1, "Unable to deserialise the hash extension"},
  };
  for (auto const& c : cases) {
    auto truncated = std::make_shared<hxc::Data>();
    truncated->appendBytes(full->ptr(), c.length);
    auto target = makeState();
    auto error = texMutableStateRestore(*target, truncated);
    ASSERT_NE(error, nullptr) << c.length;
    EXPECT_EQ(error->message, c.message) << c.length;
  }
}

// The hash extension costs an image only the names in use: none adds nothing, each adds its
// equivalent and its hash entry. Entries past them are not part of the image, so a restore of a
// smaller one leaves them as they were (id_lookup sets an entry up when it hands it out).
TEST(TexMutableState, ImageHoldsOnlyTheHashExtensionNamesInUse) {
  auto state = makeState();
  uint64_t const none = image(*state)->size();
  state->bulk.hash_high = 3;
  state->hashExtension->hash[2].rh = 5;
  EXPECT_EQ(image(*state)->size(), none + 3 * (sizeof(hxt::memory_word) + sizeof(hxt::two_halves)));
  state->bulk.hash_high = 0;
  auto const empty = image(*state);
  state->bulk.hash_high = 3;
  ASSERT_EQ(texMutableStateRestore(*state, empty), nullptr);
  EXPECT_EQ(state->bulk.hash_high, 0);
  EXPECT_EQ(state->hashExtension->hash[2].rh, 5);
  // A count beyond the extension is a damaged image.
  state->bulk.hash_high = hxt::hash_extra + 1;
  hxc::DataWriter writer;
  writer.initWithData(std::make_shared<hxc::Data>());
  ASSERT_NE(state->serialiseTo(writer), nullptr);
}

TEST(TexMutableState, HugeStoredStackCountFailsWithoutAllocatingIt) {
  // Guards against a damaged image whose stack count asks for terabytes: the restore reads in
  // bounded chunks and fails when the bytes run out.
  auto source = makeState();
  auto full = image(*source);
  uint64_t const tail = 5 * 8; // five empty stacks
  uint64_t const huge = uint64_t(1) << 40;
  std::memcpy(full->ptr() + full->size() - tail, &huge, 8);
  auto target = makeState();
  auto error = texMutableStateRestore(*target, full);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Unable to deserialise parameter stack data");
}

TEST(TexMutableState, BulkAndRecordSizes) {
  // The record sizes are part of the engine image's form (and of the format file's).
  EXPECT_EQ(sizeof(hxt::memory_word), 8u);
  EXPECT_EQ(sizeof(hxt::list_state_record), 32u);
  EXPECT_EQ(sizeof(hxt::in_state_record), 24u);
  EXPECT_EQ(sizeof(hxt::InputFileRecord), 24u);
  EXPECT_EQ(sizeof(hxt::TexFontRecord), 36u);
  // The equivalents table and the hash alone fix most of the bulk.
  EXPECT_GE(sizeof(hxt::ntexstate), (hxt::eqtb_size + 1u + hxt::undefined_control_sequence) * 8u);
}

} // namespace
