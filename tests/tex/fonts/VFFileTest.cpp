// Tests of hxt::VFFile: packets built in the test (DVI semantics of push, pop, put and rules),
// the tolerated and refused file shapes, and the distribution's virtual fonts against vftovp.
#include "tex/fonts/VFFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tests/tex/fonts/FontPeerSupport.h"

namespace {

using hxt::VFCommand;
using VFFileBytes = std::vector<uint8_t>;

// A virtual font's bytes: the preamble (design size 10pt), then whatever the test appends.
struct VFBuilder {
  // The preamble holds opcode 247, id 202, a two-byte comment, a four-byte checksum and the design
  // size as a fix_word: 0x00A00000 / 2^20 = 10. Tests that patch bytes count on these positions
  // (id at 1, the size's only nonzero byte at 10), so a longer comment would shift the second.
  VFFileBytes bytes{247, 202, 2, 'h', 'i', 0, 0, 0, 0, 0, 0xA0, 0, 0};

  VFBuilder& raw(std::initializer_list<uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return *this;
  }
  // A short_char packet for the code.
  VFBuilder& packet(uint8_t code, VFFileBytes const& dvi) {
    // In a short_char packet the length byte is also the opcode, so the DVI bytes must number at
    // most 241; 242 and above mean something else. The three zero bytes after the code are the
    // packet's TFM width.
    bytes.push_back(uint8_t(dvi.size()));
    bytes.insert(bytes.end(), {code, 0, 0, 0});
    bytes.insert(bytes.end(), dvi.begin(), dvi.end());
    return *this;
  }
  // Writes fnt_def1: number, checksum, scale, design size, an empty area and the name. The scale
  // is a fix_word, most significant byte first, so 0x00080000 means 0.5. Number and name length
  // must each fit in one byte.
  VFBuilder& fontDef(uint8_t number, std::string const& name, uint32_t scale) {
    raw({243, number, 0, 0, 0, 0, uint8_t(scale >> 24), uint8_t(scale >> 16), uint8_t(scale >> 8),
         uint8_t(scale), 0, 0xA0, 0, 0, 0, uint8_t(name.size())});
    bytes.insert(bytes.end(), name.begin(), name.end());
    return *this;
  }
  VFBuilder& post() { return raw({248}); }
};

// Keeps the parse result beside the file, so a test can expect a refusal as well as look into an
// accepted font.
struct Read {
  hxt::VFFile file;
  bool ok = false;
};

std::unique_ptr<Read> read(VFFileBytes const& bytes) {
  auto result = std::make_unique<Read>();
  hxc::DataReader reader;
  reader.initWithData(std::make_shared<hxc::Data>(bytes.data(), bytes.size()));
  result->ok = result->file.initWithReader(reader);
  return result;
}

// Wraps the DVI bytes as the only packet of a complete font and returns its translation. A refused
// font is reported by EXPECT_TRUE, which lets the caller go on to its own comparison.
std::vector<VFCommand> packetOf(VFFileBytes const& dvi) {
  auto const r = read(VFBuilder().packet('A', dvi).post().bytes);
  EXPECT_TRUE(r->ok);
  return r->file.commandsForCharacterIndex('A');
}

// Kinds as the cases below use them: 1 moves right, 2 moves down, 5 pushes, 6 pops, 7 sets a
// character, 8 draws a rule and 9 selects a font. A rule's arguments are width then height, the
// reverse of their order in DVI.
VFCommand cmd(uint32_t kind, std::vector<std::string> arguments = {}) { return VFCommand{kind, arguments}; }

// Distances are signed fix_words printed with six decimals: right1 with 0x80 is -128 / 2^20 =
// -0.000122, and down2 with 0x0010 is 16 / 2^20 = 0.000015. The w0 and z0 opcodes carry no
// distance and must repeat the one last stored in their register.
TEST(VFFile, TranslatesMovesRegistersRulesAndFonts) {
  struct Case {
    char const* name;
    VFFileBytes dvi;
    std::vector<VFCommand> expected;
  } const cases[] = {
      {"set_char and set1", {65, 128, 200}, {cmd(7, {"65"}), cmd(7, {"200"})}},
      {"right1 -128", {143, 0x80}, {cmd(1, {"-0.000122"})}},
      {"down2", {158, 0x00, 0x10}, {cmd(2, {"0.000015"})}},
      {"w3 then w0", {150, 0x10, 0, 0, 147}, {cmd(1, {"1.000000"}), cmd(1, {"1.000000"})}},
      {"z registers move down", {169, 0xF8, 0, 0, 166}, {cmd(2, {"-0.500000"}), cmd(2, {"-0.500000"})}},
      {"set_rule 0.5 high, 1.0 wide", {132, 0, 8, 0, 0, 0, 0x10, 0, 0}, {cmd(8, {"1.000000", "0.500000"})}},
      {"fnt_num_5 and fnt1", {176, 235, 7}, {cmd(9, {"5"}), cmd(9, {"7"})}},
      {"xxx1 special skipped", {239, 3, 'a', 'b', 'c', 65}, {cmd(7, {"65"})}},
      {"nop skipped", {138, 65}, {cmd(7, {"65"})}},
      {"one unit rounds to a millionth", {143, 0xFF}, {cmd(1, {"-0.000001"})}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(packetOf(c.dvi), c.expected) << c.name;
  }
}

// In the first case w1 stores 16 units, the group stores 32, and w0 after the pop must move by 16
// again (0.000015, not 0.000031). A put becomes a set between push and pop, as the pop takes back
// the advance. An invisible put_rule leaves no commands at all, not even an empty push and pop
// pair.
TEST(VFFile, KeepsDviSemanticsOfPushPopPutAndRules) {
  struct Case {
    char const* name;
    VFFileBytes dvi;
    std::vector<VFCommand> expected;
  } const cases[] = {
      // The fault: pop left w as the group had set it, so the w0 after it moved by the wrong amount.
      {"pop restores w", {148, 0x10, 141, 148, 0x20, 142, 147},
       {cmd(1, {"0.000015"}), cmd(5), cmd(1, {"0.000031"}), cmd(6), cmd(1, {"0.000015"})}},
      {"pop restores x, y and z", {153, 1, 162, 2, 167, 3, 141, 153, 9, 162, 9, 167, 9, 142, 152, 161, 166},
       {cmd(1, {"0.000001"}), cmd(2, {"0.000002"}), cmd(2, {"0.000003"}), cmd(5), cmd(1, {"0.000009"}),
        cmd(2, {"0.000009"}), cmd(2, {"0.000009"}), cmd(6), cmd(1, {"0.000001"}), cmd(2, {"0.000002"}),
        cmd(2, {"0.000003"})}},
      // The fault: a put character advanced like a set character.
      {"put1 does not move", {133, 'A', 'B'}, {cmd(5), cmd(7, {"65"}), cmd(6), cmd(7, {"66"})}},
      {"put_rule does not move", {137, 0, 8, 0, 0, 0, 0x10, 0, 0},
       {cmd(5), cmd(8, {"1.000000", "0.500000"}), cmd(6)}},
      // The fault: rules with a side of zero or less were drawn.
      {"set_rule of zero height only moves", {132, 0, 0, 0, 0, 0, 0x08, 0, 0}, {cmd(1, {"0.500000"})}},
      {"set_rule of negative width moves left", {132, 0, 8, 0, 0, 0xFF, 0xF8, 0, 0}, {cmd(1, {"-0.500000"})}},
      {"put_rule of zero width does nothing", {137, 0, 8, 0, 0, 0, 0, 0, 0}, {}},
      {"pop without push is dropped", {142, 65}, {cmd(7, {"65"})}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(packetOf(c.dvi), c.expected) << c.name;
  }
}

// The second packet for 'A' replaces the first instead of being appended to it, so only character
// 66 remains.
TEST(VFFile, ReadsFontDefinitionsAndKeepsTheLastPacketPerCode) {
  auto const r = read(VFBuilder()
                          .fontDef(0, "ptmr8r", 0x00100000)
                          .fontDef(3, "cmr10", 0x00080000)
                          .packet('A', {65})
                          .packet('A', {66})
                          .post()
                          .bytes);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->file.designSize(), 10.0);
  EXPECT_EQ(r->file.fontDetails(0).name, "ptmr8r");
  EXPECT_EQ(r->file.fontDetails(0).scale, 1.0);
  EXPECT_EQ(r->file.fontDetails(3).scale, 0.5);
  // An undefined font number gives an empty name and scale 0, and a code without a packet gives an
  // empty list; neither lookup is an error.
  EXPECT_EQ(r->file.fontDetails(1).name, "");
  EXPECT_EQ(r->file.fontDetails(1).scale, 0.0);
  EXPECT_EQ(r->file.commandsForCharacterIndex('A'), std::vector<VFCommand>{cmd(7, {"66"})});
  EXPECT_TRUE(r->file.commandsForCharacterIndex('B').empty());
}

TEST(VFFile, RefusesOnlyWhatIsNotAVirtualFont) {
  VFFileBytes wrongId = VFBuilder().bytes;
  wrongId[1] = 201;
  EXPECT_FALSE(read(wrongId)->ok);
  VFFileBytes zeroDesignSize = VFBuilder().bytes;
  // Byte 10 holds 0xA0, the one nonzero byte of the design size, so clearing it makes the size
  // zero.
  zeroDesignSize[10] = 0;
  EXPECT_FALSE(read(zeroDesignSize)->ok);

  // A font that ends right after its preamble is valid but empty.
  auto const preambleOnly = read(VFBuilder().bytes);
  EXPECT_TRUE(preambleOnly->ok);
  EXPECT_TRUE(preambleOnly->file.fonts().empty());
  EXPECT_TRUE(preambleOnly->file.packets().empty());

  // The postamble byte is optional: the end of the data closes the font and both packets are kept.
  auto const withoutPost = read(VFBuilder().packet('A', {65}).packet('B', {66}).bytes);
  EXPECT_TRUE(withoutPost->ok);
  EXPECT_EQ(withoutPost->file.packets().size(), 2u);
}

TEST(VFFile, ReportsAndSkipsUnknownBytesBetweenPackets) {
  // The capture has to start before the read, as the message is printed during parsing. The exact
  // comparison also shows that one stray byte gives one message, and that reading resumes at the
  // very next byte, the length of the packet for 'A'.
  testing::internal::CaptureStdout();
  auto const r = read(VFBuilder().raw({250}).packet('A', {65}).post().bytes);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unrecognised code\n");
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->file.commandsForCharacterIndex('A'), std::vector<VFCommand>{cmd(7, {"65"})});
}

// Guards against a long_char length of 4 GiB making the reader allocate or spin past the data.
TEST(VFFile, ReadsAPacketLongerThanTheFileOnlyToItsEnd) {
  // After opcode 242 come three four-byte fields: length 0xFFFFFFFF, code 'A' and TFM width 0.
  // Just two bytes of DVI are left, and both must still be translated.
  auto const r = read(VFBuilder().raw({242, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 'A', 0, 0, 0, 0, 65, 66}).bytes);
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->file.commandsForCharacterIndex('A'), (std::vector<VFCommand>{cmd(7, {"65"}), cmd(7, {"66"})}));
}

