// HXTexCore's assignment commands: prefixed_command with its prefixes, do_assignments, and the
// definitions of macros, meanings, shorthands, token lists, code tables and shapes.
//
// Threads: used only by the thread that runs the engine's job.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The published program's test whether a prefix flag is already in a.
constexpr bool hasFlag(int32_t a, int32_t flag) { return ((a / flag) % 2) == 1; }

} // namespace

// Runs one assignment command after gathering its prefixes into a, a sum of flags. The low two
// bits, tested by a % 4, stand for \long and \outer; \global and \protected lie above them. A case
// either stores its value here or hands a to a helper. A normal end falls through to the
// \afterassignment step at the bottom, which the early returns bypass.
void HXTexCore::prefixed_command() {
  ntexstate& s = st();
  int32_t a = 0;
  while (s.cur_cmd == prefix) {
    // A repeated prefix must not be added twice, since the sum would then carry into the next flag
    // and turn, say, two \long into one \outer.
    if (!hasFlag(a, s.cur_chr)) {
      a += s.cur_chr;
    }
    do {
      get_x_token();
    } while (s.cur_cmd == spacer || s.cur_cmd == relax);
    // A prefix before a command that takes none is dropped with an error. The command itself goes
    // back to the input and is executed normally.
    if (s.cur_cmd <= max_non_prefixed_command) {
      print_err(BuiltinString{kStrYouCanTUseAPrefixWith});
      print_cmd_chr(s.cur_cmd, s.cur_chr);
      print_char('\'');
      help1(BuiltinString{kStrPretendNoLongOuterGlobal});
      back_error();
      return;
    }
    // The command after a prefix is read here and not by main control, so it has to be traced here
    // to show up at all.
    if (tracing_commands() > 2 && eTeX_ex()) {
      show_cur_cmd_chr();
    }
  }
  // \long, \outer and \protected mean something only for \def and its kin.
  int32_t j = 0;
  // \protected is the highest flag and must be taken off first. From here on a >= global_prefix
  // means exactly that the assignment is global.
  if (a >= protected_prefix) {
    j = protected_token;
    a -= protected_prefix;
  }
  if (s.cur_cmd != def && (a % 4 != 0 || j != 0)) {
    print_err(BuiltinString{kStrYouCanTUse});
    print_esc(BuiltinString{kStrLong});
    print(BuiltinString{kStrQuoteOrBacktick});
    print_esc(BuiltinString{kStrOuter});
    help1(BuiltinString{kStrPretendNoLongOuterHere});
    if (eTeX_ex()) {
      print(BuiltinString{kStrQuoteOrBacktick});
      print_esc(BuiltinString{kStrProtected});
    }
    print(BuiltinString{kStrQuoteWithBacktick});
    print_cmd_chr(s.cur_cmd, s.cur_chr);
    print_char('\'');
    error();
  }
  // \globaldefs overrides the prefixes: a negative value cancels \global, a positive one supplies
  // it where it is absent.
  if (global_defs() != 0) {
    if (global_defs() < 0) {
      if (a >= global_prefix) {
        a -= global_prefix;
      }
    } else if (a < global_prefix) {
      a += global_prefix;
    }
  }

  switch (s.cur_cmd) {
  case set_font:
    pdefine(a, cur_font_loc, data, s.cur_chr);
    break;
  case def: {
    // Odd codes are \gdef and \xdef, which are global by themselves. A negative \globaldefs still
    // wins, and the test on a keeps the flag from being added twice.
    if (s.cur_chr % 2 == 1 && a < global_prefix && global_defs() >= 0) {
      a += global_prefix;
    }
    bool const expanded = s.cur_chr >= 2;
    get_r_token();
    // The name is saved before the body is scanned, because scanning overwrites cur_cs.
    int32_t const p = s.cur_cs;
    static_cast<void>(scan_toks(true, expanded));
    if (j != 0) {
      // \protected: the marker token leads the list, right after the reference count.
      int32_t const q = get_avail();
      info(q) = j;
      link(q) = link(s.def_ref);
      link(s.def_ref) = q;
    }
    // The four macro commands follow call in flag order, so \long\outer\def yields call + 3.
    pdefine(a, p, static_cast<quarterword>(call + (a % 4)), s.def_ref);
    break;
  }
  case let:
    assignLet(a);
    break;
  case shorthand_def:
    assignShorthand(a);
    break;
  case read_to_cs:
    assignReadToCs(a);
    break;
  case toks_register:
  case assign_toks:
    assignToks(a);
    break;
  case assign_int: {
    // cur_chr is the eqtb position to assign. It is copied first because scanning the value
    // replaces cur_chr; the cases below do the same.
    int32_t const p = s.cur_chr;
    scan_optional_equals();
    scan_int();
    pword_define(a, p, s.cur_val);
    break;
  }
  case assign_dimen: {
    int32_t const p = s.cur_chr;
    scan_optional_equals();
    scan_normal_dimen();
    pword_define(a, p, s.cur_val);
    break;
  }
  case assign_glue:
  case assign_mu_glue: {
    int32_t const p = s.cur_chr;
    int32_t const n = s.cur_cmd;
    scan_optional_equals();
    scan_glue(n == assign_mu_glue ? mu_val : glue_val);
    trap_zero_glue();
    pdefine(a, p, glue_ref, s.cur_val);
    break;
  }
  case def_code:
    assignCode(a);
    break;
  case def_family: {
    // cur_chr is the base position for one math size, and the family number, 0 to 15, is added to
    // it.
    int32_t p = s.cur_chr;
    scan_four_bit_int();
    p += s.cur_val;
    scan_optional_equals();
    scan_font_ident();
    pdefine(a, p, data, s.cur_val);
    break;
  }
  case register_cmd:
  case advance:
  case multiply:
  case divide:
    do_register_command(a);
    break;
  case set_box: {
    scan_register_num();
    // The box may be completed long after this command has returned, so its number and whether the
    // assignment is global travel together in one code.
    int32_t const n = (a >= global_prefix ? global_box_flag : box_flag) + s.cur_val;
    scan_optional_equals();
    if (s.set_box_allowed) {
      scan_box(n);
    } else {
      print_err(BuiltinString{kStrImproper});
      print_esc(BuiltinString{kStrSetbox});
      help2(BuiltinString{kStrSorrySetboxIsNotAllowedAfterHalignIn},
            BuiltinString{kStrOrBetweenAccentAndAnAccentedCharacter});
      error();
    }
    break;
  }
  case set_aux:
    alter_aux();
    break;
  case set_prev_graf:
    alter_prev_graf();
    break;
  case set_page_dimen:
    alter_page_so_far();
    break;
  case set_page_int:
    alter_integer();
    break;
  case set_box_dimen:
    alter_box_dimen();
    break;
  case set_shape:
    assignShape(a);
    break;
  case hyph_data:
    // False means that rejected patterns were skipped. Returning here leaves a pending
    // \afterassignment token waiting for the next assignment.
    if (!assignHyphData()) {
      return;
    }
    break;
  case assign_font_dimen:
    assignFontDimen();
    break;
  case assign_font_int:
    assignFontInt();
    break;
  case def_font:
    new_font(a);
    break;
  case set_interaction:
    new_interaction();
    break;
  default:
    confusion(BuiltinString{kStrPrefix});
  }

  // The \afterassignment token is put back to be read next, then cleared so that it is inserted
  // once.
  if (s.after_token != 0) {
    s.cur_tok = s.after_token;
    back_input();
    s.after_token = 0;
  }
}

