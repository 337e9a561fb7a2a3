// The names of parameters, modes, groups and math styles, and the meaning of the current token
// (\meaning, \show). Parameters of the host are named from the engine's name tables.
//
// Runs on the run thread; the name tables are fixed after engine assembly.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {
using Str = HXTexCore::BuiltinString;

// The first name in name order that holds number n; null when none does (a name given twice in
// the configuration keeps only its later number, so an earlier number may have no name).
hxc::String const* nameOfNumber(std::map<hxc::String, int32_t> const& codes, int32_t n) {
  // The range-for binds by reference, so the address returned is that of the key inside the map,
  // not of a temporary copy. It stays valid as long as that entry stays in the map. The map is
  // keyed by name, so finding a number means walking the entries; this is fine for diagnostics but
  // slow for a hot path.
  for (auto const& [name, number] : codes) {
    if (number == n) {
      return &name;
    }
  }
  // Null is an ordinary result, and callers must test it before they dereference; both callers
  // below print a fixed "unknown" text instead.
  return nullptr;
}
} // namespace

// Turns the number of an integer parameter into its control sequence name. Built-in numbers are
// matched by the switch first, and only a number with no case reaches the host's table, so a
// built-in name wins if both hold the same number. A new built-in parameter needs its own case
// here, or it is shown as a host parameter or as unknown.
void HXTexCore::print_param(int32_t n) {
  switch (n) {
  case pretolerance_code: print_esc(Str{kStrPretolerance}); break;
  case tolerance_code: print_esc(Str{kStrTolerance}); break;
  case line_penalty_code: print_esc(Str{kStrLinepenalty}); break;
  case hyphen_penalty_code: print_esc(Str{kStrHyphenpenalty}); break;
  case ex_hyphen_penalty_code: print_esc(Str{kStrExhyphenpenalty}); break;
  case club_penalty_code: print_esc(Str{kStrClubpenalty}); break;
  case widow_penalty_code: print_esc(Str{kStrWidowpenalty}); break;
  case display_widow_penalty_code: print_esc(Str{kStrDisplaywidowpenalty}); break;
  case broken_penalty_code: print_esc(Str{kStrBrokenpenalty}); break;
  case bin_op_penalty_code: print_esc(Str{kStrBinoppenalty}); break;
  case rel_penalty_code: print_esc(Str{kStrRelpenalty}); break;
  case pre_display_penalty_code: print_esc(Str{kStrPredisplaypenalty}); break;
  case post_display_penalty_code: print_esc(Str{kStrPostdisplaypenalty}); break;
  case inter_line_penalty_code: print_esc(Str{kStrInterlinepenalty}); break;
  case double_hyphen_demerits_code: print_esc(Str{kStrDoublehyphendemerits}); break;
  case final_hyphen_demerits_code: print_esc(Str{kStrFinalhyphendemerits}); break;
  case adj_demerits_code: print_esc(Str{kStrAdjdemerits}); break;
  case mag_code: print_esc(Str{kStrMag}); break;
  case delimiter_factor_code: print_esc(Str{kStrDelimiterfactor}); break;
  case looseness_code: print_esc(Str{kStrLooseness}); break;
  case time_code: print_esc(Str{kStrTime}); break;
  case day_code: print_esc(Str{kStrDay}); break;
  case month_code: print_esc(Str{kStrMonth}); break;
  case year_code: print_esc(Str{kStrYear}); break;
  case show_box_breadth_code: print_esc(Str{kStrShowboxbreadth}); break;
  case show_box_depth_code: print_esc(Str{kStrShowboxdepth}); break;
  case hbadness_code: print_esc(Str{kStrHbadness}); break;
  case vbadness_code: print_esc(Str{kStrVbadness}); break;
  case pausing_code: print_esc(Str{kStrPausing}); break;
  case tracing_online_code: print_esc(Str{kStrTracingonline}); break;
  case tracing_macros_code: print_esc(Str{kStrTracingmacros}); break;
  case tracing_stats_code: print_esc(Str{kStrTracingstats}); break;
  case tracing_paragraphs_code: print_esc(Str{kStrTracingparagraphs}); break;
  case tracing_pages_code: print_esc(Str{kStrTracingpages}); break;
  case tracing_output_code: print_esc(Str{kStrTracingoutput}); break;
  case tracing_lost_chars_code: print_esc(Str{kStrTracinglostchars}); break;
  case tracing_commands_code: print_esc(Str{kStrTracingcommands}); break;
  case tracing_restores_code: print_esc(Str{kStrTracingrestores}); break;
  case uc_hyph_code: print_esc(Str{kStrUchyph}); break;
  case output_penalty_code: print_esc(Str{kStrOutputpenalty}); break;
  case max_dead_cycles_code: print_esc(Str{kStrMaxdeadcycles}); break;
  case hang_after_code: print_esc(Str{kStrHangafter}); break;
  case floating_penalty_code: print_esc(Str{kStrFloatingpenalty}); break;
  case global_defs_code: print_esc(Str{kStrGlobaldefs}); break;
  // The name printed is the one the user types, which here differs from the name of the code
  // constant.
  case cur_fam_code: print_esc(Str{kStrFam}); break;
  case escape_char_code: print_esc(Str{kStrEscapechar}); break;
  case default_hyphen_char_code: print_esc(Str{kStrDefaulthyphenchar}); break;
  case default_skew_char_code: print_esc(Str{kStrDefaultskewchar}); break;
  case end_line_char_code: print_esc(Str{kStrEndlinechar}); break;
  case new_line_char_code: print_esc(Str{kStrNewlinechar}); break;
  case language_code: print_esc(Str{kStrLanguage}); break;
  case left_hyphen_min_code: print_esc(Str{kStrLefthyphenmin}); break;
  case right_hyphen_min_code: print_esc(Str{kStrRighthyphenmin}); break;
  case holding_inserts_code: print_esc(Str{kStrHoldinginserts}); break;
  case error_context_lines_code: print_esc(Str{kStrErrorcontextlines}); break;
  // From here to the last case before the default, the parameters are those e-TeX adds to TeX's
  // own.
  case tracing_assigns_code: print_esc(Str{kStrTracingassigns}); break;
  case tracing_groups_code: print_esc(Str{kStrTracinggroups}); break;
  case tracing_ifs_code: print_esc(Str{kStrTracingifs}); break;
  case tracing_scan_tokens_code: print_esc(Str{kStrTracingscantokens}); break;
  case tracing_nesting_code: print_esc(Str{kStrTracingnesting}); break;
  case pre_display_direction_code: print_esc(Str{kStrPredisplaydirection}); break;
  case last_line_fit_code: print_esc(Str{kStrLastlinefit}); break;
  case saving_vdiscards_code: print_esc(Str{kStrSavingvdiscards}); break;
  case saving_hyph_codes_code: print_esc(Str{kStrSavinghyphcodes}); break;
  // An e-TeX state is numbered as a base plus an offset. The sum is a constant, so it can serve as
  // a case label, and it matches this one state only; another offset from the same base falls
  // through to the default.
  case eTeX_state_code + TeXXeT_code: print_esc(Str{kStrTeXXeTstate}); break;
  default:
    // The declaration in the condition limits the pointer to this if statement, and the else
    // branch runs exactly when the lookup gave null.
    if (hxc::String const* name = nameOfNumber(_integerParameterCodes, n)) {
      printExtensionName(*name);
    } else {
      // Uses print, not print_esc, because this text is a description and not a control sequence,
      // so no escape character belongs before it.
      print(Str{kStrUnknownIntegerParameter});
    }
    break;
  }
}