// ---- The distribution's virtual fonts against vftovp ----

// vftovp's MAP as the commands a replay should see: rules with a side of zero or less become
// moves by their width (none for no width), and font selections that do not change the font are dropped (vftovp leaves out the
// first selection of font 0).
std::vector<VFCommand> expectedFromMap(hxt::test::PLNode const& map) {
  std::vector<VFCommand> commands;
  // Item 0 is the list's own name, so the commands start at 1.
  for (size_t i = 1; i < map.items.size(); ++i) {
    hxt::test::PLNode const& c = map.items[i];
    std::string const& name = c.name();
    // A real takes two items, the letter R and then the number, so `at` names the R and the value
    // sits one further. In (SETRULE R 0.5 R 1.0) the height is real(1) and the width real(3).
    auto real = [&](size_t at) { return std::stod(c.items.at(at + 1).atom); };
    auto text = [](double v) {
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "%.6f", v);
      return std::string(buffer);
    };
    if (name == "SELECTFONT") {
      commands.push_back(cmd(9, {std::to_string(hxt::test::plIntegerAt(c, 1))}));
    } else if (name == "SETCHAR") {
      commands.push_back(cmd(7, {std::to_string(hxt::test::plIntegerAt(c, 1))}));
    } else if (name == "SETRULE") {
      double const height = real(1), width = real(3);
      if (height > 0 && width > 0) {
        commands.push_back(cmd(8, {text(width), text(height)}));
      } else if (width != 0) {
        commands.push_back(cmd(1, {text(width)}));
      }
    } else if (name == "MOVERIGHT" || name == "MOVELEFT") {
      // Left and up have no kind of their own and become negative moves: (MOVELEFT R 0.25) gives
      // kind 1 with "-0.250000".
      commands.push_back(cmd(1, {text(name == "MOVERIGHT" ? real(1) : -real(1))}));
    } else if (name == "MOVEDOWN" || name == "MOVEUP") {
      commands.push_back(cmd(2, {text(name == "MOVEDOWN" ? real(1) : -real(1))}));
    } else if (name == "PUSH") {
      commands.push_back(cmd(5));
    } else if (name == "POP") {
      // Properties with other names add nothing, which matches the reader's skipping of specials.
      commands.push_back(cmd(6));
    }
  }
  return commands;
}

