// hxt::ZendriBibTeX: the BibTeX program (after BibTeX 0.99d), whose methods keep the names of
// that program's procedures.
//
// It reads the job's .aux files, the style and the databases, runs the style's functions and
// writes the .bbl file; every message goes to the .blg transcript. Its sources are split by
// topic: the pool, hash table and main course (ZendriBibTeX.cpp), .aux, .bst and .bib reading,
// the execution machine, the built-ins, names, sorting, diagnostics and tracing.
//
// Ownership: shares the state record and the runtime with its container. Every way out of main
// ends in the runtime's hxtexExit, which throws the exit value.
// Threads: none of its own; one run at a time on the caller's thread.
//
// Run course: main -> initialize (top-level .aux, .blg and .bbl open) -> .aux lines ->
// last_check_for_aux_errors -> style commands (READ reads the databases) -> close_up_shop.
// A fatal report (overflow, confusion) jumps to close_up_shop from wherever it is.
#pragma once

#include <cstdint>
#include <memory>

#include "tex/bibtex/ZendriBibTeXState.h"

namespace hxt {

class ZendriBibTeXRuntime;

class ZendriBibTeX {
public:
  using Handle = ZendriBibTeXState::Handle;

  ZendriBibTeX(std::shared_ptr<ZendriBibTeXState> state, std::shared_ptr<ZendriBibTeXRuntime> runtime);

  // The whole program; never returns (the runtime's exit throws).
  [[noreturn]] void main();

  // ---- Initialisation, pool and hash table (ZendriBibTeX.cpp) ----
  void initialize();
  void pre_def_certain_strings();
  int32_t pre_define(char const* text, int32_t length, int8_t ilk);
  void build_in(char const* text, int32_t length, int32_t& location, int32_t number);
  void get_the_top_level_aux_file_name();
  void last_check_for_aux_errors();
  [[noreturn]] void close_up_shop();
  int32_t str_lookup(uint8_t const* buf, int32_t start, int32_t length, int8_t ilk, bool insert);
  int32_t make_string();
  [[nodiscard]] bool str_eq_buf(int32_t str, uint8_t const* buf, int32_t start, int32_t length) const;
  [[nodiscard]] bool str_eq_str(int32_t str1, int32_t str2) const;
  static void lower_case(uint8_t* buf, int32_t start, int32_t length);
  static void upper_case(uint8_t* buf, int32_t start, int32_t length);
  void out_pool_str(Handle file, int32_t str);
  void out_token(Handle file);
  void start_name(int32_t str);
  void add_extension(int32_t str);
  bool input_ln(Handle file);
  void init_command_execution();
  void check_cite_overflow(int32_t count);
  void add_database_cite(int32_t& count);
  bool find_cite_locs_for_this_cite_key(int32_t str);
  [[noreturn]] void unknwn_function_class_confusion();
  void str_room(int32_t count);
  // Grows the line-sized buffers (doubling) so that indices below `needed` may be written;
  // false, and nothing changed, when that is beyond kMaxBufSize.
  [[nodiscard]] bool buffer_can_hold(int64_t needed);
  // The same, with a need beyond kMaxBufSize the buffer overflow (a fatal stop).
  void buffer_room(int64_t needed);
  [[nodiscard]] int32_t length(int32_t str) const;
  // The style name of built-in number 0..36 ("" for any other number).
  [[nodiscard]] static char const* builtInName(int32_t number);

  // ---- .aux files (ZendriBibTeXAux.cpp) ----
  void get_aux_command_and_process();
  void aux_bib_data_command();
  void aux_bib_style_command();
  void aux_citation_command();
  void aux_input_command();
  bool scan1(uint8_t c);
  bool scan1_white(uint8_t c);
  bool scan2_white(uint8_t c1, uint8_t c2);

  // ---- .bst files (ZendriBibTeXBst.cpp) ----
  void get_bst_command_and_process();
  void bst_entry_command();
  void bst_execute_command();
  bool bst_function_argument(char const* command, char const* traceText);
  void bst_function_command();
  void bst_integers_command();
  void bst_iterate_command();
  void bst_macro_command();
  void bst_reverse_command();
  void bst_sort_command();
  void bst_strings_command();
  void scan_fn_def(int32_t functionLocation);
  void check_command_execution();
  bool scan_alpha();
  void scan_identifier(uint8_t c1, uint8_t c2, uint8_t c3);
  bool scan_white_space();
  bool eat_bst_white_space();
  bool scan_integer();

