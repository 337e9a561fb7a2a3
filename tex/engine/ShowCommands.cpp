// hxt::HXTexCore's \show family (\show, \showbox, \showthe, \showlists, \showgroups,
// \showtokens, \showifs), the display of the open groups, and \message / \errmessage.
//
// Runs on the run thread. The show commands end through error(), which in the modes below
// error-stop neither counts them nor prints help.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// Box specifications saved with a box group: "to" or "spread".
constexpr int32_t kExactly = 0;

} // namespace

// Cases that break have opened a diagnostic, which is closed below before the OK message. \show,
// \showthe and \showtokens print straight away and return, so they must not reach end_diagnostic.
void HXTexCore::show_whatever() {
  ntexstate& s = st();
  switch (s.cur_chr) {
  case show_lists_code:
    begin_diagnostic();
    show_activities();
    break;
  case show_box_code: {
    scan_register_num();
    int32_t const p = fetch_box(s.cur_val);
    begin_diagnostic();
    print_nl(BuiltinString{kStrShowBoxPrefix});
    print_int(s.cur_val);
    print_char('=');
    if (p == null) {
      print(BuiltinString{kStrVoid});
    } else {
      show_box(p);
    }
    break;
  }
  case show_code:
    get_token();
    print_nl(BuiltinString{kStrShowPrefix});
    // cur_cs is zero for a plain character token, which has no name to print before its meaning.
    if (s.cur_cs != 0) {
      sprint_cs(s.cur_cs);
      print_char('=');
    }
    print_meaning();
    showCommonEnding();
    return;
  case show_groups:
    begin_diagnostic();
    show_save_groups();
    break;
  case show_ifs:
    begin_diagnostic();
    print_nl(BuiltinString{kStrEmpty});
    print_ln();
    showOpenConditionals();
    break;
  default: {
    // \showthe and \showtokens
    (void)the_toks();
    print_nl(BuiltinString{kStrShowPrefix});
    token_show(temp_head);
    // the_toks left its tokens on temp_head; showing them does not free them.
    flush_list(link(temp_head));
    showCommonEnding();
    return;
  }
  }
  // The displays that may be long went to the log (and to the terminal only under
  // \tracingonline); the error that follows just says OK.
  end_diagnostic(true);
  print_err(BuiltinString{kStrOK});
  // The hint is meant for the terminal alone, since the log already holds the display, so the
  // selector is narrowed for this one print and then restored.
  if (s.selector == term_and_log && tracing_online() <= 0) {
    s.selector = term_only;
    print(BuiltinString{kStrSeeTheTranscriptFile});
    s.selector = term_and_log;
  }
  showCommonEnding();
}

// The innermost conditional lives in cur_if, if_line and if_limit, while each stack node holds the
// saved values of the one outside it. With two open, level 2 prints from the variables and level 1
// from the first node; the last node's values are loaded but not printed.
void HXTexCore::showOpenConditionals() {
  ntexstate& s = st();
  if (s.cond_ptr == null) {
    print_nl(BuiltinString{kStrHashesSp});
    print(BuiltinString{kStrNoActiveConditionals});
    return;
  }
  int32_t n = 0;
  for (int32_t p = s.cond_ptr; p != null; p = link(p)) {
    ++n;
  }
  int32_t p = s.cond_ptr;
  int32_t t = s.cur_if;
  int32_t l = s.if_line;
  int32_t m = s.if_limit;
  do {
    print_nl(BuiltinString{kStrLevel});
    print_int(n);
    print(BuiltinString{kStrColonSp});
    print_cmd_chr(if_test, t);
    // Only \fi is still awaited, so the \else part is being read.
    if (m == fi_code) {
      print_esc(BuiltinString{kStrElse});
    }
    if (l != 0) {
      print(BuiltinString{kStrEnteredOnLine});
      print_int(l);
    }
    --n;
    t = subtype(p);
    l = if_line_field(p);
    m = type(p);
    p = link(p);
  } while (p != null);
}

void HXTexCore::showCommonEnding() {
  ntexstate& s = st();
  if (s.interaction < error_stop_mode) {
    help0();
    // error() adds one to the count, so taking one off beforehand leaves it unchanged.
    --s.error_count;
  } else if (tracing_online() > 0) {
    help3(BuiltinString{kStrThisIsnTAnErrorMessageIM}, BuiltinString{kStrTypeIShowToShowMoreEG},
          BuiltinString{kStrShowtheCount10Showbox255Showlists});
  } else {
    help5(BuiltinString{kStrThisIsnTAnErrorMessageIM}, BuiltinString{kStrTypeIShowToShowMoreEG},
          BuiltinString{kStrShowtheCount10Showbox255Showlists},
          BuiltinString{kStrAndTypeITracingonline1ShowToShow},
          BuiltinString{kStrListsOnYourTerminalAsWellAsIn});
  }
  error();
}