// Works as print_param does, but for dimensions and with the host's dimension table. Numbers are
// looked up per kind, so the same n can mean one thing here and another in print_param; the caller
// has to know which kind it holds.
void HXTexCore::print_length_param(int32_t n) {
  switch (n) {
  case par_indent_code: print_esc(Str{kStrParindent}); break;
  case math_surround_code: print_esc(Str{kStrMathsurround}); break;
  case line_skip_limit_code: print_esc(Str{kStrLineskiplimit}); break;
  case hsize_code: print_esc(Str{kStrHsize}); break;
  case vsize_code: print_esc(Str{kStrVsize}); break;
  case max_depth_code: print_esc(Str{kStrMaxdepth}); break;
  case split_max_depth_code: print_esc(Str{kStrSplitmaxdepth}); break;
  case box_max_depth_code: print_esc(Str{kStrBoxmaxdepth}); break;
  case hfuzz_code: print_esc(Str{kStrHfuzz}); break;
  case vfuzz_code: print_esc(Str{kStrVfuzz}); break;
  case delimiter_shortfall_code: print_esc(Str{kStrDelimitershortfall}); break;
  case null_delimiter_space_code: print_esc(Str{kStrNulldelimiterspace}); break;
  case script_space_code: print_esc(Str{kStrScriptspace}); break;
  case pre_display_size_code: print_esc(Str{kStrPredisplaysize}); break;
  case display_width_code: print_esc(Str{kStrDisplaywidth}); break;
  case display_indent_code: print_esc(Str{kStrDisplayindent}); break;
  case overfull_rule_code: print_esc(Str{kStrOverfullrule}); break;
  case hang_indent_code: print_esc(Str{kStrHangindent}); break;
  case h_offset_code: print_esc(Str{kStrHoffset}); break;
  case v_offset_code: print_esc(Str{kStrVoffset}); break;
  case emergency_stretch_code: print_esc(Str{kStrEmergencystretch}); break;
  default:
    if (hxc::String const* name = nameOfNumber(_dimensionCodes, n)) {
      printExtensionName(*name);
    } else {
      print(Str{kStrUnknownDimenParameter});
    }
    break;
  }
}

