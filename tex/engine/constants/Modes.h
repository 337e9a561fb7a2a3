// The engine's small enumerations of state: interaction modes, history, print selectors,
// semantic modes, group codes, input-level states and token-list types, scanner states, value
// levels and conditional codes. Values are the published program's (with e-TeX's additions);
// format files and engine images store them.
//
// Plain constants, no state.
#pragma once

#include <cstdint>

namespace hxt {

// --- Interaction (\batchmode ... \errorstopmode).
constexpr int32_t batch_mode = 0;
constexpr int32_t nonstop_mode = 1;
constexpr int32_t scroll_mode = 2;
constexpr int32_t error_stop_mode = 3;

// --- History of a run.
constexpr int32_t spotless = 0;
constexpr int32_t warning_issued = 1;
constexpr int32_t error_message_issued = 2;
constexpr int32_t fatal_error_stop = 3;

// --- Print selectors; 0..15 are \write streams. With no terminal, term_only and no_print
// print nothing and term_and_log writes to the log only.
constexpr int32_t no_print = 16;
constexpr int32_t term_only = 17;
constexpr int32_t log_only = 18;
constexpr int32_t term_and_log = 19;
constexpr int32_t pseudo = 20;
constexpr int32_t new_string = 21;
constexpr int32_t max_selector = 21;

// --- Semantic modes (negative for the internal variants).
constexpr int32_t max_command = 100;
constexpr int32_t vmode = 1;
constexpr int32_t hmode = vmode + max_command + 1; // 102
constexpr int32_t mmode = hmode + max_command + 1; // 203
constexpr int32_t ignore_depth = -65536000;

// --- Group codes (cur_group).
constexpr int32_t bottom_level = 0;
constexpr int32_t simple_group = 1;
constexpr int32_t hbox_group = 2;
constexpr int32_t adjusted_hbox_group = 3;
constexpr int32_t vbox_group = 4;
constexpr int32_t vtop_group = 5;
constexpr int32_t align_group = 6;
constexpr int32_t no_align_group = 7;
constexpr int32_t output_group = 8;
constexpr int32_t math_group = 9;
constexpr int32_t disc_group = 10;
constexpr int32_t insert_group = 11;
constexpr int32_t vcenter_group = 12;
constexpr int32_t math_choice_group = 13;
constexpr int32_t semi_simple_group = 14;
constexpr int32_t math_shift_group = 15;
constexpr int32_t math_left_group = 16;
constexpr int32_t max_group_code = 16;

// --- Save stack entry types.
constexpr int32_t restore_old_value = 0;
constexpr int32_t restore_zero = 1;
constexpr int32_t insert_token = 2;
constexpr int32_t level_boundary = 3;
constexpr int32_t restore_sa = 4;

// --- Input-level states (state while reading a text level; token_list for a list level).
constexpr int32_t token_list = 0;
constexpr int32_t mid_line = 1;
constexpr int32_t skip_blanks = 2 + 15; // 17, max_char_code + 2
constexpr int32_t new_line = 3 + 30;    // 33, 2 * max_char_code + 3

// --- Token-list types (index of a token-list level), e-TeX's numbering.
constexpr int32_t parameter = 0;
constexpr int32_t u_template = 1;
constexpr int32_t v_template = 2;
constexpr int32_t backed_up = 3;
constexpr int32_t inserted = 4;
constexpr int32_t macro = 5;
constexpr int32_t output_text = 6;
constexpr int32_t every_par_text = 7;
constexpr int32_t every_math_text = 8;
constexpr int32_t every_display_text = 9;
constexpr int32_t every_hbox_text = 10;
constexpr int32_t every_vbox_text = 11;
constexpr int32_t every_job_text = 12;
constexpr int32_t every_cr_text = 13;
constexpr int32_t mark_text = 14;
constexpr int32_t every_eof_text = 15;
constexpr int32_t write_text = 16;

// --- name of a text level: 0 terminal, 1..17 a \read line (stream + 1), 18 and 19 pseudo
// files, 20 and above the string number of the file's name.
constexpr int32_t kFirstReadLineName = 1;
constexpr int32_t kPseudoFileName = 18;
constexpr int32_t kScannedPseudoFileName = 19;
constexpr int32_t kFirstFileName = 20;

// --- Scanner status.
constexpr int32_t skipping = 1;
constexpr int32_t defining = 2;
constexpr int32_t matching = 3;
constexpr int32_t aligning = 4;
constexpr int32_t absorbing = 5;
constexpr int32_t normal = 0; // also the normal glue order/sign and the normal subtype

// --- Value levels (cur_val_level) and e-TeX's sparse-array kinds share these numbers.
constexpr int32_t int_val = 0;
constexpr int32_t dimen_val = 1;
constexpr int32_t glue_val = 2;
constexpr int32_t mu_val = 3;
constexpr int32_t ident_val = 4;
constexpr int32_t tok_val = 5;
constexpr int32_t box_val = 4; // e-TeX sparse arrays: boxes share ident_val's number
constexpr int32_t mark_val = 6;

// --- Glue orders and signs.
constexpr int32_t fil = 1;
constexpr int32_t fill = 2;
constexpr int32_t filll = 3;
constexpr int32_t stretching = 1;
constexpr int32_t shrinking = 2;

// --- Conditionals: if codes (cur_if) and the limits of \if...\fi (if_limit).
constexpr int32_t if_code = 1;
constexpr int32_t fi_code = 2;
constexpr int32_t else_code = 3;
constexpr int32_t or_code = 4;

// --- Read streams' states (read_open).
constexpr int32_t just_open = 1;
constexpr int32_t closed = 2;

// --- Math styles and sizes.
constexpr int32_t display_style = 0;
constexpr int32_t text_style = 2;
constexpr int32_t script_style = 4;
constexpr int32_t script_script_style = 6;
constexpr int32_t cramped = 1;
constexpr int32_t text_size = 0;
constexpr int32_t script_size = 16;
constexpr int32_t script_script_size = 32;

// --- Page contents.
constexpr int32_t empty = 0;
constexpr int32_t inserts_only = 1;
constexpr int32_t box_there = 2;

// --- Line breaking: fitness classes.
constexpr int32_t very_loose_fit = 0;
constexpr int32_t loose_fit = 1;
constexpr int32_t decent_fit = 2;
constexpr int32_t tight_fit = 3;

// --- Badness and penalties.
constexpr int32_t inf_bad = 10000;
constexpr int32_t inf_penalty = inf_bad;
constexpr int32_t eject_penalty = -inf_penalty;
constexpr int32_t awful_bad = 07777777777;
constexpr int32_t deplorable = 100000;

} // namespace hxt