// Walks outward from the innermost group by really moving save_ptr, cur_level and cur_group,
// because print_group and saved() read them. The true values are kept in v, l and c and must be
// put back at the end.
void HXTexCore::show_save_groups() {
  ntexstate& s = st();
  int32_t p = s.nest_ptr;
  int32_t const v = s.save_ptr;
  quarterword const l = s.cur_level;
  int32_t const c = s.cur_group;
  // With save_ptr at the group's boundary, negative offsets reach what was saved just before the
  // group opened: the size or a count at -2, to or spread at -3, the box context at -4.
  s.save_ptr = s.cur_boundary;
  --s.cur_level;
  // An alignment has two nested align groups. 1 means the next one met is an entry, -1 that it was
  // left through \noalign and shows as \cr, and 0 that it is the alignment itself.
  int32_t a = 1;
  print_nl(BuiltinString{kStrEmpty});
  print_ln();
  for (;;) {
    print_nl(BuiltinString{kStrHashesSp});
    print_group(true);
    if (s.cur_group == bottom_level) {
      break;
    }
    // Passes over paragraph levels, which are not groups. Afterwards m is the mode of the group's
    // list and p the level outside it: for an \hbox in a \vbox at levels 2 and 1, m is -hmode and
    // p is 1.
    int32_t m = 0;
    do {
      m = nestLevel(p).mode_field;
      if (p > 0) {
        --p;
      } else {
        m = vmode;
      }
    } while (m == hmode);
    print(BuiltinString{kStrSpOpenParen});
    // What follows the group's name: the command with its box context and size (boxContext),
    // the command alone with "{" (openBrace), or a text already printed (close only).
    enum class Tail { boxContext, commandWithSize, openBrace, close } tail = Tail::close;
    int32_t name = 0;
    switch (s.cur_group) {
    case simple_group:
      // A simple group opens no list of its own, so p moves back up for the group outside it.
      ++p;
      tail = Tail::openBrace;
      break;
    case hbox_group:
    case adjusted_hbox_group:
      name = builtin(BuiltinString{kStrHbox});
      tail = Tail::boxContext;
      break;
    case vbox_group:
      name = builtin(BuiltinString{kStrVbox});
      tail = Tail::boxContext;
      break;
    case vtop_group:
      name = builtin(BuiltinString{kStrVtop});
      tail = Tail::boxContext;
      break;
    case align_group:
      if (a == 0) {
        name = builtin(BuiltinString{m == -vmode ? kStrHalign : kStrValign});
        a = 1;
        tail = Tail::commandWithSize;
      } else {
        if (a == 1) {
          print(BuiltinString{kStrAlignEntry});
        } else {
          print_esc(BuiltinString{kStrCr});
        }
        // Subtracting a steps p down by one after an entry, but up by one when a is -1, making up
        // for the level shared with \noalign.
        if (p >= a) {
          p -= a;
        }
        a = 0;
      }
      break;
    case no_align_group:
      ++p;
      a = -1;
      print_esc(BuiltinString{kStrNoalign});
      tail = Tail::openBrace;
      break;
    case output_group:
      print_esc(BuiltinString{kStrOutput});
      break;
    case math_group:
      tail = Tail::openBrace;
      break;
    case disc_group:
    case math_choice_group:
      print_esc(BuiltinString{s.cur_group == disc_group ? kStrDiscretionary : kStrMathchoice});
      // saved(-2) counts the finished parts: with 2, two empty pairs are printed and the open
      // brace below stands for the third part.
      for (int32_t i = 1; i <= 3; ++i) {
        if (i <= saved(-2)) {
          print(BuiltinString{kStrEmptyBraces});
        }
      }
      tail = Tail::openBrace;
      break;
    case insert_group:
      if (saved(-2) == 255) {
        print_esc(BuiltinString{kStrVadjust});
      } else {
        print_esc(BuiltinString{kStrInsert});
        print_int(saved(-2));
      }
      tail = Tail::openBrace;
      break;
    case vcenter_group:
      name = builtin(BuiltinString{kStrVcenter});
      tail = Tail::commandWithSize;
      break;
    case semi_simple_group:
      ++p;
      print_esc(BuiltinString{kStrBegingroup});
      break;
    case math_shift_group:
      // Positive mmode is display math and prints two dollar signs. Otherwise, a display directly
      // outside means this formula is an equation number, shown as its command.
      if (m == mmode) {
        print_char('$');
      } else if (nestLevel(p).mode_field == mmode) {
        print_cmd_chr(eq_no, saved(-2));
        break;
      }
      print_char('$');
      break;
    case math_left_group:
      // p already points outside the group, so its own list is at p + 1.
      print_esc(BuiltinString{type(nestLevel(p + 1).eTeX_aux_field) == left_noad ? kStrLeft
                                                                                 : kStrMiddle});
      break;
    default:
      break;
    }
    // The tails fall through in order: a box context is followed by the command and its size, and
    // that by the brace.
    if (tail == Tail::boxContext) {
      showBoxContext(saved(-4), nestLevel(p).mode_field);
      tail = Tail::commandWithSize;
    }
    if (tail == Tail::commandWithSize) {
      print_esc(name);
      // A zero size is not printed, so \hbox to 0pt shows like a plain \hbox.
      if (saved(-2) != 0) {
        print_char(' ');
        print(BuiltinString{saved(-3) == kExactly ? kStrTo : kStrSpread});
        print_scaled(saved(-2));
        print(BuiltinString{kStrPt});
      }
      tail = Tail::openBrace;
    }
    if (tail == Tail::openBrace) {
      print_char('{');
    }
    print_char(')');
    --s.cur_level;
    // The boundary entry holds the enclosing group's code and boundary index; the code must be
    // read before save_ptr moves.
    s.cur_group = save_level(s.save_ptr);
    s.save_ptr = save_index(s.save_ptr);
  }
  s.save_ptr = v;
  s.cur_level = l;
  s.cur_group = c;
}

