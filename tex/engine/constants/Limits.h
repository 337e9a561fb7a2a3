// Capacities and fixed sizes of the engine's tables and stacks: what the overflow messages
// report and what the state block is sized by. Format files and engine images depend on the
// table sizes.
//
// Plain constants, no state.
#pragma once

#include <cstdint>

namespace hxt {

// The line reader's buffer, entries 0..buf_size: pdflatex's (TeX Live's buf_size), so that a
// line pdflatex reads (a long index line, a generated table) is read here too.
constexpr int32_t buf_size = 200000;
constexpr int32_t error_line = 79;   // longest context line of an error message
constexpr int32_t half_error_line = 50;
constexpr int32_t max_print_line = 2048; // log lines break after this many characters
constexpr int32_t stack_size = 100000;   // "input stack size"
constexpr int32_t max_in_open = 100;     // "text input levels"
constexpr int32_t param_size = 1048576;  // "parameter stack size"
// The nest and the save stack hold what TeX Live's pdftex holds (texmf.cnf's nest_size and
// save_size): 30 tabulars nested in one another take 180 levels of the nest, in pdflatex too.
constexpr int32_t nest_size = 1000;      // "semantic nest size"
constexpr int32_t save_size = 200000;    // "save size"
constexpr int32_t max_save_level = 1023; // "grouping levels"
// "expansion depth": expansions, e-TeX expressions and internal quantities scanned inside one
// another (each level takes room on the run thread's stack), at most expand_depth - 1 deep.
constexpr int32_t expand_depth = 10000;
constexpr int32_t dvi_buf_size = 16384;
constexpr int32_t font_mem_size = 0;             // the engine keeps no font_info array
constexpr int32_t hyph_size = 14983;             // hyph_word[0..hyph_size], a prime
// "exception dictionary": the most words the table takes, more than pdftex's 8,191; one slot
// stays empty, so every walk down the table ends.
constexpr int32_t kHyphenationExceptionCapacity = hyph_size;
constexpr int32_t trie_size = 1100000;           // trie[0..trie_size]
constexpr int32_t trie_op_size = 35111;          // op codes 1..trie_op_size, op hash -size..size
constexpr int32_t kTrieCharacterEntries = 65537; // trie_used / trie_min per character, 0..65536
constexpr int32_t kLanguageCount = 256;          // op_start per language
constexpr int32_t kStreamCount = 16;             // \read and \write streams
constexpr int32_t max_dimen = 07777777777;       // 2^30 - 1

} // namespace hxt
