// Tests of the command and parameter names: a sample of every command family in both character
// modes (checked against pdfTeX's \show where it is installed), the parameters of the host, the
// escape character, modes, groups and styles, and the meaning of macros and primitives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/engine/PrintingTestSupport.h"

namespace {

using hxt::test::LoggingCore;

// Runs f and returns just the text it added to the log: the length is noted first and the tail
// after it is cut out. One core can therefore serve many prints in a test without its log being
// cleared, as long as f only appends.
template <typename F>
std::string printed(LoggingCore& t, F&& f) {
  std::size_t const before = t.log().size();
  f();
  return t.log().substr(before);
}

// One call of print_cmd_chr and the whole text it must print. The text is compared in full, so an
// empty name, as in the row of set_shape with box_base, expects that nothing is printed.
struct NameCase {
  // Signed, so that a row can hold -1, a number below the command codes, and check the text for an
  // unknown command.
  int32_t cmd;
  // Its meaning depends on cmd: a character code, a choice within the family or a table location.
  // The same 1 is \moveleft under hmove and \errmessage under message.
  int32_t chr;
  // Also the source of the comparison with pdfTeX below, which picks the rows that hold one plain
  // control sequence.
  char const* name;
};

// Modifiers that do not depend on the character mode. A name that starts with a backslash is a
// primitive whose \show pdfTeX prints as that name.
std::vector<NameCase> const& nameCases() {
  using namespace hxt;
  // Built once and shared by both character modes, so a modifier whose value differs between the
  // modes can't stand here. Some rows hold a modifier outside its family to fix the fallback: 99
  // under xray gives \show, 26 and 50 under last_item give \badness, and 9 under math_style gives
  // a message. A new row whose name is a single control sequence is also sent to pdfTeX, so it has
  // to be a real primitive there.
  static std::vector<NameCase> const cases = {
      {relax, 256, "\\relax"},
      {left_brace, '{', "begin-group character {"},
      {right_brace, '}', "end-group character }"},
      {math_shift, '$', "math shift character $"},
      {tab_mark, '&', "alignment tab character &"},
      {mac_param, '#', "macro parameter character #"},
      {sup_mark, '^', "superscript character ^"},
      {sub_mark, '_', "subscript character _"},
      {endv, 0, "end of alignment template"},
      {spacer, ' ', "blank space  "},
      {letter, 'A', "the letter A"},
      {other_char, '1', "the character 1"},
      {par_end, 256, "\\par"},
      {stop, 0, "\\end"},
      {stop, 1, "\\dump"},
      {delim_num, 0, "\\delimiter"},
      {char_num, 0, "\\char"},
      {math_char_num, 0, "\\mathchar"},
      {mark, 0, "\\mark"},
      {mark, 5, "\\marks"},
      {xray, show_code, "\\show"},
      {xray, show_the_code, "\\showthe"},
      {xray, show_ifs, "\\showifs"},
      {xray, 99, "\\show"},
      {make_box, vtop_code + vmode, "\\vbox"},
      {make_box, vtop_code + hmode, "\\hbox"},
      {make_box, last_box_code, "\\lastbox"},
      {hmove, 1, "\\moveleft"},
      {vmove, 0, "\\lower"},
      {un_hbox, copy_code, "\\unhcopy"},
      {un_vbox, last_box_code, "\\pagediscards"},
      {un_vbox, vsplit_code, "\\splitdiscards"},
      {remove_item, kern_node, "\\unkern"},
      {remove_item, penalty_node, "\\unpenalty"},
      {hskip, fil_code, "\\hfil"},
      {hskip, fil_neg_code, "\\hfilneg"},
      {vskip, ss_code, "\\vss"},
      {mskip, mskip_code, "\\mskip"},
      {kern, explicit_kern, "\\kern"},
      {mkern, mu_glue, "\\mkern"},
      {leader_ship, x_leaders, "\\xleaders"},
      {leader_ship, ship_out_code, "\\shipout"},
      {valign, 0, "\\valign"},
      {valign, begin_R_code, "\\beginR"},
      {valign, end_R_code, "\\endR"},
      {no_align, 0, "\\noalign"},
      {ignore_spaces, 0, "\\ignorespaces"},
      {after_group, 0, "\\aftergroup"},
      {break_penalty, 0, "\\penalty"},
      {start_par, 0, "\\noindent"},
      {ital_corr, 0, "\\/"},
      {discretionary, 1, "\\-"},
      {discretionary, 0, "\\discretionary"},
      {eq_no, 1, "\\leqno"},
      {left_right, middle_noad, "\\middle"},
      {left_right, right_noad, "\\right"},
      {math_comp, inner_noad, "\\mathinner"},
      {math_comp, over_noad, "\\overline"},
      {limit_switch, normal, "\\displaylimits"},
      {above, delimited_code + atop_code, "\\atopwithdelims"},
      {math_style, script_style + cramped, "\\scriptstyle"},
      {math_style, 9, "Unknown style!"},
      {non_script, 0, "\\nonscript"},
      {case_shift, lc_code_base, "\\lowercase"},
      {case_shift, uc_code_base, "\\uppercase"},
      {message, 1, "\\errmessage"},
      {extension, set_language_code, "\\setlanguage"},
      {extension, 9, "[unknown extension!]"},
      {in_stream, 1, "\\openin"},
      {ex_space, 0, "\\ "},
      {no_boundary, 0, "\\noboundary"},
      {end_cs_name, 0, "\\endcsname"},
      {char_given, 255, "\\char\"FF"},
      {char_given, 0, "\\char\"0"},
      {math_given, 0x7161, "\\mathchar\"7161"},
      {last_item, int_val, "\\lastpenalty"},
      {last_item, badness_code, "\\badness"},
      {last_item, eTeX_version_code, "\\eTeXversion"},
      {last_item, glue_shrink_order_code, "\\glueshrinkorder"},
      {last_item, font_char_ic_code, "\\fontcharic"},
      {last_item, eTeX_expr + 3, "\\muexpr"},
      {last_item, 26, "\\badness"},
      {last_item, 50, "\\badness"},
      {toks_register, mem_bot, "\\toks"},
      {assign_toks, every_eof_loc, "\\everyeof"},
      {assign_toks, err_help_loc, "\\errhelp"},
      {assign_toks, toks_base + 7, "\\toks7"},
      {assign_int, int_base + tolerance_code, "\\tolerance"},
      {assign_int, int_base + error_context_lines_code, "\\errorcontextlines"},
      {assign_int, int_base + saving_hyph_codes_code, "\\savinghyphcodes"},
      {assign_int, int_base + eTeX_state_code, "\\TeXXeTstate"},
      {assign_int, count_base + 255, "\\count255"},
      {assign_dimen, dimen_base + emergency_stretch_code, "\\emergencystretch"},
      {assign_dimen, scaled_base + 3, "\\dimen3"},
      {assign_glue, glue_base + par_fill_skip_code, "\\parfillskip"},
      {assign_glue, skip_base + 10, "\\skip10"},
      {assign_mu_glue, glue_base + thick_mu_skip_code, "\\thickmuskip"},
      {assign_mu_glue, mu_skip_base + 1, "\\muskip1"},
      {assign_font_dimen, 0, "\\fontdimen"},
      {assign_font_int, 1, "\\skewchar"},
      {set_aux, vmode, "\\prevdepth"},
      {set_aux, hmode, "\\spacefactor"},
      {set_prev_graf, 0, "\\prevgraf"},
      {set_page_dimen, 5, "\\pagefilllstretch"},
      {set_page_dimen, 7, "\\pagedepth"},
      {set_page_int, interaction_mode_code, "\\interactionmode"},
      {set_page_int, insert_penalties_code, "\\insertpenalties"},
      {set_box_dimen, height_offset, "\\ht"},
      {set_box_dimen, depth_offset, "\\dp"},
      {set_shape, par_shape_loc, "\\parshape"},
      {set_shape, display_widow_penalties_loc, "\\displaywidowpenalties"},
      {set_shape, box_base, ""},
      {def_code, sf_code_base, "\\sfcode"},
      {def_code, del_code_base, "\\delcode"},
      {def_family, math_font_base + script_size, "\\scriptfont"},
      {def_font, 0, "\\font"},
      {register_cmd, mem_bot + dimen_val, "\\dimen"},
      {register_cmd, mem_bot + mu_val, "\\muskip"},
      {prefix, protected_prefix, "\\protected"},
      {prefix, global_prefix, "\\global"},
      {let, normal + 1, "\\futurelet"},
      {shorthand_def, mu_skip_def_code, "\\muskipdef"},
      {shorthand_def, toks_def_code, "\\toksdef"},
      {read_to_cs, 1, "\\readline"},
      {def, 3, "\\xdef"},
      {set_box, 0, "\\setbox"},
      {hyph_data, patterns_code, "\\patterns"},
      {set_interaction, error_stop_mode, "\\errorstopmode"},
      {undefined_cs, 0, "undefined"},
      {expand_after, 1, "\\unless"},
      {no_expand, 0, "\\noexpand"},
      {input, scantokens_code, "\\scantokens"},
      {input, endinput_code, "\\endinput"},
      {if_test, if_char_code, "\\if"},
      {if_test, if_int_code, "\\ifnum"},
      {if_test, if_font_char_code, "\\iffontchar"},
      {if_test, unless_code + if_def_code, "\\unless\\ifdefined"},
      {fi_or_else, or_code, "\\or"},
      {fi_or_else, else_code, "\\else"},
      {cs_name, 0, "\\csname"},
      {convert, roman_numeral_code, "\\romannumeral"},
      {convert, eTeX_revision_code, "\\eTeXrevision"},
      {convert, job_name_code, "\\jobname"},
      {the, 1, "\\unexpanded"},
      {the, show_tokens, "\\detokenize"},
      {top_bot_mark, split_bot_mark_code, "\\splitbotmark"},
      {top_bot_mark, marks_code + first_mark_code, "\\firstmarks"},
      {end_template, 0, "\\outer endtemplate"},
      {dont_expand, 0, "[unknown command code!]"},
      {-1, 0, "[unknown command code!]"},
  };
  return cases;
}

// All rows of a mode run on one core, so printing a name must not change how the next one prints.
// The escape character is left as the core starts with it, and the expected texts rely on that
// being a backslash.
TEST(CommandNames, PrintCmdChrNamesEveryFamilyInBothCharacterModes) {
  for (bool unicode : {false, true}) {
    LoggingCore t(unicode);
    for (auto const& c : nameCases()) {
      EXPECT_EQ(printed(t, [&] { t.core->print_cmd_chr(c.cmd, c.chr); }), c.name)
          << "cmd " << c.cmd << " chr " << c.chr << (unicode ? " (Unicode)" : " (8-bit)");
    }
  }
}

// These modifiers are asked of the core instead of being written as numbers, because their values
// change with the character mode.
TEST(CommandNames, ModeDependentModifiersFollowTheCharacterMode) {
  for (bool unicode : {false, true}) {
    LoggingCore t(unicode);
    auto& core = *t.core;
    // The same command with '&' as its modifier prints as an alignment tab character in the table
    // above; here the modifier alone turns it into \span.
    EXPECT_EQ(printed(t, [&] { core.print_cmd_chr(hxt::tab_mark, core.spanCode()); }), "\\span");
    EXPECT_EQ(printed(t, [&] { core.print_cmd_chr(hxt::car_ret, core.crCode()); }), "\\cr");
    EXPECT_EQ(printed(t, [&] { core.print_cmd_chr(hxt::car_ret, core.crCrCode()); }), "\\crcr");
  }
  // A character above 255 is one character of the name only in Unicode mode.
  LoggingCore t(true);
  // The name ends in the character's UTF-8 form: 0x3B1 splits into the bits 01110 and 110001,
  // which give the bytes CE and B1.
  EXPECT_EQ(printed(t, [&] { t.core->print_cmd_chr(hxt::letter, 0x3B1); }), "the letter \xCE\xB1");
}

// Every primitive name of the table is what pdfTeX's \show prints for that primitive.
TEST(CommandNames, PrimitiveNamesMatchPdfTeX) {
  // The shell's status is not zero when it finds no such program, and the test is then skipped
  // instead of failing on a machine without TeX.
  if (std::system("command -v pdftex >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdftex is not installed";
  }
  std::vector<std::string> names;
  for (auto const& c : nameCases()) {
    std::string const name = c.name;
    if (name.size() > 1 && name[0] == '\\' && name.find('\\', 1) == std::string::npos &&
        name.find('"') == std::string::npos && !std::isdigit(static_cast<unsigned char>(name.back())) &&
        name != "\\outer endtemplate") {
      names.push_back(name);
    }
  }
  hxc::test::TestHomeFolder home;
  {
    // The stream lives in its own block so that it is closed, and its text written out, before
    // pdftex opens the file.
    std::ofstream input(home.path("names.tex"));
    for (auto const& name : names) {
      // No \catcode setting is needed for this, since INITEX already gives % the comment category.
      input << "\\show" << name << "%\n"; // the comment keeps the space of "\\ "
    }
    input << "\\end\n";
  }
  // -ini loads no format, so no macro can hide a primitive, and -etex adds the e-TeX ones such as
  // \showifs. In nonstopmode \show doesn't wait at the terminal. The cd makes names.log land in
  // the test's folder; the terminal output is dropped because the meanings are read from that log.
  std::string const ignored = hxc::test::commandOutput(
      "cd '" + home.root() + "' && pdftex -ini -etex -interaction=nonstopmode names.tex 2>&1");
  // If pdftex wrote no log, the loop reads nothing, the map stays empty and the comparisons at the
  // end fail.
  std::ifstream log(home.path("names.log"));
  std::map<std::string, std::string> meanings;
  for (std::string line; std::getline(log, line);) {
    // A primitive shows as "> \\name=\\name."; the marks of class zero end in ":" and their text.
    if (line.rfind("> \\", 0) == 0 && line.size() > 3 && (line.back() == '.' || line.back() == ':')) {
      // The search starts after the backslash at index 2. In "> \relax=\relax." the sign is at 8
      // and the length is 16: the name is the 6 characters from 2, the meaning the 16 - 8 - 2 = 6
      // characters from 9, without the closing period.
      auto const eq = line.find('=', 3);
      if (eq != std::string::npos) {
        meanings[line.substr(2, eq - 2)] = line.substr(eq + 1, line.size() - eq - 2);
      }
    }
  }
  for (auto const& name : names) {
    // Indexing the map creates an empty meaning for a name that was not shown, so a missing
    // primitive fails with its name in the message instead of throwing.
    EXPECT_EQ(meanings[name], name);
  }
}

TEST(CommandNames, EscapeCharacterIsUsedWhenLegal) {
  LoggingCore t(false);
  // A value below zero means no escape character, so the bare name is left.
  t.core->escape_char() = -1;
  EXPECT_EQ(printed(t, [&] { t.core->print_cmd_chr(hxt::hskip, hxt::fil_code); }), "hfil");
  t.core->escape_char() = '@';
  // Both parts of the name take the new escape character. unless_code with nothing added leaves
  // the code of \if.
  EXPECT_EQ(printed(t, [&] { t.core->print_cmd_chr(hxt::if_test, hxt::unless_code); }),
            "@unless@if");
  // 256 is the first value above the legal range 0 to 255, and is treated like -1.
  t.core->escape_char() = 256;
  EXPECT_EQ(printed(t, [&] { t.core->print_param(hxt::mag_code); }), "mag");
}

TEST(CommandNames, HostParametersPrintTheirNamesAndUnknownNumbersTheBracketedText) {
  LoggingCore t(false);
  auto& core = *t.core;
  // The host's parameters have no fixed names in the engine: they are found by number in these
  // maps, which the test fills by hand. The names are stored without a backslash, which printing
  // adds.
  core._dimensionCodes[hxc::String("pdfpagewidth")] = 21;
  core._dimensionCodes[hxc::String("pdfpageheight")] = 22;
  core._integerParameterCodes[hxc::String("synctex")] = 55;
  // The base is taken off first, so the lookup is for 22. With 21 registered too, the number has
  // to be matched and not just the first entry taken.
  EXPECT_EQ(printed(t, [&] { core.print_cmd_chr(hxt::assign_dimen, hxt::dimen_base + 22); }),
            "\\pdfpageheight");
  EXPECT_EQ(printed(t, [&] { core.print_cmd_chr(hxt::assign_int, hxt::int_base + 55); }),
            "\\synctex");
  // The print functions below take the number without its base. 56 lies just past the registered
  // 55, and the bracketed text comes without an escape character.
  EXPECT_EQ(printed(t, [&] { core.print_param(56); }), "[unknown integer parameter!]");
  EXPECT_EQ(printed(t, [&] { core.print_param(74); }), "[unknown integer parameter!]");
  EXPECT_EQ(printed(t, [&] { core.print_length_param(40); }), "[unknown dimen parameter!]");
  EXPECT_EQ(printed(t, [&] { core.print_skip_param(18); }), "[unknown glue parameter!]");
}

TEST(CommandNames, ModesAndStylesUseTeXsWords) {
  LoggingCore t(false);
  auto& core = *t.core;
  // The sign tells the outer mode from the inner one, and for math the positive value is display
  // math while the negative one is math in text. Zero belongs to neither side and has its own
  // words.
  struct {
    int32_t mode;
    char const* text;
  } const modes[] = {{hxt::vmode, "vertical mode"},
                     {hxt::hmode, "horizontal mode"},
                     {hxt::mmode, "display math mode"},
                     {0, "no mode"},
                     {-hxt::vmode, "internal vertical mode"},
                     {-hxt::hmode, "restricted horizontal mode"},
                     {-hxt::mmode, "math mode"}};
  for (auto const& m : modes) {
    EXPECT_EQ(printed(t, [&] { core.print_mode(m.mode); }), m.text);
  }
  // Cramping is not part of the name: the cramped display style prints like the plain one.
  EXPECT_EQ(printed(t, [&] { core.print_style(hxt::display_style + hxt::cramped); }),
            "\\displaystyle");
  EXPECT_EQ(printed(t, [&] { core.print_style(hxt::script_script_style); }),
            "\\scriptscriptstyle");
}

TEST(CommandNames, PrintGroupShowsKindLevelAndLine) {
  LoggingCore t(false);
  auto& core = *t.core;
  auto& s = t.st();
  // The outermost level prints neither level nor line, even when the longer wording is asked for.
  s.cur_group = hxt::bottom_level;
  EXPECT_EQ(printed(t, [&] { core.print_group(true); }), "bottom level");
  // A boundary with no stack below it (a core that has not started a run) shows no line.
  s.cur_group = hxt::vbox_group;
  s.cur_level = 2;
  s.save_ptr = 5;
  EXPECT_EQ(printed(t, [&] { core.print_group(true); }), "vbox group (level 2)");
  // Eight entries cover the two that are written next, 4 and 6. The line is read from the entry
  // just below the boundary, 5 - 1 = 4.
  core._state->save_stack.resize(8);
  core.save_stack(4).cint = 12; // the line saved below the group's boundary
  // The group shown is the one whose boundary save_ptr points at, also when a walk through the
  // outer groups (\showgroups) has left cur_boundary at the innermost one.
  s.save_ptr = 5;
  s.cur_boundary = 7;
  core.save_stack(6).cint = 99;
  s.cur_level = 3;
  s.cur_group = hxt::semi_simple_group;
  EXPECT_EQ(printed(t, [&] { core.print_group(true); }),
            "semi simple group (level 3) entered at line 12");
  s.cur_group = hxt::math_left_group;
  // The argument changes only the wording before the line: false gives "at line", true "entered at
  // line".
  EXPECT_EQ(printed(t, [&] { core.print_group(false); }), "math left group (level 3) at line 12");
  core.save_stack(4).cint = 0;
  s.cur_group = hxt::adjusted_hbox_group;
  EXPECT_EQ(printed(t, [&] { core.print_group(false); }), "adjusted hbox group (level 3)");
}

} // namespace
