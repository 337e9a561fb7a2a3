// HXTexCore::print_cmd_chr: the name of a primitive from its command code and modifier, as
// \show, \meaning, the traces and the error messages print it. The names are TeX's and e-TeX's;
// the host's extension commands under last_item and convert print their own names.
//
// Runs on the run thread; reads the extension tables, which are fixed after engine assembly.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/ReadonlyCommand.h"

namespace hxt {

namespace {
using Str = HXTexCore::BuiltinString;
} // namespace

// The e-TeX names of last_item; the host's read-only commands were found before this is asked.
void HXTexCore::printLastItemName(int32_t chr_code) {
  // The default names \badness for every code not listed, so a code added to last_item without a
  // case here would be shown under that name instead of failing visibly.
  switch (chr_code) {
  case int_val: print_esc(Str{kStrLastpenalty}); break;
  case dimen_val: print_esc(Str{kStrLastkern}); break;
  case glue_val: print_esc(Str{kStrLastskip}); break;
  case last_node_type_code: print_esc(Str{kStrLastnodetype}); break;
  case input_line_no_code: print_esc(Str{kStrInputlineno}); break;
  case eTeX_version_code: print_esc(Str{kStrETeXversion}); break;
  case current_group_level_code: print_esc(Str{kStrCurrentgrouplevel}); break;
  case current_group_type_code: print_esc(Str{kStrCurrentgrouptype}); break;
  case current_if_level_code: print_esc(Str{kStrCurrentiflevel}); break;
  case current_if_type_code: print_esc(Str{kStrCurrentiftype}); break;
  case current_if_branch_code: print_esc(Str{kStrCurrentifbranch}); break;
  case glue_stretch_order_code: print_esc(Str{kStrGluestretchorder}); break;
  case glue_shrink_order_code: print_esc(Str{kStrGlueshrinkorder}); break;
  case font_char_wd_code: print_esc(Str{kStrFontcharwd}); break;
  case font_char_ht_code: print_esc(Str{kStrFontcharht}); break;
  case font_char_dp_code: print_esc(Str{kStrFontchardp}); break;
  case font_char_ic_code: print_esc(Str{kStrFontcharic}); break;
  case par_shape_length_code: print_esc(Str{kStrParshapelength}); break;
  case par_shape_indent_code: print_esc(Str{kStrParshapeindent}); break;
  case par_shape_dimen_code: print_esc(Str{kStrParshapedimen}); break;
  case glue_stretch_code: print_esc(Str{kStrGluestretch}); break;
  case glue_shrink_code: print_esc(Str{kStrGlueshrink}); break;
  case mu_to_glue_code: print_esc(Str{kStrMutoglue}); break;
  case glue_to_mu_code: print_esc(Str{kStrGluetomu}); break;
  // The expression primitives sit side by side in the order of the value types: the code is
  // eTeX_expr plus the distance of the result type from int_val. With int_val itself the distance
  // is zero, which gives \numexpr at eTeX_expr; dimen_val gives \dimexpr, and so on.
  case eTeX_expr - int_val + int_val: print_esc(Str{kStrNumexpr}); break;
  case eTeX_expr - int_val + dimen_val: print_esc(Str{kStrDimexpr}); break;
  case eTeX_expr - int_val + glue_val: print_esc(Str{kStrGlueexpr}); break;
  case eTeX_expr - int_val + mu_val: print_esc(Str{kStrMuexpr}); break;
  default: print_esc(Str{kStrBadness}); break;
  }
}

// Counterpart of print_esc for a name that is held as a host string and not as one of the engine's
// numbered strings: it writes the current escape character itself and then the text.
void HXTexCore::printExtensionName(hxc::String const& name) {
  int32_t const c = escape_char();
  // \escapechar may hold any integer. A negative value, or one that reaches the numbers of the
  // builtin strings, prints no escape character: with \escapechar=-1 the name stands alone, with
  // 92 a backslash precedes it. Without the upper bound print would take the number for a builtin
  // string and print its text.
  if (c >= 0 && c < firstBuiltinString()) {
    print(c);
  }
  printString(name);
}

// The commands that take a character: the text, then the character as a one-character string.
void HXTexCore::printCharacterCommand(int32_t text, int32_t chr_code) {
  // Both arguments are string numbers. A character code doubles as the number of its own
  // one-character string, so the same print serves the text and the character.
  print(text);
  print(chr_code);
}

// Finds the name by a chain of three switches: a command without a case here goes to
// printCmdChrOfAssignments, and from there to printCmdChrOfExpandables, whose default reports an
// unknown code. \advance, for example, is named by the second. In most cases the last alternative
// is a default, so an unexpected modifier prints that name rather than an error.
void HXTexCore::print_cmd_chr(int32_t cmd, int32_t chr_code) {
  // The kStr constants are indices of builtin strings, not string numbers; builtin turns one into
  // the number that printCharacterCommand expects.
  auto chr_cmd = [&](int32_t text) { printCharacterCommand(builtin(Str{text}), chr_code); };
  switch (cmd) {
  case left_brace: chr_cmd(kStrBeginGroupCharacter); break;
  case right_brace: chr_cmd(kStrEndGroupCharacter); break;
  case math_shift: chr_cmd(kStrMathShiftCharacter); break;
  case mac_param: chr_cmd(kStrMacroParameterCharacter); break;
  case sup_mark: chr_cmd(kStrSuperscriptCharacter); break;
  case sub_mark: chr_cmd(kStrSubscriptCharacter); break;
  // This command has no primitive that a user could type, so its description is printed without an
  // escape character.
  case endv: print(Str{kStrEndOfAlignmentTemplate}); break;
  case spacer: chr_cmd(kStrBlankSpace); break;
  case letter: chr_cmd(kStrTheLetter); break;
  case other_char: chr_cmd(kStrTheCharacter); break;
  case tab_mark:
    // \span shares its command code with the alignment tab characters. Its modifier has to be
    // recognised first, or it would be printed as if it were a character code.
    if (chr_code == spanCode()) {
      print_esc(Str{kStrSpan});
    } else {
      chr_cmd(kStrAlignmentTabCharacter);
    }
    break;
  case car_ret:
    if (chr_code == crCode()) {
      print_esc(Str{kStrCr});
    } else {
      print_esc(Str{kStrCrcr});
    }
    break;
  case relax: print_esc(Str{kStrRelax}); break;
  case par_end: print_esc(Str{kStrPar}); break;
  case stop:
    if (chr_code == 1) {
      print_esc(Str{kStrDump});
    } else {
      print_esc(Str{kStrEnd});
    }
    break;
  case delim_num: print_esc(Str{kStrDelimiter}); break;
  case char_num: print_esc(Str{kStrChar}); break;
  case math_char_num: print_esc(Str{kStrMathchar}); break;
  case mark:
    print_esc(Str{kStrMark});
    // \marks is the same command as \mark with a positive modifier, so the plural is made by
    // adding the letter to the name.
    if (chr_code > 0) {
      print_char('s');
    }
    break;
  case xray:
    switch (chr_code) {
    case show_box_code: print_esc(Str{kStrShowbox}); break;
    case show_the_code: print_esc(Str{kStrShowthe}); break;
    case show_lists_code: print_esc(Str{kStrShowlists}); break;
    case show_groups: print_esc(Str{kStrShowgroups}); break;
    case show_tokens: print_esc(Str{kStrShowtokens}); break;
    case show_ifs: print_esc(Str{kStrShowifs}); break;
    default: print_esc(Str{kStrShow}); break;
    }
    break;
  case make_box:
    switch (chr_code) {
    case box_code: print_esc(Str{kStrBox}); break;
    case copy_code: print_esc(Str{kStrCopy}); break;
    case last_box_code: print_esc(Str{kStrLastbox}); break;
    case vsplit_code: print_esc(Str{kStrVsplit}); break;
    case vtop_code: print_esc(Str{kStrVtop}); break;
    // The modifier of a box constructor is vtop_code plus the mode inside the box. Vertical mode
    // gives \vbox; \hbox is coded the same way with horizontal mode and is reached through the
    // default.
    case vtop_code + vmode: print_esc(Str{kStrVbox}); break;
    default: print_esc(Str{kStrHbox}); break;
    }
    break;
  case hmove:
    // The modifier 1 marks the shift in the negative direction: left here, and up for \raise under
    // vmove.
    if (chr_code == 1) {
      print_esc(Str{kStrMoveleft});
    } else {
      print_esc(Str{kStrMoveright});
    }
    break;
  case vmove:
    if (chr_code == 1) {
      print_esc(Str{kStrRaise});
    } else {
      print_esc(Str{kStrLower});
    }
    break;
  case un_hbox:
    if (chr_code == copy_code) {
      print_esc(Str{kStrUnhcopy});
    } else {
      print_esc(Str{kStrUnhbox});
    }
    break;
  case un_vbox:
    // The modifiers are those of make_box with another meaning: last_box_code is \lastbox there
    // and \pagediscards here, vsplit_code is \vsplit there and \splitdiscards here. A modifier can
    // therefore be read only together with its command.
    switch (chr_code) {
    case copy_code: print_esc(Str{kStrUnvcopy}); break;
    case last_box_code: print_esc(Str{kStrPagediscards}); break;
    case vsplit_code: print_esc(Str{kStrSplitdiscards}); break;
    default: print_esc(Str{kStrUnvbox}); break;
    }
    break;
  case remove_item:
    // The modifier is the type of the node that the command removes from the end of the list; a
    // penalty is the remaining case.
    if (chr_code == glue_node) {
      print_esc(Str{kStrUnskip});
    } else if (chr_code == kern_node) {
      print_esc(Str{kStrUnkern});
    } else {
      print_esc(Str{kStrUnpenalty});
    }
    break;
  case hskip:
    switch (chr_code) {
    case skip_code: print_esc(Str{kStrHskip}); break;
    case fil_code: print_esc(Str{kStrHfil}); break;
    case fill_code: print_esc(Str{kStrHfill}); break;
    case ss_code: print_esc(Str{kStrHss}); break;
    default: print_esc(Str{kStrHfilneg}); break;
    }
    break;
  case vskip:
    switch (chr_code) {
    case skip_code: print_esc(Str{kStrVskip}); break;
    case fil_code: print_esc(Str{kStrVfil}); break;
    case fill_code: print_esc(Str{kStrVfill}); break;
    case ss_code: print_esc(Str{kStrVss}); break;
    default: print_esc(Str{kStrVfilneg}); break;
    }
    break;
  case mskip: print_esc(Str{kStrMskip}); break;
  case kern: print_esc(Str{kStrKern}); break;
  case mkern: print_esc(Str{kStrMkern}); break;
  case leader_ship:
    // \shipout belongs to the same command as the three kinds of leaders and is recognised by
    // being none of them.
    if (chr_code == a_leaders) {
      print_esc(Str{kStrLeaders});
    } else if (chr_code == c_leaders) {
      print_esc(Str{kStrCleaders});
    } else if (chr_code == x_leaders) {
      print_esc(Str{kStrXleaders});
    } else {
      print_esc(Str{kStrShipout});
    }
    break;
  case halign: print_esc(Str{kStrHalign}); break;
  case valign:
    // The text direction primitives share the command code of \valign. Modifier 0 is the alignment
    // itself, the others are the begin and end marks of left-to-right and right-to-left text.
    switch (chr_code) {
    case 0: print_esc(Str{kStrValign}); break;
    case begin_L_code: print_esc(Str{kStrBeginL}); break;
    case end_L_code: print_esc(Str{kStrEndL}); break;
    case begin_R_code: print_esc(Str{kStrBeginR}); break;
    default: print_esc(Str{kStrEndR}); break;
    }
    break;
  case no_align: print_esc(Str{kStrNoalign}); break;
  case vrule: print_esc(Str{kStrVrule}); break;
  case hrule: print_esc(Str{kStrHrule}); break;
  case insert: print_esc(Str{kStrInsert}); break;
  case vadjust: print_esc(Str{kStrVadjust}); break;
  case ignore_spaces: print_esc(Str{kStrIgnorespaces}); break;
  case after_assignment: print_esc(Str{kStrAfterassignment}); break;
  case after_group: print_esc(Str{kStrAftergroup}); break;
  case break_penalty: print_esc(Str{kStrPenalty}); break;
  case start_par:
    if (chr_code == 0) {
      print_esc(Str{kStrNoindent});
    } else {
      print_esc(Str{kStrIndent});
    }
    break;
  // A control symbol needs no builtin string: the code of the character is itself the string
  // number, so this prints the escape character and a slash. The discretionary hyphen and the
  // control space below work the same way.
  case ital_corr: print_esc(int32_t{'/'}); break;
  case accent: print_esc(Str{kStrAccent}); break;
  case math_accent: print_esc(Str{kStrMathaccent}); break;
  case discretionary:
    if (chr_code == 1) {
      print_esc(int32_t{'-'});
    } else {
      print_esc(Str{kStrDiscretionary});
    }
    break;
  case eq_no:
    if (chr_code == 1) {
      print_esc(Str{kStrLeqno});
    } else {
      print_esc(Str{kStrEqno});
    }
    break;
  case left_right:
    // The modifier is the type of the noad that the delimiter starts, with \right as the remaining
    // case.
    if (chr_code == left_noad) {
      print_esc(Str{kStrLeft});
    } else if (chr_code == middle_noad) {
      print_esc(Str{kStrMiddle});
    } else {
      print_esc(Str{kStrRight});
    }
    break;
  case math_comp:
    switch (chr_code) {
    case ord_noad: print_esc(Str{kStrMathord}); break;
    case op_noad: print_esc(Str{kStrMathop}); break;
    case bin_noad: print_esc(Str{kStrMathbin}); break;
    case rel_noad: print_esc(Str{kStrMathrel}); break;
    case open_noad: print_esc(Str{kStrMathopen}); break;
    case close_noad: print_esc(Str{kStrMathclose}); break;
    case punct_noad: print_esc(Str{kStrMathpunct}); break;
    case inner_noad: print_esc(Str{kStrMathinner}); break;
    case under_noad: print_esc(Str{kStrUnderline}); break;
    default: print_esc(Str{kStrOverline}); break;
    }
    break;
  case limit_switch:
    if (chr_code == limits) {
      print_esc(Str{kStrLimits});
    } else if (chr_code == no_limits) {
      print_esc(Str{kStrNolimits});
    } else {
      print_esc(Str{kStrDisplaylimits});
    }
    break;
  case above:
    // The forms with delimiters are the plain codes raised by delimited_code, so \overwithdelims
    // is delimited_code + over_code. Plain \above has no label and takes the default.
    switch (chr_code) {
    case over_code: print_esc(Str{kStrOver}); break;
    case atop_code: print_esc(Str{kStrAtop}); break;
    case delimited_code + above_code: print_esc(Str{kStrAbovewithdelims}); break;
    case delimited_code + over_code: print_esc(Str{kStrOverwithdelims}); break;
    case delimited_code + atop_code: print_esc(Str{kStrAtopwithdelims}); break;
    default: print_esc(Str{kStrAbove}); break;
    }
    break;
  case math_style: print_style(chr_code); break;
  case math_choice: print_esc(Str{kStrMathchoice}); break;
  case non_script: print_esc(Str{kStrNonscript}); break;
  case vcenter: print_esc(Str{kStrVcenter}); break;
  case case_shift:
    // The modifier is the start of the code table that the conversion reads. The same lc_code_base
    // under def_code means \lccode, so again the command decides the name.
    if (chr_code == lc_code_base) {
      print_esc(Str{kStrLowercase});
    } else {
      print_esc(Str{kStrUppercase});
    }
    break;
  case message:
    if (chr_code == 0) {
      print_esc(Str{kStrMessage});
    } else {
      print_esc(Str{kStrErrmessage});
    }
    break;
  case extension:
    switch (chr_code) {
    case open_node: print_esc(Str{kStrOpenout}); break;
    case write_node: print_esc(Str{kStrWrite}); break;
    case close_node: print_esc(Str{kStrCloseout}); break;
    case special_node: print_esc(Str{kStrSpecial}); break;
    case immediate_code: print_esc(Str{kStrImmediate}); break;
    case set_language_code: print_esc(Str{kStrSetlanguage}); break;
    // No primitive has such a modifier, so the text goes through print, without an escape
    // character.
    default: print(Str{kStrUnknownExtension}); break;
    }
    break;
  case in_stream:
    if (chr_code == 0) {
      print_esc(Str{kStrClosein});
    } else {
      print_esc(Str{kStrOpenin});
    }
    break;
  case begin_group: print_esc(Str{kStrBegingroup}); break;
  case end_group: print_esc(Str{kStrEndgroup}); break;
  case omit: print_esc(Str{kStrOmit}); break;
  case ex_space: print_esc(int32_t{' '}); break;
  case no_boundary: print_esc(Str{kStrNoboundary}); break;
  case radical: print_esc(Str{kStrRadical}); break;
  case end_cs_name: print_esc(Str{kStrEndcsname}); break;
  case char_given:
    // A name defined by \chardef is shown by its value, not by the name: after \chardef\x=65 the
    // meaning of \x is \char"41, since print_hex writes the number in hexadecimal. \mathchardef is
    // treated alike below.
    print_esc(Str{kStrChar});
    print_hex(chr_code);
    break;
  case math_given:
    print_esc(Str{kStrMathchar});
    print_hex(chr_code);
    break;
  case last_item: {
    // The host's table has to be asked first: printLastItemName answers \badness for a code it
    // does not know, so a host command would be given the wrong name. An entry that holds no
    // command object is passed over and the builtin names are tried.
    auto const found = _readonlyCommandsByCode.find(chr_code);
    if (found != _readonlyCommandsByCode.end() && found->second) {
      printExtensionName(found->second->commandName());
    } else {
      printLastItemName(chr_code);
    }
    break;
  }
  case convert: {
    hxc::String name;
    // The host's conversions come first for the same reason as under last_item: the switch below
    // calls an unlisted code \jobname. name is used only when the lookup succeeds, and the break
    // then leaves the switch over cmd.
    if (convertCommandName(chr_code, name)) {
      printExtensionName(name);
      break;
    }
    switch (chr_code) {
    case number_code: print_esc(Str{kStrNumber}); break;
    case roman_numeral_code: print_esc(Str{kStrRomannumeral}); break;
    case string_code: print_esc(Str{kStrString}); break;
    case meaning_code: print_esc(Str{kStrMeaning}); break;
    case font_name_code: print_esc(Str{kStrFontname}); break;
    case eTeX_revision_code: print_esc(Str{kStrETeXrevision}); break;
    default: print_esc(Str{kStrJobname}); break;
    }
    break;
  }
  default: printCmdChrOfAssignments(cmd, chr_code); break;
  }
}

// Commands 71 and above: registers, parameters, definitions, the expandable commands and macros.
void HXTexCore::printCmdChrOfAssignments(int32_t cmd, int32_t chr_code) {
  switch (cmd) {
  case toks_register:
    print_esc(Str{kStrToks});
    // The modifier mem_bot stands for the primitive \toks itself. Any other value points to a
    // sparse array element, in which e-TeX keeps the registers above 255, and print_sa_num
    // recovers the number: after \toksdef\x=300 the output is \toks300.
    if (chr_code != mem_bot) {
      print_sa_num(chr_code);
    }
    break;
  case assign_toks:
    // The modifier is a table address. From toks_base on lie the numbered registers, so toks_base
    // + 5 prints \toks5; lower addresses are the named token parameters, told apart one by one
    // below.
    if (chr_code >= toks_base) {
      print_esc(Str{kStrToks});
      print_int(chr_code - toks_base);
      break;
    }
    switch (chr_code) {
    case output_routine_loc: print_esc(Str{kStrOutput}); break;
    case every_par_loc: print_esc(Str{kStrEverypar}); break;
    case every_math_loc: print_esc(Str{kStrEverymath}); break;
    case every_display_loc: print_esc(Str{kStrEverydisplay}); break;
    case every_hbox_loc: print_esc(Str{kStrEveryhbox}); break;
    case every_vbox_loc: print_esc(Str{kStrEveryvbox}); break;
    case every_job_loc: print_esc(Str{kStrEveryjob}); break;
    case every_cr_loc: print_esc(Str{kStrEverycr}); break;
    case every_eof_loc: print_esc(Str{kStrEveryeof}); break;
    default: print_esc(Str{kStrErrhelp}); break;
    }
    break;
  case assign_int:
    // Integer parameters lie below count_base and are named by their distance from int_base. From
    // count_base on the distance is the register number: count_base + 7 prints \count7.
    if (chr_code < count_base) {
      print_param(chr_code - int_base);
    } else {
      print_esc(Str{kStrCount});
      print_int(chr_code - count_base);
    }
    break;
  case assign_dimen:
    // The same division for dimensions: named parameters below scaled_base, numbered registers
    // from there on, so scaled_base + 3 prints \dimen3.
    if (chr_code < scaled_base) {
      print_length_param(chr_code - dimen_base);
    } else {
      print_esc(Str{kStrDimen});
      print_int(chr_code - scaled_base);
    }
    break;
  case assign_glue:
  case assign_mu_glue:
    // Three regions follow one another: glue parameters, \skip registers, \muskip registers. The
    // address alone tells them apart, so both commands share the code. The tests must go upward:
    // with mu_skip_base tested first, a parameter would come out as \skip with a negative number.
    if (chr_code < skip_base) {
      print_skip_param(chr_code - glue_base);
    } else if (chr_code < mu_skip_base) {
      print_esc(Str{kStrSkip});
      print_int(chr_code - skip_base);
    } else {
      print_esc(Str{kStrMuskip});
      print_int(chr_code - mu_skip_base);
    }
    break;
  case assign_font_dimen: print_esc(Str{kStrFontdimen}); break;
  case assign_font_int:
    if (chr_code == 0) {
      print_esc(Str{kStrHyphenchar});
    } else {
      print_esc(Str{kStrSkewchar});
    }
    break;
  case set_aux:
    // The modifier is the mode in which the quantity exists: \prevdepth belongs to vertical mode,
    // \spacefactor to horizontal mode.
    if (chr_code == vmode) {
      print_esc(Str{kStrPrevdepth});
    } else {
      print_esc(Str{kStrSpacefactor});
    }
    break;
  case set_prev_graf: print_esc(Str{kStrPrevgraf}); break;
  case set_page_dimen:
    // The modifiers are the positions in TeX's record of the page so far: goal, total, four
    // stretch amounts from finite to filll, shrink and, through the default, depth.
    switch (chr_code) {
    case 0: print_esc(Str{kStrPagegoal}); break;
    case 1: print_esc(Str{kStrPagetotal}); break;
    case 2: print_esc(Str{kStrPagestretch}); break;
    case 3: print_esc(Str{kStrPagefilstretch}); break;
    case 4: print_esc(Str{kStrPagefillstretch}); break;
    case 5: print_esc(Str{kStrPagefilllstretch}); break;
    case 6: print_esc(Str{kStrPageshrink}); break;
    default: print_esc(Str{kStrPagedepth}); break;
    }
    break;
  case set_page_int:
    if (chr_code == dead_cycles_code) {
      print_esc(Str{kStrDeadcycles});
    } else if (chr_code == interaction_mode_code) {
      print_esc(Str{kStrInteractionmode});
    } else {
      print_esc(Str{kStrInsertpenalties});
    }
    break;
  case set_box_dimen:
    if (chr_code == width_offset) {
      print_esc(Str{kStrWd});
    } else if (chr_code == height_offset) {
      print_esc(Str{kStrHt});
    } else {
      print_esc(Str{kStrDp});
    }
    break;
  case set_shape:
    // Any other modifier prints nothing, as e-TeX does.
    switch (chr_code) {
    case par_shape_loc: print_esc(Str{kStrParshape}); break;
    case inter_line_penalties_loc: print_esc(Str{kStrInterlinepenalties}); break;
    case club_penalties_loc: print_esc(Str{kStrClubpenalties}); break;
    case widow_penalties_loc: print_esc(Str{kStrWidowpenalties}); break;
    case display_widow_penalties_loc: print_esc(Str{kStrDisplaywidowpenalties}); break;
    default: break;
    }
    break;
  case def_code:
    // The modifier is the start of the code table that the assignment changes; \delcode is what
    // remains when no other table matches.
    if (chr_code == cat_code_base) {
      print_esc(Str{kStrCatcode});
    } else if (chr_code == math_code_base) {
      print_esc(Str{kStrMathcode});
    } else if (chr_code == lc_code_base) {
      print_esc(Str{kStrLccode});
    } else if (chr_code == uc_code_base) {
      print_esc(Str{kStrUccode});
    } else if (chr_code == sf_code_base) {
      print_esc(Str{kStrSfcode});
    } else {
      print_esc(Str{kStrDelcode});
    }
    break;
  // The distance from math_font_base carries the size, from which print_size chooses among
  // \textfont, \scriptfont and \scriptscriptfont.
  case def_family: print_size(chr_code - math_font_base); break;
  case set_font: printFontSelection(chr_code); break;
  case def_font: print_esc(Str{kStrFont}); break;
  case register_cmd: {
    int32_t kind = 0;
    int32_t element = null;
    // The modifier has two forms. Between mem_bot and lo_mem_stat_max it is mem_bot plus the kind
    // and stands for a primitive such as \dimen. Outside that range it points to a sparse array
    // element, whose index holds the kind above its low four bits: an index of 35 gives 35 / 16 =
    // 2. Only the second form sets element.
    if (chr_code < mem_bot || chr_code > lo_mem_stat_max) {
      kind = sa_index(chr_code) / 16;
      element = chr_code;
    } else {
      kind = chr_code - mem_bot;
    }
    if (kind == int_val) {
      print_esc(Str{kStrCount});
    } else if (kind == dimen_val) {
      print_esc(Str{kStrDimen});
    } else if (kind == glue_val) {
      print_esc(Str{kStrSkip});
    } else {
      print_esc(Str{kStrMuskip});
    }
    // A null element means the bare primitive, which has no register number; otherwise the number
    // of the element follows the name, as in \count300.
    if (element != null) {
      print_sa_num(element);
    }
    break;
  }
  case advance: print_esc(Str{kStrAdvance}); break;
  case multiply: print_esc(Str{kStrMultiply}); break;
  case divide: print_esc(Str{kStrDivide}); break;
  case prefix:
    if (chr_code == long_prefix) {
      print_esc(Str{kStrLong});
    } else if (chr_code == outer_prefix) {
      print_esc(Str{kStrOuter});
    } else if (chr_code == protected_prefix) {
      print_esc(Str{kStrProtected});
    } else {
      print_esc(Str{kStrGlobal});
    }
    break;
  case let:
    if (chr_code == normal) {
      print_esc(Str{kStrLet});
    } else {
      print_esc(Str{kStrFuturelet});
    }
    break;
  case shorthand_def:
    switch (chr_code) {
    case char_def_code: print_esc(Str{kStrChardef}); break;
    case math_char_def_code: print_esc(Str{kStrMathchardef}); break;
    case count_def_code: print_esc(Str{kStrCountdef}); break;
    case dimen_def_code: print_esc(Str{kStrDimendef}); break;
    case skip_def_code: print_esc(Str{kStrSkipdef}); break;
    case mu_skip_def_code: print_esc(Str{kStrMuskipdef}); break;
    default: print_esc(Str{kStrToksdef}); break;
    }
    break;
  case read_to_cs:
    if (chr_code == 0) {
      print_esc(Str{kStrRead});
    } else {
      print_esc(Str{kStrReadline});
    }
    break;
  case def:
    // The modifier joins two choices: 1 makes the definition global and 2 expands its body. So 3 =
    // 1 + 2 is \xdef, the default here.
    switch (chr_code) {
    case 0: print_esc(Str{kStrDef}); break;
    case 1: print_esc(Str{kStrGdef}); break;
    case 2: print_esc(Str{kStrEdef}); break;
    default: print_esc(Str{kStrXdef}); break;
    }
    break;
  case set_box: print_esc(Str{kStrSetbox}); break;
  case hyph_data:
    if (chr_code == patterns_code) {
      print_esc(Str{kStrPatterns});
    } else {
      print_esc(Str{kStrHyphenation});
    }
    break;
  case set_interaction:
    switch (chr_code) {
    case batch_mode: print_esc(Str{kStrBatchmode}); break;
    case nonstop_mode: print_esc(Str{kStrNonstopmode}); break;
    case scroll_mode: print_esc(Str{kStrScrollmode}); break;
    default: print_esc(Str{kStrErrorstopmode}); break;
    }
    break;
  default: printCmdChrOfExpandables(cmd, chr_code); break;
  }
}

// Last link of the chain, reached when neither of the two switches before it has a case for cmd.
// It covers what expansion handles, and macros, which are described by their prefixes because they
// have no primitive name.
void HXTexCore::printCmdChrOfExpandables(int32_t cmd, int32_t chr_code) {
  switch (cmd) {
  case undefined_cs: print(Str{kStrUndefined}); break;
  case expand_after:
    if (chr_code == 0) {
      print_esc(Str{kStrExpandafter});
    } else {
      print_esc(Str{kStrUnless});
    }
    break;
  case no_expand: print_esc(Str{kStrNoexpand}); break;
  case input:
    if (chr_code == input_code) {
      print_esc(Str{kStrInput});
    } else if (chr_code == scantokens_code) {
      print_esc(Str{kStrScantokens});
    } else {
      print_esc(Str{kStrEndinput});
    }
    break;
  case if_test:
    if (chr_code >= unless_code) {
      print_esc(Str{kStrUnless});
    }
    switch (chr_code % unless_code) {
    case if_cat_code: print_esc(Str{kStrIfcat}); break;
    case if_int_code: print_esc(Str{kStrIfnum}); break;
    case if_dim_code: print_esc(Str{kStrIfdim}); break;
    case if_odd_code: print_esc(Str{kStrIfodd}); break;
    case if_vmode_code: print_esc(Str{kStrIfvmode}); break;
    case if_hmode_code: print_esc(Str{kStrIfhmode}); break;
    case if_mmode_code: print_esc(Str{kStrIfmmode}); break;
    case if_inner_code: print_esc(Str{kStrIfinner}); break;
    case if_void_code: print_esc(Str{kStrIfvoid}); break;
    case if_hbox_code: print_esc(Str{kStrIfhbox}); break;
    case if_vbox_code: print_esc(Str{kStrIfvbox}); break;
    case ifx_code: print_esc(Str{kStrIfx}); break;
    case if_eof_code: print_esc(Str{kStrIfeof}); break;
    case if_true_code: print_esc(Str{kStrIftrue}); break;
    case if_false_code: print_esc(Str{kStrIffalse}); break;
    case if_case_code: print_esc(Str{kStrIfcase}); break;
    case if_def_code: print_esc(Str{kStrIfdefined}); break;
    case if_cs_code: print_esc(Str{kStrIfcsname}); break;
    case if_font_char_code: print_esc(Str{kStrIffontchar}); break;
    case if_in_csname_code: print_esc(Str{kStrIfincsname}); break;
    default: print_esc(Str{kStrIf}); break;
    }
    break;
  case fi_or_else:
    if (chr_code == fi_code) {
      print_esc(Str{kStrFi});
    } else if (chr_code == or_code) {
      print_esc(Str{kStrOr});
    } else {
      print_esc(Str{kStrElse});
    }
    break;
  case cs_name: print_esc(Str{kStrCsname}); break;
  case the:
    if (chr_code == the_code) {
      print_esc(Str{kStrThe});
    } else if (chr_code == unexpanded_code) {
      print_esc(Str{kStrUnexpanded});
    } else if (chr_code == expanded_code) {
      // This name is passed as text instead of a builtin string, so printExtensionName has to
      // supply the escape character. The test must stand before the final else, which would print
      // \detokenize.
      printExtensionName(hxc::String("expanded"));
    } else {
      print_esc(Str{kStrDetokenize});
    }
    break;
  case top_bot_mark:
    switch (chr_code % marks_code) {
    case first_mark_code: print_esc(Str{kStrFirstmark}); break;
    case bot_mark_code: print_esc(Str{kStrBotmark}); break;
    case split_first_mark_code: print_esc(Str{kStrSplitfirstmark}); break;
    case split_bot_mark_code: print_esc(Str{kStrSplitbotmark}); break;
    default: print_esc(Str{kStrTopmark}); break;
    }
    if (chr_code >= marks_code) {
      print_char('s');
    }
    break;
  case call:
  case long_call:
  case outer_call:
  case long_outer_call: {
    // n gathers the prefixes as bits: 1 for \long, 2 for \outer, 4 for \protected. This relies on
    // the four call commands being consecutive in the order of the case labels. A protected long
    // outer macro has n = 3 + 4 = 7, and 7 / 4 = 1, 7 % 2 = 1 and 7 / 2 = 3 are all odd, so all
    // three prefixes are printed.
    int32_t n = cmd - call;
    // Protection is not part of the command code but a marker token at the head of the macro's
    // list. chr_code points to the reference count, so the first token is the node after it. The
    // null test comes first because without a list there is no link to follow.
    if (chr_code != null && info(link(chr_code)) == protected_token) {
      n += 4;
    }
    if ((n / 4) % 2 == 1) {
      print_esc(Str{kStrProtected});
    }
    if (n % 2 == 1) {
      print_esc(Str{kStrLong});
    }
    if ((n / 2) % 2 == 1) {
      print_esc(Str{kStrOuter});
    }
    // The space separates the prefixes from the word that follows; a macro without prefixes gets
    // none.
    if (n > 0) {
      print_char(' ');
    }
    print(Str{kStrMacro});
    break;
  }
  case end_template: print_esc(Str{kStrOuterEndtemplate}); break;
  // End of the whole chain: a command code that none of the three switches knows is reported as
  // such, without an escape character.
  default: print(Str{kStrUnknownCommandCode}); break;
  }
}

// "select font ", the font's name and, when it was loaded at another size, " at " and the size.
void HXTexCore::printFontSelection(int32_t f) {
  print(Str{kStrSelectFont});
  // The range is checked after the opening words are printed, so a font number outside the stack
  // still leaves a readable, shorter message. The negative test precedes the cast, which would
  // turn a negative number into a huge unsigned one.
  if (f < 0 || static_cast<size_t>(f) >= _state->fontStack.size()) {
    return;
  }
  TexFontRecord const& record = _state->fontStack[static_cast<size_t>(f)];
  // slow_print goes through the name character by character, so that unprintable characters in it
  // are shown in TeX's visible notation.
  slow_print(record.font_name);
  // Both sizes are in scaled points, 65536 to the point, and are compared exactly. A 10pt design
  // (655360) loaded at 12pt (786432) adds the size as 12.0; a font at its design size ends after
  // the name.
  if (record.font_size != record.font_dsize) {
    print(Str{kStrSpAtSp});
    print_scaled(record.font_size);
    print(Str{kStrPt});
  }
}

} // namespace hxt
