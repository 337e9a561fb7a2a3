// Token values: a character or command token is cmd * 2^21 + chr; a control-sequence token is
// cs_token_flag + its eqtb position. The packing helpers themselves are free functions of the
// engine utilities (tex/host/EngineUtilities.h).
//
// Plain constants, no state.
#pragma once

#include <cstdint>

#include "tex/engine/constants/Commands.h"
#include "tex/engine/constants/EquivalentsTable.h"

namespace hxt {

constexpr int32_t kTokenCommandShift = 21;
constexpr int32_t kTokenCharacterMask = 0x1FFFFF;
constexpr int32_t cs_token_flag = 0x1FFFFFF;
constexpr int32_t left_brace_token = left_brace << kTokenCommandShift;       // 0x200000
constexpr int32_t left_brace_limit = (left_brace + 1) << kTokenCommandShift; // 0x400000
constexpr int32_t right_brace_token = right_brace << kTokenCommandShift;     // 0x400000
constexpr int32_t right_brace_limit = (right_brace + 1) << kTokenCommandShift;
constexpr int32_t math_shift_token = math_shift << kTokenCommandShift;
constexpr int32_t tab_token = tab_mark << kTokenCommandShift;
constexpr int32_t out_param_token = out_param << kTokenCommandShift;
constexpr int32_t space_token = (spacer << kTokenCommandShift) + ' '; // 0x1400020
constexpr int32_t letter_token = letter << kTokenCommandShift;
constexpr int32_t other_token = other_char << kTokenCommandShift;
constexpr int32_t match_token = match << kTokenCommandShift;
constexpr int32_t end_match_token = end_match << kTokenCommandShift; // 0x1C00000
constexpr int32_t protected_token = end_match_token + 1;             // 0x1C00001
constexpr int32_t frozen_cr_token = cs_token_flag + frozen_cr;       // 0x2033882
constexpr int32_t frozen_fi_token = cs_token_flag + frozen_fi;       // 0x2033885
constexpr int32_t frozen_relax_token = cs_token_flag + frozen_relax; // 0x2033888
constexpr int32_t end_write_token = cs_token_flag + end_write;
constexpr int32_t end_template_token = cs_token_flag + frozen_end_template;
// Other-character tokens the scanners compare with.
constexpr int32_t zero_token = other_token + '0';
constexpr int32_t octal_token = other_token + '\'';
constexpr int32_t hex_token = other_token + '"';
constexpr int32_t alpha_token = other_token + '`';
constexpr int32_t point_token = other_token + '.';
constexpr int32_t continental_point_token = other_token + ',';

static_assert(right_brace_limit == 0x600000 && end_match_token == 0x1C00000);
static_assert(frozen_cr_token == 0x2033882 && frozen_fi_token == 0x2033885);
static_assert(frozen_relax_token == 0x2033888 && space_token == 0x1400020);

} // namespace hxt
