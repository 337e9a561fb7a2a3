// hxt::HXTexCore's error procedures: completing an error message with its context and help,
// counting errors, and the fatal exits (capacity overflow, internal confusion, emergency stop,
// internal fatal errors of the engine's own data structures) that end a run.
//
// Runs on the run thread. Leaving a run is hxtexExit's TexExitSignal, caught at the run's exit
// point.
#include <string>

#include "common/core/Streams.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

constexpr int32_t kErrorLimit = 100;

// "TeX capacity exceeded, sorry [" name "=" n "]" and its help, then the end of the run: what
// every overflow does, the capacity's name printed by printName. The selector has been chosen.
template <class PrintName>
[[noreturn]] void reportOverflow(HXTexCore& core, PrintName const& printName, int32_t n) {
  core.print_err(HXTexCore::BuiltinString{kStrTeXCapacityExceededSorry});
  printName();
  core.print_char('=');
  core.print_int(n);
  core.print_char(']');
  core.help2(HXTexCore::BuiltinString{kStrIfYouReallyAbsolutelyNeedMoreCapacity},
             HXTexCore::BuiltinString{kStrYouCanAskAWizardToEnlargeMe});
  core.succumb();
}

} // namespace

void HXTexCore::normalize_selector() {
  ntexstate& s = st();
  s.selector = s.log_opened ? term_and_log : term_only;
  if (s.job_name == 0) {
    open_log_file();
  }
  if (s.interaction == batch_mode) {
    --s.selector;
  }
}

void HXTexCore::error() {
  ntexstate& s = st();
  if (s.history < error_message_issued) {
    s.history = error_message_issued;
  }
  print_char('.');
  show_context();
  if (_haltOnError) {
    s.history = fatal_error_stop;
    jump_out();
  }
  if (s.interaction == error_stop_mode) {
    errorDialogue();
    return;
  }
  ++s.error_count;
  if (s.error_count == kErrorLimit) {
    print_nl(BuiltinString{kStrThatMakes100ErrorsPleaseTryAgain});
    s.history = fatal_error_stop;
    jump_out();
  }
  // The help goes to the log only (it would go there anyway: there is no terminal).
  if (s.interaction > batch_mode) {
    --s.selector;
  }
  if (s.use_err_help) {
    print_ln();
    give_err_help();
  } else {
    while (s.help_ptr > 0) {
      --s.help_ptr;
      print_nl(s.help_line[s.help_ptr]);
    }
  }
  print_ln();
  if (s.interaction > batch_mode) {
    ++s.selector;
  }
  print_ln();
  if (_errorLimit != 0 && ++_runErrors >= _errorLimit) [[unlikely]] {
    stopRunPastErrorLimit();
  }
}

void HXTexCore::help0() { st().help_ptr = 0; }

void HXTexCore::help1(BuiltinString a) {
  st().help_ptr = 1;
  st().help_line[0] = builtin(a);
}

void HXTexCore::help2(BuiltinString a, BuiltinString b) {
  st().help_ptr = 2;
  st().help_line[1] = builtin(a);
  st().help_line[0] = builtin(b);
}

void HXTexCore::help3(BuiltinString a, BuiltinString b, BuiltinString c) {
  st().help_ptr = 3;
  st().help_line[2] = builtin(a);
  st().help_line[1] = builtin(b);
  st().help_line[0] = builtin(c);
}

void HXTexCore::help4(BuiltinString a, BuiltinString b, BuiltinString c, BuiltinString d) {
  st().help_ptr = 4;
  st().help_line[3] = builtin(a);
  st().help_line[2] = builtin(b);
  st().help_line[1] = builtin(c);
  st().help_line[0] = builtin(d);
}

void HXTexCore::help5(BuiltinString a, BuiltinString b, BuiltinString c, BuiltinString d,
                      BuiltinString e) {
  st().help_ptr = 5;
  st().help_line[4] = builtin(a);
  st().help_line[3] = builtin(b);
  st().help_line[2] = builtin(c);
  st().help_line[1] = builtin(d);
  st().help_line[0] = builtin(e);
}

void HXTexCore::help6(BuiltinString a, BuiltinString b, BuiltinString c, BuiltinString d,
                      BuiltinString e, BuiltinString f) {
  st().help_ptr = 6;
  st().help_line[5] = builtin(a);
  st().help_line[4] = builtin(b);
  st().help_line[3] = builtin(c);
  st().help_line[2] = builtin(d);
  st().help_line[1] = builtin(e);
  st().help_line[0] = builtin(f);
}

void HXTexCore::int_error(int32_t n) {
  print(BuiltinString{kStrSpOpenParen});
  print_int(n);
  print_char(')');
  error();
}

void HXTexCore::back_error() {
  bool const okToInterrupt = st().OK_to_interrupt;
  st().OK_to_interrupt = false;
  back_input();
  st().OK_to_interrupt = okToInterrupt;
  error();
}

void HXTexCore::ins_error() {
  bool const okToInterrupt = st().OK_to_interrupt;
  st().OK_to_interrupt = false;
  back_input();
  token_type() = static_cast<int16_t>(inserted);
  st().OK_to_interrupt = okToInterrupt;
  error();
}

