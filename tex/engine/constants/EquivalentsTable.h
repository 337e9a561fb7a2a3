// Positions of the engine's table of equivalents (eqtb) and hash, the same in 8-bit and Unicode
// mode: every character-indexed region has 65,536 entries, the hash 80,000 names and there are
// 9,002 font identifiers. Format files and engine images depend on every value here.
//
// Names beyond the hash's 80,000 take the positions after eqtb_size, eqtb_size + 1 up to
// eqtb_top, as TeX Live's hash_extra does: the equivalents and hash entries of those lie in the
// state's hash extension (TexMutableState), used from its start up as names come.
//
// Plain constants, no state.
#pragma once

#include <cstdint>

namespace hxt {

// Lays out one contiguous index space by addition: where one region ends the next begins, from
// active characters at 1 through single-character names, the hash, frozen names, fonts, glue,
// token lists, boxes, character codes, integers and dimensions to 615047. Names ending in _code
// are offsets, while names ending in _loc are finished positions. As later bases derive from
// earlier ones, one more entry in a region moves what lies above it, and the asserts at the end
// stop the build when a checked boundary moves. Position 0 belongs to no region.
constexpr int32_t active_base = 1;
// An active character c sits at active_base + c, so character 65535 takes 65536, the last position
// before this base.
constexpr int32_t single_base = active_base + 65536; // 65537
// The single position of the empty name, as \csname\endcsname makes it; it lies between the
// one-character names and the hash because neither can hold a name of no characters.
constexpr int32_t null_cs = single_base + 65536;     // 131073
constexpr int32_t hash_base = null_cs + 1;           // 131074
constexpr int32_t hash_size = 80000;
// A prime below hash_size, so a remainder modulo it names an existing slot: the largest, 67992,
// gives hash_base + 67992 = 199066. The 12,007 slots above that are never a remainder and can only
// be reached as overflow of colliding names.
constexpr int32_t hash_prime = 67993;
// First position past the hash proper, whose last slot is 211073. The frozen entries from here on
// lie outside the range a hash lookup starts in, which keeps their meanings out of reach of user
// redefinitions.
constexpr int32_t frozen_control_sequence = hash_base + hash_size; // 211074
constexpr int32_t frozen_protection = frozen_control_sequence;     // "inaccessible"
constexpr int32_t frozen_cr = frozen_control_sequence + 1;
constexpr int32_t frozen_end_group = frozen_control_sequence + 2;
constexpr int32_t frozen_right = frozen_control_sequence + 3;
constexpr int32_t frozen_fi = frozen_control_sequence + 4;
constexpr int32_t frozen_end_template = frozen_control_sequence + 5;
constexpr int32_t frozen_endv = frozen_control_sequence + 6;
constexpr int32_t frozen_relax = frozen_control_sequence + 7;
constexpr int32_t end_write = frozen_control_sequence + 8;
constexpr int32_t frozen_dont_expand = frozen_control_sequence + 9;
// Has to stay above the frozen entries, which take offsets 0 to 9; an eleventh one needs this
// offset raised too, or it would share its position with the null font.
constexpr int32_t font_id_base = frozen_control_sequence + 10; // 211084
constexpr int32_t frozen_null_font = font_id_base;
constexpr int32_t font_max = 9001;
constexpr int32_t null_font = 0; // internal font numbers run from null_font to font_max
// The + 1 is there because font_max is the highest font number, not a count: font 9001 sits at
// 211084 + 9001 = 220085, and this is the next position.
constexpr int32_t undefined_control_sequence = frozen_null_font + font_max + 1; // 220086
constexpr int32_t eqtb_hash_end = undefined_control_sequence;

// Region 3: glue.
constexpr int32_t glue_base = undefined_control_sequence + 1; // 220087
// Glue codes count from glue_base, so \baselineskip, code 1, is at 220088.
constexpr int32_t line_skip_code = 0;
constexpr int32_t baseline_skip_code = 1;
constexpr int32_t par_skip_code = 2;
constexpr int32_t above_display_skip_code = 3;
constexpr int32_t below_display_skip_code = 4;
constexpr int32_t above_display_short_skip_code = 5;
constexpr int32_t below_display_short_skip_code = 6;
constexpr int32_t left_skip_code = 7;
constexpr int32_t right_skip_code = 8;
constexpr int32_t top_skip_code = 9;
constexpr int32_t split_top_skip_code = 10;
constexpr int32_t tab_skip_code = 11;
constexpr int32_t space_skip_code = 12;
constexpr int32_t xspace_skip_code = 13;
constexpr int32_t par_fill_skip_code = 14;
// From this code up to thick_mu_skip_code the glue is measured in mu; the codes below it are
// ordinary glue, so the order of the list separates the two kinds.
constexpr int32_t thin_mu_skip_code = 15;
constexpr int32_t med_mu_skip_code = 16;
constexpr int32_t thick_mu_skip_code = 17;
// One more than the highest glue code, 17; a new parameter must raise it, or its position would
// coincide with \skip0.
constexpr int32_t glue_pars = 18;
// Register n is at skip_base + n for n from 0 to 255 only. The same limit of 256 holds for the
// muskip, toks, box, count and dimen regions; e-TeX's higher registers live in sparse arrays
// instead.
constexpr int32_t skip_base = glue_base + glue_pars; // 220105
constexpr int32_t mu_skip_base = skip_base + 256;    // 220361
constexpr int32_t local_base = mu_skip_base + 256;   // 220617

// Region 4: local halfword quantities.
constexpr int32_t par_shape_loc = local_base;          // 220617
// Already a full position: adding local_base again, as one adds a base to a _code value, would
// land in another region.
constexpr int32_t output_routine_loc = local_base + 1; // 220618
constexpr int32_t every_par_loc = local_base + 2;
constexpr int32_t every_math_loc = local_base + 3;
constexpr int32_t every_display_loc = local_base + 4;
constexpr int32_t every_hbox_loc = local_base + 5;
constexpr int32_t every_vbox_loc = local_base + 6;
constexpr int32_t every_job_loc = local_base + 7;
constexpr int32_t every_cr_loc = local_base + 8;
constexpr int32_t err_help_loc = local_base + 9;
constexpr int32_t tex_toks = local_base + 10;
// Equal to tex_toks, the position after the last of TeX's own token parameters, so e-TeX's
// \everyeof follows \errhelp without a gap.
constexpr int32_t etex_toks_base = tex_toks;
constexpr int32_t every_eof_loc = etex_toks_base; // 220627
constexpr int32_t etex_toks = etex_toks_base + 1;
constexpr int32_t toks_base = etex_toks;           // 220628
constexpr int32_t etex_pen_base = toks_base + 256; // 220884
constexpr int32_t inter_line_penalties_loc = etex_pen_base;
constexpr int32_t club_penalties_loc = etex_pen_base + 1;
constexpr int32_t widow_penalties_loc = etex_pen_base + 2;
constexpr int32_t display_widow_penalties_loc = etex_pen_base + 3;
constexpr int32_t etex_pens = etex_pen_base + 4;
constexpr int32_t box_base = etex_pens;                  // 220888
constexpr int32_t cur_font_loc = box_base + 256;         // 221144
// Three sizes of 16 families each, indexed as base + size + family with the size values 0, 16 and
// 32: family 3 in script size is at 221145 + 16 + 3 = 221164.
constexpr int32_t math_font_base = cur_font_loc + 1;     // 221145
// The character tables are indexed by adding the character code: for "A", 65, the category is at
// 221258 and the lowercase code at 286794.
constexpr int32_t cat_code_base = math_font_base + 48;   // 221193
constexpr int32_t lc_code_base = cat_code_base + 65536;  // 286729
constexpr int32_t uc_code_base = lc_code_base + 65536;   // 352265
constexpr int32_t sf_code_base = uc_code_base + 65536;   // 417801
constexpr int32_t math_code_base = sf_code_base + 65536; // 483337
// The dividing line of the table: entries from here on are whole integers or dimensions, which
// leave no room for a level beside the value, so a position must be compared with int_base before
// its level is read or saved.
constexpr int32_t int_base = math_code_base + 65536;     // 548873

// Region 5: integers. Codes 0-54 are the published program's, 55-73 the host's integer
// parameters (numbered at engine assembly; 74 is never assigned), 75-84 e-TeX's.
constexpr int32_t pretolerance_code = 0;
// Integer codes count from int_base, so \tolerance is at 548873 + 1 = 548874.
constexpr int32_t tolerance_code = 1;
constexpr int32_t line_penalty_code = 2;
constexpr int32_t hyphen_penalty_code = 3;
constexpr int32_t ex_hyphen_penalty_code = 4;
constexpr int32_t club_penalty_code = 5;
constexpr int32_t widow_penalty_code = 6;
constexpr int32_t display_widow_penalty_code = 7;
constexpr int32_t broken_penalty_code = 8;
constexpr int32_t bin_op_penalty_code = 9;
constexpr int32_t rel_penalty_code = 10;
constexpr int32_t pre_display_penalty_code = 11;
constexpr int32_t post_display_penalty_code = 12;
constexpr int32_t inter_line_penalty_code = 13;
constexpr int32_t double_hyphen_demerits_code = 14;
constexpr int32_t final_hyphen_demerits_code = 15;
constexpr int32_t adj_demerits_code = 16;
constexpr int32_t mag_code = 17;
constexpr int32_t delimiter_factor_code = 18;
constexpr int32_t looseness_code = 19;
constexpr int32_t time_code = 20;
constexpr int32_t day_code = 21;
constexpr int32_t month_code = 22;
constexpr int32_t year_code = 23;
constexpr int32_t show_box_breadth_code = 24;
constexpr int32_t show_box_depth_code = 25;
constexpr int32_t hbadness_code = 26;
constexpr int32_t vbadness_code = 27;
constexpr int32_t pausing_code = 28;
constexpr int32_t tracing_online_code = 29;
constexpr int32_t tracing_macros_code = 30;
constexpr int32_t tracing_stats_code = 31;
constexpr int32_t tracing_paragraphs_code = 32;
constexpr int32_t tracing_pages_code = 33;
constexpr int32_t tracing_output_code = 34;
constexpr int32_t tracing_lost_chars_code = 35;
constexpr int32_t tracing_commands_code = 36;
constexpr int32_t tracing_restores_code = 37;
constexpr int32_t uc_hyph_code = 38;
constexpr int32_t output_penalty_code = 39;
constexpr int32_t max_dead_cycles_code = 40;
constexpr int32_t hang_after_code = 41;
constexpr int32_t floating_penalty_code = 42;
constexpr int32_t global_defs_code = 43;
constexpr int32_t cur_fam_code = 44;
constexpr int32_t escape_char_code = 45;
constexpr int32_t default_hyphen_char_code = 46;
constexpr int32_t default_skew_char_code = 47;
constexpr int32_t end_line_char_code = 48;
constexpr int32_t new_line_char_code = 49;
constexpr int32_t language_code = 50;
constexpr int32_t left_hyphen_min_code = 51;
constexpr int32_t right_hyphen_min_code = 52;
constexpr int32_t holding_inserts_code = 53;
constexpr int32_t error_context_lines_code = 54;
constexpr int32_t tex_int_pars = 55;
// The host's integer parameters take codes from here in list order (at most 19).
constexpr int32_t kFirstHostIntegerParameterCode = tex_int_pars; // 55
// The last slot is code 55 + 19 - 1 = 73.
constexpr int32_t kHostIntegerParameterSlots = 19;
// The distance of 20 is written out rather than derived from the slot count, so changing
// kHostIntegerParameterSlots does not move e-TeX's codes; more than 20 slots would run into
// tracing_assigns_code.
constexpr int32_t etex_int_base = tex_int_pars + 20; // 75
constexpr int32_t tracing_assigns_code = etex_int_base;
constexpr int32_t tracing_groups_code = etex_int_base + 1;
constexpr int32_t tracing_ifs_code = etex_int_base + 2;
constexpr int32_t tracing_scan_tokens_code = etex_int_base + 3;
constexpr int32_t tracing_nesting_code = etex_int_base + 4;
constexpr int32_t pre_display_direction_code = etex_int_base + 5;
constexpr int32_t last_line_fit_code = etex_int_base + 6;
constexpr int32_t saving_vdiscards_code = etex_int_base + 7;
constexpr int32_t saving_hyph_codes_code = etex_int_base + 8;
// An e-TeX state is found at this code plus its state number. With the one state, number 0, that
// is position 548957, right before \count0.
constexpr int32_t eTeX_state_code = etex_int_base + 9; // 84, \TeXXeTstate
constexpr int32_t TeXXeT_code = 0;                     // its e-TeX state number
constexpr int32_t eTeX_states = 1;
constexpr int32_t etex_int_pars = eTeX_state_code + eTeX_states; // 85
constexpr int32_t int_pars = etex_int_pars;
constexpr int32_t count_base = int_base + int_pars;   // 548958
// Delimiter codes are stored as integers, which is why this character table stands here and not
// beside the other five, and why it makes up most of the integer region.
constexpr int32_t del_code_base = count_base + 256;   // 549214
constexpr int32_t dimen_base = del_code_base + 65536; // 614750

// Region 6: dimensions. Codes 0-20 are the published program's, 21-39 the host's dimension
// parameters (at most 19; 40 and 41 are never assigned).
constexpr int32_t par_indent_code = 0;
constexpr int32_t math_surround_code = 1;
constexpr int32_t line_skip_limit_code = 2;
constexpr int32_t hsize_code = 3;
constexpr int32_t vsize_code = 4;
constexpr int32_t max_depth_code = 5;
constexpr int32_t split_max_depth_code = 6;
constexpr int32_t box_max_depth_code = 7;
constexpr int32_t hfuzz_code = 8;
constexpr int32_t vfuzz_code = 9;
constexpr int32_t delimiter_shortfall_code = 10;
constexpr int32_t null_delimiter_space_code = 11;
constexpr int32_t script_space_code = 12;
constexpr int32_t pre_display_size_code = 13;
constexpr int32_t display_width_code = 14;
constexpr int32_t display_indent_code = 15;
constexpr int32_t overfull_rule_code = 16;
constexpr int32_t hang_indent_code = 17;
constexpr int32_t h_offset_code = 18;
constexpr int32_t v_offset_code = 19;
constexpr int32_t emergency_stretch_code = 20;
constexpr int32_t tex_dimen_pars = 21;
constexpr int32_t kFirstHostDimensionCode = tex_dimen_pars; // 21
constexpr int32_t kHostDimensionSlots = 19;
// Fixed by hand, not computed from the slots: host codes end at 21 + 19 - 1 = 39, and scaled_base
// depends on this number alone.
constexpr int32_t dimen_pars = 42;
constexpr int32_t scaled_base = dimen_base + dimen_pars; // 614792
// The last valid position, that of \dimen255, hence + 255 and not + 256. Loops over the table must
// include it; since positions start at 1, it is the number of positions as well.
constexpr int32_t eqtb_size = scaled_base + 255;         // 615047
// The names the hash extension holds, TeX Live's hash_extra: with the hash's own 80,000, more
// than pdftex's 615,000 ("hash size" of the overflow).
constexpr int32_t hash_extra = 600000;
// Inclusive, 1,215,047. A control-sequence token for it is 33554431 + 1215047 = 34769478, still
// below max_halfword, 67108863, so tokens of extension names fit a halfword; a larger hash_extra
// has to keep to that bound.
constexpr int32_t eqtb_top = eqtb_size + hash_extra;

// Levels of the integer and dimension regions live apart, in xeq_level[int_base..eqtb_size].
constexpr int32_t kXeqLevelEntries = eqtb_size - int_base + 1; // 66175

// The level of an entry that is not defined, below that of any value assigned outside all groups.
constexpr int32_t level_zero = 0;
// The level outside all groups; values at this level have nothing to be restored to when a group
// ends.
constexpr int32_t level_one = 1;

// These literals are deliberate repeats of the sums above. When one fails, the layout has moved,
// and format files and images stored with the old positions no longer match; changing the number
// alone does not cure that.
static_assert(frozen_control_sequence == 211074 && font_id_base == 211084);
static_assert(undefined_control_sequence == 220086 && glue_base == 220087);
static_assert(toks_base == 220628 && box_base == 220888 && cur_font_loc == 221144);
static_assert(cat_code_base == 221193 && int_base == 548873 && count_base == 548958);
static_assert(del_code_base == 549214 && dimen_base == 614750 && scaled_base == 614792);
// Both ends count: 615047 - 548873 + 1 = 66175, so the level of \dimen255 has the last entry.
static_assert(eqtb_size == 615047 && kXeqLevelEntries == 66175);

} // namespace hxt
