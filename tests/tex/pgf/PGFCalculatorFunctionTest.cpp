// Tests of hxt::PGFCalculatorFunction: PGF's calculator functions compiled and evaluated, the
// operators one case each where their rules have a catch (degrees, integer division, booleans
// against bits, stack order), and the texts and runs that must fail.
#include "tex/pgf/PGFCalculatorFunction.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace hxt {
namespace {

struct CalculatorCase {
  char const* function;
  std::vector<double> inputs;
  std::vector<double> expected; // empty: the run fails
};

TEST(PGFCalculatorFunction, EvaluatesTheOperatorsOfTypeFourFunctions) {
  std::vector<CalculatorCase> const cases = {
      // Inputs are pushed in order; the outputs are the top of the stack, deepest first.
      {"{ }", {0.25, 0.5}, {0.25, 0.5}},
      {"{ add 4 div }", {1, 1}, {0.5}},
      {"{ sub abs neg 1 add }", {0.25, 0.5}, {0.75}},
      {"{ mul sqrt }", {0.5, 0.5}, {0.5}},
      // Angles are in degrees; atan answers 0 ... 360.
      {"{ 90 sin 0 cos 60 cos }", {}, {1, 1, 0.5}},
      {"{ -1 -1 atan 360 div }", {}, {0.625}},
      {"{ 2 -3 exp 8 mul 10 ln 10 log div 100 div }", {}, {1, 0.0230258509}},
      // Integer division and remainder truncate toward zero; rounding goes half up.
      {"{ -7 2 idiv neg 10 div 7 -2 mod 10 div }", {}, {0.3, 0.1}},
      {"{ -0.5 round neg 2.5 round 10 div 1.7 floor 1.2 ceiling 4 div -1.9 truncate neg 2 div }",
       {},
       {0, 0.3, 1, 0.5, 0.5}},
      {"{ 2.9 cvi 10 div 3 cvr 10 div }", {}, {0.2, 0.3}},
      // Bits on integers, logic on booleans.
      {"{ 12 10 and 10 div 12 10 or 20 div 12 10 xor 10 div 1 3 bitshift 10 div 16 -2 bitshift 10 div }",
       {},
       {0.8, 0.7, 0.6, 0.8, 0.4}},
      {"{ true false or { 1 } { 0 } ifelse false not { 0.5 } if }", {}, {1, 0.5}},
      {"{ 0 not 5 add }", {}, {1}},
      // Comparisons and both branches of a conditional.
      {"{ 0.5 gt { 1 } { 0 } ifelse }", {0.7}, {1}},
      {"{ 0.5 gt { 1 } { 0 } ifelse }", {0.3}, {0}},
      {"{ dup 0.5 le { pop 0.25 } if }", {0.4}, {0.25}},
      {"{ 1 eq 1 1 ne or { 0.5 } { 0 } ifelse }", {1}, {0.5}},
      {"{ 2 1 ge 1 2 lt and { 0.1 } if }", {}, {0.1}},
      // Nested conditionals jump over the right amount.
      {"{ 0 gt { 1 gt { 0.9 } { 0.6 } ifelse } { pop 0.1 } ifelse }", {0.2, 1}, {0.6}},
      // Stack operators.
      {"{ 2 copy 4 array }", {0.1, 0.2}, {}}, // "array" is not an operator of these functions
      {"{ 2 copy }", {0.1, 0.2}, {0.1, 0.2, 0.1, 0.2}},
      {"{ exch }", {0.1, 0.2}, {0.2, 0.1}},
      {"{ 2 index }", {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3, 0.1}},
      {"{ 3 1 roll }", {0.1, 0.2, 0.3}, {0.3, 0.1, 0.2}},
      {"{ 3 -1 roll }", {0.1, 0.2, 0.3}, {0.2, 0.3, 0.1}},
      {"{ pop dup }", {0.1, 0.2}, {0.1, 0.1}},
      // Results are clamped to 0 ... 1.
      {"{ 2 -1 }", {}, {1, 0}},
      // Runs that fail: underflow, a boolean where a number goes, division by zero, a logarithm
      // of 0, a boolean result, mixed kinds for "and", "if" without a boolean.
      {"{ add }", {0.1}, {}},
      {"{ true 1 add }", {}, {}},
      {"{ 0 div }", {1}, {}},
      {"{ 0 ln }", {}, {}},
      {"{ true }", {}, {}},
      {"{ true 1 and }", {}, {}},
      {"{ 1 { 0 } if }", {}, {}},
      {"{ -1 sqrt }", {}, {}},
  };
  for (CalculatorCase const& c : cases) {
    SCOPED_TRACE(c.function);
    auto [program, error] = PGFCalculatorFunction::compile(hxc::String(c.function));
    if (error) {
      EXPECT_TRUE(c.expected.empty()) << error->message;
      continue;
    }
    std::vector<double> results;
    bool const ran = PGFCalculatorFunction::evaluate(program, c.inputs, c.expected.empty() ? 1 : c.expected.size(), results);
    ASSERT_EQ(ran, !c.expected.empty());
    if (!ran) {
      continue;
    }
    ASSERT_EQ(results.size(), c.expected.size());
    for (std::size_t index = 0; index < results.size(); ++index) {
      EXPECT_NEAR(results[index], c.expected[index], 1e-9) << index;
    }
  }
}

TEST(PGFCalculatorFunction, TextsThatAreNotFunctionsAreRefusedWithTheReason) {
  struct Case {
    char const* text;
    char const* message;
  };
  Case const cases[] = {
      {"1 2 add", "Calculator function: no procedure"},
      {"{ 1 2 frobnicate }", "Calculator function: unknown operator frobnicate"},
      {"{ 1 2 add", "Calculator function: unbalanced braces"},
      {"{ 1 } 2", "Calculator function: unbalanced braces"},
      {"{ true { 1 } }", "Calculator function: a procedure must be followed by if or ifelse"},
      {"{ true { 1 } { 0 } if }", "Calculator function: a procedure must be followed by if or ifelse"},
      {"{ 1 if }", "Calculator function: unknown operator if"},
      {"{ 1e999 }", "Calculator function: unknown operator 1e999"},
  };
  for (Case const& c : cases) {
    auto [program, error] = PGFCalculatorFunction::compile(hxc::String(c.text));
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->message, hxc::String(c.message)) << c.text;
    EXPECT_TRUE(program.empty()) << c.text;
  }
}

