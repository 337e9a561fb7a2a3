// Node types, subtypes, sizes and field offsets of the engine's main memory, and its fixed
// locations: the static glue specifications at the bottom and the list heads at the top.
// Values are the published program's with e-TeX's, except that boxes are 9 words (words 7 and
// 8 hold the sync file id and line), glue, kern and math nodes 4 (words 2 and 3 hold the same
// for the source the node came from) and whatsit subtype 5 is the native word node.
//
// Plain constants, no state.
#pragma once

#include <cstdint>

namespace hxt {

// --- Memory bounds.
constexpr int32_t null = 0;
constexpr int32_t min_halfword = 0;
constexpr int32_t max_halfword = 67108863;   // 2^26 - 1
constexpr int32_t empty_flag = max_halfword; // link of a free variable-size block
constexpr int32_t min_quarterword = 0;
constexpr int32_t max_quarterword = 1023;
constexpr int32_t mem_bot = 0;
constexpr int32_t mem_min = 0;
constexpr int32_t mem_top = 67108858; // 2^26 - 6
constexpr int32_t mem_max = mem_top;
// The words a run may use of the addresses above: the low region up to lo_mem_max and the
// one-word region from hi_mem_min count against it (reported on overflow). Twice pdftex's
// 5,000,000, as our glue, kern and math nodes are twice the size of pdftex's and the rest no
// larger, so whatever pdftex has room for fits; far below the address space, so that a runaway
// paragraph or box ends on this error in about a second instead of filling half a gigabyte.
// The LaTeX format with a sixty-page article uses 1.86 million, in pdftex too.
constexpr int32_t kMainMemoryCapacity = 10000000;
// The addresses a run may not use: the one-word region counts as if it began this much lower.
constexpr int32_t kMemoryBeyondCapacity = mem_max + 1 - mem_min - kMainMemoryCapacity;
// Free blocks of at most this many words wait in lists by size (get_node takes one in constant
// time); larger ones, and the free space the low region grows by, form the ring.
constexpr int32_t kSmallNodeMax = 32;
// A get_node request of this size merges the free ring and takes nothing (sort_avail).
constexpr int32_t kMergeFreeRingRequest = 1073741824; // 2^30

// --- Static glue specifications at the bottom of mem.
constexpr int32_t zero_glue = mem_bot;
constexpr int32_t fil_glue = zero_glue + 4;
constexpr int32_t fill_glue = fil_glue + 4;
constexpr int32_t ss_glue = fill_glue + 4;
constexpr int32_t fil_neg_glue = ss_glue + 4;
constexpr int32_t lo_mem_stat_max = fil_neg_glue + 4 - 1; // 19

// --- Static list heads at the top of mem.
constexpr int32_t page_ins_head = mem_top;
constexpr int32_t contrib_head = mem_top - 1;
constexpr int32_t page_head = mem_top - 2;
constexpr int32_t temp_head = mem_top - 3;
constexpr int32_t hold_head = mem_top - 4;
constexpr int32_t adjust_head = mem_top - 5;
constexpr int32_t active = mem_top - 7; // two words
constexpr int32_t align_head = mem_top - 8;
constexpr int32_t end_span = mem_top - 9;
constexpr int32_t omit_template = mem_top - 10;
constexpr int32_t null_list = mem_top - 11;
constexpr int32_t lig_trick = mem_top - 12;
constexpr int32_t garbage = mem_top - 12;
constexpr int32_t backup_head = mem_top - 13;
constexpr int32_t hi_mem_stat_min = mem_top - 13; // 67108845
constexpr int32_t hi_mem_stat_usage = 14;

// --- Node types.
constexpr int32_t hlist_node = 0;
constexpr int32_t vlist_node = 1;
constexpr int32_t rule_node = 2;
constexpr int32_t ins_node = 3;
constexpr int32_t mark_node = 4;
constexpr int32_t adjust_node = 5;
constexpr int32_t ligature_node = 6;
constexpr int32_t disc_node = 7;
constexpr int32_t whatsit_node = 8;
constexpr int32_t math_node = 9;
constexpr int32_t glue_node = 10;
constexpr int32_t kern_node = 11;
constexpr int32_t penalty_node = 12;
constexpr int32_t unset_node = 13;
constexpr int32_t style_node = unset_node + 1; // 14
constexpr int32_t edge_node = style_node;      // e-TeX: shares the type of style nodes
constexpr int32_t choice_node = unset_node + 2;
constexpr int32_t ord_noad = unset_node + 3; // 16
constexpr int32_t op_noad = ord_noad + 1;
constexpr int32_t bin_noad = ord_noad + 2;
constexpr int32_t rel_noad = ord_noad + 3;
constexpr int32_t open_noad = ord_noad + 4;
constexpr int32_t close_noad = ord_noad + 5;
constexpr int32_t punct_noad = ord_noad + 6;
constexpr int32_t inner_noad = ord_noad + 7; // 23
constexpr int32_t radical_noad = inner_noad + 1;
constexpr int32_t fraction_noad = radical_noad + 1;
constexpr int32_t under_noad = fraction_noad + 1;
constexpr int32_t over_noad = under_noad + 1;
constexpr int32_t accent_noad = over_noad + 1;
constexpr int32_t vcenter_noad = accent_noad + 1;
constexpr int32_t left_noad = vcenter_noad + 1; // 30
constexpr int32_t right_noad = left_noad + 1;   // 31
// Nodes of the line breaker and page builder (not list nodes).
constexpr int32_t unhyphenated = 0; // active node types
constexpr int32_t hyphenated = 1;
constexpr int32_t delta_node = 2;
constexpr int32_t inserting = 0; // page insertion node types
constexpr int32_t split_up = 1;
// e-TeX's \lastnodetype answers type + 1, char_node_type for characters.
constexpr int32_t last_node_type_none = -1;

// --- Node sizes in words.
constexpr int32_t box_node_size = 9;
constexpr int32_t rule_node_size = 4;
constexpr int32_t ins_node_size = 5;
constexpr int32_t small_node_size = 2;
// Glue, kern and math nodes: the two words of the published program, then the sync file id and
// line of the input they were made from, so that a line of a paragraph can be traced back word
// by word to the source lines it was set from. The three share a size because ship-out and the
// direction reversal turn glue and math nodes into kerns in place.
constexpr int32_t medium_node_size = 4;
constexpr int32_t glue_spec_size = 4;
constexpr int32_t style_node_size = 3;
constexpr int32_t edge_node_size = 3;
constexpr int32_t noad_size = 4;
constexpr int32_t accent_noad_size = 5;
constexpr int32_t radical_noad_size = 5;
constexpr int32_t fraction_noad_size = 6;
constexpr int32_t open_node_size = 3;
constexpr int32_t write_node_size = 2;
constexpr int32_t active_node_size_normal = 3;
constexpr int32_t active_node_size_extended = 5; // with \lastlinefit
constexpr int32_t passive_node_size = 2;
constexpr int32_t delta_node_size = 7;
constexpr int32_t page_ins_node_size = 4;
constexpr int32_t align_stack_node_size = 5;
constexpr int32_t span_node_size = 2;
constexpr int32_t movement_node_size = 3;
constexpr int32_t if_node_size = 2;
constexpr int32_t kNativeWordHeaderWords = 6; // a native word node is capacity + 6 words
// Capacity and length are 16-bit fields: a longer word must be split into several nodes.
constexpr int32_t kMaxNativeWordLength = 32767;

// --- Field offsets of boxes.
constexpr int32_t width_offset = 1;
constexpr int32_t depth_offset = 2;
constexpr int32_t height_offset = 3;
constexpr int32_t list_offset = 5;
constexpr int32_t glue_offset = 6;
constexpr int32_t kSyncFileIdOffset = 7;
constexpr int32_t kSyncLineOffset = 8;
// The same two fields of a glue, kern or math node.
constexpr int32_t kNodeSyncFileIdOffset = 2;
constexpr int32_t kNodeSyncLineOffset = 3;

// --- Box, glue and kern subtypes.
constexpr int32_t dlist = 2;           // e-TeX: box_lr of a display list
constexpr int32_t cond_math_glue = 98; // glue subtypes beyond parameter number + 1
constexpr int32_t mu_glue = 99;
constexpr int32_t a_leaders = 100;
constexpr int32_t c_leaders = 101;
constexpr int32_t x_leaders = 102;
constexpr int32_t explicit_kern = 1; // kern subtypes (normal = 0)
constexpr int32_t acc_kern = 2;
// Math node subtypes (e-TeX's direction codes above after).
constexpr int32_t before = 0;
constexpr int32_t after = 1;
constexpr int32_t M_code = 2;
constexpr int32_t begin_M_code = M_code + before; // 2
constexpr int32_t end_M_code = M_code + after;    // 3
constexpr int32_t L_code = 4;
constexpr int32_t begin_L_code = L_code + begin_M_code; // 6
constexpr int32_t end_L_code = L_code + end_M_code;     // 7
constexpr int32_t R_code = L_code + L_code;             // 8
constexpr int32_t begin_R_code = R_code + begin_M_code; // 10
constexpr int32_t end_R_code = R_code + end_M_code;     // 11
// e-TeX directions (box_lr, LR stack, edge subtype).
constexpr int32_t left_to_right = 0;
constexpr int32_t right_to_left = 1;
constexpr int32_t reversed = 1; // e-TeX: box_lr of an hlist whose list has been reversed

// --- Whatsit subtypes.
constexpr int32_t open_node = 0;
constexpr int32_t write_node = 1;
constexpr int32_t close_node = 2;
constexpr int32_t special_node = 3;
constexpr int32_t language_node = 4;
constexpr int32_t native_word_node = 5;

// --- Noad fields.
constexpr int32_t math_char = 1; // math_type values
constexpr int32_t sub_box = 2;
constexpr int32_t sub_mlist = 3;
constexpr int32_t math_text_char = 4;
constexpr int32_t limits = 1; // op_noad subtypes (normal = 0)
constexpr int32_t no_limits = 2;
constexpr int32_t default_code = 010000000000; // fraction thickness: the default rule
constexpr int32_t middle_noad = 1;             // e-TeX: subtype of a right_noad made by \middle

// --- Marks (e-TeX classes) and the cur_mark slots.
constexpr int32_t top_mark_code = 0;
constexpr int32_t first_mark_code = 1;
constexpr int32_t bot_mark_code = 2;
constexpr int32_t split_first_mark_code = 3;
constexpr int32_t split_bot_mark_code = 4;
constexpr int32_t marks_code = 5;

// --- e-TeX sparse arrays: limits of sa_index by kind.
constexpr int32_t dimen_val_limit = 0x20;
constexpr int32_t mu_val_limit = 0x40;
constexpr int32_t box_val_limit = 0x50;
constexpr int32_t tok_val_limit = 0x60;
constexpr int32_t index_node_size = 9;
constexpr int32_t word_node_size = 3;
constexpr int32_t pointer_node_size = 2;
constexpr int32_t mark_class_node_size = 4;

// --- Math: the family of \mathcode values marked variable ("7000).
constexpr int32_t var_code = 070000;

// --- Running dimensions of rules, and the default rule thickness (0.4pt).
constexpr int32_t null_flag = -010000000000; // -2^30
constexpr int32_t default_rule = 26214;

} // namespace hxt