// Covers ordinary glue and the three math glue parameters in one numbering. Unlike the integer and
// dimension versions it asks no host table, so a number without a case is always printed as
// unknown.
void HXTexCore::print_skip_param(int32_t n) {
  switch (n) {
  case line_skip_code: print_esc(Str{kStrLineskip}); break;
  case baseline_skip_code: print_esc(Str{kStrBaselineskip}); break;
  case par_skip_code: print_esc(Str{kStrParskip}); break;
  case above_display_skip_code: print_esc(Str{kStrAbovedisplayskip}); break;
  case below_display_skip_code: print_esc(Str{kStrBelowdisplayskip}); break;
  case above_display_short_skip_code: print_esc(Str{kStrAbovedisplayshortskip}); break;
  case below_display_short_skip_code: print_esc(Str{kStrBelowdisplayshortskip}); break;
  case left_skip_code: print_esc(Str{kStrLeftskip}); break;
  case right_skip_code: print_esc(Str{kStrRightskip}); break;
  case top_skip_code: print_esc(Str{kStrTopskip}); break;
  case split_top_skip_code: print_esc(Str{kStrSplittopskip}); break;
  case tab_skip_code: print_esc(Str{kStrTabskip}); break;
  case space_skip_code: print_esc(Str{kStrSpaceskip}); break;
  case xspace_skip_code: print_esc(Str{kStrXspaceskip}); break;
  case par_fill_skip_code: print_esc(Str{kStrParfillskip}); break;
  case thin_mu_skip_code: print_esc(Str{kStrThinmuskip}); break;
  case med_mu_skip_code: print_esc(Str{kStrMedmuskip}); break;
  case thick_mu_skip_code: print_esc(Str{kStrThickmuskip}); break;
  default: print(Str{kStrUnknownGlueParameter}); break;
  }
}

// A mode is a signed number: the sign picks the outer or the inner variant and the size picks the
// family. Families are max_command + 1 apart, so the division drops the remainder: m = 1 gives 0
// (vertical), and m = max_command + 2 gives 1 (horizontal).
void HXTexCore::print_mode(int32_t m) {
  if (m > 0) {
    switch (m / (max_command + 1)) {
    case 0: print(Str{kStrVertical}); break;
    case 1: print(Str{kStrHorizontal}); break;
    case 2: print(Str{kStrDisplayMath}); break;
    default: break;
    }
  } else if (m == 0) {
    print(Str{kStrNo});
  } else {
    // The value is negated before dividing so that the quotients are again 0, 1 and 2; dividing m
    // itself would give 0, -1 and -2. For example m = -1 gives 0, internal vertical.
    switch ((-m) / (max_command + 1)) {
    case 0: print(Str{kStrInternalVertical}); break;
    case 1: print(Str{kStrRestrictedHorizontal}); break;
    case 2: print(Str{kStrMath}); break;
    default: break;
    }
  }
  // Shared by all branches, so a quotient above 2 still prints this word, with no mode name before
  // it.
  print(Str{kStrSpModeSp});
}