// Executes assignments until another kind of command turns up, and leaves that command in cur_cmd
// and cur_chr for the caller. \setbox is refused meanwhile through set_box_allowed, which is set
// again after each assignment.
void HXTexCore::do_assignments() {
  ntexstate& s = st();
  for (;;) {
    do {
      get_x_token();
    } while (s.cur_cmd == spacer || s.cur_cmd == relax);
    if (s.cur_cmd <= max_non_prefixed_command) {
      return;
    }
    s.set_box_allowed = false;
    prefixed_command();
    s.set_box_allowed = true;
  }
}

void HXTexCore::assignLet(int32_t a) {
  ntexstate& s = st();
  int32_t const n = s.cur_chr;
  get_r_token();
  int32_t const p = s.cur_cs;
  if (n == 0) {
    // \let: blanks, one optional "=", and one blank after it.
    do {
      get_token();
    } while (s.cur_cmd == spacer);
    // In \let\x= = the first equals sign and the blank after it are skipped, and the second equals
    // sign supplies the meaning.
    if (s.cur_tok == other_token + '=') {
      get_token();
      if (s.cur_cmd == spacer) {
        get_token();
      }
    }
  } else {
    // \futurelet: the meaning of the second token ahead; both go back in order.
    get_token();
    // With \futurelet\x AB, q keeps A while B is read. B goes back first and A second, so A is
    // read first again. cur_cmd and cur_chr still describe B, and that is what \x receives below.
    int32_t const q = s.cur_tok;
    get_token();
    back_input();
    s.cur_tok = q;
    back_input();
  }
  // The new name shares the macro's token list or the sparse register, so the reference count must
  // rise. Otherwise redefining one name could free what the other still uses.
  if (s.cur_cmd >= call) {
    add_token_ref(s.cur_chr);
  } else if ((s.cur_cmd == register_cmd || s.cur_cmd == toks_register) &&
             s.cur_chr >= kRegisterKindLimit) {
    add_sa_ref(s.cur_chr);
  }
  pdefine(a, p, static_cast<quarterword>(s.cur_cmd), s.cur_chr);
}

