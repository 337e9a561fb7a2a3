// hxt::PGFCalculatorFunction: the PostScript calculator functions of PGF's functional shadings
// (the operators PDF allows in a function of type 4: arithmetic, comparisons, boolean and bit
// operators, "if", "ifelse" and the stack operators), compiled from their text to a flat program
// and evaluated for one point at a time.
//
// A program is a list of instructions, each a pair of numbers (operation, operand), so that a
// picture command carries it in its point list: operation 0 pushes the operand as a number, 1
// pushes it as a boolean, 2 jumps forward by the operand when the popped boolean is false, 3
// jumps forward by the operand, and 10 and up name the operators. Jumps only go forward, so
// every evaluation ends after at most as many steps as the program has instructions.
//
// A plain value type with no state between calls; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Geometry.h"
#include "common/core/String.h"

namespace hxt {

class PGFCalculatorFunction {
public:
  // The deepest the operand stack may grow, as PDF readers allow.
  static constexpr std::size_t kMaximumStack = 100;

  // The program of a function's text: one outer braced procedure, with procedures in braces only
  // before "if" (one) and "ifelse" (two). Errors name what could not be read:
  // "Calculator function: unknown operator <word>", "... unbalanced braces", "... a procedure
  // must be followed by if or ifelse", "... no procedure".
  [[nodiscard]] static std::pair<std::vector<hxc::Point>, std::shared_ptr<hxc::BaseError<>>>
  compile(hxc::String const& text);

  // The text of the program as a PDF function of type 4 (PostScript's calculator) holds it: the
  // outer procedure in braces, numbers in plain digits. Absent for a program no text compiles to
  // (a damaged one), or one that nests conditionals deeper than any shading needs.
  [[nodiscard]] static std::optional<std::string> text(std::span<hxc::Point const> program);

  // Runs the program on the inputs (pushed in order) and answers the `outputs` numbers left on
  // top of the stack, deepest first, each clamped to 0...1. False, with nothing answered, when
  // the program fails (a stack underflow or overflow, an operand of the wrong kind, a division by
  // zero, a damaged instruction) or leaves fewer numbers than asked.
  [[nodiscard]] static bool evaluate(std::span<hxc::Point const> program, std::span<double const> inputs,
                                     std::size_t outputs, std::vector<double>& results);
};

} // namespace hxt