// A damaged program (read back from a broken snapshot) fails instead of jumping outside itself,
// and the stack cannot grow beyond its limit.
TEST(PGFCalculatorFunction, DamagedProgramsAndRunawayStacksFail) {
  std::vector<double> results;
  std::vector<hxc::Point> const backwards = {{1, 1}, {2, -5}};
  EXPECT_FALSE(PGFCalculatorFunction::evaluate(backwards, {}, 0, results));
  std::vector<hxc::Point> const unknown = {{0, 1}, {999, 0}};
  EXPECT_FALSE(PGFCalculatorFunction::evaluate(unknown, {}, 1, results));
  std::string deep = "{";
  for (std::size_t index = 0; index <= PGFCalculatorFunction::kMaximumStack; ++index) {
    deep += " 1";
  }
  auto [program, error] = PGFCalculatorFunction::compile(hxc::String(deep + " }"));
  ASSERT_FALSE(error);
  EXPECT_FALSE(PGFCalculatorFunction::evaluate(program, {}, 1, results));
  EXPECT_FALSE(PGFCalculatorFunction::evaluate(std::vector<hxc::Point>{{0, 0.5}}, {}, 2, results));
}

// A program's text (what a PDF function of type 4 holds) compiles back to the same program, its
// conditionals nested as written, numbers in plain digits; a program no text stands for has none.
TEST(PGFCalculatorFunction, AProgramReadsBackAsTheTextOfItsFunction) {
  struct TextCase {
    char const* function;
    char const* text;
  };
  TextCase const cases[] = {
      {"{ atan sin 1 add 2 div dup 0.3 mul exch 0.8 mul 0.5 add 0.7 }",
       "{atan sin 1 add 2 div dup 0.3 mul exch 0.8 mul 0.5 add 0.7}"},
      {"{2 copy dup mul exch dup mul add sqrt 20 div 360 mul cos 1 add 2 div 3 1 roll pop 0 gt { 0.2 } { 0.9 } "
       "ifelse exch dup}",
       "{2 copy dup mul exch dup mul add sqrt 20 div 360 mul cos 1 add 2 div 3 1 roll pop 0 gt {0.2} {0.9} ifelse "
       "exch dup}"},
      {"{ pop 0 lt { {0.5 neg} if } { } ifelse true {1} {} ifelse }",
       "{pop 0 lt {{0.5 neg} if} {} ifelse true {1} {} ifelse}"},
      {"{ {{} {} ifelse} if 0.000001 -1e3 }", "{{{} {} ifelse} if 0.000001 -1000}"},
      {"{}", "{}"},
  };
  for (TextCase const& each : cases) {
    auto const [program, error] = PGFCalculatorFunction::compile(hxc::String(each.function));
    ASSERT_FALSE(error) << each.function;
    std::optional<std::string> const text = PGFCalculatorFunction::text(program);
    ASSERT_TRUE(text) << each.function;
    EXPECT_EQ(*text, each.text);
  }
  std::vector<hxc::Point> const lostJump = {{0, 1}, {3, 0}};
  std::vector<hxc::Point> const pastTheEnd = {{1, 1}, {2, 4}, {0, 1}};
  std::vector<hxc::Point> const unknown = {{0, 1}, {999, 0}};
  std::vector<hxc::Point> const infinite = {{0, std::numeric_limits<double>::infinity()}};
  std::vector<hxc::Point> const hugeOperation = {{1e300, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  std::vector<hxc::Point> const fractionalJump = {{1, 1}, {2, 0.5}, {0, 1}};
  for (auto const& damaged : {lostJump, pastTheEnd, unknown, infinite, hugeOperation, fractionalJump}) {
    EXPECT_FALSE(PGFCalculatorFunction::text(damaged));
  }
}

} // namespace
} // namespace hxt