// Must be applied to both lists before they are compared, since either may name a font that is
// already current. Starting from font 0, the selections 0, 2, 2, 5 shrink to 2, 5.
std::vector<VFCommand> withoutRedundantFontSelections(std::vector<VFCommand> commands) {
  std::vector<VFCommand> kept;
  std::string current = "0";
  for (VFCommand& c : commands) {
    if (c.kind == VFCommand::SelectFont) {
      // Push and pop need no handling here, because DVI does not save the current font on its
      // stack.
      if (c.arguments.at(0) == current) {
        continue;
      }
      current = c.arguments.at(0);
    }
    kept.push_back(std::move(c));
  }
  return kept;
}

// Distances agree to a millionth: vftovp prints the exact fix_word, we round to six decimals.
void expectSameCommands(std::vector<VFCommand> const& ours, std::vector<VFCommand> const& theirs,
                        std::string const& where) {
  // The assertion ends this helper on unequal lengths, which keeps the indexing below within both
  // lists.
  ASSERT_EQ(ours.size(), theirs.size()) << where;
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(ours[i].kind, theirs[i].kind) << where << " command " << i;
    ASSERT_EQ(ours[i].arguments.size(), theirs[i].arguments.size()) << where << " command " << i;
    for (size_t k = 0; k < ours[i].arguments.size(); ++k) {
      // The tolerance is a hair over a millionth so that a difference of exactly one in the last
      // decimal passes despite binary rounding. Character codes and font numbers go through the
      // same check, but as integers they differ by at least 1 and still fail.
      EXPECT_NEAR(std::stod(ours[i].arguments[k]), std::stod(theirs[i].arguments[k]), 1.0000001e-6)
          << where << " command " << i;
    }
  }
}

