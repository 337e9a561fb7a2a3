// hxt::HXTexCore's interaction with the terminal: the error-stop dialogue, terminal input, the
// first terminal line, interrupts and the debugging prompt.
//
// A run has a terminal only when its host gives it one (TexTerminal: the hxt-tex tool at an
// interactive terminal); the application's runs have none. Without one, terminal input is
// always at its end: every request for a terminal line (the "? " prompt of error-stop mode,
// "insert>", "*", a file-name prompt) ends the run with the fatal error "Emergency stop" and the
// help line "End of file on the terminal!", which is what the published program does when its
// terminal input ends. With one, the lines are read from it and the dialogue's responses
// (digits, E, H, I, Q, R, S, X, and in debug mode D with its debugging commands) act as in the
// published program.
//
// Runs on the run thread.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/core/String.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"
#include "tex/host/TexTerminal.h"

namespace hxt {

void HXTexCore::errorDialogue() {
  ntexstate& s = st();
  for (;;) {
    clear_for_error_prompt();
    // Without a terminal this ends the run; the line reader exists only where one is attached.
    prompt_input(BuiltinString{kStrErrorPrompt});
    if (!_lineInput) {
      return;
    }
    LineInput& input = *_lineInput;
    LineInput::Buffer& buffer = input.buffer;
    if (input.last == input.first) {
      return;
    }
    int32_t c = buffer[static_cast<size_t>(input.first)];
    if (c >= 'a' && c <= 'z') {
      c -= 'a' - 'A';
    }
    if (c >= '0' && c <= '9' && s.deletions_allowed) {
      // Deletes the next c tokens (two digits: up to 99).
      int32_t const savedToken = s.cur_tok;
      int32_t const savedCommand = s.cur_cmd;
      int32_t const savedModifier = s.cur_chr;
      int32_t const savedAlignState = s.align_state;
      s.align_state = 1000000;
      s.OK_to_interrupt = false;
      int32_t const next = buffer[static_cast<size_t>(input.first) + 1];
      int32_t count = c - '0';
      if (input.last > input.first + 1 && next >= '0' && next <= '9') {
        count = count * 10 + next - '0';
      }
      while (count > 0) {
        get_token();
        --count;
      }
      s.cur_tok = savedToken;
      s.cur_cmd = savedCommand;
      s.cur_chr = savedModifier;
      s.align_state = savedAlignState;
      s.OK_to_interrupt = true;
      help2(BuiltinString{kStrIHaveJustDeletedSomeTextAsYou}, BuiltinString{kStrYouCanNowDeleteMoreOrInsertOr});
      show_context();
      continue;
    }
    switch (c) {
    case 'D':
      debug_help();
      continue;
    case 'E':
      if (s.base_ptr > 0 && _state->input_stack[static_cast<size_t>(s.base_ptr)].name_field >= 256) {
        print_nl(BuiltinString{kStrYouWantToEditFile});
        slow_print(_state->input_stack[static_cast<size_t>(s.base_ptr)].name_field);
        print(BuiltinString{kStrAtLineSp});
        print_int(s.line);
        s.interaction = scroll_mode;
        jump_out();
      }
      break;
    case 'H':
      if (s.use_err_help) {
        give_err_help();
        s.use_err_help = false;
      } else {
        if (s.help_ptr == 0) {
          help2(BuiltinString{kStrSorryIDonTKnowHowToHelp}, BuiltinString{kStrMaybeYouShouldTryAskingAHuman});
        }
        do {
          --s.help_ptr;
          print(s.help_line[s.help_ptr]);
          print_ln();
        } while (s.help_ptr != 0);
      }
      help4(BuiltinString{kStrSorryIAlreadyGaveWhatHelpICould}, BuiltinString{kStrMaybeYouShouldTryAskingAHuman},
            BuiltinString{kStrAnErrorMightHaveOccurredBeforeINoticed},
            BuiltinString{kStrIfAllElseFailsReadTheInstructions});
      continue;
    case 'I':
      // The rest of the line (or a line asked for) is read next, as a terminal level.
      begin_file_reading();
      if (input.last > input.first + 1) {
        loc() = input.first + 1;
        buffer[static_cast<size_t>(input.first)] = ' ';
      } else {
        prompt_input(BuiltinString{kStrInsertPrompt});
        loc() = input.first;
      }
      input.first = input.last;
      limit() = input.last - 1;
      return;
    case 'Q':
    case 'R':
    case 'S':
      s.error_count = 0;
      s.interaction = static_cast<uint8_t>(batch_mode + c - 'Q');
      print(BuiltinString{kStrOKEntering});
      if (c == 'Q') {
        print_esc(BuiltinString{kStrBatchmode});
        --s.selector;
      } else if (c == 'R') {
        print_esc(BuiltinString{kStrNonstopmode});
      } else {
        print_esc(BuiltinString{kStrScrollmode});
      }
      print(BuiltinString{kStrEllipsis});
      print_ln();
      update_terminal();
      return;
    case 'X':
      s.interaction = scroll_mode;
      jump_out();
    default:
      break;
    }
    // The menu of responses.
    print(BuiltinString{kStrTypeReturnToProceedSToScrollFuture});
    print_nl(BuiltinString{kStrRToRunWithoutStoppingQToRun});
    print_nl(BuiltinString{kStrIToInsertSomething});
    if (s.base_ptr > 0) {
      print(BuiltinString{kStrEToEditYourFile});
    }
    if (s.deletions_allowed) {
      print_nl(BuiltinString{kStr1OrOr9ToIgnoreTheNext});
    }
    print_nl(BuiltinString{kStrHForHelpXToQuit});
  }
}

void HXTexCore::prompt_input(BuiltinString s) {
  print(s);
  term_input();
}

void HXTexCore::term_input() {
  update_terminal();
  std::string line;
  if (!_terminal || !_lineInput || !_terminal->readLine(line)) {
    // As tex's, the stop then shows the current line empty (and so does the transcript's "**"
    // line when the stop opens the transcript).
    if (state() != token_list) {
      limit() = start() - 1;
    }
    fatal_error(BuiltinString{kStrEndOfFileOnTheTerminal});
  }
  LineInput& input = *_lineInput;
  // The line into the buffer from first on, as input_ln puts a file's line: trailing blanks
  // dropped, and a line longer than the buffer cut (TeX would overflow its buffer).
  std::vector<int32_t> codes;
  if (_unicodeMode) {
    hxc::String const text(line);
    for (uint64_t k = 0; k < text.length(); ++k) {
      codes.push_back(static_cast<int32_t>(text.at(k)));
    }
  } else {
    for (char const byte : line) {
      codes.push_back(static_cast<unsigned char>(byte));
    }
  }
  while (!codes.empty() && codes.back() == ' ') {
    codes.pop_back();
  }
  int32_t const room = LineInput::kBufferSize - 1 - input.first;
  if (room < 0) {
    overflow(BuiltinString{kStrBufferSize}, LineInput::kBufferSize);
  }
  if (static_cast<int64_t>(codes.size()) > room) {
    codes.resize(static_cast<size_t>(room));
  }
  input.last = input.first;
  for (int32_t const code : codes) {
    input.buffer[static_cast<size_t>(input.last++)] = code;
  }
  input.buffer[static_cast<size_t>(input.last)] = ' ';
  // The line is echoed to the transcript (the terminal shows it already).
  ntexstate& s = st();
  s.term_offset = 0;
  --s.selector;
  for (int32_t k = input.first; k < input.last; ++k) {
    print(input.buffer[static_cast<size_t>(k)]);
  }
  print_ln();
  ++s.selector;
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

void HXTexCore::update_terminal() {
  if (_terminal) {
    _terminal->flush();
  } else {
    std::fflush(stdout);
  }
}

void HXTexCore::initTerminal() {
  if (!_lineInput) {
    return;
  }
  LineInput& input = *_lineInput;
  if (initexMode() && _firstLine.length() == 0 && _dumpAfterTheJobsFile &&
      input.first + 5 <= LineInput::kBufferSize) {
    // An initialisation job whose file ends without \end goes on to dump a format.
    static constexpr char kDump[] = "\\dump";
    for (int32_t k = 0; k < 5; ++k) {
      input.buffer[static_cast<size_t>(input.first + k)] = kDump[k];
    }
    loc() = input.first;
    input.last = input.first + 5;
  } else {
    // The first line given with the run, or an empty one: the job's file is then started by the
    // engine, not named on it.
    loc() = input.first;
    input.last = putTerminalBytes(_firstLine, input.first);
    while (input.last > input.first && input.buffer[static_cast<size_t>(input.last - 1)] == ' ') {
      --input.last;
    }
  }
}

int32_t HXTexCore::putTerminalText(hxc::String const& text, int32_t at) {
  LineInput& input = *_lineInput;
  auto const put = [&](int32_t code) {
    if (at < LineInput::kBufferSize - 1) {
      input.buffer[static_cast<size_t>(at++)] = code;
    }
  };
  if (_unicodeMode) {
    auto const codepoints = text.getU32Storage();
    for (uint64_t i = 0; i < codepoints->length(); ++i) {
      put(static_cast<int32_t>(codepoints->data()[i]));
    }
  } else {
    for (unsigned char const byte : text.getStdString()) {
      put(byte);
    }
  }
  return at;
}

int32_t HXTexCore::putTerminalBytes(std::string const& bytes, int32_t at) {
  if (_unicodeMode) {
    // Bytes that are not UTF-8 stand as the Latin-1 characters of their values.
    return putTerminalText(diskPathString(bytes), at);
  }
  LineInput& input = *_lineInput;
  for (unsigned char const byte : bytes) {
    if (at < LineInput::kBufferSize - 1) {
      input.buffer[static_cast<size_t>(at++)] = byte;
    }
  }
  return at;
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
  ntexstate& s = st();
  for (;;) {
    clear_for_error_prompt();
    print_nl(BuiltinString{kStrDebug1ToExit});
    update_terminal();
    int32_t m = 0;
    read_debug_input(0, m);
    if (m < 0) {
      return;
    }
    if (m == 0) {
      continue; // a breakpoint for a debugger of the program itself
    }
    int32_t n = 0;
    read_debug_input(0, n);
    bool const word = n >= mem_bot && n <= mem_max;
    switch (m) {
    case 1:
    case 2:
    case 3:
      if (!word) {
        print_char('?');
      } else if (m == 1) {
        print_word(mem(n));
      } else {
        print_int(m == 2 ? info(n) : link(n));
      }
      break;
    case 4:
      if (n >= 0 && (n <= eqtb_size || n - eqtb_size <= s.hash_high)) {
        print_word(eqtb(n));
      } else {
        print_char('?');
      }
      break;
    case 6:
      if (n >= 0 && static_cast<size_t>(n) < _state->save_stack.size()) {
        print_word(save_stack(n));
      } else {
        print_char('?');
      }
      break;
    case 7:
    case 8:
    case 9:
    case 15:
      if (!word) {
        print_char('?');
      } else if (m == 7) {
        show_box(n);
      } else if (m == 8) {
        s.breadth_max = 10000;
        s.depth_threshold = 10000;
        show_node_list(n);
      } else if (m == 9) {
        show_token_list(n, null, 1000);
      } else {
        s.font_in_short_display = null_font;
        short_display(n);
      }
      break;
    case 10:
      if (n >= 0 && n < str_ptr()) {
        slow_print(n);
      } else {
        print_char('?');
      }
      break;
    case 11:
      check_mem(n > 0 ? 1 : 0);
      break;
    case 12:
      search_mem(n);
      break;
    case 14:
      if (_lineInput) {
        for (int32_t k = 0; k <= n && static_cast<size_t>(k) < _lineInput->buffer.size(); ++k) {
          print(_lineInput->buffer[static_cast<size_t>(k)]);
        }
      }
      break;
    case 16:
      s.panicking = !s.panicking;
      break;
    default:
      print_char('?');
      break;
    }
  }
}

void HXTexCore::read_debug_input(TexFileHandle, int32_t& m) {
  m = -1;
  if (!_terminal) {
    return;
  }
  for (;;) {
    size_t const start = _debugInput.find_first_not_of(" \t");
    if (start != std::string::npos) {
      size_t const end = _debugInput.find_first_of(" \t", start);
      std::string const number = _debugInput.substr(start, end - start);
      _debugInput = end == std::string::npos ? std::string() : _debugInput.substr(end);
      char* after = nullptr;
      long const value = std::strtol(number.c_str(), &after, 10);
      if (after != number.c_str() + number.size() || value < INT32_MIN || value > INT32_MAX) {
        _debugInput.clear();
        return;
      }
      m = static_cast<int32_t>(value);
      return;
    }
    if (!_terminal->readLine(_debugInput)) {
      _debugInput.clear();
      return;
    }
  }
}

} // namespace hxt