  // ---- .bib files (ZendriBibTeXBib.cpp) ----
  void bst_read_command();
  void get_bib_command_or_entry_and_process();
  bool scan_and_store_the_field_value_and_eat_white();
  bool scan_a_field_token_and_eat_white();
  bool scan_balanced_braces();
  bool eat_bib_white_space();
  bool compress_bib_white();

  // ---- Execution machine (ZendriBibTeXExecution.cpp) ----
  // Runs the function to its end: the calls it makes, down to any depth, are frames of the
  // state's table that this loop works off, not calls on the thread's stack.
  void execute_fn(int32_t loc);
  void push_lit_stk(int32_t value, int8_t kind);
  void pop_lit_stk(int32_t& value, int8_t& kind);
  void print_lit(int32_t value, int8_t kind);
  void print_stk_lit(int32_t value, int8_t kind);
  void print_wrong_stk_lit(int32_t value, int8_t kind, int8_t expected);
  void pop_whole_stack();
  void pop_top_and_print();
  void add_buf_pool(int32_t str);
  void add_pool_buf_and_push();
  void add_out_pool(int32_t str);
  void output_bbl_line();
  // Writes outBuf[start .. start + len) without its trailing white space, and a line end; a
  // line of white space only is dropped, line end and all.
  void output_bbl_text(int32_t start, int32_t len);
  // Writes the value's digits into the scratch buffer from `start` (which leaves room for them).
  void int_to_ASCII(int32_t value, int32_t start, int32_t& end);
  void repush_string();
  void unflush_string();
  void flush_string();

  // ---- Built-in functions (ZendriBibTeXBuiltIns.cpp, ZendriBibTeXTextBuiltIns.cpp) ----
  void x_equals();
  void x_greater_than();
  void x_less_than();
  void x_plus();
  void x_minus();
  void x_concatenate();
  void x_gets();
  void x_add_period();
  void x_change_case();
  void x_chr_to_int();
  void x_cite();
  void x_duplicate();
  void x_empty();
  void x_int_to_chr();
  void x_int_to_str();
  void x_missing();
  void x_preamble();
  void x_purify();
  void x_quote();
  void x_substring();
  void x_swap();
  void x_text_length();
  void x_text_prefix();
  void x_type();
  void x_warning();
  void x_width();
  void x_write();

  // ---- Names (ZendriBibTeXNames.cpp) ----
  void x_num_names();
  void x_format_name();
  void name_scan_for_and(int32_t names);
  bool von_token_found();
  void von_name_ends_and_last_name_starts_stuff();
  bool enough_text_chars(int32_t n);
  void figure_out_the_formatted_name();

  // ---- Sorting and brace checks (ZendriBibTeXSorting.cpp) ----
  [[nodiscard]] bool less_than(int32_t a, int32_t b);
  void quick_sort(int32_t first, int32_t last);
  void decr_brace_level(int32_t str);
  void check_brace_level(int32_t str);

