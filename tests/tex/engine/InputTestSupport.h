// A small INITEX engine core for the tests of the token reader and of everything that reads
// tokens (expansion, scanning, assignments, main control): the logging core's state blocks,
// strings and in-memory log, INITEX's memory, equivalents and primitives (e-TeX's too, in
// extended mode on request), a line reader over the in-memory file layer, the input routines
// at their start, an empty vertical list, nonstop interaction.
//
// Input is given as text: pushInputText writes it as a file into the in-memory layer and opens
// it as a new text level, as \input would (without printing "(" and the name). Below every file
// level lies the terminal level with no line left, so reading past the end of the text ends the
// run with "*** (job aborted, no legal \end found)" (exitCodeOf catches that).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tex/engine/PrintingTestSupport.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/LineInput.h"

namespace hxt::test {

class InputCore : public LoggingCore {
public:
  explicit InputCore(bool unicodeMode = false, bool extendedMode = true) : LoggingCore(unicodeMode) {
    lineInput = std::make_shared<LineInput>();
    EXPECT_EQ(lineInput->safeInit(proxy, unicodeMode), nullptr);
    core->_lineInput = lineInput;
    core->_unicodeMode = unicodeMode;
    core->initStaticMemory();
    core->initialiseEquivalents();
    EXPECT_EQ(core->initialisePrimitives(), nullptr);
    ntexstate& s = st();
    if (extendedMode) {
      core->initialiseETeXPrimitives();
      s.eTeX_mode = 1;
      s.max_reg_num = 32767;
    } else {
      s.eTeX_mode = 0;
      s.max_reg_num = 255;
    }
    // INITEX zeroes \newlinechar, which would end a log line at every code 0; \endlinechar is
    // the carriage return as in INITEX.
    core->new_line_char() = -1;
    core->end_line_char() = '\r';
    core->escape_char() = '\\';

    // The save stack at the outer level.
    s.save_ptr = 0;
    s.max_save_stack = 0;
    s.cur_level = level_one;
    s.cur_group = bottom_level;
    s.cur_boundary = 0;
    core->_state->save_stack.assign(8, memory_word{});

    // The semantic nest: an empty vertical list.
    s.nest_ptr = 0;
    s.max_nest_stack = 0;
    core->mode() = vmode;
    core->head() = contrib_head;
    core->tail() = contrib_head;
    core->eTeX_aux() = null;
    core->prev_depth() = ignore_depth;
    core->mode_line() = 0;
    core->prev_graf() = 0;
    s.shown_mode = 0;
    s.page_contents = empty;
    s.page_tail = page_head;

    // Conditionals, alignments, the error counters.
    s.cond_ptr = null;
    s.if_limit = normal;
    s.cur_if = 0;
    s.if_line = 0;
    s.cur_align = null;
    s.error_count = 0;
    s.help_ptr = 0;
    s.set_box_allowed = true;
    s.no_new_control_sequence = true;

    // The input routines at their start: the terminal level with its line used up.
    s.input_ptr = 0;
    s.max_in_stack = 0;
    s.in_open = 0;
    s.open_parens = 0;
    s.param_ptr = 0;
    s.max_param_stack = 0;
    s.scanner_status = normal;
    s.warning_index = null;
    s.line = 0;
    s.force_eof = false;
    s.align_state = 1000000;
    core->_state->input_stack.assign(2, in_state_record{});
    core->_state->inputFileStack.assign(1, InputFileRecord{});
    core->_state->param_stack.clear();
    lineInput->first = 1;
    lineInput->last = 1;
    core->state() = new_line;
    core->index() = 0;
    core->start() = 1;
    core->limit() = 0;
    core->loc() = 1;
    core->name() = 0;
    core->file_id() = 0;
  }

  // Opens text as a new text level named name (the next line is read as its first); lines are
  // separated by "\n". Returns the level's index (in_open).
  int32_t pushInputText(std::string const& text, std::string const& fileName = "") {
    std::string const name =
        fileName.empty() ? "input" + std::to_string(++_filesMade) + ".tex" : fileName;
    layer->addTextFile(hxc::String(text.c_str()), hxc::String(name.c_str()));
    TexFileHandle const handle = proxy->fopen(name.c_str(), EFileSystemProxyMode::Read);
    EXPECT_NE(handle, 0u);
    core->begin_file_reading();
    core->inputFileRecord(core->index()).input_file = handle;
    core->name() = core->insertStringIntoStringPool(hxc::String(name.c_str()), std::nullopt);
    ntexstate& s = st();
    s.line = 1;
    (void)lineInput->cinput_ln(handle, false);
    core->firm_up_the_line();
    if (static_cast<uint32_t>(core->end_line_char()) >= 256) {
      --core->limit();
    } else {
      lineInput->buffer[static_cast<size_t>(core->limit())] = core->end_line_char();
    }
    lineInput->first = core->limit() + 1;
    core->loc() = core->start();
    core->state() = new_line; // as \input leaves it: blanks that begin the file are skipped
    return s.in_open;
  }

  // One token by get_token: cur_tok afterwards.
  int32_t nextToken() {
    core->get_token();
    return st().cur_tok;
  }

  // The next n tokens by get_token.
  std::vector<int32_t> tokens(size_t n) {
    std::vector<int32_t> result;
    for (size_t i = 0; i < n; ++i) {
      result.push_back(nextToken());
    }
    return result;
  }

  // A token list with its reference-count node first, as macros and registers hold it.
  int32_t makeList(std::vector<int32_t> const& tokens) {
    int32_t const head = core->get_avail();
    core->info(head) = 0;
    int32_t tail = head;
    for (int32_t tok : tokens) {
      int32_t const p = core->get_avail();
      core->info(p) = tok;
      core->link(tail) = p;
      tail = p;
    }
    return head;
  }

  // The equivalents-table position of a multi-letter control sequence (entered when new).
  int32_t csNamed(char const* name) {
    std::vector<int32_t> codes;
    for (char const* c = name; *c != 0; ++c) {
      codes.push_back(static_cast<unsigned char>(*c));
    }
    if (codes.size() == 1) {
      return single_base + codes[0];
    }
    int32_t const at = lineInput->first + 16; // scratch space beyond the current line
    for (size_t i = 0; i < codes.size(); ++i) {
      lineInput->buffer[static_cast<size_t>(at) + i] = codes[i];
    }
    bool const saved = st().no_new_control_sequence;
    st().no_new_control_sequence = false;
    int32_t const p = core->id_lookup(at, static_cast<int32_t>(codes.size()));
    st().no_new_control_sequence = saved;
    return p;
  }

  // The log written since the last call of logSinceMark (or since the start).
  std::string logSinceMark() {
    std::string const all = log();
    std::string const tail = all.size() >= _mark ? all.substr(_mark) : all;
    _mark = all.size();
    return tail;
  }

  std::shared_ptr<LineInput> lineInput;

private:
  int _filesMade = 0;
  size_t _mark = 0;
};

} // namespace hxt::test