// Describes the group held in cur_group, cur_level and save_ptr, which must all belong to the same
// group. A caller that walks outward has to set all three before each call, or the kind, level and
// line will not match.
void HXTexCore::print_group(bool e) {
  int32_t const group = st().cur_group;
  switch (group) {
  // Returns at once, since the outermost level gets neither a level number nor a starting line.
  case bottom_level: print(Str{kStrBottomLevel}); return;
  case simple_group:
  case semi_simple_group:
    // Related groups share a stem: the prefix is printed first for the special kind, then the
    // common word for both.
    if (group == semi_simple_group) {
      print(Str{kStrSemi});
    }
    print(Str{kStrSimple});
    break;
  case hbox_group:
  case adjusted_hbox_group:
    if (group == adjusted_hbox_group) {
      print(Str{kStrAdjusted});
    }
    print(Str{kStrHbox});
    break;
  case vbox_group: print(Str{kStrVbox}); break;
  case vtop_group: print(Str{kStrVtop}); break;
  case align_group:
  case no_align_group:
    if (group == no_align_group) {
      print(Str{kStrNoSp});
    }
    print(Str{kStrAlign});
    break;
  case output_group: print(Str{kStrOutput}); break;
  case disc_group: print(Str{kStrDisc}); break;
  case insert_group: print(Str{kStrInsert}); break;
  case vcenter_group: print(Str{kStrVcenter}); break;
  case math_group:
  case math_choice_group:
  case math_shift_group:
  case math_left_group:
    // Here the common word comes first and the variant follows as a suffix; a plain math_group
    // gets no suffix.
    print(Str{kStrMath});
    if (group == math_choice_group) {
      print(Str{kStrChoice});
    } else if (group == math_shift_group) {
      print(Str{kStrShift});
    } else if (group == math_left_group) {
      print(Str{kStrSpLeft});
    }
    break;
  // A group code without a case prints no kind, but its level and line still follow.
  default: break;
  }
  print(Str{kStrGroupLevel});
  print_int(st().cur_level);
  print_char(')');
  // The line the group began on sits just below its boundary word (saved there in extended
  // mode), at save_ptr - 1: the callers point save_ptr at the boundary of the group they show,
  // which for \showgroups and the file warnings walks down to the outer groups while
  // cur_boundary stays at the innermost. The bottom of the stack has none.
  int32_t const boundary = st().save_ptr;
  // The test for a positive boundary comes first, so boundary - 1 is never negative when it is
  // cast to an unsigned size. With save_ptr = 0 the index would be -1; the test fails, nothing is
  // read and line becomes 0.
  bool const onStack =
      boundary > 0 && static_cast<size_t>(boundary - 1) < _state->save_stack.size();
  int32_t const line = onStack ? save_stack(boundary - 1).cint : 0;
  if (line != 0) {
    if (e) {
      print(Str{kStrEnteredAtLine});
    } else {
      print(Str{kStrAtLineSp});
    }
    print_int(line);
  }
}

// Styles come in pairs, a normal one and its cramped form, and halving maps both to one name: 2
// and 3 give 1, text style, while 6 and 7 give 3. From 8 upward the style is unknown.
void HXTexCore::print_style(int32_t c) {
  switch (c / 2) {
  case 0: print_esc(Str{kStrDisplaystyle}); break;
  case 1: print_esc(Str{kStrTextstyle}); break;
  case 2: print_esc(Str{kStrScriptstyle}); break;
  case 3: print_esc(Str{kStrScriptscriptstyle}); break;
  default: print(Str{kStrUnknownStyle}); break;
  }
}

void HXTexCore::print_meaning() {
  print_cmd_chr(st().cur_cmd, st().cur_chr);
  // Relies on the order of the command codes: those from call upward carry a token list in
  // cur_chr, which is shown on a new line after the colon. Renumbering commands across this limit
  // would pass a plain value to token_show as a list.
  if (st().cur_cmd >= call) {
    print_char(':');
    print_ln();
    token_show(st().cur_chr);
  } else if (st().cur_cmd == top_bot_mark && st().cur_chr < marks_code) {
    print_char(':');
    print_ln();
    token_show(st().cur_mark[st().cur_chr]);
  }
}

} // namespace hxt