  // ---- Diagnostics (ZendriBibTeXDiagnostics.cpp) ----
  void mark_warning();
  void mark_error();
  void mark_fatal();
  [[noreturn]] void overflow(char const* what, int32_t limit);
  [[noreturn]] void buffer_overflow();
  [[noreturn]] void pool_overflow();
  [[noreturn]] void singl_fn_overflow();
  void check_field_overflow(int64_t total);
  void print_confusion();
  [[noreturn]] void confusion(char const* text);
  [[noreturn]] void hash_cite_confusion();
  [[noreturn]] void bib_cmd_confusion();
  [[noreturn]] void cite_key_disappeared_confusion();
  [[noreturn]] void illegl_literal_confusion();
  [[noreturn]] void unknwn_literal_confusion();
  [[noreturn]] void case_conversion_confusion();
  [[noreturn]] void id_scanning_confusion();
  void print_newline();
  void print(char const* text);
  void print_ln(char const* text);
  void print_int(int64_t value);
  void print_char(uint8_t c);
  void print_a_pool_str(int32_t s);
  void print_a_token();
  void print_aux_name();
  void print_bib_name();
  void print_bst_name();
  // "I couldn't open <kind> file ", or, for a file the run's read rule refuses,
  // "I can't read from <kind> file (<why>): ", before the file's name.
  void printOpenFailure(char const* kind);
  void print_fn_class(int32_t loc);
  void print_bad_input_line();
  void print_skipping_whatever_remains();
  void aux_err_print();
  void aux_end2_err_print();
  void aux_err_illegal_another_write(int32_t cmd);
  void aux_err_no_right_brace_print();
  void aux_err_stuff_after_right_brace_print();
  void aux_err_white_space_in_argument_print();
  void aux_end1_err_print();
  void bst_err_print_and_look_for_blank_line();
  void bst_warn_print();
  void bst_ln_num_print();
  void bib_err_print();
  void bib_warn_print();
  void bib_ln_num_print();
  void bst_ex_warn_print();
  void bst_mild_ex_warn_print();
  void skip_token_print();
  void nonexistent_cross_reference_error(int32_t fieldPtr);
  void bad_cross_reference_write(int32_t s);
  void bst_1print_string_size_exceeded();
  void bst_2print_string_size_exceeded();
  bool bad_argument_token();
  void sam_too_long_file_name_print();
  void sam_wrong_file_name_print();
  void eat_bst_print();
  void bst_id_print();
  void bst_left_brace_print();
  void bst_right_brace_print();
  void eat_bib_print();
  void bib_equals_sign_print();
  void bib_unbalanced_braces_print();
  void bib_field_too_long_print();
  void bib_one_of_two_write(uint8_t c1, uint8_t c2);
  void macro_warn_print();
  void bib_id_print();
  void print_missing_entry(int32_t s);
  void bst_cant_mess_with_entries_print();
  void skp_token_unknown_function_print();
  void skip_illegal_stuff_after_token_print();
  void already_seen_function_write(int32_t loc);
  void print_recursion_illegal();
  void braces_unbalanced_complaint(int32_t str);

  // ---- Tracing and statistics (ZendriBibTeXTracing.cpp) ----
  void trace_pr_fn_class(int32_t loc);
  void trace_and_stat_printing();

private:
  // The byte at the scan position (0 past the line's end).
  [[nodiscard]] uint8_t scan_char() const;
  [[nodiscard]] int32_t token_len() const { return _s.bufPtr2 - _s.bufPtr1; }
  [[nodiscard]] Handle cur_bib_file() const { return _s.bibFile[_s.bibPtr]; }
  [[nodiscard]] int32_t cur_cite_str() const { return _s.citeList[_s.citePtr]; }
  // Each skips white space and stops the command with the error report at the style's end.
  bool bst_eat_white_and_eof_check(char const* command);
  bool bst_get_and_check_left_brace(char const* command);
  bool bst_get_and_check_right_brace(char const* command);
  bool bst_identifier_scan(char const* command);
  void bst_err(char const* text);
  bool check_for_already_seen_function(int32_t loc);
  bool eat_bib_white_and_eof_check();
  // The parts of get_bib_command_or_entry_and_process: a comment, preamble or string command;
  // an entry's type and key; its list of fields; the "{" or "(" that opens either.
  void bib_database_command();
  void bib_entry();
  void bib_entry_fields();
  bool bib_left_delimiter();
  bool bib_identifier_scan_check(char const* what);
  bool copy_char(uint8_t c);
  void append_ex_buf_char_and_check(uint8_t c);
  void insert_fn_loc(std::vector<int32_t>& slots, std::size_t levelStart, int32_t loc);
  void do_read_setup();
  // One call: its trace, count and depth check; a built-in runs at once, a function body, a
  // while$ loop or a call asked for is pushed as a frame for execute_fn's loop.
  void call_fn(int32_t loc);
  void push_frame(bibtex::ExecutionFrame frame);
  void execute_built_in(int32_t number);
  void x_call_type();
  void x_if();
  void x_while();
  void convert_special_character(int32_t conversion);
  void purify_special_character();
  void add_special_character_width(int32_t& width);
  void format_name_part(int32_t& spPtr, int32_t spEnd, int32_t format);
  void remove_trailing_junk(int32_t names, int32_t wanted);
  void copy_name_and_count_commas(int32_t names, int32_t wanted);
  void find_the_parts_of_the_name();

  std::shared_ptr<ZendriBibTeXState> _state;
  std::shared_ptr<ZendriBibTeXRuntime> _runtime;
  ZendriBibTeXState& _s; // *_state, for brevity
};

} // namespace hxt