void expectSameAsVftovp(std::string const& fontName) {
  std::string const vf = hxt::test::kpsewhich(fontName + ".vf");
  std::string const tfm = hxt::test::kpsewhich(fontName + ".tfm");
  ASSERT_FALSE(vf.empty() || tfm.empty()) << fontName;
  auto const data = hxt::test::readFileData(vf);
  ASSERT_TRUE(data);
  hxc::DataReader reader;
  reader.initWithData(data);
  hxt::VFFile file;
  ASSERT_TRUE(file.initWithReader(reader)) << fontName;

  // Octal output gives every character code as a number, never as a letter. Messages on the error
  // stream are dropped so that just the property list is parsed.
  hxt::test::PLNode const peer = hxt::test::parsePropertyList(
      hxt::test::commandOutput("vftovp -charcode-format=octal '" + vf + "' '" + tfm + "' 2>/dev/null"));
  size_t fonts = 0, packets = 0;
  for (hxt::test::PLNode const& item : peer.items) {
    if (item.name() == "MAPFONT") {
      uint32_t const number = uint32_t(hxt::test::plIntegerAt(item, 1));
      hxt::VFFontDetails const details = file.fontDetails(number);
      EXPECT_EQ(details.name, item.child("FONTNAME")->items.at(1).atom) << fontName << " font " << number;
      hxt::test::PLNode const* at = item.child("FONTAT");
      // FONTAT is left out for a font used at its normal size, so its absence stands for a scale
      // of 1.
      EXPECT_NEAR(details.scale, at ? std::stod(at->items.at(2).atom) : 1.0, 1e-6) << fontName;
      ++fonts;
    } else if (item.name() == "CHARACTER") {
      uint32_t const code = uint32_t(hxt::test::plIntegerAt(item, 1));
      hxt::test::PLNode const* map = item.child("MAP");
      // A character without a MAP must have no commands in our file, and it is not counted as a
      // packet below.
      std::vector<VFCommand> const theirs = map ? expectedFromMap(*map) : std::vector<VFCommand>{};
      expectSameCommands(withoutRedundantFontSelections(file.commandsForCharacterIndex(code)),
                         withoutRedundantFontSelections(theirs), fontName + " character " + std::to_string(code));
      packets += map != nullptr;
    }
  }
  // The loop walks vftovp's list alone, so these counts are what catches fonts or packets that
  // only our reader found.
  EXPECT_EQ(file.fonts().size(), fonts) << fontName;
  EXPECT_EQ(file.packets().size(), packets) << fontName;
  // Without this, two empty results would agree and the test would pass having compared nothing.
  EXPECT_GT(packets, 0u) << fontName;
}

TEST(VFFile, PacketsEqualVftovpsForTimesAndAMultiFontVirtualFont) {
  if (!hxt::test::haveProgram("vftovp") || hxt::test::kpsewhich("ptmr7t.vf").empty() ||
      hxt::test::kpsewhich("tyxtt.vf").empty()) {
    GTEST_SKIP() << "vftovp or the Times and txfonts virtual fonts are not installed";
  }
  // ptmr8t builds its accented letters with push and pop; tyxtt draws on three fonts and holds
  // rules of zero height that only move.
  for (char const* font : {"ptmr7t", "ptmr8t", "tyxtt"}) {
    expectSameAsVftovp(font);
  }
}

} // namespace
