// Helpers for the tests of expansion, macro calls and token-list building: an INITEX input core
// with plain TeX's category codes for braces and #, macros defined the way \def reads them
// (through scan_toks), and the expanded input rendered as text up to a sentinel \END.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/tex/engine/InputTestSupport.h"
#include "tex/host/EngineUtilities.h"

namespace hxt::test {

class ExpansionCore : public InputCore {
public:
  explicit ExpansionCore(bool unicodeMode = false, bool extendedMode = true)
      : InputCore(unicodeMode, extendedMode) {
    core->cat_code('{') = left_brace;
    core->cat_code('}') = right_brace;
    core->cat_code('#') = mac_param;
    // No end-of-line spaces: renderings stay exactly what the macros produce.
    core->end_line_char() = -1;
    endCs = csNamed("END");
    core->eq_define(endCs, relax, core->illegalCharacterCode());
  }

  // Defines \name from text ("parameter text{body}") as \def (or \edef with xpand) reads it;
  // cmd is call, long_call, outer_call or long_outer_call.
  int32_t define(char const* name, std::string const& text, int32_t cmd = call,
                 bool isProtected = false, bool xpand = false) {
    int32_t const cs = csNamed(name);
    st().cur_cs = cs;
    pushInputText(text);
    (void)core->scan_toks(true, xpand);
    int32_t const ref = st().def_ref;
    if (isProtected) {
      int32_t const q = core->get_avail();
      core->info(q) = protected_token;
      core->link(q) = core->link(ref);
      core->link(ref) = q;
    }
    core->eq_define(cs, static_cast<quarterword>(cmd), ref);
    core->end_file_reading();
    return cs;
  }

  // One token as text: a character as itself (ASCII in these tests, other codes as <n>), a
  // control word as "\name ", a control symbol as "\c".
  std::string render(int32_t token) {
    if (tokenIsCommandSequence(token)) {
      int32_t const p = getCommandSequenceFromToken(token);
      if (p >= hash_base) {
        return "\\" + core->getStringPoolString(core->text(p)).getStdString() + " ";
      }
      if (p == null_cs) {
        return "\\csname\\endcsname ";
      }
      return "\\" + renderCode(p - (p >= single_base ? single_base : active_base));
    }
    return renderCode(unpackChrFromToken(token));
  }

  std::string renderCode(int32_t c) {
    if (c >= 32 && c < 127) {
      return std::string(1, static_cast<char>(c));
    }
    return "<" + std::to_string(c) + ">";
  }

  // Reads text with get_x_token up to \END and renders what came out.
  std::string expandText(std::string const& text) {
    pushInputText(text + "\\END");
    return expandToEnd();
  }

  std::string expandToEnd() {
    std::string out;
    for (;;) {
      core->get_x_token();
      if (st().cur_cs == endCs) {
        return out;
      }
      out += render(st().cur_tok);
    }
  }

  // A token list (from its first token) rendered as text.
  std::string renderList(int32_t p) {
    std::string out;
    for (; p != 0; p = core->link(p)) {
      out += render(core->info(p));
    }
    return out;
  }

  // Ends the token lists left on top of the current file level, then that file level.
  void closeFileLevel() {
    while (core->state() == token_list) {
      core->end_token_list();
    }
    core->end_file_reading();
  }

  int32_t endCs = 0;
};

} // namespace hxt::test
