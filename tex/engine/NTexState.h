// hxt::ntexstate, the fixed-size block of every global of the TeX program (with e-TeX) that the
// engine keeps, and the small records it and the engine's growable stacks are built of.
//
// Ownership: one record lives as TexMutableState::bulk, per engine core; nothing else holds run
// state. It is plain data (integers, flags, fixed arrays, file-system-proxy handles; never a
// machine address) because snapshots and restores copy it as one raw block: every member must
// stay trivially copyable, and the block is only meaningful to the build that wrote it.
// Threads: used only by the thread that runs the engine's job.
//
// Globals keep their published names. Things that live elsewhere: main memory and the checker
// flags (TexMutableState::mem, free, was_free), the string pool (StringPool), the line buffer with
// first, last and max_buf_stack (LineInput), the growable stacks (TexMutableState), the trie and
// the pattern-building tables (InitexMutableState), and the font table
// (TexMutableState::fontStack).
#pragma once

#include <cstdint>
#include <type_traits>

#include "tex/engine/MemoryWord.h"
#include "tex/engine/constants/EquivalentsTable.h"
#include "tex/engine/constants/Limits.h"
#include "tex/engine/constants/Nodes.h"

namespace hxt {

// A handle of the engine's file-system proxy (hxt::FileSystemProxy::Handle); 0 means no file.
using TexFileHandle = uint64_t;

// One level of the semantic nest (e-TeX's list state record), 32 bytes.
struct list_state_record {
  int16_t mode_field;
  int16_t reserved; // keeps the record's layout explicit; always 0
  int32_t head_field;
  int32_t tail_field;
  int32_t eTeX_aux_field;
  int32_t pg_field; // prev_graf
  int32_t ml_field; // mode_line
  memory_word aux_field;
};
static_assert(sizeof(list_state_record) == 32);

// One input level, 24 bytes. file_id is the box creator's sync id of the file read at this
// level; levels that are not files carry the id of the level below.
struct in_state_record {
  int16_t state_field;
  int16_t index_field;
  int32_t start_field;
  int32_t loc_field;
  int32_t limit_field;
  int32_t name_field;
  int32_t file_id;
};
static_assert(sizeof(in_state_record) == 24);

// One open text level's record (indexed by the level's index, entry 0 unused), 24 bytes.
struct InputFileRecord {
  TexFileHandle input_file;
  int32_t line_stack;
  uint8_t eof_seen;
  uint8_t reserved[3];
  int32_t grp_stack;
  int32_t if_stack;
};
static_assert(sizeof(InputFileRecord) == 24);

// One entry of the engine's font table, 36 bytes: what the published program keeps per font
// that does not come from the metric file (metrics are always asked of the font object).
struct TexFontRecord {
  int32_t native_flags; // kNativeFontFlag, kTeXTextMappingFlag; 0 for a metric file's font
  int32_t font_ext;     // a native font's extension string (what follows the name's last dot)
  int32_t font_size;
  int32_t font_dsize;
  int32_t font_name;
  int32_t font_area;
  int32_t font_glue;
  int32_t hyphen_char;
  int32_t skew_char;
};
static_assert(sizeof(TexFontRecord) == 36);
// TexFontRecord::native_flags: the font's specification asked for TeX's ligature characters;
// the font is a native font, whose font_ext holds the part of its specification that the file
// name scanner took for an extension ("[font.otf]:mapping=tex-text;" is the name "[font" and
// the extension ".otf]:mapping=tex-text;"), and \fontname gives the whole specification quoted.
constexpr int32_t kTeXTextMappingFlag = 1;
constexpr int32_t kNativeFontFlag = 2;

// The equivalents and hash entries of the positions after eqtb_size (the names beyond the
// hash's own): entry k is position eqtb_size + 1 + k. Zero-filled when made; an entry is set up
// when its position is handed out (HXTexCore::id_lookup), so only the entries up to hash_high
// hold anything, and only those are stored in images and formats.
struct EquivalentsExtension {
  memory_word eqtb[hash_extra];
  two_halves hash[hash_extra];
};

struct ntexstate {
  // --- Equivalents, hash and their levels (the bulk of the record).
  memory_word eqtb[eqtb_size + 1];
  two_halves hash[undefined_control_sequence]; // text = rh, next = lh; hash_base.. used
  uint16_t xeq_level[kXeqLevelEntries];        // levels of int_base..eqtb_size
  int32_t hash_used;
  // Positions of the hash extension in use: eqtb_size + 1 to eqtb_size + hash_high (names enter
  // it once the hash itself is full).
  int32_t hash_high;
  bool no_new_control_sequence;
  int32_t cs_count;

  // --- Run modes copied from the job at the start of every run.
  bool statsMode;
  bool debugMode;

  // --- Printing.
  TexFileHandle log_file;
  int32_t selector;
  uint8_t dig[23];
  int32_t tally;
  int32_t term_offset;
  int32_t file_offset;
  int32_t trick_buf[error_line + 1];
  int32_t trick_count;
  int32_t first_count;
  int32_t old_setting;
  int32_t depth_threshold;
  int32_t breadth_max;
  int32_t font_in_short_display;