void HXTexCore::give_err_help() { token_show(err_help()); }

// --- Ending the run.

void HXTexCore::overflow(BuiltinString s, int32_t n) { overflow(builtin(s), n); }

void HXTexCore::overflow(int32_t s, int32_t n) {
  normalize_selector();
  reportOverflow(*this, [&] { print(s); }, n);
}

void HXTexCore::overflow(std::string_view s, int32_t n) {
  normalize_selector();
  reportOverflow(*this, [&] { printString(hxc::String(std::string(s).c_str())); }, n);
}

void HXTexCore::selectTerminalAndLogForFatalStop() {
  // The fault may come from inside print_char itself (the pool's ceiling reached while a string
  // is printed into it): the error's own text must not go back into that string, or it would
  // reach the ceiling again without end. The selector is chosen as normalize_selector chooses
  // it, but the log is not opened, which would make strings of its own.
  ntexstate& s = st();
  s.selector = s.log_opened ? term_and_log : term_only;
  if (s.interaction == batch_mode) {
    --s.selector;
  }
}

void HXTexCore::stringPoolExhausted(hxc::String const& text) {
  if (!_bulk) {
    hxtexExit(1); // no state block: nothing to record or close
  }
  selectTerminalAndLogForFatalStop();
  // The pool's two ceilings, by the names tex gives its own: its characters and its strings.
  std::string_view const name =
      text == hxc::String("String pool starts out of space") ? "number of strings" : "pool size";
  reportOverflow(
      *this, [&] { printString(hxc::String(std::string(name).c_str())); },
      static_cast<int32_t>(StringPool::kCeiling));
}

void HXTexCore::confusion(BuiltinString s) { confusion(builtin(s)); }

void HXTexCore::confusion(int32_t s) {
  normalize_selector();
  if (st().history < error_message_issued) {
    print_err(BuiltinString{kStrThisCanTHappen});
    print(s);
    print_char(')');
    help1(BuiltinString{kStrIMBrokenPleaseShowThisToSomeone});
  } else {
    print_err(BuiltinString{kStrICanTGoOnMeetingYouLike});
    help2(BuiltinString{kStrOneOfYourFauxPasSeemsToHave},
          BuiltinString{kStrInFactIMBarelyConsciousPleaseFix});
  }
  succumb();
}

void HXTexCore::fatal_error(BuiltinString s) { fatal_error(builtin(s)); }

void HXTexCore::fatal_error(int32_t s) {
  normalize_selector();
  print_err(BuiltinString{kStrEmergencyStop});
  st().help_ptr = 1;
  st().help_line[0] = s;
  succumb();
}

void HXTexCore::succumb() {
  ntexstate& s = st();
  if (s.interaction == error_stop_mode) {
    s.interaction = scroll_mode; // no dialogue may follow a fatal error
  }
  if (s.log_opened) {
    error();
  }
  // No debugging dialogue after a fatal error, not even in debug mode (the command-line tool's
  // runs are in it): the dialogue reads its commands from the terminal, so a scripted run would
  // wait at its prompt after every emergency stop, and tex's transcript ends here.
  s.history = fatal_error_stop;
  jump_out();
}

void HXTexCore::handleFatalError(hxc::String const& text) {
  hxc::cerr << "ZendriTeX: fatal error: '" << text << "'" << std::endl;
  if (!_bulk) {
    hxtexExit(1); // no state block: nothing to record or close
  }
  // TeX's own form for a fault of the program rather than of the document, whatever errors
  // came before: the log's reader finds it as the run's last error.
  selectTerminalAndLogForFatalStop();
  print_err(BuiltinString{kStrThisCanTHappen});
  printString(text);
  print_char(')');
  help1(BuiltinString{kStrIMBrokenPleaseShowThisToSomeone});
  succumb();
}

void HXTexCore::jump_out() {
  close_files_and_terminate();
  update_terminal();
  callExitWithAppropriateCode();
}

void HXTexCore::callExitWithAppropriateCode() {
  int32_t const history = _bulk ? st().history : fatal_error_stop;
  hxtexExit(history == error_message_issued || history == fatal_error_stop ? 1 : 0);
}

void HXTexCore::runaway() {
  ntexstate& s = st();
  if (s.scanner_status <= skipping) {
    return;
  }
  print_nl(BuiltinString{kStrRunawaySp});
  int32_t p = null;
  switch (s.scanner_status) {
  case defining:
    print(BuiltinString{kStrDefinition});
    p = s.def_ref;
    break;
  case matching:
    print(BuiltinString{kStrArgument});
    p = temp_head;
    break;
  case aligning:
    print(BuiltinString{kStrPreamble});
    p = hold_head;
    break;
  case absorbing:
    print(BuiltinString{kStrText});
    p = s.def_ref;
    break;
  default:
    break;
  }
  print_char('?');
  print_ln();
  if (p != null) {
    show_token_list(link(p), null, error_line - 10);
  }
}

} // namespace hxt