void HXTexCore::assignShorthand(int32_t a) {
  ntexstate& s = st();
  int32_t const n = s.cur_chr;
  get_r_token();
  int32_t const p = s.cur_cs;
  // Until its value is known the name means \relax, so that \chardef\x=\x reads no macro.
  pdefine(a, p, relax, 256);
  scan_optional_equals();
  switch (n) {
  case char_def_code:
    scan_usv_num();
    pdefine(a, p, char_given, s.cur_val);
    return;
  case math_char_def_code:
    scan_fifteen_bit_int();
    pdefine(a, p, math_given, s.cur_val);
    return;
  default:
    break;
  }
  scan_register_num();
  // Registers 0 to 255 have fixed eqtb positions. Higher ones are sparse elements, created here if
  // absent, and the name then holds a pointer to the element.
  if (s.cur_val > 255) {
    int32_t kind = n - count_def_code; // int_val .. box_val
    // The codes for count, dimen, skip and muskip line up with the value kinds, but \toksdef falls
    // on the place of box_val and has to be moved to tok_val.
    if (kind > mu_val) {
      kind = tok_val;
    }
    find_sa_element(kind, s.cur_val, true);
    // This reference keeps the element alive as long as the name points to it.
    add_sa_ref(s.cur_ptr);
    pdefine(a, p, kind == tok_val ? toks_register : register_cmd, s.cur_ptr);
    return;
  }
  switch (n) {
  case count_def_code:
    pdefine(a, p, assign_int, count_base + s.cur_val);
    break;
  case dimen_def_code:
    pdefine(a, p, assign_dimen, scaled_base + s.cur_val);
    break;
  case skip_def_code:
    pdefine(a, p, assign_glue, skip_base + s.cur_val);
    break;
  case mu_skip_def_code:
    pdefine(a, p, assign_mu_glue, mu_skip_base + s.cur_val);
    break;
  default:
    pdefine(a, p, assign_toks, toks_base + s.cur_val);
    break;
  }
}

