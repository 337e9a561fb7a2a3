// show_context: the two-line display of each input level after an error or warning, made by
// pseudo-printing a level into trick_buf and cutting it at the reading position.
//
// Runs on the run thread only. Walks the input stack through cur_input and restores the
// current level before it returns.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {

// The pseudo-printing break: where the reading position falls in what was printed so far.
void setTrickCount(ntexstate& s) {
  s.first_count = s.tally;
  s.trick_count = s.tally + 1 + error_line - half_error_line;
  if (s.trick_count < error_line) {
    s.trick_count = error_line;
  }
}

constexpr int32_t kBreakNotSet = 1000000;

} // namespace

void HXTexCore::show_context() {
  ntexstate& s = st();
  // The bottom level of a run is the terminal's text level. Before the input routines have
  // started (an error while the engine initialises) there is no input to show.
  if (s.input_ptr == 0 && state() == token_list) {
    return;
  }
  std::vector<in_state_record>& stack = _state->input_stack;
  // push_input keeps the entry at input_ptr addressable; a core that never pushed may not
  // have it yet.
  if (stack.size() <= static_cast<size_t>(s.input_ptr)) {
    stack.resize(static_cast<size_t>(s.input_ptr) + 1, in_state_record{});
  }
  s.base_ptr = s.input_ptr;
  stack[static_cast<size_t>(s.base_ptr)] = s.cur_input;
  int32_t nn = -1;
  bool bottomLine = false;
  for (;;) {
    s.cur_input = stack[static_cast<size_t>(s.base_ptr)];
    // Level 0 ends the walk even when it is not a text level, so the walk never leaves the
    // stack.
    if ((state() != token_list && name() > kScannedPseudoFileName) || s.base_ptr == 0) {
      bottomLine = true;
    }
    if (s.base_ptr == s.input_ptr || bottomLine || nn < error_context_lines()) {
      // Backed-up lists that were read completely are left out below the top.
      if (s.base_ptr == s.input_ptr || state() != token_list || token_type() != backed_up ||
          loc() != null) {
        s.tally = 0;
        int32_t const oldSetting = s.selector;
        int32_t l = 0;
        if (state() != token_list) {
          if (name() <= 17) {
            if (terminal_input()) {
              print_nl(BuiltinString{s.base_ptr == 0 ? kStrTerminalContext : kStrInsertContext});
            } else {
              print_nl(BuiltinString{kStrReadContext});
              if (name() == 17) {
                print_char('*');
              } else {
                print_int(name() - 1);
              }
              print_char('>');
            }
          } else {
            print_nl(BuiltinString{kStrLineContext});
            if (index() == s.in_open) {
              print_int(s.line);
            } else {
              // The line of an enclosing file was saved when the next file level opened.
              print_int(inputFileRecord(index() + 1).line_stack);
            }
          }
          print_char(' ');
          l = s.tally;
          s.tally = 0;
          s.selector = pseudo;
          s.trick_count = kBreakNotSet;
          LineInput::Buffer const& buffer = _lineInput->buffer;
          int32_t const j = buffer[static_cast<size_t>(limit())] == end_line_char() ? limit()
                                                                                    : limit() + 1;
          if (j > 0) {
            for (int32_t i = start(); i < j; ++i) {
              if (i == loc()) {
                setTrickCount(s);
              }
              print(buffer[static_cast<size_t>(i)]);
            }
          }
        } else {
          switch (token_type()) {
          case parameter:
            print_nl(BuiltinString{kStrArgumentContext});
            break;
          case u_template:
          case v_template:
            print_nl(BuiltinString{kStrTemplateContext});
            break;
          case backed_up:
            print_nl(BuiltinString{loc() == null ? kStrRecentlyReadContext
                                                 : kStrToBeReadAgainContext});
            break;
          case inserted:
            print_nl(BuiltinString{kStrInsertedTextContext});
            break;
          case macro:
            print_ln();
            print_cs(name());
            break;
          case output_text:
            print_nl(BuiltinString{kStrOutputContext});
            break;
          case every_par_text:
            print_nl(BuiltinString{kStrEveryparContext});
            break;
          case every_math_text:
            print_nl(BuiltinString{kStrEverymathContext});
            break;
          case every_display_text:
            print_nl(BuiltinString{kStrEverydisplayContext});
            break;
          case every_hbox_text:
            print_nl(BuiltinString{kStrEveryhboxContext});
            break;
          case every_vbox_text:
            print_nl(BuiltinString{kStrEveryvboxContext});
            break;
          case every_job_text:
            print_nl(BuiltinString{kStrEveryjobContext});
            break;
          case every_cr_text:
            print_nl(BuiltinString{kStrEverycrContext});
            break;
          case mark_text:
            print_nl(BuiltinString{kStrMarkContext});
            break;
          case every_eof_text:
            print_nl(BuiltinString{kStrEveryeofContext});
            break;
          case write_text:
            print_nl(BuiltinString{kStrWriteContext});
            break;
          default:
            print_nl('?');
            break;
          }
          l = s.tally;
          s.tally = 0;
          s.selector = pseudo;
          s.trick_count = kBreakNotSet;
          // Macros and the higher types start with a reference count, which is not shown.
          show_token_list(token_type() < macro ? start() : link(start()), loc(), 100000);
        }
        s.selector = oldSetting;

        // The two lines: what was read up to the break, then the rest below it.
        if (s.trick_count == kBreakNotSet) {
          setTrickCount(s);
        }
        int32_t const m = (s.tally < s.trick_count ? s.tally : s.trick_count) - s.first_count;
        int32_t p = 0;
        int32_t n = 0;
        if (l + s.first_count <= half_error_line) {
          p = 0;
          n = l + s.first_count;
        } else {
          print(BuiltinString{kStrEllipsis});
          p = l + s.first_count - half_error_line + 3;
          n = half_error_line;
        }
        for (int32_t q = p; q < s.first_count; ++q) {
          print_char(s.trick_buf[q % error_line]);
        }
        print_ln();
        for (int32_t q = 1; q <= n; ++q) {
          print_char(' ');
        }
        p = m + n <= error_line ? s.first_count + m : s.first_count + (error_line - n - 3);
        for (int32_t q = s.first_count; q < p; ++q) {
          print_char(s.trick_buf[q % error_line]);
        }
        if (m + n > error_line) {
          print(BuiltinString{kStrEllipsis});
        }
        ++nn;
      }
    } else if (nn == error_context_lines()) {
      print_nl(BuiltinString{kStrEllipsis});
      ++nn;
    }
    if (bottomLine) {
      break;
    }
    --s.base_ptr;
  }
  s.cur_input = stack[static_cast<size_t>(s.input_ptr)];
}

} // namespace hxt
