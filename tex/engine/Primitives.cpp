// HXTexCore's primitive table: every primitive of TeX and e-TeX with its command and modifier,
// the host's four families of extension primitives, and the frozen copies.
//
// Threads: used only by the thread that builds an INITEX state.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/ExpandingCommand.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"
#include "tex/host/ReadonlyCommand.h"

namespace hxt {

namespace {

// Fills TeX's table of equivalents from constant rows of name, command and modifier, then adds the
// names that the host registers at run time. Rows hold only compile-time values, so a modifier
// that depends on the character mode is stored as a negative marker and resolved while the row is
// entered. initialisePrimitives walks the tables in a fixed order, and after each call of
// primitive it reads cur_val, the location just filled, to make frozen copies or remember a
// location. The e-TeX rows are entered by a separate method, which neither resolves markers nor
// makes copies.
struct PrimitiveEntry {
  // Written without the escape character. A one-character name such as "/" takes a different route
  // to its string number than a longer one.
  char const* name;
  // Narrowed to quarterword when the row is entered, so the command code has to fit that type.
  int32_t command;
  // Either the final value or one of the negative markers below. Rows often share a command and
  // differ only here: def, gdef, edef and xdef are all def with 0, 1, 2 and 3.
  int32_t modifier;
};

// The modifiers that differ between the character modes are marked here and resolved when the
// primitive is entered.
constexpr int32_t kIllegalCharacterModifier = -1;
// A marker must differ from the other markers and from each real modifier in the tables that pass
// through modifierFor, because a row that really meant -2 would come out as spanCode().
constexpr int32_t kSpanModifier = -2;
constexpr int32_t kCrModifier = -3;
// \cr and \crcr have the same command, car_ret, so the modifier alone tells them apart; the two
// markers have to stay distinct and resolve to distinct codes.
constexpr int32_t kCrCrModifier = -4;

// The parameters, in the published order (glue, token lists, integers); the host's integer
// parameters follow the integers, then the dimensions and the host's dimensions.
constexpr PrimitiveEntry kGlueAndTokenParameters[] = {
    {"lineskip", assign_glue, glue_base + line_skip_code},
    {"baselineskip", assign_glue, glue_base + baseline_skip_code},
    {"parskip", assign_glue, glue_base + par_skip_code},
    {"abovedisplayskip", assign_glue, glue_base + above_display_skip_code},
    {"belowdisplayskip", assign_glue, glue_base + below_display_skip_code},
    {"abovedisplayshortskip", assign_glue, glue_base + above_display_short_skip_code},
    {"belowdisplayshortskip", assign_glue, glue_base + below_display_short_skip_code},
    {"leftskip", assign_glue, glue_base + left_skip_code},
    {"rightskip", assign_glue, glue_base + right_skip_code},
    {"topskip", assign_glue, glue_base + top_skip_code},
    {"splittopskip", assign_glue, glue_base + split_top_skip_code},
    {"tabskip", assign_glue, glue_base + tab_skip_code},
    {"spaceskip", assign_glue, glue_base + space_skip_code},
    {"xspaceskip", assign_glue, glue_base + xspace_skip_code},
    {"parfillskip", assign_glue, glue_base + par_fill_skip_code},
    {"thinmuskip", assign_mu_glue, glue_base + thin_mu_skip_code},
    {"medmuskip", assign_mu_glue, glue_base + med_mu_skip_code},
    {"thickmuskip", assign_mu_glue, glue_base + thick_mu_skip_code},
    {"output", assign_toks, output_routine_loc},
    {"everypar", assign_toks, every_par_loc},
    {"everymath", assign_toks, every_math_loc},
    {"everydisplay", assign_toks, every_display_loc},
    {"everyhbox", assign_toks, every_hbox_loc},
    {"everyvbox", assign_toks, every_vbox_loc},
    {"everyjob", assign_toks, every_job_loc},
    {"everycr", assign_toks, every_cr_loc},
    {"errhelp", assign_toks, err_help_loc},
};

// Integer parameters 0 to 54.
constexpr char const* kIntegerParameterNames[tex_int_pars] = {
    "pretolerance", "tolerance", "linepenalty", "hyphenpenalty", "exhyphenpenalty",
    "clubpenalty", "widowpenalty", "displaywidowpenalty", "brokenpenalty", "binoppenalty",
    "relpenalty", "predisplaypenalty", "postdisplaypenalty", "interlinepenalty",
    "doublehyphendemerits", "finalhyphendemerits", "adjdemerits", "mag", "delimiterfactor",
    "looseness", "time", "day", "month", "year", "showboxbreadth", "showboxdepth", "hbadness",
    "vbadness", "pausing", "tracingonline", "tracingmacros", "tracingstats", "tracingparagraphs",
    "tracingpages", "tracingoutput", "tracinglostchars", "tracingcommands", "tracingrestores",
    "uchyph", "outputpenalty", "maxdeadcycles", "hangafter", "floatingpenalty", "globaldefs",
    "fam", "escapechar", "defaulthyphenchar", "defaultskewchar", "endlinechar", "newlinechar",
    "language", "lefthyphenmin", "righthyphenmin", "holdinginserts", "errorcontextlines",
};

// Dimension parameters 0 to 20.
constexpr char const* kDimensionParameterNames[tex_dimen_pars] = {
    "parindent", "mathsurround", "lineskiplimit", "hsize", "vsize", "maxdepth", "splitmaxdepth",
    "boxmaxdepth", "hfuzz", "vfuzz", "delimitershortfall", "nulldelimiterspace", "scriptspace",
    "predisplaysize", "displaywidth", "displayindent", "overfullrule", "hangindent", "hoffset",
    "voffset", "emergencystretch",
};

// The remaining primitives of TeX up to \badness (after which the host's read-only commands
// come), in the published order.
constexpr PrimitiveEntry kPrimitivesToBadness[] = {
    {" ", ex_space, 0},
    {"/", ital_corr, 0},
    {"accent", accent, 0},
    {"advance", advance, 0},
    {"afterassignment", after_assignment, 0},
    {"aftergroup", after_group, 0},
    {"begingroup", begin_group, 0},
    {"char", char_num, 0},
    {"csname", cs_name, 0},
    {"delimiter", delim_num, 0},
    {"divide", divide, 0},
    {"endcsname", end_cs_name, 0},
    {"endgroup", end_group, 0},
    {"expandafter", expand_after, 0},
    {"font", def_font, 0},
    {"fontdimen", assign_font_dimen, 0},
    {"halign", halign, 0},
    {"hrule", hrule, 0},
    {"ignorespaces", ignore_spaces, 0},
    {"insert", insert, 0},
    {"mark", mark, 0},
    {"mathaccent", math_accent, 0},
    {"mathchar", math_char_num, 0},
    {"mathchoice", math_choice, 0},
    {"multiply", multiply, 0},
    {"noalign", no_align, 0},
    {"noboundary", no_boundary, 0},
    {"noexpand", no_expand, 0},
    {"nonscript", non_script, 0},
    {"omit", omit, 0},
    {"parshape", set_shape, par_shape_loc},
    {"penalty", break_penalty, 0},
    {"prevgraf", set_prev_graf, 0},
    {"radical", radical, 0},
    {"read", read_to_cs, 0},
    {"relax", relax, kIllegalCharacterModifier},
    {"setbox", set_box, 0},
    {"the", the, 0},
    {"toks", toks_register, mem_bot},
    {"vadjust", vadjust, 0},
    {"valign", valign, 0},
    {"vcenter", vcenter, 0},
    {"vrule", vrule, 0},
    {"par", par_end, kIllegalCharacterModifier},
    {"input", input, input_code},
    {"endinput", input, endinput_code},
    {"topmark", top_bot_mark, top_mark_code},
    {"firstmark", top_bot_mark, first_mark_code},
    {"botmark", top_bot_mark, bot_mark_code},
    {"splitfirstmark", top_bot_mark, split_first_mark_code},
    {"splitbotmark", top_bot_mark, split_bot_mark_code},
    {"count", register_cmd, mem_bot + int_val},
    {"dimen", register_cmd, mem_bot + dimen_val},
    {"skip", register_cmd, mem_bot + glue_val},
    {"muskip", register_cmd, mem_bot + mu_val},
    {"spacefactor", set_aux, hmode},
    {"prevdepth", set_aux, vmode},
    {"deadcycles", set_page_int, dead_cycles_code},
    {"insertpenalties", set_page_int, insert_penalties_code},
    {"wd", set_box_dimen, width_offset},
    {"ht", set_box_dimen, height_offset},
    {"dp", set_box_dimen, depth_offset},
    {"lastpenalty", last_item, int_val},
    {"lastkern", last_item, dimen_val},
    {"lastskip", last_item, glue_val},
    {"inputlineno", last_item, input_line_no_code},
    {"badness", last_item, badness_code},
};

// From \number to \jobname, after which the host's dynamic convert commands come.
constexpr PrimitiveEntry kPrimitivesToJobname[] = {
    {"number", convert, number_code},
    {"romannumeral", convert, roman_numeral_code},
    {"string", convert, string_code},
    {"meaning", convert, meaning_code},
    {"fontname", convert, font_name_code},
    {"jobname", convert, job_name_code},
};

// The rest of TeX's primitives.
constexpr PrimitiveEntry kRemainingPrimitives[] = {
    {"if", if_test, if_char_code},
    {"ifcat", if_test, if_cat_code},
    {"ifnum", if_test, if_int_code},
    {"ifdim", if_test, if_dim_code},
    {"ifodd", if_test, if_odd_code},
    {"ifvmode", if_test, if_vmode_code},
    {"ifhmode", if_test, if_hmode_code},
    {"ifmmode", if_test, if_mmode_code},
    {"ifinner", if_test, if_inner_code},
    {"ifvoid", if_test, if_void_code},
    {"ifhbox", if_test, if_hbox_code},
    {"ifvbox", if_test, if_vbox_code},
    {"ifx", if_test, ifx_code},
    {"ifeof", if_test, if_eof_code},
    {"iftrue", if_test, if_true_code},
    {"iffalse", if_test, if_false_code},
    {"ifcase", if_test, if_case_code},
    {"fi", fi_or_else, fi_code},
    {"or", fi_or_else, or_code},
    {"else", fi_or_else, else_code},
    {"nullfont", set_font, null_font},
    {"span", tab_mark, kSpanModifier},
    {"cr", car_ret, kCrModifier},
    {"crcr", car_ret, kCrCrModifier},
    {"pagegoal", set_page_dimen, 0},
    {"pagetotal", set_page_dimen, 1},
    {"pagestretch", set_page_dimen, 2},
    {"pagefilstretch", set_page_dimen, 3},
    {"pagefillstretch", set_page_dimen, 4},
    {"pagefilllstretch", set_page_dimen, 5},
    {"pageshrink", set_page_dimen, 6},
    {"pagedepth", set_page_dimen, 7},
    {"end", stop, 0},
    {"dump", stop, 1},
    {"hskip", hskip, skip_code},
    {"hfil", hskip, fil_code},
    {"hfill", hskip, fill_code},
    {"hss", hskip, ss_code},
    {"hfilneg", hskip, fil_neg_code},
    {"vskip", vskip, skip_code},
    {"vfil", vskip, fil_code},
    {"vfill", vskip, fill_code},
    {"vss", vskip, ss_code},
    {"vfilneg", vskip, fil_neg_code},
    {"mskip", mskip, mskip_code},
    {"kern", kern, explicit_kern},
    {"mkern", mkern, mu_glue},
    {"moveleft", hmove, 1},
    {"moveright", hmove, 0},
    {"raise", vmove, 1},
    {"lower", vmove, 0},
    {"box", make_box, box_code},
    {"copy", make_box, copy_code},
    {"lastbox", make_box, last_box_code},
    {"vsplit", make_box, vsplit_code},
    {"vtop", make_box, vtop_code},
    {"vbox", make_box, vtop_code + vmode},
    {"hbox", make_box, vtop_code + hmode},
    {"shipout", leader_ship, a_leaders - 1},
    {"leaders", leader_ship, a_leaders},
    {"cleaders", leader_ship, c_leaders},
    {"xleaders", leader_ship, x_leaders},
    {"indent", start_par, indent_code},
    {"noindent", start_par, noindent_code},
    {"unpenalty", remove_item, penalty_node},
    {"unkern", remove_item, kern_node},
    {"unskip", remove_item, glue_node},
    {"unhbox", un_hbox, box_code},
    {"unhcopy", un_hbox, copy_code},
    {"unvbox", un_vbox, box_code},
    {"unvcopy", un_vbox, copy_code},
    {"-", discretionary, explicit_hyphen_code},
    {"discretionary", discretionary, 0},
    {"eqno", eq_no, 0},
    {"leqno", eq_no, 1},
    {"mathord", math_comp, ord_noad},
    {"mathop", math_comp, op_noad},
    {"mathbin", math_comp, bin_noad},
    {"mathrel", math_comp, rel_noad},
    {"mathopen", math_comp, open_noad},
    {"mathclose", math_comp, close_noad},
    {"mathpunct", math_comp, punct_noad},
    {"mathinner", math_comp, inner_noad},
    {"underline", math_comp, under_noad},
    {"overline", math_comp, over_noad},
    {"displaylimits", limit_switch, normal},
    {"limits", limit_switch, limits},
    {"nolimits", limit_switch, no_limits},
    {"displaystyle", math_style, display_style},
    {"textstyle", math_style, text_style},
    {"scriptstyle", math_style, script_style},
    {"scriptscriptstyle", math_style, script_script_style},
    {"above", above, above_code},
    {"over", above, over_code},
    {"atop", above, atop_code},
    {"abovewithdelims", above, delimited_code + above_code},
    {"overwithdelims", above, delimited_code + over_code},
    {"atopwithdelims", above, delimited_code + atop_code},
    {"left", left_right, left_noad},
    {"right", left_right, right_noad},
    {"long", prefix, long_prefix},
    {"outer", prefix, outer_prefix},
    {"global", prefix, global_prefix},
    {"def", def, 0},
    {"gdef", def, 1},
    {"edef", def, 2},
    {"xdef", def, 3},
    {"let", let, normal},
    {"futurelet", let, normal + 1},
    {"chardef", shorthand_def, char_def_code},
    {"mathchardef", shorthand_def, math_char_def_code},
    {"countdef", shorthand_def, count_def_code},
    {"dimendef", shorthand_def, dimen_def_code},
    {"skipdef", shorthand_def, skip_def_code},
    {"muskipdef", shorthand_def, mu_skip_def_code},
    {"toksdef", shorthand_def, toks_def_code},
    {"catcode", def_code, cat_code_base},
    {"mathcode", def_code, math_code_base},
    {"lccode", def_code, lc_code_base},
    {"uccode", def_code, uc_code_base},
    {"sfcode", def_code, sf_code_base},
    {"delcode", def_code, del_code_base},
    {"textfont", def_family, math_font_base},
    {"scriptfont", def_family, math_font_base + script_size},
    {"scriptscriptfont", def_family, math_font_base + script_script_size},
    {"hyphenation", hyph_data, hyphenation_code},
    {"patterns", hyph_data, patterns_code},
    {"hyphenchar", assign_font_int, 0},
    {"skewchar", assign_font_int, 1},
    {"batchmode", set_interaction, batch_mode},
    {"nonstopmode", set_interaction, nonstop_mode},
    {"scrollmode", set_interaction, scroll_mode},
    {"errorstopmode", set_interaction, error_stop_mode},
    {"openin", in_stream, openin_code},
    {"closein", in_stream, closein_code},
    {"message", message, message_code},
    {"errmessage", message, errmessage_code},
    {"lowercase", case_shift, lc_code_base},
    {"uppercase", case_shift, uc_code_base},
    {"show", xray, show_code},
    {"showbox", xray, show_box_code},
    {"showthe", xray, show_the_code},
    {"showlists", xray, show_lists_code},
    {"openout", extension, open_node},
    {"write", extension, write_node},
    {"closeout", extension, close_node},
    {"special", extension, special_node},
    {"immediate", extension, immediate_code},
    {"setlanguage", extension, set_language_code},
};

// e-TeX's primitives, in the order the extended mode enters them.
constexpr PrimitiveEntry kETeXPrimitives[] = {
    {"lastnodetype", last_item, last_node_type_code},
    {"eTeXversion", last_item, eTeX_version_code},
    {"eTeXrevision", convert, eTeX_revision_code},
    {"everyeof", assign_toks, every_eof_loc},
    {"tracingassigns", assign_int, int_base + tracing_assigns_code},
    {"tracinggroups", assign_int, int_base + tracing_groups_code},
    {"tracingifs", assign_int, int_base + tracing_ifs_code},
    {"tracingscantokens", assign_int, int_base + tracing_scan_tokens_code},
    {"tracingnesting", assign_int, int_base + tracing_nesting_code},
    {"predisplaydirection", assign_int, int_base + pre_display_direction_code},
    {"lastlinefit", assign_int, int_base + last_line_fit_code},
    {"savingvdiscards", assign_int, int_base + saving_vdiscards_code},
    {"savinghyphcodes", assign_int, int_base + saving_hyph_codes_code},
    {"currentgrouplevel", last_item, current_group_level_code},
    {"currentgrouptype", last_item, current_group_type_code},
    {"currentiflevel", last_item, current_if_level_code},
    {"currentiftype", last_item, current_if_type_code},
    {"currentifbranch", last_item, current_if_branch_code},
    {"fontcharwd", last_item, font_char_wd_code},
    {"fontcharht", last_item, font_char_ht_code},
    {"fontchardp", last_item, font_char_dp_code},
    {"fontcharic", last_item, font_char_ic_code},
    {"parshapelength", last_item, par_shape_length_code},
    {"parshapeindent", last_item, par_shape_indent_code},
    {"parshapedimen", last_item, par_shape_dimen_code},
    {"showgroups", xray, show_groups},
    {"showtokens", xray, show_tokens},
    {"unexpanded", the, unexpanded_code},
    {"expanded", the, expanded_code},
    {"detokenize", the, show_tokens},
    {"showifs", xray, show_ifs},
    {"interactionmode", set_page_int, interaction_mode_code},
    {"middle", left_right, middle_noad},
    {"TeXXeTstate", assign_int, int_base + eTeX_state_code + TeXXeT_code},
    {"beginL", valign, begin_L_code},
    {"endL", valign, end_L_code},
    {"beginR", valign, begin_R_code},
    {"endR", valign, end_R_code},
    {"scantokens", input, scantokens_code},
    {"readline", read_to_cs, 1},
    {"unless", expand_after, unless_expand_code},
    {"ifdefined", if_test, if_def_code},
    {"ifcsname", if_test, if_cs_code},
    {"iffontchar", if_test, if_font_char_code},
    {"ifincsname", if_test, if_in_csname_code},
    {"protected", prefix, protected_prefix},
    {"numexpr", last_item, eTeX_expr + int_val},
    {"dimexpr", last_item, eTeX_expr + dimen_val},
    {"glueexpr", last_item, eTeX_expr + glue_val},
    {"muexpr", last_item, eTeX_expr + mu_val},
    {"gluestretchorder", last_item, glue_stretch_order_code},
    {"glueshrinkorder", last_item, glue_shrink_order_code},
    {"gluestretch", last_item, glue_stretch_code},
    {"glueshrink", last_item, glue_shrink_code},
    {"mutoglue", last_item, mu_to_glue_code},
    {"gluetomu", last_item, glue_to_mu_code},
    {"marks", mark, marks_code},
    {"topmarks", top_bot_mark, top_mark_code + marks_code},
    {"firstmarks", top_bot_mark, first_mark_code + marks_code},
    {"botmarks", top_bot_mark, bot_mark_code + marks_code},
    {"splitfirstmarks", top_bot_mark, split_first_mark_code + marks_code},
    {"splitbotmarks", top_bot_mark, split_bot_mark_code + marks_code},
    {"pagediscards", un_vbox, last_box_code},
    {"splitdiscards", un_vbox, vsplit_code},
    {"interlinepenalties", set_shape, inter_line_penalties_loc},
    {"clubpenalties", set_shape, club_penalties_loc},
    {"widowpenalties", set_shape, widow_penalties_loc},
    {"displaywidowpenalties", set_shape, display_widow_penalties_loc},
};

} // namespace

// Enters TeX's primitives and the host's, then sets up the frozen end markers by hand. The helpers
// communicate through cur_val: primitive leaves the new location there, and the copy or the saved
// location must be taken before the next name is entered. New names are admitted only between the
// two assignments of no_new_control_sequence.
std::shared_ptr<hxc::BaseError<>> HXTexCore::initialisePrimitives() {
  ntexstate& s = st();
  // In TeX, looking up an unknown name while this flag is true gives the undefined control
  // sequence instead of a new table entry, so it has to be cleared before the first multi-letter
  // primitive.
  s.no_new_control_sequence = false;
  // Set back to 0 before the first name is entered and not restored on return, so a caller cannot
  // count on the earlier value.
  _lineInput->first = 0;

  // Turns a marker into the code for the character mode of this object. The member functions are
  // called as a row is entered, which lets the tables stay constexpr and serve both modes.
  auto const modifierFor = [this](int32_t modifier) {
    switch (modifier) {
    case kIllegalCharacterModifier:
      // Both \relax and \par come through here and so get the same modifier; their commands, relax
      // and par_end, keep them apart.
      return illegalCharacterCode();
    case kSpanModifier:
      return spanCode();
    case kCrModifier:
      return crCode();
    case kCrCrModifier:
      return crCrCode();
    default:
      // Ordinary modifiers pass through unchanged, whether small codes such as 0 or table
      // addresses such as glue_base + line_skip_code.
      return modifier;
    }
  };
  // A one-character name is its character code, which is also its string number in both modes.
  auto const nameString = [this](char const* name) {
    // For example, "/" gives 47 and "-" gives 45 without a new string, while "if" has a second
    // character and goes to primitiveNameString. The test of name[0] comes first so that name[1]
    // is not read past the end of an empty name. The cast to unsigned char keeps a byte above 127
    // from becoming a negative number.
    return name[0] != 0 && name[1] == 0 ? static_cast<int32_t>(static_cast<unsigned char>(name[0]))
                                        : primitiveNameString(hxc::String(name));
  };
  // Frozen copies share the primitive's text and its whole word.
  auto const freeze = [this](int32_t frozen) {
    // Valid only straight after primitive, while cur_val still is the location of the name just
    // entered; after another call the copy would be of a different primitive.
    text(frozen) = text(st().cur_val);
    // The whole word carries command, level and modifier together. A document that later redefines
    // \fi changes the word at the named location, not this one, so tokens TeX inserts itself
    // through the frozen location keep the primitive meaning.
    eqtb(frozen) = eqtb(st().cur_val);
  };
  // Enters one row and then handles the few names that the engine must find again later. The
  // choice is made by name because the command is too coarse: \fi shares fi_or_else with \or and
  // \else, and \right shares left_right with \left.
  auto const enter = [&](PrimitiveEntry const& entry) {
    // Has to run before the name tests below, since they read the cur_val it leaves. The modifier
    // is resolved first, so a frozen copy of \relax or \cr holds the real code and not the marker.
    primitive(nameString(entry.name), static_cast<quarterword>(entry.command),
              modifierFor(entry.modifier));
    // The view makes the comparisons below compare characters; == on the raw pointers would
    // compare addresses.
    std::string_view const name(entry.name);
    if (name == "endgroup") {
      freeze(frozen_end_group);
    } else if (name == "relax") {
      freeze(frozen_relax);
    } else if (name == "par") {
      // \par gets no frozen copy; only its location is kept. What the engine finds through it is
      // therefore the current meaning, so a redefined \par also takes effect where TeX inserts the
      // token at a blank line.
      s.par_loc = s.cur_val;
      // Adding cs_token_flag turns the location into a control sequence token. It is derived from
      // par_loc, so the two must be set together and in this order.
      s.par_token = cs_token_flag + s.par_loc;
    } else if (name == "fi") {
      freeze(frozen_fi);
    } else if (name == "nullfont") {
      freeze(frozen_null_font);
    } else if (name == "cr") {
      // Only \cr is copied; \crcr falls through the chain although it has the same command.
      freeze(frozen_cr);
    } else if (name == "right") {
      freeze(frozen_right);
    } else if (name == "write") {
      // As with \par, this records a location and not a copy of the meaning.
      s.write_loc = s.cur_val;
    }
  };

  for (PrimitiveEntry const& entry : kGlueAndTokenParameters) {
    enter(entry);
  }
  // The index is the parameter's code, so the order of the names is part of the data: "mag" stands
  // at index 17 and is bound to int_base + 17. Moving a name would bind it to another parameter's
  // storage. The array must also be full, since a missing name would be a null pointer that
  // nameString reads through.
  for (int32_t code = 0; code < tex_int_pars; ++code) {
    primitive(nameString(kIntegerParameterNames[code]), assign_int, int_base + code);
  }
  // These codes are offsets from int_base like the indexes above, so one that equals a built-in
  // code would make two names share one parameter.
  for (auto const& [name, code] : _integerParameterCodes) {
    primitive(primitiveNameString(name), assign_int, int_base + code);
  }
  // Position decides here too: "hsize" is at index 3 and becomes dimen_base + 3.
  for (int32_t code = 0; code < tex_dimen_pars; ++code) {
    primitive(nameString(kDimensionParameterNames[code]), assign_dimen, dimen_base + code);
  }
  // The host's codes are offsets from dimen_base and share that range with the names entered just
  // before.
  for (auto const& [name, code] : _dimensionCodes) {
    primitive(primitiveNameString(name), assign_dimen, dimen_base + code);
  }
  // This table has to go through enter and not straight to primitive: it holds \endgroup and
  // \relax, which are frozen, \par, whose location is saved, and the two rows with the
  // illegal-character marker.
  for (PrimitiveEntry const& entry : kPrimitivesToBadness) {
    enter(entry);
  }
  // The map's key becomes the modifier of last_item, the command that \lastpenalty and \badness
  // also use. The key is thus all that tells one of these commands from another, and it must not
  // equal a built-in last_item code.
  for (auto const& [code, command] : _readonlyCommandsByCode) {
    // A code whose command is null is passed over and gets no name.
    if (command) {
      primitive(primitiveNameString(command->commandName()), last_item, code);
    }
  }
  for (PrimitiveEntry const& entry : kPrimitivesToJobname) {
    enter(entry);
  }
  // Same scheme with convert: the key is the modifier, in one range with number_code to
  // job_name_code.
  for (auto const& [code, command] : _convertCommandsByCode) {
    hxc::String const name = expandingCommandName(command);
    // An empty name stands for both a null command and a command without a name, and neither is
    // entered. The read-only loop above tests only the pointer.
    if (name.length() > 0) {
      primitive(primitiveNameString(name), convert, code);
    }
  }
  // Most of the special cases are in this table: the frozen \fi, \nullfont, \cr and \right, the
  // saved location of \write, and the markers of \span, \cr and \crcr.
  for (PrimitiveEntry const& entry : kRemainingPrimitives) {
    enter(entry);
  }

  // The alignment's end markers and the end of a \write (also set up by initialiseEquivalents).
  text(frozen_end_template) = builtin(BuiltinString{kStrEndtemplate});
  // Both markers carry the same text, so they print alike; their command codes are what tells them
  // apart.
  text(frozen_endv) = builtin(BuiltinString{kStrEndtemplate});
  // The word of frozen_endv is completed first, because it is then copied as a whole to
  // frozen_end_template.
  eq_type(frozen_endv) = endv;
  equiv(frozen_endv) = null_list;
  eq_level(frozen_endv) = level_one;
  // Gives frozen_end_template its equivalent and level in one step. It must follow the three
  // assignments to frozen_endv and precede the next line, which would otherwise be overwritten
  // with endv.
  eqtb(frozen_end_template) = eqtb(frozen_endv);
  // Only the type differs from the copied word. In TeX, end_template lies in the range of
  // expandable commands, and expanding it yields the frozen_endv token that the alignment code
  // acts on.
  eq_type(frozen_end_template) = end_template;
  text(end_write) = builtin(BuiltinString{kStrEndwrite});
  eq_level(end_write) = level_one;
  // The outer type makes TeX complain if the marker is met while a macro argument or definition is
  // being absorbed, so unbalanced text in a \write cannot silently run past its end.
  eq_type(end_write) = outer_call;
  // There is no token list behind the marker; it is meant to be recognised, not expanded.
  equiv(end_write) = null;

  // From here on a lookup no longer adds unknown names by default, so code that enters further
  // primitives has to clear the flag around its own calls.
  s.no_new_control_sequence = true;
  // The result is null on each path that returns, so it carries no information about single names.
  return nullptr;
}

// Folds the null case into an empty name, which lets the loop over the convert commands use one
// length test for both.
hxc::String HXTexCore::expandingCommandName(std::shared_ptr<ExpandingCommand> const& command) {
  return command ? command->commandName() : hxc::String();
}

// Enters the e-TeX rows in table order. The flag no_new_control_sequence has to be false during
// the call: initialisePrimitives leaves it true and nothing here clears it.
void HXTexCore::initialiseETeXPrimitives() {
  for (PrimitiveEntry const& entry : kETeXPrimitives) {
    // The modifier goes in as it stands, so a negative marker in this table would be stored
    // unresolved. Names skip the one-character shortcut, which none of these rows needs, and no
    // frozen copies are made.
    primitive(primitiveNameString(hxc::String(entry.name)), static_cast<quarterword>(entry.command),
              entry.modifier);
  }
}

} // namespace hxt
