// hxt::HXTexCore's interaction with a terminal that the engine does not have: the error-stop
// prompt, terminal input, the first terminal line, interrupts and the debugging prompt.
//
// The engine runs inside the application, so the process's standard input belongs to somebody
// else and is never read: terminal input is always at its end. Every request for a terminal line
// (the "? " prompt of error-stop mode, "insert>", a file-name prompt) therefore ends the run with
// the fatal error "Emergency stop" and the help line "End of file on the terminal!", which is
// what the published program does when its terminal input ends. The dialogue's responses (digits,
// E, H, I, Q, R, S, X) could only follow a line that never comes and are not kept.
//
// Runs on the run thread.
#include <cstdio>

#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace hxt {

void HXTexCore::errorDialogue() {
  clear_for_error_prompt();
  prompt_input(BuiltinString{kStrErrorPrompt});
}

void HXTexCore::prompt_input(BuiltinString s) {
  print(s);
  term_input();
}

void HXTexCore::term_input() {
  update_terminal();
  fatal_error(BuiltinString{kStrEndOfFileOnTheTerminal});
}

void HXTexCore::clear_for_error_prompt() {
  while (state() != token_list && terminal_input() && st().input_ptr > 0 && loc() > limit()) {
    int32_t const levels = st().input_ptr;
    end_file_reading();
    if (st().input_ptr >= levels) {
      break; // nothing ended the level: do not spin
    }
  }
  print_ln();
  clear_terminal();
}

void HXTexCore::update_terminal() { std::fflush(stdout); }

void HXTexCore::initTerminal() {
  if (!_lineInput) {
    return;
  }
  LineInput& input = *_lineInput;
  if (initexMode() && input.first + 5 <= LineInput::kBufferSize) {
    // An initialisation job whose file ends without \end goes on to dump a format.
    static constexpr char kDump[] = "\\dump";
    for (int32_t k = 0; k < 5; ++k) {
      input.buffer[static_cast<size_t>(input.first + k)] = kDump[k];
    }
    loc() = input.first;
    input.last = input.first + 5;
  } else {
    // An empty first line: the job's file is started by the engine, not named on it.
    loc() = input.first;
    input.last = input.first;
  }
}

void HXTexCore::pause_for_instructions() {
  ntexstate& s = st();
  if (!s.OK_to_interrupt) {
    return;
  }
  s.interaction = error_stop_mode;
  if (s.selector == log_only || s.selector == no_print) {
    ++s.selector;
  }
  print_err(BuiltinString{kStrInterruption});
  help3(BuiltinString{kStrYouRang}, BuiltinString{kStrTryToInsertSomeInstructionsForMeE},
        BuiltinString{kStrUnlessYouJustWantToQuitByTyping});
  s.deletions_allowed = false;
  error();
  s.deletions_allowed = true;
  s.interrupt = 0;
}

void HXTexCore::debug_help() {
  print_nl(BuiltinString{kStrDebug1ToExit});
  update_terminal();
  int32_t m = 0;
  read_debug_input(0, m);
  // read_debug_input always answers -1 (exit): there is no terminal to read commands from.
}

void HXTexCore::read_debug_input(TexFileHandle, int32_t& m) { m = -1; }

} // namespace hxt
