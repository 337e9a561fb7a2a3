// The engine's rules where its procedures meet and could disagree: the left-boundary
// character of font queries, the code char_warning receives, how a one-character string
// prints in 8-bit mode, who clears the abort flag, the form of a read-only command's answer,
// and the numbering of the host's parameter slots. Each rule stands next to the constant or
// function it governs; code that touches one of these things follows the rule here.
//
// Plain constants and inline helpers, no state.
#pragma once

#include <cstdint>

#include "tex/engine/constants/EquivalentsTable.h"

namespace hxt {

// 1. Left boundary. A font's left-boundary lig/kern program is addressed as the pseudo
// character -2 (the font layer's kLeftBoundaryCharacterCode, 0xFFFFFFFE as char32_t): the
// ligature and kern queries for the left boundary ask about the pair (-2, first character), and
// hxtexGetCharacterExists(f, -2) answers exactly what hxtexHasLeftBoundary(f) answers (the font
// objects report the left-boundary entry as existing only when the program exists), so
// main control's "character -2 exists" test and the hyphenator's hxtexHasLeftBoundary test
// agree. Code never stores -2 in a node; it is a query argument only.
constexpr int32_t kLeftBoundaryCharacter = -2;

// 2. char_warning(f, c) receives the whole character code (up to 65535 in Unicode mode) and
// prints it: truncating it to 8 bits would name the wrong character in the "Missing
// character" diagnostic of a Unicode run. In 8-bit mode codes are below 256 anyway, so the
// transcript is the published program's.
using CharWarningCode = int32_t;

// 3. Printing a one-character string. print(s) for s below 256 in 8-bit mode prints the
// string's printable pool form (^^M for 13, ^^ff for 255), except that under the new_string
// selector, and for s equal to \newlinechar when the selector is below pseudo, it behaves as
// the published program does (print_char, or print_ln). print_char(c) always writes the raw
// character. In Unicode mode single-character strings print as the character itself.
// This is how the published program prints, and the transcript is compared with it.

// 4. The abort flag (HXTexCore::_abortRequested) is set by HXTexCore::abort from any thread
// and by the format dump when a byte cannot be written; only HXTexCore::prepareForJob clears it,
// so an abort given while no job runs never reaches a later job. The job's own stop request
// (TexJob::requestStop) is never cleared: a job asked to stop before its run began does not
// run. Both are read through HXTexCore::stopRequested, once per turn of main control (after the
// stopping-point service), once per macro call and once per turn of the math character loop.

// 5. A read-only command's answer (hxt::ReadonlyCommand::execute) is one 64-bit value: the
// value's 32 bits (two's complement) in the low half and its level in the high half.
// scan_something_internal takes level 1 as a dimension and 0 as an integer; any other level
// leaves cur_val_level at int_val, where the last_item codes 6..25 have already put it.
constexpr uint32_t kReadonlyLevelInteger = 0;
constexpr uint32_t kReadonlyLevelDimension = 1;
inline int32_t readonlyAnswerValue(uint64_t answer) {
  return static_cast<int32_t>(static_cast<uint32_t>(answer & 0xFFFFFFFFu));
}
inline uint32_t readonlyAnswerLevel(uint64_t answer) {
  return static_cast<uint32_t>(answer >> 32);
}

// 6. Parameter slots. The host's integer parameters take codes 55..73 (int_base + code) and
// its dimension parameters 21..39 (dimen_base + code), at most 19 each, numbered at engine
// assembly in list order; code 74 and dimension codes 40 and 41 are never assigned but stay
// reserved, so e-TeX's integer parameters start at 75 and \count0 follows code 84.
// print_param and print_length_param look any number outside TeX's and e-TeX's up in the
// engine's name maps.
constexpr int32_t kHostIntegerParameterFirst = kFirstHostIntegerParameterCode;     // 55
constexpr int32_t kHostIntegerParameterLast = kFirstHostIntegerParameterCode + 18; // 73
constexpr int32_t kHostDimensionFirst = kFirstHostDimensionCode;                   // 21
constexpr int32_t kHostDimensionLast = kFirstHostDimensionCode + 18;               // 39
static_assert(kHostIntegerParameterLast < etex_int_base && kHostDimensionLast < dimen_pars);

} // namespace hxt
