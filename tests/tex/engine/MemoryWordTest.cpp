// Tests of hxt::memory_word's byte layout and of the core's node field accessors: formats,
// images and the node layouts depend on which bytes each view and field occupies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tex/engine/MemoryWord.h"
#include "tex/host/HXTexCore.h"

namespace {

using hxt::memory_word;

// Pins down storage by writing through one name and reading the same bytes or word through
// another. The first two tests use free-standing words and need no engine; bytesOf copies a word's
// eight bytes out, so a check need not rely on another view. The NodeFields tests run on a core
// whose state blocks are set up, with bare addresses such as 1000 as nodes, not ones from the
// allocator. Each test gets a fresh fixture, so nothing written in one reaches the next.
std::array<uint8_t, 8> bytesOf(memory_word const& word) {
  std::array<uint8_t, 8> bytes{};
  std::memcpy(bytes.data(), &word, 8);
  return bytes;
}

TEST(MemoryWord, ViewsOccupyTheirDocumentedBytes) {
  memory_word word{};
  word.hh.lh = 0x11223344;
  word.hh.rh = 0x55667788;
  // rh fills bytes 0 to 3 and lh bytes 4 to 7, each least significant byte first; the eight
  // distinct byte values make any swap visible.
  EXPECT_EQ(bytesOf(word),
            (std::array<uint8_t, 8>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
  // type and subtype are the two halves of info: info = subtype * 65536 + (type as unsigned).
  EXPECT_EQ(word.hh.b0, 0x3344);
  EXPECT_EQ(word.hh.b1, 0x1122);
  EXPECT_EQ(word.qqqq.b2, word.hh.b0);
  EXPECT_EQ(word.qqqq.b3, word.hh.b1);
  EXPECT_EQ(word.qqqq.b0, 0x7788);
  EXPECT_EQ(word.qqqq.b1, 0x5566);
  // A negative type must not borrow from the subtype: -1 is stored as 0xFFFF in the low half, so
  // lh reads 131072 + 65535 = 196607.
  word.hh.b0 = -1;
  word.hh.b1 = 2;
  EXPECT_EQ(word.hh.lh, 2 * 65536 + 0xFFFF);
}

TEST(MemoryWord, WritingTheLowHalfLeavesTheHighHalf) {
  memory_word word{};
  word.hh.lh = 0x0BADF00D;
  // A negative value shows up a view wider than four bytes, since its sign extension would
  // overwrite lh.
  word.sc = -65536;
  EXPECT_EQ(word.hh.lh, 0x0BADF00D);
  word.gr = 1.5f;
  EXPECT_EQ(word.hh.lh, 0x0BADF00D);
  word.cint = 7;
  EXPECT_EQ(word.hh.rh, 7);
  EXPECT_EQ(word.hh.lh, 0x0BADF00D);
}

class NodeFields : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes googletest skip the test body, which would otherwise use
  // accessors on state that was not set up.
  void SetUp() override { ASSERT_EQ(core->initStateBlocks(), nullptr); }
  std::shared_ptr<hxt::HXTexCore> core = std::make_shared<hxt::HXTexCore>();
};

TEST_F(NodeFields, BoxFieldsAreTheirWordsIncludingTheSyncFields) {
  int32_t const p = 1000;
  core->width(p) = 1;
  core->depth(p) = 2;
  core->height(p) = 3;
  core->shift_amount(p) = 4;
  core->list_ptr(p) = 5;
  core->glue_order(p) = 2;
  core->glue_sign(p) = 1;
  // 0.25 is exact in both single and double precision, so the comparison below needs no tolerance.
  core->glue_set(p) = 0.25f;
  core->syncFileId(p) = 3;
  core->syncLineNumber(p) = 12;
  EXPECT_EQ(core->mem(p + 1).sc, 1);
  EXPECT_EQ(core->mem(p + 2).sc, 2);
  EXPECT_EQ(core->mem(p + 3).sc, 3);
  EXPECT_EQ(core->mem(p + 4).sc, 4);
  EXPECT_EQ(core->mem(p + 5).hh.rh, 5);
  EXPECT_EQ(core->mem(p + 5).hh.b1, 2); // glue_order is the subtype
  EXPECT_EQ(core->mem(p + 5).hh.b0, 1); // glue_sign is the type
  EXPECT_EQ(core->mem(p + 6).glue, 0.25);
  EXPECT_EQ(core->mem(p + 7).cint, 3);
  EXPECT_EQ(core->mem(p + 8).cint, 12);
  core->set_box_lr(p, hxt::dlist);
  EXPECT_EQ(core->box_lr(p), hxt::dlist);
  EXPECT_EQ(core->nodeSubType(p), hxt::dlist);
}

TEST_F(NodeFields, NativeWordFieldsShareWordFourAndCharactersFollowFromWordSix) {
  int32_t const p = 2000;
  core->nativeWordNodeStringCapacity(p) = 10;
  core->nativeWordNodeFontIndex(p) = 9001;
  core->nativeWordNodeStringLength(p) = 3;
  // This code needs more than 16 bits, so it survives only if each character has a whole cint.
  core->nativeWordNodeChar(p, 0) = 0x1F600;
  core->nativeWordNodeChar(p, 9) = 'z';
  auto const word4 = bytesOf(core->mem(p + 4));
  EXPECT_EQ(word4[0] | word4[1] << 8, 10);
  EXPECT_EQ(word4[2] | word4[3] << 8, 9001);
  EXPECT_EQ(word4[6] | word4[7] << 8, 3);
  EXPECT_EQ(core->mem(p + 6).cint, 0x1F600);
  // Character i is in word p + 6 + i, so index 9 is the last one that a capacity of 10 allows.
  EXPECT_EQ(core->mem(p + 15).cint, 'z');
  // Six words precede the characters, so 6 + 10 = 16; counting by the length of 3 would give 9.
  EXPECT_EQ(core->nativeWordNodeSize(p), 16);
  core->nativeWordNodeTruncateToLength(p, 2);
  EXPECT_EQ(core->nativeWordNodeStringLength(p), 2);
  EXPECT_EQ(core->nativeWordNodeSize(p), 16); // the capacity, and so the size, stays
}

TEST_F(NodeFields, ListFieldsAliasThePublishedHalves) {
  int32_t const p = 3000;
  core->glue_ptr(p) = 11;
  core->leader_ptr(p) = 12;
  EXPECT_EQ(core->mem(p + 1).hh.lh, 11);
  EXPECT_EQ(core->mem(p + 1).hh.rh, 12);
  core->pre_break(p) = 21;
  core->post_break(p) = 22;
  EXPECT_EQ(core->llink(p), 21);
  EXPECT_EQ(core->rlink(p), 22);
  core->ins_ptr(p) = 31;
  core->split_top_ptr(p) = 32;
  EXPECT_EQ(core->mem(p + 4).hh.lh, 31);
  EXPECT_EQ(core->mem(p + 4).hh.rh, 32);
  core->font(p) = 5;
  core->character(p) = 65;
  // The font is the low half and the character the high half: 65 * 65536 + 5 = 4259845.
  EXPECT_EQ(core->info(p), 65 * 65536 + 5);
}

TEST_F(NodeFields, EquivalentsAccessorsReachTheirRegions) {
  // The highest index is used so that a region with a wrong base or extent would show.
  core->cat_code(65535) = hxt::letter;
  EXPECT_EQ(core->eqtb(hxt::cat_code_base + 65535).hh.rh, hxt::letter);
  core->dimen(255) = -7;
  EXPECT_EQ(core->eqtb(hxt::eqtb_size).sc, -7);
  core->xeq_level(hxt::eqtb_size) = 4;
  // xeq_level takes an eqtb index but its array covers just the tail of that range, so eqtb_size
  // lands on the last element.
  EXPECT_EQ(core->st().xeq_level[hxt::kXeqLevelEntries - 1], 4);
  core->eq_type(hxt::frozen_relax) = hxt::relax;
  core->eq_level(hxt::frozen_relax) = hxt::level_one;
  EXPECT_EQ(core->eqtb(hxt::frozen_relax).hh.b1, hxt::level_one);
  core->text(hxt::hash_base) = 300;
  core->next(hxt::hash_base) = hxt::frozen_control_sequence - 1;
  // The hash array is indexed by the control sequence's own number, with no base subtracted; text
  // is the right half and next the left.
  EXPECT_EQ(core->st().hash[hxt::hash_base].rh, 300);
  EXPECT_EQ(core->st().hash[hxt::hash_base].lh, hxt::frozen_control_sequence - 1);
}

TEST_F(NodeFields, ParameterLookupByNameReachesTheEquivalent) {
  core->_dimensionCodes[hxc::String("pdfpageheight")] = 22;
  core->_integerParameterCodes[hxc::String("synctex")] = 55;
  // The lookup gives a pointer to the live parameter, so the write through it is seen by
  // dimen_par(22).
  int32_t* height = core->dimensionNamed(hxc::String("pdfpageheight"));
  ASSERT_NE(height, nullptr);
  EXPECT_EQ(*height, 0);
  *height = 100;
  EXPECT_EQ(core->dimen_par(22), 100);
  int32_t* synctex = core->integerParameterNamed(hxc::String("synctex"));
  ASSERT_NE(synctex, nullptr);
  *synctex = 1;
  EXPECT_EQ(core->int_par(55), 1);
  // An unregistered name gives null, so callers must test before dereferencing; the next check
  // shows that case matters.
  EXPECT_EQ(core->dimensionNamed(hxc::String("pdfpagewidth")), nullptr);
  EXPECT_EQ(core->integerParameterNamed(hxc::String("Synctex")), nullptr);
}

} // namespace