// One integer encodes what the box was for: zero for nothing, below box_flag a shift in scaled
// points, then \setbox, and from ship_out_flag on \shipout or leaders.
void HXTexCore::showBoxContext(int32_t i, int32_t m) {
  if (i == 0) {
    return;
  }
  if (i < box_flag) {
    // In vertical mode boxes move left or right, in other modes up or down. A shift of -5pt in
    // vertical mode prints as \moveleft5.0pt.
    int32_t const j = (m < 0 ? -m : m) == vmode ? hmove : vmove;
    print_cmd_chr(j, i > 0 ? 0 : 1);
    print_scaled(i < 0 ? -i : i);
    print(BuiltinString{kStrPt});
  } else if (i < ship_out_flag) {
    if (i >= global_box_flag) {
      print_esc(BuiltinString{kStrGlobal});
      // Brings a global assignment into the local range, so global_box_flag + 7 also prints
      // register 7.
      i -= global_box_flag - box_flag;
    }
    print_esc(BuiltinString{kStrSetbox});
    print_int(i - box_flag);
    print_char('=');
  } else {
    print_cmd_chr(leader_ship, i - (leader_flag - a_leaders));
  }
}

void HXTexCore::issue_message() {
  ntexstate& s = st();
  // Kept now because scanning the text overwrites cur_chr.
  int32_t const c = s.cur_chr;
  link(garbage) = scan_toks(false, true);
  int32_t const old_setting = s.selector;
  // The text is printed into the string pool, so its length is known before deciding on a line
  // break.
  s.selector = new_string;
  token_show(s.def_ref);
  s.selector = old_setting;
  flush_list(s.def_ref);
  str_room(1);
  int32_t const text = make_string();
  if (c == 0) {
    if (s.term_offset + length(text) > max_print_line - 2) {
      print_ln();
    } else if (s.term_offset > 0 || s.file_offset > 0) {
      print_char(' ');
    }
    slow_print(text);
    update_terminal();
  } else {
    print_err(BuiltinString{kStrEmpty});
    slow_print(text);
    if (err_help() != null) {
      s.use_err_help = true;
    } else if (s.long_help_seen) {
      help1(BuiltinString{kStrThatWasAnotherErrmessage});
    } else {
      // Below error-stop mode the long help is given once; later messages get the short one.
      if (s.interaction < error_stop_mode) {
        s.long_help_seen = true;
      }
      help4(BuiltinString{kStrThisErrorMessageWasGeneratedByAnErrmessage},
            BuiltinString{kStrCommandSoICanTGiveAnyExplicit},
            BuiltinString{kStrPretendThatYouReHerculePoirotExamineAll},
            BuiltinString{kStrAndDeduceTheTruthByOrderAndMethod});
    }
    error();
    // Reset so that the next error shows its own help, not \errhelp.
    s.use_err_help = false;
  }
  // Removes the newest string, which must still be the text made above.
  flush_string();
}

} // namespace hxt
