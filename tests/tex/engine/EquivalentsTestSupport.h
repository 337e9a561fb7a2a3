// A small engine core for the equivalents and save-stack tests: the printing tests' logging core
// plus a line reader's buffer, INITEX's tables of equivalents, and the extended mode on request.
#pragma once

#include <memory>
#include <vector>

#include "tests/tex/engine/PrintingTestSupport.h"
#include "tex/host/LineInput.h"

namespace hxt::test {

class EquivalentsCore : public LoggingCore {
public:
  explicit EquivalentsCore(bool unicodeMode, bool extendedMode = true) : LoggingCore(unicodeMode) {
    core->_lineInput = std::make_shared<LineInput>();
    core->initStaticMemory();
    core->initialiseEquivalents();
    // INITEX zeroes \newlinechar, which would end a log line at every code 0.
    core->new_line_char() = -1;
    st().eTeX_mode = extendedMode ? 1 : 0;
    st().save_ptr = 0;
    st().max_save_stack = 0;
    st().cur_level = level_one;
    st().cur_group = bottom_level;
    st().cur_boundary = 0;
    st().no_new_control_sequence = false;
    core->_state->save_stack.assign(8, memory_word{});
  }

  // Puts the codes into the line buffer at position at and looks the name up there.
  int32_t lookup(std::vector<int32_t> const& codes, int32_t at = 10) {
    for (size_t i = 0; i < codes.size(); ++i) {
      core->_lineInput->buffer[static_cast<size_t>(at) + i] = codes[i];
    }
    return core->id_lookup(at, static_cast<int32_t>(codes.size()));
  }
  int32_t lookup(char const* name, int32_t at = 10) {
    std::vector<int32_t> codes;
    for (char const* c = name; *c != 0; ++c) {
      codes.push_back(static_cast<unsigned char>(*c));
    }
    return lookup(codes, at);
  }
};

} // namespace hxt::test
