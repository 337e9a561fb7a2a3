// Command codes (eq_type of eqtb entries and the command part of tokens) and the modifier
// (chr) codes of every command family. Values are the published program's with e-TeX's, except
// the last_item and convert modifiers, which leave room for the host's extension primitives.
//
// Plain constants, no state.
#pragma once

#include <cstdint>

#include "tex/engine/constants/EquivalentsTable.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/constants/Nodes.h"

namespace hxt {

// --- Command codes 0..15 double as category codes.
constexpr int32_t relax = 0;
constexpr int32_t escape = 0;
constexpr int32_t left_brace = 1;
constexpr int32_t right_brace = 2;
constexpr int32_t math_shift = 3;
constexpr int32_t tab_mark = 4;
constexpr int32_t car_ret = 5;
constexpr int32_t out_param = 5;
constexpr int32_t mac_param = 6;
constexpr int32_t sup_mark = 7;
constexpr int32_t sub_mark = 8;
constexpr int32_t ignore = 9;
constexpr int32_t endv = 9;
constexpr int32_t spacer = 10;
constexpr int32_t letter = 11;
constexpr int32_t other_char = 12;
constexpr int32_t active_char = 13;
constexpr int32_t par_end = 13;
constexpr int32_t match = 13;
constexpr int32_t comment = 14;
constexpr int32_t end_match = 14;
constexpr int32_t stop = 14;
constexpr int32_t invalid_char = 15;
constexpr int32_t delim_num = 15;
constexpr int32_t max_char_code = 15;
constexpr int32_t char_num = 16;
constexpr int32_t math_char_num = 17;
constexpr int32_t mark = 18;
constexpr int32_t xray = 19;
constexpr int32_t make_box = 20;
constexpr int32_t hmove = 21;
constexpr int32_t vmove = 22;
constexpr int32_t un_hbox = 23;
constexpr int32_t un_vbox = 24;
constexpr int32_t remove_item = 25;
constexpr int32_t hskip = 26;
constexpr int32_t vskip = 27;
constexpr int32_t mskip = 28;
constexpr int32_t kern = 29;
constexpr int32_t mkern = 30;
constexpr int32_t leader_ship = 31;
constexpr int32_t halign = 32;
constexpr int32_t valign = 33;
constexpr int32_t no_align = 34;
constexpr int32_t vrule = 35;
constexpr int32_t hrule = 36;
constexpr int32_t insert = 37;
constexpr int32_t vadjust = 38;
constexpr int32_t ignore_spaces = 39;
constexpr int32_t after_assignment = 40;
constexpr int32_t after_group = 41;
constexpr int32_t break_penalty = 42;
constexpr int32_t start_par = 43;
constexpr int32_t ital_corr = 44;
constexpr int32_t accent = 45;
constexpr int32_t math_accent = 46;
constexpr int32_t discretionary = 47;
constexpr int32_t eq_no = 48;
constexpr int32_t left_right = 49;
constexpr int32_t math_comp = 50;
constexpr int32_t limit_switch = 51;
constexpr int32_t above = 52;
constexpr int32_t math_style = 53;
constexpr int32_t math_choice = 54;
constexpr int32_t non_script = 55;
constexpr int32_t vcenter = 56;
constexpr int32_t case_shift = 57;
constexpr int32_t message = 58;
constexpr int32_t extension = 59;
constexpr int32_t in_stream = 60;
constexpr int32_t begin_group = 61;
constexpr int32_t end_group = 62;
constexpr int32_t omit = 63;
constexpr int32_t ex_space = 64;
constexpr int32_t no_boundary = 65;
constexpr int32_t radical = 66;
constexpr int32_t end_cs_name = 67;
constexpr int32_t min_internal = 68;
constexpr int32_t char_given = 68;
constexpr int32_t math_given = 69;
constexpr int32_t last_item = 70;
constexpr int32_t max_non_prefixed_command = 70;
constexpr int32_t toks_register = 71;
constexpr int32_t assign_toks = 72;
constexpr int32_t assign_int = 73;
constexpr int32_t assign_dimen = 74;
constexpr int32_t assign_glue = 75;
constexpr int32_t assign_mu_glue = 76;
constexpr int32_t assign_font_dimen = 77;
constexpr int32_t assign_font_int = 78;
constexpr int32_t set_aux = 79;
constexpr int32_t set_prev_graf = 80;
constexpr int32_t set_page_dimen = 81;
constexpr int32_t set_page_int = 82;
constexpr int32_t set_box_dimen = 83;
constexpr int32_t set_shape = 84;
constexpr int32_t def_code = 85;
constexpr int32_t def_family = 86;
constexpr int32_t set_font = 87;
constexpr int32_t def_font = 88;
constexpr int32_t register_cmd = 89; // the published `register` (a C++ keyword)
constexpr int32_t max_internal = 89;
constexpr int32_t advance = 90;
constexpr int32_t multiply = 91;
constexpr int32_t divide = 92;
constexpr int32_t prefix = 93;
constexpr int32_t let = 94;
constexpr int32_t shorthand_def = 95;
constexpr int32_t read_to_cs = 96;
constexpr int32_t def = 97;
constexpr int32_t set_box = 98;
constexpr int32_t hyph_data = 99;
constexpr int32_t set_interaction = 100;
// max_command (100) is in Modes.h with the modes built on it.
constexpr int32_t undefined_cs = 101;
constexpr int32_t expand_after = 102;
constexpr int32_t no_expand = 103;
constexpr int32_t input = 104;
constexpr int32_t if_test = 105;
constexpr int32_t fi_or_else = 106;
constexpr int32_t cs_name = 107;
constexpr int32_t convert = 108;
constexpr int32_t the = 109;
constexpr int32_t top_bot_mark = 110;
constexpr int32_t call = 111;
constexpr int32_t long_call = 112;
constexpr int32_t outer_call = 113;
constexpr int32_t long_outer_call = 114;
constexpr int32_t end_template = 115;
constexpr int32_t dont_expand = 116;
constexpr int32_t glue_ref = 117;
constexpr int32_t shape_ref = 118;
constexpr int32_t box_ref = 119;
constexpr int32_t data = 120;

// --- xray (19).
constexpr int32_t show_code = 0;
constexpr int32_t show_box_code = 1;
constexpr int32_t show_the_code = 2;
constexpr int32_t show_lists_code = 3;
constexpr int32_t show_groups = 4;
constexpr int32_t show_tokens = 5;
constexpr int32_t show_ifs = 6;

// --- make_box (20), un_vbox (24; e-TeX's discards share last_box_code and vsplit_code).
constexpr int32_t box_code = 0;
constexpr int32_t copy_code = 1;
constexpr int32_t last_box_code = 2;
constexpr int32_t vsplit_code = 3;
constexpr int32_t vtop_code = 4; // vtop_code + vmode is \vbox, vtop_code + hmode is \hbox

// --- hskip, vskip (26, 27) and mskip (28).
constexpr int32_t fil_code = 0;
constexpr int32_t fill_code = 1;
constexpr int32_t ss_code = 2;
constexpr int32_t fil_neg_code = 3;
constexpr int32_t skip_code = 4;
constexpr int32_t mskip_code = 5;

// --- leader_ship (31): a_leaders, c_leaders, x_leaders (Nodes.h) and \shipout.
constexpr int32_t ship_out_code = a_leaders - 1; // 99

// --- kern (29) and mkern (30) take explicit_kern and mu_glue (Nodes.h).

// --- start_par (43), discretionary (47), eq_no (48).
constexpr int32_t noindent_code = 0;
constexpr int32_t indent_code = 1;
constexpr int32_t explicit_hyphen_code = 1; // \- ; \discretionary is 0

// --- above (52).
constexpr int32_t above_code = 0;
constexpr int32_t over_code = 1;
constexpr int32_t atop_code = 2;
constexpr int32_t delimited_code = 3;

// --- message (58).
constexpr int32_t message_code = 0;
constexpr int32_t errmessage_code = 1;

// --- extension (59): open_node .. special_node (Nodes.h), then:
constexpr int32_t immediate_code = 4;
constexpr int32_t set_language_code = 5;

// --- in_stream (60).
constexpr int32_t closein_code = 0;
constexpr int32_t openin_code = 1;

// --- last_item (70). The host's read-only commands take 6..25; 26 is never assigned; e-TeX's
// codes keep their relative order from 27.
constexpr int32_t last_node_type_code = glue_val + 1; // 3
constexpr int32_t input_line_no_code = glue_val + 2;  // 4
constexpr int32_t badness_code = glue_val + 3;        // 5
constexpr int32_t kLastItemHostCodesFirst = 6;
constexpr int32_t kLastItemHostCodesLast = 25;
constexpr int32_t eTeX_int = 27;
constexpr int32_t eTeX_version_code = eTeX_int;
constexpr int32_t current_group_level_code = eTeX_int + 1;
constexpr int32_t current_group_type_code = eTeX_int + 2;
constexpr int32_t current_if_level_code = eTeX_int + 3;
constexpr int32_t current_if_type_code = eTeX_int + 4;
constexpr int32_t current_if_branch_code = eTeX_int + 5;
constexpr int32_t glue_stretch_order_code = eTeX_int + 6;
constexpr int32_t glue_shrink_order_code = eTeX_int + 7;
constexpr int32_t eTeX_dim = eTeX_int + 8; // 35
constexpr int32_t font_char_wd_code = eTeX_dim;
constexpr int32_t font_char_ht_code = eTeX_dim + 1;
constexpr int32_t font_char_dp_code = eTeX_dim + 2;
constexpr int32_t font_char_ic_code = eTeX_dim + 3;
constexpr int32_t par_shape_length_code = eTeX_dim + 4;
constexpr int32_t par_shape_indent_code = eTeX_dim + 5;
constexpr int32_t par_shape_dimen_code = eTeX_dim + 6;
constexpr int32_t glue_stretch_code = eTeX_dim + 7;
constexpr int32_t glue_shrink_code = eTeX_dim + 8;
constexpr int32_t eTeX_glue = eTeX_dim + 9; // 44
constexpr int32_t mu_to_glue_code = eTeX_glue;
constexpr int32_t eTeX_mu = eTeX_glue + 1; // 45
constexpr int32_t glue_to_mu_code = eTeX_mu;
constexpr int32_t eTeX_expr = eTeX_mu + 1; // 46: \numexpr .. \muexpr are 46..49
constexpr int32_t eTeX_last_last_item_code = eTeX_expr + 3;

// --- set_page_int (82), set_box_dimen (83: width_offset, height_offset, depth_offset).
constexpr int32_t dead_cycles_code = 0;
constexpr int32_t insert_penalties_code = 1;
constexpr int32_t interaction_mode_code = 2;

// --- shorthand_def (95).
constexpr int32_t char_def_code = 0;
constexpr int32_t math_char_def_code = 1;
constexpr int32_t count_def_code = 2;
constexpr int32_t dimen_def_code = 3;
constexpr int32_t skip_def_code = 4;
constexpr int32_t mu_skip_def_code = 5;
constexpr int32_t toks_def_code = 6;

// --- prefix (93): the flags of \long, \outer, \global, \protected.
constexpr int32_t long_prefix = 1;
constexpr int32_t outer_prefix = 2;
constexpr int32_t global_prefix = 4;
constexpr int32_t protected_prefix = 8;

// --- hyph_data (99).
constexpr int32_t hyphenation_code = 0;
constexpr int32_t patterns_code = 1;

// --- expand_after (102), input (104).
constexpr int32_t unless_expand_code = 1;
constexpr int32_t input_code = 0;
constexpr int32_t endinput_code = 1;
constexpr int32_t scantokens_code = 2;

// --- if_test (105); unless_code is added for \unless.
constexpr int32_t unless_code = 32;
constexpr int32_t if_char_code = 0;
constexpr int32_t if_cat_code = 1;
constexpr int32_t if_int_code = 2;
constexpr int32_t if_dim_code = 3;
constexpr int32_t if_odd_code = 4;
constexpr int32_t if_vmode_code = 5;
constexpr int32_t if_hmode_code = 6;
constexpr int32_t if_mmode_code = 7;
constexpr int32_t if_inner_code = 8;
constexpr int32_t if_void_code = 9;
constexpr int32_t if_hbox_code = 10;
constexpr int32_t if_vbox_code = 11;
constexpr int32_t ifx_code = 12;
constexpr int32_t if_eof_code = 13;
constexpr int32_t if_true_code = 14;
constexpr int32_t if_false_code = 15;
constexpr int32_t if_case_code = 16;
constexpr int32_t if_def_code = 17;
constexpr int32_t if_cs_code = 18;
constexpr int32_t if_font_char_code = 19;
constexpr int32_t if_in_csname_code = 20; // pdfTeX's \ifincsname
// fi_or_else (106) uses fi_code, else_code and or_code (Modes.h).

// --- convert (108). The host's dynamic convert commands take 6..24; 25 is never assigned.
constexpr int32_t number_code = 0;
constexpr int32_t roman_numeral_code = 1;
constexpr int32_t string_code = 2;
constexpr int32_t meaning_code = 3;
constexpr int32_t font_name_code = 4;
constexpr int32_t eTeX_revision_code = 5;
constexpr int32_t kConvertHostCodesFirst = 6;
constexpr int32_t kConvertHostCodesLast = 24;
constexpr int32_t job_name_code = 26;

// --- the (109): \the, \unexpanded, \expanded, and \detokenize (show_tokens).
constexpr int32_t the_code = 0;
constexpr int32_t unexpanded_code = 1;
constexpr int32_t expanded_code = 2; // even: its result is expanded again where it lands

// --- Box contexts (scan_box, box_end, saved with box groups): below box_flag a shift amount.
constexpr int32_t box_flag = 010000000000;            // 2^30: \setbox n is box_flag + n
constexpr int32_t global_box_flag = box_flag + 32768; // \global\setbox n
constexpr int32_t ship_out_flag = box_flag + 65536;   // \shipout
constexpr int32_t leader_flag = box_flag + 65537;     // leaders of code a_leaders + k: + k
// --- Expressions (e-TeX's \numexpr and its siblings).
constexpr int32_t expr_none = 0;
constexpr int32_t expr_add = 1;
constexpr int32_t expr_sub = 2;
constexpr int32_t expr_mult = 3;
constexpr int32_t expr_div = 4;
constexpr int32_t expr_scale = 5;
constexpr int32_t expr_node_size = 4;

// --- register (89): a modifier below this is a register kind without number
// (mem_bot + int_val .. mu_val); larger modifiers are sparse-array elements.
constexpr int32_t kRegisterKindLimit = 20;

} // namespace hxt