void HXTexCore::assignReadToCs(int32_t a) {
  ntexstate& s = st();
  int32_t const j = s.cur_chr;
  scan_int();
  int32_t const n = s.cur_val;
  // A missing "to" is reported, and the command then carries on as if it had been there.
  if (!scan_keyword(BuiltinString{kStrTo})) {
    print_err(BuiltinString{kStrMissingToInserted});
    help2(BuiltinString{kStrYouShouldHaveSaidReadNumberToCs},
          BuiltinString{kStrIMGoingToLookForTheCs});
    error();
  }
  get_r_token();
  int32_t const p = s.cur_cs;
  read_toks(n, p, j);
  // read_toks leaves the finished token list in cur_val, and it is stored as an ordinary macro.
  pdefine(a, p, call, s.cur_val);
}

// Assigns a token list to a register or parameter, either by sharing an existing list or by
// scanning a braced one. The target p is an eqtb position or, when e is true, a pointer to a
// sparse element, and sa_define needs e to tell them apart.
void HXTexCore::assignToks(int32_t a) {
  ntexstate& s = st();
  int32_t q = s.cur_cs;
  // Whether the target is a sparse element rather than an eqtb position.
  bool e = false;
  if (s.cur_cmd == toks_register) {
    // Zero means that \toks itself was used and a number follows. Any other value is a sparse
    // element already bound to a name by \toksdef.
    if (s.cur_chr == 0) {
      scan_register_num();
      if (s.cur_val > 255) {
        find_sa_element(tok_val, s.cur_val, true);
        s.cur_chr = s.cur_ptr;
        e = true;
      } else {
        s.cur_chr = toks_base + s.cur_val;
      }
    } else {
      e = true;
    }
  }
  int32_t const p = s.cur_chr;
  scan_optional_equals();
  do {
    get_x_token();
  } while (s.cur_cmd == spacer || s.cur_cmd == relax);
  if (s.cur_cmd == toks_register || s.cur_cmd == assign_toks) {
    // Another register or parameter: share its list.
    if (s.cur_cmd == assign_toks) {
      q = equiv(s.cur_chr);
    } else if (s.cur_chr != 0) {
      q = sa_ptr(s.cur_chr);
    } else {
      scan_register_num();
      if (s.cur_val < 256) {
        q = equiv(toks_base + s.cur_val);
      } else {
        // Reading a register that does not exist must not create it, so the lookup may give null,
        // which counts as an empty list.
        find_sa_element(tok_val, s.cur_val, false);
        q = s.cur_ptr == null ? null : sa_ptr(s.cur_ptr);
      }
    }
    if (q == null) {
      sa_define(a, e, p, undefined_cs, null);
    } else {
      // Both owners now point to one list, so it gains a reference before it is stored.
      add_token_ref(q);
      sa_define(a, e, p, call, q);
    }
    return;
  }
  back_input();
  // Looking for the value changed cur_cs. The assigning command is restored so that scan_toks can
  // name it if the text runs away.
  s.cur_cs = q;
  // q now becomes the last node of the scanned list, which the \output case needs for appending.
  q = scan_toks(false, false);
  if (link(s.def_ref) == null) {
    // An empty list leaves the register or parameter undefined (its default).
    sa_define(a, e, p, undefined_cs, null);
    free_avail(s.def_ref);
    return;
  }
  // When e is true p is a memory pointer that could happen to equal this position, hence the
  // second test.
  if (p == output_routine_loc && !e) {
    // \output is kept in braces, so that its end is seen as the end of a group.
    link(q) = get_avail();
    q = link(q);
    info(q) = right_brace_token + '}';
    q = get_avail();
    info(q) = left_brace_token + '{';
    link(q) = link(s.def_ref);
    link(s.def_ref) = q;
  }
  sa_define(a, e, p, call, s.def_ref);
}