  // --- Errors and interaction.
  int32_t interaction;
  bool deletions_allowed;
  bool set_box_allowed;
  int32_t history;
  int32_t error_count;
  int32_t help_line[6]; // string numbers
  int32_t help_ptr;
  bool use_err_help;
  int32_t interrupt;
  bool OK_to_interrupt;
  bool long_help_seen;

  // --- Arithmetic.
  bool arith_error;
  int32_t remainder;

  // --- Dynamic memory (Part of the state, the words themselves are in TexMutableState::mem).
  int32_t temp_ptr;
  int32_t lo_mem_max;
  int32_t hi_mem_min;
  int32_t var_used;
  int32_t dyn_used;
  int32_t avail;
  int32_t mem_end;
  int32_t rover;
  // Free blocks of 2..kSmallNodeMax words, one circular doubly linked list per size (llink and
  // rlink as in the ring), each entered at its most recently freed block; null when empty.
  int32_t freeNodeLists[kSmallNodeMax + 1];
  // lo_mem_max from which the low region next gathers the lists into the ring before growing.
  int32_t listMergeAt;
  int32_t was_mem_end;
  int32_t was_lo_max;
  int32_t was_hi_min;
  bool panicking;

  // --- Semantic nest.
  list_state_record nest[nest_size + 1]; // nest[0..nest_size], as TeX's
  int32_t nest_ptr;
  int32_t max_nest_stack;
  list_state_record cur_list;
  int32_t shown_mode;

  // --- Date and time of the run.
  int32_t sys_time;
  int32_t sys_day;
  int32_t sys_month;
  int32_t sys_year;

  // --- Save stack bookkeeping (the entries are TexMutableState::save_stack).
  int32_t save_ptr;
  int32_t max_save_stack;
  uint16_t cur_level;
  uint16_t cur_group;
  int32_t cur_boundary;
  int32_t mag_set;

  // --- Current token and input.
  int32_t cur_cmd;
  int32_t cur_chr;
  int32_t cur_cs;
  int32_t cur_tok;
  in_state_record cur_input;
  int32_t input_ptr;
  int32_t max_in_stack;
  uint8_t in_open;
  uint8_t open_parens;
  int32_t line;
  int32_t scanner_status;
  int32_t warning_index;
  int32_t def_ref;
  int32_t param_ptr;
  int32_t max_param_stack;
  int32_t align_state;
  int32_t base_ptr;
  int32_t par_loc;
  int32_t par_token;
  bool force_eof;
  int32_t cur_mark[5]; // top_mark_code..split_bot_mark_code
  int32_t long_state;
  int32_t pstack[9];
  int32_t cur_val;
  int32_t cur_val_level;
  int32_t radix;
  int32_t cur_order;

  // --- \read and \write streams.
  TexFileHandle read_file[kStreamCount];
  uint8_t read_open[kStreamCount + 1];
  TexFileHandle write_file[kStreamCount];
  bool write_open[kStreamCount + 2];
  int32_t write_loc;

  // --- Conditionals.
  int32_t cond_ptr;
  int32_t if_limit;
  int32_t cur_if;
  int32_t if_line;
  int32_t skip_line;

  // --- File names and the transcript.
  int32_t cur_name;
  int32_t cur_area;
  int32_t cur_ext;
  int32_t area_delimiter;
  int32_t ext_delimiter;
  int32_t name_length;
  bool name_in_progress;
  bool quoted_filename;
  int32_t job_name;
  bool log_opened;
  int32_t output_file_name;
  int32_t log_name;
  TexFileHandle fmt_file;
  int32_t format_ident;
  int32_t ready_already;
  // The string pool's extent after the built-in strings (and after a format load): strings
  // below init_str_ptr are permanent.
  int32_t init_pool_ptr;
  int32_t init_str_ptr;
  // The string most recently made by tokens_to_string.
  int32_t last_tokens_string;

  // --- Fonts (the records themselves are TexMutableState::fontStack).
  int32_t font_ptr;
  int32_t fmem_ptr; // kept for the statistics line; the engine has no font_info array

  // --- Ship-out and packaging.
  int32_t total_pages;
  int32_t max_v;
  int32_t max_h;
  int32_t max_push;
  int32_t last_bop;
  int32_t dead_cycles;
  bool doing_leaders;
  int32_t rule_ht;
  int32_t rule_dp;
  int32_t rule_wd;
  int32_t lq;
  int32_t lr;
  int32_t dvi_h;
  int32_t dvi_v;
  int32_t cur_h;
  int32_t cur_v;
  int32_t dvi_f;
  int32_t cur_s;
  int32_t total_stretch[4];
  int32_t total_shrink[4];
  int32_t last_badness;
  int32_t adjust_tail;
  int32_t pack_begin_line;

