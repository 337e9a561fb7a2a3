// Tests of the hash of control-sequence names (id_lookup, primitive) and INITEX's tables of
// equivalents and primitives, in both character modes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/tex/engine/EquivalentsTestSupport.h"
#include "tex/engine/StringPool.h"

namespace {

using hxt::HXTexCore;
using hxt::test::EquivalentsCore;

class HXTexCoreEquivalents : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(BothModes, HXTexCoreEquivalents, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Unicode" : "EightBit"; });

TEST_P(HXTexCoreEquivalents, LookupEntersANewNameOnceAtItsHashSlot) {
  EquivalentsCore c(GetParam());
  c.st().statsMode = true;
  int32_t const strings = c.core->str_ptr();
  // "ab": (2 * 97 + 98) mod 67993 = 292.
  int32_t const p = c.lookup("ab");
  EXPECT_EQ(p, hxt::hash_base + 292);
  EXPECT_EQ(c.core->str_ptr(), strings + 1);
  EXPECT_EQ(c.core->getStringPoolString(c.core->text(p)).getStdString(), "ab");
  EXPECT_EQ(c.st().cs_count, 1);
  // Found again from another buffer position, without a new string.
  EXPECT_EQ(c.lookup("ab", 500), p);
  EXPECT_EQ(c.core->str_ptr(), strings + 1);
  EXPECT_EQ(c.st().cs_count, 1);
}

TEST_P(HXTexCoreEquivalents, CollidingNamesTakeSlotsFromTheTopDownwardsAndChain) {
  EquivalentsCore c(GetParam());
  // "ba", "ac" and "`e" all hash to 293.
  int32_t const home = c.lookup("ba");
  int32_t const second = c.lookup("ac");
  int32_t const third = c.lookup("`e");
  EXPECT_EQ(home, hxt::hash_base + 293);
  EXPECT_EQ(second, hxt::frozen_control_sequence - 1);
  EXPECT_EQ(third, hxt::frozen_control_sequence - 2);
  EXPECT_EQ(c.st().hash_used, hxt::frozen_control_sequence - 2);
  EXPECT_EQ(c.core->next(home), second);
  EXPECT_EQ(c.core->next(second), third);
  EXPECT_EQ(c.core->next(third), 0);
  // Each is found again through the chain.
  EXPECT_EQ(c.lookup("`e"), third);
  EXPECT_EQ(c.lookup("ac"), second);
  EXPECT_EQ(c.lookup("ba"), home);
}

TEST_P(HXTexCoreEquivalents, UsedTopSlotsAreSkippedWhenHashUsedMovesDown) {
  EquivalentsCore c(GetParam());
  // A name whose home slot is just below hash_used occupies it; the next collision skips it.
  // "zz" hashes to 2 * 122 + 122 = 366; make hash_used point just above its slot's neighbour.
  c.st().hash_used = hxt::hash_base + 368;
  int32_t const occupant = c.lookup("zz");
  ASSERT_EQ(occupant, hxt::hash_base + 366);
  int32_t const other = c.lookup({'z' + 1, 'z' - 2}); // also 366
  EXPECT_EQ(other, hxt::hash_base + 367);
  int32_t const again = c.lookup({'z' - 1, 'z' + 2}); // 366 as well; 367 and 366 are taken
  EXPECT_EQ(again, hxt::hash_base + 365);
}

TEST_P(HXTexCoreEquivalents, NoNewControlSequenceAnswersUndefinedAndEntersNothing) {
  EquivalentsCore c(GetParam());
  int32_t const known = c.lookup("known");
  c.st().no_new_control_sequence = true;
  int32_t const strings = c.core->str_ptr();
  int32_t const used = c.st().hash_used;
  EXPECT_EQ(c.lookup("unknown"), hxt::undefined_control_sequence);
  EXPECT_EQ(c.lookup("unknown"), 220086);
  EXPECT_EQ(c.lookup("known"), known);
  EXPECT_EQ(c.core->str_ptr(), strings);
  EXPECT_EQ(c.st().hash_used, used);
}

TEST_P(HXTexCoreEquivalents, NameWhoseHashIsZeroLivesAtHashBase) {
  EquivalentsCore c(GetParam());
  EXPECT_EQ(c.lookup({0, 0}), hxt::hash_base);
  // A colliding name never takes hash_base from the top: it is handed out as a home slot only.
  EXPECT_EQ(c.lookup({0, 0, 0}), hxt::frozen_control_sequence - 1);
  EXPECT_EQ(c.lookup({0, 0}), hxt::hash_base);
}

TEST(HXTexCoreEquivalentsUnicode, NamesAbove255HashOnTheirFullCodes) {
  EquivalentsCore c(true);
  // 2 * 30000 + 7993 = 67993: a true remainder gives 0.
  EXPECT_EQ(c.lookup({30000, 7993}), hxt::hash_base);
  // Greek lambda mu: 2 * 955 + 956 = 2866.
  int32_t const p = c.lookup({0x3bb, 0x3bc});
  EXPECT_EQ(p, hxt::hash_base + 2866);
  EXPECT_EQ(c.core->length(c.core->text(p)), 2);
  // Several reductions in a row: 2 * 65535 + 65535 = 196605 = 2 * 67993 + 60619.
  EXPECT_EQ(c.lookup({65535, 65535}), hxt::hash_base + 60619);
}

TEST_P(HXTexCoreEquivalents, PartlyBuiltStringSurvivesEnteringAName) {
  EquivalentsCore c(GetParam());
  c.core->str_room(2);
  c.core->append_char('x');
  c.core->append_char('y');
  int32_t const p = c.lookup("name");
  EXPECT_EQ(c.core->getStringPoolString(c.core->text(p)).getStdString(), "name");
  EXPECT_EQ(c.core->getStringPoolTopString().getStdString(), "xy");
}

// Names past the hash's 80,000 go on in its extension, positions from eqtb_size + 1 up, as
// TeX Live's hash_extra; a name there is a name like any other: defined, found, saved and
// restored by a group, shown. A full extension ends the run with the overflow.
TEST_P(HXTexCoreEquivalents, FullHashGoesOnInTheExtensionUntilItIsFullToo) {
  EquivalentsCore c(GetParam());
  int32_t const home = c.lookup("ab");
  ASSERT_EQ(home, hxt::hash_base + 292);
  // Every slot but the one at hash_base is in use, and that one is taken too.
  c.st().hash_used = hxt::hash_base + 1;
  c.core->text(hxt::hash_base) = c.core->text(home);
  std::vector<int32_t> const colliding{'a' + 1, 'b' - 2}; // "ab"'s hash, another name
  int32_t const p = c.lookup(colliding);
  EXPECT_EQ(p, hxt::eqtb_size + 1);
  EXPECT_EQ(c.st().hash_high, 1);
  EXPECT_EQ(c.core->next(home), p);
  EXPECT_EQ(c.core->eq_type(p), hxt::undefined_cs);
  EXPECT_EQ(c.core->eq_level(p), hxt::level_zero);
  EXPECT_EQ(c.lookup(colliding), p); // found again, nothing entered
  EXPECT_EQ(c.st().hash_high, 1);
  // Defined inside a group, restored after it, shown by its name.
  c.core->new_save_level(hxt::simple_group);
  c.core->eq_define(p, hxt::relax, 256);
  EXPECT_EQ(c.core->eq_type(p), hxt::relax);
  c.core->unsave();
  EXPECT_EQ(c.core->eq_type(p), hxt::undefined_cs);
  c.st().selector = hxt::log_only;
  (void)c.log();
  c.core->print_cs(p);
  EXPECT_NE(c.log().find("\\" + c.core->getStringPoolString(c.core->text(p)).getStdString() + " "),
            std::string::npos)
      << c.log();
  // Every position of the extension in use: the next name is one too many.
  c.st().hash_high = hxt::hash_extra;
  int const code = c.exitCodeOf([&] { static_cast<void>(c.lookup({'a' + 2, 'b' - 4})); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(c.log().find("! TeX capacity exceeded, sorry [hash size=680000]."), std::string::npos)
      << c.log();
}

TEST_P(HXTexCoreEquivalents, PrimitiveNamedByBuiltinStringKeepsThatString) {
  EquivalentsCore c(GetParam());
  int32_t const strings = c.core->str_ptr();
  int32_t const s = c.core->builtin(HXTexCore::BuiltinString{hxt::kStrRelax});
  c.core->primitive(s, hxt::relax, 7);
  int32_t const p = c.st().cur_val;
  EXPECT_EQ(c.core->text(p), s);
  EXPECT_EQ(c.core->str_ptr(), strings);
  EXPECT_EQ(c.core->eq_type(p), hxt::relax);
  EXPECT_EQ(c.core->equiv(p), 7);
  EXPECT_EQ(c.core->eq_level(p), hxt::level_one);
  EXPECT_EQ(c.lookup("relax"), p);
  // One-character names are single_base + code.
  c.core->primitive('/', hxt::ital_corr, 0);
  EXPECT_EQ(c.st().cur_val, hxt::single_base + '/');
}

// Regression: entering a name a second time made no new string, yet primitive dropped the last
// string of the pool, which belonged to someone else.
TEST_P(HXTexCoreEquivalents, PrimitiveEnteredTwiceDropsNoOtherString) {
  EquivalentsCore c(GetParam());
  int32_t const s = c.core->builtin(HXTexCore::BuiltinString{hxt::kStrPar});
  c.core->primitive(s, hxt::par_end, 256);
  int32_t const other = c.core->insertStringIntoStringPool(hxc::String("keep me"), std::nullopt);
  c.core->primitive(s, hxt::par_end, 256);
  EXPECT_EQ(c.core->str_ptr(), other + 1);
  EXPECT_EQ(c.core->getStringPoolString(other).getStdString(), "keep me");
}

TEST_P(HXTexCoreEquivalents, InitexTablesHoldTeXsStartingCodes) {
  EquivalentsCore c(GetParam());
  HXTexCore& core = *c.core;
  EXPECT_EQ(core.cat_code('\\'), hxt::escape);
  EXPECT_EQ(core.cat_code('%'), hxt::comment);
  EXPECT_EQ(core.cat_code(' '), hxt::spacer);
  EXPECT_EQ(core.cat_code(13), hxt::car_ret);
  EXPECT_EQ(core.cat_code(0), hxt::ignore);
  EXPECT_EQ(core.cat_code(127), hxt::invalid_char);
  EXPECT_EQ(core.cat_code('q'), hxt::letter);
  EXPECT_EQ(core.cat_code('@'), hxt::other_char);
  EXPECT_EQ(core.cat_code(0x3bb), hxt::other_char); // all 65536 codes in both modes
  EXPECT_EQ(core.math_code('A'), 0x7141);
  EXPECT_EQ(core.math_code('7'), 0x7037);
  EXPECT_EQ(core.math_code(0x3bb), 0x3bb);
  EXPECT_EQ(core.lc_code('A'), 'a');
  EXPECT_EQ(core.uc_code('a'), 'A');
  EXPECT_EQ(core.sf_code('A'), 999);
  EXPECT_EQ(core.sf_code('a'), 1000);
  EXPECT_EQ(core.del_code('.'), 0);
  EXPECT_EQ(core.del_code('a'), -1);
  EXPECT_EQ(core.mag(), 1000);
  EXPECT_EQ(core.tolerance(), 10000);
  EXPECT_EQ(core.end_line_char(), 13);
  EXPECT_EQ(core.eq_type(hxt::glue_base + 3), hxt::glue_ref);
  EXPECT_EQ(core.equiv(hxt::skip_base + 255), hxt::zero_glue);
  EXPECT_EQ(core.eq_type(hxt::box_base + 9), hxt::box_ref);
  EXPECT_EQ(core.eq_type(hxt::toks_base), hxt::undefined_cs);
  EXPECT_EQ(core.eq_type(hxt::club_penalties_loc), hxt::shape_ref);
  EXPECT_EQ(core.eq_level(hxt::active_base + 'x'), hxt::level_zero);
  EXPECT_EQ(core.xeq_level(hxt::eqtb_size), hxt::level_one);
  EXPECT_EQ(c.st().hash_used, hxt::frozen_control_sequence);
  EXPECT_EQ(core.eq_type(hxt::frozen_dont_expand), hxt::dont_expand);
  EXPECT_EQ(core.getStringPoolString(core.text(hxt::frozen_protection)).getStdString(),
            "inaccessible");
}

// Regression: with no_new_control_sequence set (as after the TeX primitives), entering a
// primitive overwrote the word of undefined_control_sequence instead of entering the name.
TEST_P(HXTexCoreEquivalents, PrimitiveIsEnteredEvenWhileNewNamesAreRefused) {
  EquivalentsCore c(GetParam());
  c.st().no_new_control_sequence = true;
  c.core->primitive(HXTexCore::BuiltinString{hxt::kStrRelax}, hxt::relax, 256);
  EXPECT_NE(c.st().cur_val, hxt::undefined_control_sequence);
  EXPECT_EQ(c.core->eq_type(hxt::undefined_control_sequence), hxt::undefined_cs);
  EXPECT_TRUE(c.st().no_new_control_sequence);
}

// Command, modifier and text of a primitive by name, after the table is built.
struct Meaning {
  int32_t command;
  int32_t modifier;
};

TEST_P(HXTexCoreEquivalents, PrimitiveTableHasPublishedCodesAndHostFamilies) {
  bool const unicode = GetParam();
  EquivalentsCore c(unicode);
  HXTexCore& core = *c.core;
  core._integerParameterCodes = {{hxc::String("synctex"), 55},
                                 {hxc::String("ZendriTeXFileEncoding"), 56},
                                 {hxc::String("suppressfontnotfounderror"), 57}};
  core._dimensionCodes = {{hxc::String("pdfpagewidth"), 21}, {hxc::String("pdfpageheight"), 22}};
  ASSERT_EQ(core.initialisePrimitives(), nullptr);
  core.initialiseETeXPrimitives();
  EXPECT_TRUE(c.st().no_new_control_sequence);

  std::map<std::string, Meaning> const expected = {
      {"relax", {hxt::relax, unicode ? 65536 : 256}},
      {"par", {hxt::par_end, unicode ? 65536 : 256}},
      {"span", {hxt::tab_mark, unicode ? 65537 : 256}},
      {"cr", {hxt::car_ret, unicode ? 65538 : 257}},
      {"crcr", {hxt::car_ret, unicode ? 65539 : 258}},
      {"jobname", {hxt::convert, 26}},
      {"badness", {hxt::last_item, 5}},
      {"eTeXversion", {hxt::last_item, 27}},
      {"muexpr", {hxt::last_item, 49}},
      {"gluetomu", {hxt::last_item, 45}},
      {"tracingonline", {hxt::assign_int, hxt::int_base + 29}},
      {"errorcontextlines", {hxt::assign_int, hxt::int_base + 54}},
      {"synctex", {hxt::assign_int, hxt::int_base + 55}},
      {"suppressfontnotfounderror", {hxt::assign_int, hxt::int_base + 57}},
      {"tracingassigns", {hxt::assign_int, hxt::int_base + 75}},
      {"TeXXeTstate", {hxt::assign_int, hxt::int_base + 84}},
      {"emergencystretch", {hxt::assign_dimen, hxt::dimen_base + 20}},
      {"pdfpageheight", {hxt::assign_dimen, hxt::dimen_base + 22}},
      {"thickmuskip", {hxt::assign_mu_glue, hxt::glue_base + 17}},
      {"errhelp", {hxt::assign_toks, 220626}},
      {"everyeof", {hxt::assign_toks, 220627}},
      {"parshape", {hxt::set_shape, hxt::par_shape_loc}},
      {"displaywidowpenalties", {hxt::set_shape, 220887}},
      {"hbox", {hxt::make_box, 4 + hxt::hmode}},
      {"detokenize", {hxt::the, 5}},
      {"protected", {hxt::prefix, 8}},
      {"iffontchar", {hxt::if_test, 19}},
      {"scriptscriptfont", {hxt::def_family, hxt::math_font_base + 32}},
      {"nullfont", {hxt::set_font, hxt::null_font}},
      {"-", {hxt::discretionary, 1}},
  };
  for (auto const& [name, meaning] : expected) {
    int32_t const p = core.lookupPrimitiveName(hxc::String(name));
    ASSERT_NE(p, hxt::undefined_control_sequence) << name;
    EXPECT_EQ(core.eq_type(p), meaning.command) << name;
    EXPECT_EQ(core.equiv(p), meaning.modifier) << name;
    EXPECT_EQ(core.eq_level(p), hxt::level_one) << name;
  }
  // The frozen copies and the positions remembered for the input and \write.
  int32_t const relax = core.lookupPrimitiveName(hxc::String("relax"));
  EXPECT_EQ(core.eqtb(hxt::frozen_relax).bits, core.eqtb(relax).bits);
  EXPECT_EQ(core.text(hxt::frozen_relax), core.text(relax));
  EXPECT_EQ(core.eq_type(hxt::frozen_fi), hxt::fi_or_else);
  EXPECT_EQ(core.eq_type(hxt::frozen_cr), hxt::car_ret);
  EXPECT_EQ(core.eq_type(hxt::frozen_right), hxt::left_right);
  EXPECT_EQ(core.eq_type(hxt::frozen_end_group), hxt::end_group);
  EXPECT_EQ(core.eq_type(hxt::frozen_null_font), hxt::set_font);
  EXPECT_EQ(core.eq_type(hxt::frozen_endv), hxt::endv);
  EXPECT_EQ(core.eq_type(hxt::frozen_end_template), hxt::end_template);
  EXPECT_EQ(core.equiv(hxt::frozen_end_template), hxt::null_list);
  EXPECT_EQ(core.eq_type(hxt::end_write), hxt::outer_call);
  EXPECT_EQ(c.st().par_loc, core.lookupPrimitiveName(hxc::String("par")));
  EXPECT_EQ(c.st().par_token, 33554431 + c.st().par_loc);
  EXPECT_EQ(c.st().write_loc, core.lookupPrimitiveName(hxc::String("write")));
  EXPECT_EQ(core.eq_type(hxt::single_base + ' '), hxt::ex_space);
}

} // namespace