void HXTexCore::assignCode(int32_t a) {
  ntexstate& s = st();
  int32_t const base = s.cur_chr;
  int32_t n = 0; // the largest legal value
  if (base == cat_code_base) {
    n = max_char_code;
  } else if (base == math_code_base) {
    // The octal limits are 32768 for math codes, 32767 for space factors and 16777215 for
    // delimiter codes.
    n = 0100000;
  } else if (base == sf_code_base) {
    n = 077777;
  } else if (base == del_code_base) {
    n = 077777777;
  } else {
    n = largestLegalCharacterCode();
  }
  scan_char_num();
  int32_t const p = base + s.cur_val;
  scan_optional_equals();
  scan_int();
  // Negative values are legal for delimiter codes alone, whose positions start at del_code_base:
  // \delcode may be -1, while a \catcode of -1 or 16 is reported and becomes 0.
  if ((s.cur_val < 0 && p < del_code_base) || s.cur_val > n) {
    print_err(BuiltinString{kStrInvalidCode});
    print_int(s.cur_val);
    print(p < del_code_base ? BuiltinString{kStrShouldBeInTheRange0}
                            : BuiltinString{kStrShouldBeAtMost});
    print_int(n);
    help1(BuiltinString{kStrIMGoingToUse0InsteadOf});
    error();
    s.cur_val = 0;
  }
  // Delimiter codes need a full word, so they go through pword_define; the other codes fit the
  // ordinary eqtb form.
  if (p < del_code_base) {
    pdefine(a, p, data, s.cur_val);
  } else {
    pword_define(a, p, s.cur_val);
  }
}

// Reads \parshape or one of the penalty arrays into a node and stores it at q. A count of zero or
// less stores null, which restores the default.
void HXTexCore::assignShape(int32_t a) {
  ntexstate& s = st();
  int32_t const q = s.cur_chr;
  scan_optional_equals();
  scan_int();
  int32_t n = s.cur_val;
  int32_t p = null;
  if (n > 0) {
    // Twice a count near 2^31 does not fit a node size; no such node fits main memory anyway.
    int64_t const words = q > par_shape_loc ? 2 * (int64_t{n} / 2 + 1) + 1 : 2 * int64_t{n} + 1;
    if (words > kMainMemoryCapacity) {
      overflow(BuiltinString{kStrMainMemorySize}, kMainMemoryCapacity);
    }
  }
  if (n <= 0) {
    p = null;
  } else if (q > par_shape_loc) {
    // e-TeX's penalty arrays: the count in word 1, then the penalties; the node's size is kept
    // in the shape form (2 * info + 1 words) that eq_destroy frees.
    n = s.cur_val / 2 + 1;
    p = get_node(2 * n + 1);
    info(p) = n;
    n = s.cur_val;
    mem(p + 1).cint = n;
    for (int32_t j = p + 2; j <= p + n + 1; ++j) {
      scan_int();
      mem(j).cint = s.cur_val;
    }
    // An even count leaves one word over, which is cleared: four penalties fill words 2 to 5 of a
    // 7-word node, and word 6 becomes 0.
    if (n % 2 == 0) {
      mem(p + n + 2).cint = 0;
    }
  } else {
    p = get_node(2 * n + 1);
    info(p) = n;
    for (int32_t j = 1; j <= n; ++j) {
      scan_normal_dimen();
      mem(p + 2 * j - 1).sc = s.cur_val; // indentation
      scan_normal_dimen();
      mem(p + 2 * j).sc = s.cur_val; // width
    }
  }
  pdefine(a, q, shape_ref, p);
}

// Returns false only when \patterns is used outside INITEX. The tokens up to the next right brace
// are then discarded, so that the pattern text is not typeset.
bool HXTexCore::assignHyphData() {
  ntexstate& s = st();
  if (s.cur_chr == patterns_code) {
    if (initexMode()) {
      assignmentsSeamHyphenation(true);
      return true;
    }
    print_err(BuiltinString{kStrPatternsCanBeLoadedOnlyByINITEX});
    help0();
    error();
    do {
      get_token();
    } while (s.cur_cmd != right_brace);
    return false;
  }
  assignmentsSeamHyphenation(false);
  return true;
}

void HXTexCore::assignmentsSeamHyphenation(bool patterns) {
  if (patterns) {
    new_patterns();
  } else {
    new_hyph_exceptions();
  }
}

} // namespace hxt