  // --- Math.
  two_halves empty_field;
  four_quarters null_delimiter;
  int32_t cur_mlist;
  int32_t cur_style;
  int32_t cur_size;
  int32_t cur_mu;
  bool mlist_penalties;
  int32_t cur_f;
  int32_t cur_c;
  four_quarters cur_i;
  int32_t magic_offset;

  // --- Alignments.
  int32_t cur_align;
  int32_t cur_span;
  int32_t cur_loop;
  int32_t align_ptr;
  int32_t cur_head;
  int32_t cur_tail;
  int32_t cur_pre_head;
  int32_t cur_pre_tail;

  // --- Line breaking.
  int32_t just_box;
  int32_t passive;
  int32_t printed_node;
  int32_t pass_number;
  int32_t active_width[7]; // 1..6
  int32_t cur_active_width[7];
  int32_t background[7];
  int32_t break_width[7];
  bool no_shrink_error_yet;
  int32_t cur_p;
  bool second_pass;
  bool final_pass;
  int32_t threshold;
  int32_t minimal_demerits[4];
  int32_t minimum_demerits;
  int32_t best_place[4];
  int32_t best_pl_line[4];
  int32_t disc_width;
  int32_t easy_line;
  int32_t last_special_line;
  int32_t first_width;
  int32_t second_width;
  int32_t first_indent;
  int32_t second_indent;
  int32_t best_bet;
  int32_t fewest_demerits;
  int32_t best_line;
  int32_t actual_looseness;
  int32_t line_diff;
  bool do_last_line_fit;
  int32_t active_node_size; // 3, or 5 with the last-line fit
  int32_t fill_width[3];
  int32_t best_pl_short[4];
  int32_t best_pl_glue[4];
  int32_t last_line_fill;

  // --- Hyphenation (the trie itself is InitexMutableState's).
  int32_t hc[66];
  int32_t hn;
  int32_t ha;
  int32_t hb;
  int32_t hf;
  int32_t hu[64];
  int32_t hyf_char;
  int32_t cur_lang;
  int32_t init_cur_lang;
  int32_t l_hyf;
  int32_t r_hyf;
  int32_t init_l_hyf;
  int32_t init_r_hyf;
  int32_t hyf_bchar;
  uint8_t hyf[65];
  int32_t init_list;
  bool init_lig;
  bool init_lft;
  int32_t hyphen_passed;
  int32_t cur_l;
  int32_t cur_r;
  int32_t cur_q;
  int32_t lig_stack;
  bool ligature_present;
  bool lft_hit;
  bool rt_hit;
  int32_t op_start[kLanguageCount];
  int32_t hyph_word[hyph_size + 1];
  int32_t hyph_list[hyph_size + 1];
  int32_t hyph_count;
  int32_t hyph_start;
  int32_t hyph_index;
  uint16_t trie_used[kTrieCharacterEntries];
  int32_t trie_min[kTrieCharacterEntries];
  int32_t trie_op_ptr;
  int32_t trie_ptr;
  int32_t trie_max;
  bool trie_not_ready;

  // --- Page builder and output.
  int32_t best_height_plus_depth;
  int32_t page_tail;
  int32_t page_contents;
  int32_t page_max_depth;
  int32_t best_page_break;
  int32_t least_page_cost;
  int32_t best_size;
  int32_t page_so_far[8];
  int32_t last_glue;
  int32_t last_penalty;
  int32_t last_kern;
  int32_t last_node_type;
  int32_t insert_penalties;
  bool output_active;
  int32_t disc_ptr[4]; // copy_code..vsplit_code

  // --- Main control.
  int32_t main_f;
  int32_t main_p;
  int32_t main_s;
  int32_t bchar;
  int32_t false_bchar;
  bool cancel_boundary;
  bool ins_disc;
  int32_t cur_box;
  int32_t after_token;
  // The character loop's query of the current pair (in place of the published main_i, main_j
  // and main_k, which pointed into a font information array this engine does not have): the
  // left character queried (cur_l, or -2 for the left boundary), the ligature character (-1
  // when the pair's instruction is no ligature), the kern (0 unless a kern), the ligature's
  // skip count, and the flag that stops the step after the current ligature.
  int32_t mainPairLeft;
  int32_t mainPairLigature;
  int32_t mainPairKern;
  int32_t mainPairSkip;
  int32_t mainPairStop;

  // --- e-TeX.
  int32_t eTeX_mode;
  int32_t LR_ptr;
  int32_t LR_problems;
  int16_t cur_dir;
  int32_t pseudo_files;
  int32_t max_reg_num;
  int32_t max_reg_help_line;
  int32_t sa_root[7]; // int_val..mark_val
  int32_t cur_ptr;
  memory_word sa_null;
  int32_t sa_chain;
  uint16_t sa_level;
};

static_assert(std::is_trivially_copyable_v<ntexstate>, "the bulk is saved and restored raw");
static_assert(std::is_standard_layout_v<ntexstate>);

} // namespace hxt
