// hxt::PGFCalculatorFunction: compiling a calculator function's text and evaluating it.
#include "tex/pgf/PGFCalculatorFunction.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <system_error>

namespace hxt {

namespace {

// The compiler stores these in the x of an instruction, and both the text writer and the evaluator
// test x against them, so a changed value gives programs already compiled another meaning.
enum CalculatorOperation : int {
  kCalculatorPushNumber = 0,
  kCalculatorPushBoolean = 1,
  kCalculatorJumpUnless = 2,
  kCalculatorJump = 3,
  kCalculatorFirstOperator = 10,
};

// Their place in this list, after kCalculatorFirstOperator, is their operation number: never
// reorder, only append.
constexpr char const* kCalculatorOperators[] = {
    "abs",  "add",  "atan",  "ceiling",  "cos", "cvi",   "cvr",   "div",   "exp",  "floor",
    "idiv", "ln",   "log",   "mod",      "mul", "neg",   "round", "sin",   "sqrt", "sub",
    "truncate", "and", "bitshift", "eq", "ge", "gt",    "le",    "lt",    "ne",   "not",
    "or",   "xor",  "copy",  "dup",      "exch", "index", "pop",  "roll",
};
constexpr int kCalculatorOperatorCount = int(std::size(kCalculatorOperators));

// The operators' operation numbers, in the order of their names above.
enum CalculatorOperator : int {
  // Counting on from 10, abs is 10, add is 11 and roll, the last, is 47. The evaluator branches on
  // these constants while the compiler derives numbers from the name list, so both must keep the
  // same order.
  kCalculatorAbs = kCalculatorFirstOperator, kCalculatorAdd, kCalculatorAtan, kCalculatorCeiling,
  kCalculatorCos, kCalculatorCvi, kCalculatorCvr, kCalculatorDiv, kCalculatorExp, kCalculatorFloor,
  kCalculatorIdiv, kCalculatorLn, kCalculatorLog, kCalculatorMod, kCalculatorMul, kCalculatorNeg,
  kCalculatorRound, kCalculatorSin, kCalculatorSqrt, kCalculatorSub, kCalculatorTruncate,
  kCalculatorAnd, kCalculatorBitshift, kCalculatorEq, kCalculatorGe, kCalculatorGt, kCalculatorLe,
  kCalculatorLt, kCalculatorNe, kCalculatorNot, kCalculatorOr, kCalculatorXor, kCalculatorCopy,
  kCalculatorDup, kCalculatorExch, kCalculatorIndex, kCalculatorPop, kCalculatorRoll,
  kCalculatorAfterLastOperator,
};
// This compares only the two counts, 38 names against 48 - 10. Entries in a different order would
// still compile, so a new operator goes at the end of both lists.
static_assert(int(kCalculatorAfterLastOperator) - int(kCalculatorFirstOperator) == kCalculatorOperatorCount,
              "one operation number for each operator's name");

// A linear search whose index becomes the operation number: "add" at index 1 gives 11. Names match
// exactly, case included, and -1 tells the compiler to try the word as a number.
int calculatorOperatorNumber(std::string const& word) {
  for (int index = 0; index < kCalculatorOperatorCount; ++index) {
    if (word == kCalculatorOperators[index]) {
      return kCalculatorFirstOperator + index;
    }
  }
  return -1;
}

// Braces are words of their own even without spaces around them, so "{2 copy{pop}if}" gives {, 2,
// copy, {, pop, }, if, }. Empty text gives no words, which the compiler reports as "no procedure".
std::vector<std::string> calculatorWords(std::string const& text) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  };
  for (char const character : text) {
    if (character == '{' || character == '}') {
      flush();
      words.emplace_back(1, character);
    } else if (character == ' ' || character == '\t' || character == '\n' || character == '\r') {
      flush();
    } else {
      word += character;
    }
  }
  // The text may end without a separator, and its last word is still waiting then.
  flush();
  return words;
}

// A recursive descent over the words with one shared position: procedure() reads a braced body and
// hands each inner brace to conditional(), which calls procedure() again for the bodies. After a
// failure the position and the partly filled output mean nothing; only error() is of use.
class CalculatorCompiler {
public:
  explicit CalculatorCompiler(std::vector<std::string> words) : _words(std::move(words)) {}

  // The procedure opening at the current word, its braces consumed.
  bool procedure(std::vector<hxc::Point>& out) {
    if (_position >= _words.size() || _words[_position] != "{") {
      return fail("no procedure");
    }
    ++_position;
    while (_position < _words.size() && _words[_position] != "}") {
      std::string const& word = _words[_position];
      // The brace is left unconsumed here because procedure(), called through conditional(),
      // expects to find it at the current word.
      if (word == "{") {
        if (!conditional(out)) {
          return false;
        }
        continue;
      }
      ++_position;
      if (word == "true" || word == "false") {
        out.emplace_back(kCalculatorPushBoolean, word == "true" ? 1.0 : 0.0);
        continue;
      }
      if (int const number = calculatorOperatorNumber(word); number >= 0) {
        out.emplace_back(number, 0.0);
        continue;
      }
      char* end = nullptr;
      double const value = std::strtod(word.c_str(), &end);
      // The whole word must be a finite number: "1.5x" leaves characters over, "nan" is not
      // finite, and "1e999" overflows to infinity, so each is reported as an unknown operator.
      if (end == word.c_str() || *end != '\0' || !std::isfinite(value)) {
        return fail("unknown operator " + word);
      }
      out.emplace_back(kCalculatorPushNumber, value);
    }
    // The loop also ends when the words run out, as in "{1 2", where no closing brace is left to
    // consume.
    if (_position >= _words.size()) {
      return fail("unbalanced braces");
    }
    ++_position;
    return true;
  }

  // Words left after the outer procedure, such as the 2 in "{1} 2", make compile() refuse the
  // text.
  [[nodiscard]] bool atEnd() const { return _position == _words.size(); }
  [[nodiscard]] std::string const& error() const { return _error; }

  // The first message wins, so a precise error from an inner procedure survives the general one
  // its callers report while unwinding. It returns false so that callers can fail and return in
  // one statement.
  bool fail(std::string const& message) {
    if (_error.empty()) {
      _error = message;
    }
    return false;
  }

private:
  // "{p} if" or "{p1} {p2} ifelse" as forward jumps.
  bool conditional(std::vector<hxc::Point>& out) {
    // Each body is compiled into its own list first, because the jump in front of it needs the
    // body's length. Jumps are relative, so a body can be copied into the outer program unchanged.
    std::vector<hxc::Point> first;
    if (!procedure(first)) {
      return false;
    }
    if (_position < _words.size() && _words[_position] == "if") {
      ++_position;
      out.emplace_back(kCalculatorJumpUnless, double(first.size()));
      out.insert(out.end(), first.begin(), first.end());
      return true;
    }
    std::vector<hxc::Point> second;
    // The order of the tests matters: procedure(second) moves the position, and the word after it
    // is then tested as "ifelse". If the second body itself fails, its own message is kept.
    if (_position >= _words.size() || _words[_position] != "{" || !procedure(second) ||
        _position >= _words.size() || _words[_position] != "ifelse") {
      return fail("a procedure must be followed by if or ifelse");
    }
    ++_position;
    // The extra 1 skips the jump that ends the first body. "{1} {2 3} ifelse" becomes jump-unless
    // 2, push 1, jump 2, push 2, push 3: a false condition lands on push 2, a true one runs push 1
    // and then jumps past push 3.
    out.emplace_back(kCalculatorJumpUnless, double(first.size() + 1));
    out.insert(out.end(), first.begin(), first.end());
    out.emplace_back(kCalculatorJump, double(second.size()));
    out.insert(out.end(), second.begin(), second.end());
    return true;
  }

  std::vector<std::string> _words;
  std::size_t _position = 0;
  std::string _error;
};

// Always made whole ({number, boolean}); left without initialisers so that the stack's unused
// places cost nothing.
struct CalculatorValue {
  double number;
  bool boolean; // the value is a boolean (number 0 or 1)
};

// The operand stack of one evaluation, in place: a shading evaluates its function at every
// sample, so the stack is never allocated. A step starts with at most kMaximumStack values and
// adds at most one.
class CalculatorStack {
public:
  // The one spare place takes the value that a step starting with a full stack may push. The
  // evaluator notices the excess before the next step or after the last one.
  static constexpr std::size_t kCapacity = PGFCalculatorFunction::kMaximumStack + 1;

  [[nodiscard]] std::size_t size() const { return _size; }
  [[nodiscard]] bool empty() const { return _size == 0; }
  CalculatorValue& operator[](std::size_t index) { return _values[index]; }
  CalculatorValue& back() { return _values[_size - 1]; }
  CalculatorValue* end() { return _values + _size; }
  // There is no bounds test here or in back() and pop_back(); callers check the size first.
  void push_back(CalculatorValue const& value) { _values[_size++] = value; }
  void pop_back() { --_size; }

private:
  CalculatorValue _values[kCapacity];
  std::size_t _size = 0;
};

double degreesOf(double radians) { return radians * 180.0 / std::numbers::pi; }
double radiansOf(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

namespace {

// How deep the text of a program nests its procedures at most: a program is read back by trying
// each conditional as "if", then as "ifelse", and every level may double the work.
constexpr int kDeepestTextProcedure = 8;

// The text of the instructions [begin, end) of the program, without braces around them; false
// when they do not read back as whole procedures.
bool calculatorText(std::span<hxc::Point const> program, std::size_t begin, std::size_t end, int depth,
                    std::string& text) {
  if (depth > kDeepestTextProcedure) {
    return false;
  }
  // `at` is the next instruction to write. Every branch either moves it past what it wrote or
  // returns false, so the loop ends.
  std::size_t at = begin;
  // Puts a space between words but none after an opening brace, giving "{1 2 add}".
  auto separate = [&text] {
    if (!text.empty() && text.back() != '{') {
      text += ' ';
    }
  };
  while (at < end) {
    double const operation = program[at].x;
    double const operand = program[at].y;
    if (operation == double(kCalculatorPushNumber)) {
      if (!std::isfinite(operand)) {
        return false;
      }
      // The shortest digits that read back as the same number, never with an exponent.
      char digits[400];
      // Fixed notation of a very large or very small double runs to more than 300 characters,
      // which is why the buffer is so long.
      auto const written = std::to_chars(digits, digits + sizeof digits, operand, std::chars_format::fixed);
      if (written.ec != std::errc()) {
        return false;
      }
      separate();
      text.append(digits, written.ptr);
      ++at;
      continue;
    }
    if (operation == double(kCalculatorPushBoolean)) {
      separate();
      text += operand != 0.0 ? "true" : "false";
      ++at;
      continue;
    }
    if (operation == double(kCalculatorJumpUnless)) {
      // The negated comparison also refuses NaN. The operand must be whole and stay within the
      // instructions left in this range, so a body never reaches beyond the procedure that holds
      // it.
      if (!(operand >= 0.0) || operand > double(end - at - 1) || operand != std::floor(operand)) {
        return false;
      }
      std::size_t const bodyEnd = at + 1 + std::size_t(operand);
      // Remembered so that the attempt to read the body as "if" can be undone before "ifelse" is
      // tried.
      std::size_t const length = text.size();
      separate();
      text += '{';
      // The body of an "ifelse" ends with a jump that belongs to no conditional inside it, so this
      // attempt fails there and the code below takes over. For jump-unless 2, push 1, jump 2, push
      // 2, push 3 it stops at the jump, and the second reading gives "{1} {2 3} ifelse".
      if (calculatorText(program, at + 1, bodyEnd, depth + 1, text)) {
        text += "} if";
        at = bodyEnd;
        continue;
      }
      text.resize(length);
      // "{p1} {p2} ifelse": the first procedure ends with the jump over the second.
      if (bodyEnd == at + 1 || program[bodyEnd - 1].x != double(kCalculatorJump)) {
        return false;
      }
      double const over = program[bodyEnd - 1].y;
      // The second body starts at bodyEnd, right after the jump, so the jump may cover at most
      // what is left from there to the end of the range.
      if (!(over >= 0.0) || over > double(end - bodyEnd) || over != std::floor(over)) {
        return false;
      }
      std::size_t const elseEnd = bodyEnd + std::size_t(over);
      separate();
      text += '{';
      // Ends one instruction early to leave out the closing jump, which "ifelse" itself stands
      // for.
      if (!calculatorText(program, at + 1, bodyEnd - 1, depth + 1, text)) {
        return false;
      }
      text += "} {";
      if (!calculatorText(program, bodyEnd, elseEnd, depth + 1, text)) {
        return false;
      }
      text += "} ifelse";
      at = elseEnd;
      continue;
    }
    // A jump no conditional owns, or a damaged instruction, has no text.
    if (!(operation >= double(kCalculatorFirstOperator) && operation < double(kCalculatorAfterLastOperator))) {
      return false;
    }
    int const number = int(operation);
    // A fractional number such as 10.5 passes the range test but names no operator.
    if (double(number) != operation) {
      return false;
    }
    separate();
    text += kCalculatorOperators[number - kCalculatorFirstOperator];
    ++at;
  }
  return true;
}

} // namespace

// Writes the text by walking the program, then compiles that text again and compares. The writer
// can therefore ignore details that text cannot carry, since a difference is caught at the end.
std::optional<std::string> PGFCalculatorFunction::text(std::span<hxc::Point const> program) {
  std::string text = "{";
  if (!calculatorText(program, 0, program.size(), 0, text)) {
    return std::nullopt;
  }
  text += '}';
  // Only a text that compiles to this very program stands for it.
  auto const [compiled, error] = compile(hxc::String(text));
  // An operator with a nonzero operand, or a boolean pushed as 3, is written like its plain form
  // but compiles back to operand 0 or 1. The comparison turns such a program down.
  if (error || compiled.size() != program.size() ||
      !std::equal(compiled.begin(), compiled.end(), program.begin(), [](hxc::Point const& a, hxc::Point const& b) {
        return a.x == b.x && a.y == b.y;
      })) {
    return std::nullopt;
  }
  return text;
}

std::pair<std::vector<hxc::Point>, std::shared_ptr<hxc::BaseError<>>> PGFCalculatorFunction::compile(
    hxc::String const& text) {
  CalculatorCompiler compiler(calculatorWords(text.getStdString()));
  std::vector<hxc::Point> program;
  // fail() returns false, so for leftover words the second half records the message and makes the
  // whole condition true.
  if (!compiler.procedure(program) || (!compiler.atEnd() && !compiler.fail("unbalanced braces"))) {
    return {{}, hxc::makeError(hxc::String("Calculator function: ") + hxc::String(compiler.error()))};
  }
  return {std::move(program), nullptr};
}

// Runs the program with `step` as instruction counter and a stack local to the call, so calls
// share nothing but what the caller passes in. The operators work through the small helpers below,
// which check operands before changing the stack.
bool PGFCalculatorFunction::evaluate(std::span<hxc::Point const> program, std::span<double const> inputs,
                                     std::size_t outputs, std::vector<double>& results) {
  // More inputs than the stack holds fail at the first step, or at the end without one.
  if (inputs.size() > kMaximumStack) {
    return false;
  }
  CalculatorStack stack;
  for (double const input : inputs) {
    stack.push_back({input, false});
  }
  // Reads a number counted from the top, 0 being the top itself, without removing it. It answers
  // false when the stack is too short or the value is a boolean, which is how most operators
  // detect underflow and wrong kinds.
  auto numberAt = [&](std::size_t fromTop, double& value) {
    if (stack.size() <= fromTop || stack[stack.size() - 1 - fromTop].boolean) {
      return false;
    }
    value = stack[stack.size() - 1 - fromTop].number;
    return true;
  };
  for (std::size_t step = 0; step < program.size(); ++step) {
    int const operation = int(program[step].x);
    double const operand = program[step].y;
    if (stack.size() > kMaximumStack) {
      return false;
    }
    if (operation == kCalculatorPushNumber || operation == double(kCalculatorPushBoolean)) {
      stack.push_back({operand, operation == kCalculatorPushBoolean});
      continue;
    }
    if (operation == kCalculatorJumpUnless || operation == kCalculatorJump) {
      // Refuses NaN and negative distances, and the upper limit keeps the sum with `step` small. A
      // jump past the last instruction simply ends the loop.
      if (!(operand >= 0.0) || operand > double(program.size())) {
        return false;
      }
      bool jump = operation == kCalculatorJump;
      if (!jump) {
        // Only a boolean will do as a condition; the number 0 does not count as false.
        if (stack.empty() || !stack.back().boolean) {
          return false;
        }
        jump = stack.back().number == 0.0;
        stack.pop_back();
      }
      if (jump) {
        // The loop's own increment comes on top, so operand 0 goes on with the next instruction
        // and operand 2 skips two.
        step += std::size_t(operand);
      }
      continue;
    }
    double a = 0.0, b = 0.0;
    // One number replaced by f(number).
    auto unary = [&](auto function) {
      if (!numberAt(0, a)) {
        return false;
      }
      stack.back().number = function(a);
      return true;
    };
    // Two numbers replaced by f(deeper, top).
    auto binary = [&](auto function, bool boolean) {
      // Both operands are checked before anything is popped. For "5 3 sub", b is 3 and a is 5, and
      // the result 2 takes the place of the 5.
      if (!numberAt(0, b) || !numberAt(1, a)) {
        return false;
      }
      stack.pop_back();
      stack.back() = {function(a, b), boolean};
      return true;
    };
    // Two booleans (logically) or two numbers (bitwise as integers).
    auto logical = [&](auto function) {
      // Both values must be of the same kind. Since booleans are held as 0 and 1, one bitwise
      // function serves both: true and false gives 0, while 6 and 3 gives 2.
      if (stack.size() < 2 || stack.back().boolean != stack[stack.size() - 2].boolean) {
        return false;
      }
      bool const boolean = stack.back().boolean;
      auto const top = std::int64_t(stack.back().number);
      stack.pop_back();
      stack.back() = {double(function(std::int64_t(stack.back().number), top)), boolean};
      return true;
    };
    bool ok = true;
    if (operation == kCalculatorAbs) {
      ok = unary([](double x) { return std::fabs(x); });
    } else if (operation == kCalculatorAdd) {
      ok = binary([](double x, double y) { return x + y; }, false);
    } else if (operation == kCalculatorAtan) {
      ok = binary(
          [](double y, double x) {
            // atan2 answers -180 to 180 degrees, and negative angles are moved up a full turn: "-1
            // 0 atan" gives -90 and so 270.
            double const angle = degreesOf(std::atan2(y, x));
            return angle < 0.0 ? angle + 360.0 : angle;
          },
          false);
    } else if (operation == kCalculatorCeiling) {
      ok = unary([](double x) { return std::ceil(x); });
    } else if (operation == kCalculatorCos) {
      ok = unary([](double x) { return std::cos(radiansOf(x)); });
    } else if (operation == kCalculatorCvi || operation == kCalculatorTruncate) {
      ok = unary([](double x) { return std::trunc(x); });
    } else if (operation == kCalculatorCvr) {
      // Numbers are all doubles here, so the conversion changes nothing, but unary still refuses a
      // boolean or an empty stack.
      ok = unary([](double x) { return x; });
    } else if (operation == kCalculatorDiv) {
      // numberAt fills b before it is compared with 0, and the division runs only when both tests
      // pass.
      ok = numberAt(0, b) && b != 0.0 && binary([](double x, double y) { return x / y; }, false);
    } else if (operation == kCalculatorExp) {
      ok = binary([](double x, double y) { return std::pow(x, y); }, false);
    } else if (operation == kCalculatorFloor) {
      ok = unary([](double x) { return std::floor(x); });
    } else if (operation == kCalculatorIdiv || operation == kCalculatorMod) {
      bool const quotient = operation == kCalculatorIdiv;
      // The divisor is tested after truncation, because 0.5 would become 0. "7 2 idiv" gives 3,
      // and "-7 3 mod" gives -1, as fmod keeps the sign of the dividend.
      ok = numberAt(0, b) && std::trunc(b) != 0.0 &&
           binary(
               [quotient](double x, double y) {
                 double const p = std::trunc(x), q = std::trunc(y);
                 return quotient ? std::trunc(p / q) : std::fmod(p, q);
               },
               false);
    } else if (operation == kCalculatorLn) {
      // The test for a positive number comes first, since the logarithm of 0 is minus infinity and
      // that of a negative number is NaN.
      ok = numberAt(0, a) && a > 0.0 && unary([](double x) { return std::log(x); });
    } else if (operation == kCalculatorLog) {
      ok = numberAt(0, a) && a > 0.0 && unary([](double x) { return std::log10(x); });
    } else if (operation == kCalculatorMul) {
      ok = binary([](double x, double y) { return x * y; }, false);
    } else if (operation == kCalculatorNeg) {
      ok = unary([](double x) { return -x; });
    } else if (operation == kCalculatorRound) {
      // Halves go up: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
      ok = unary([](double x) { return std::floor(x + 0.5); });
    } else if (operation == kCalculatorSin) {
      ok = unary([](double x) { return std::sin(radiansOf(x)); });
    } else if (operation == kCalculatorSqrt) {
      ok = numberAt(0, a) && a >= 0.0 && unary([](double x) { return std::sqrt(x); });
    } else if (operation == kCalculatorSub) {
      ok = binary([](double x, double y) { return x - y; }, false);
    } else if (operation == kCalculatorAnd) {
      ok = logical([](std::int64_t x, std::int64_t y) { return x & y; });
    } else if (operation == kCalculatorOr) {
      ok = logical([](std::int64_t x, std::int64_t y) { return x | y; });
    } else if (operation == kCalculatorXor) {
      ok = logical([](std::int64_t x, std::int64_t y) { return x ^ y; });
    } else if (operation == kCalculatorNot) {
      ok = !stack.empty();
      if (ok) {
        CalculatorValue& value = stack.back();
        // A boolean is flipped between 0 and 1, while a number is complemented as an integer, so 5
        // gives -6.
        value.number = value.boolean ? (value.number == 0.0 ? 1.0 : 0.0) : double(~std::int64_t(value.number));
      }
    } else if (operation == kCalculatorBitshift) {
      ok = binary(
          [](double x, double y) {
            auto const value = std::int64_t(x);
            auto const shift = std::int64_t(y);
            // Shifting a 64-bit integer by 64 or more is undefined in C++, so distances of 63 and
            // up in either direction answer 0 at once. Otherwise a positive shift goes left, "7 3
            // bitshift" giving 56, and a negative one right, "142 -3 bitshift" giving 17.
            if (shift >= 63 || shift <= -63) {
              return 0.0;
            }
            return double(shift >= 0 ? value << shift : value >> -shift);
          },
          false);
    } else if (operation == kCalculatorEq || operation == kCalculatorNe) {
      ok = stack.size() >= 2;
      if (ok) {
        // The kinds count too: true and the number 1 are both held as 1 but are not equal.
        bool const equal = stack.back().number == stack[stack.size() - 2].number &&
                           stack.back().boolean == stack[stack.size() - 2].boolean;
        stack.pop_back();
        // For "ne" the inner comparison is false, so the result is true exactly when `equal` is
        // false.
        stack.back() = {(equal == (operation == kCalculatorEq)) ? 1.0 : 0.0, true};
      }
    } else if (operation == kCalculatorGe || operation == kCalculatorGt || operation == kCalculatorLe ||
               operation == kCalculatorLt) {
      bool const orEqual = operation == kCalculatorGe || operation == kCalculatorLe;
      bool const greater = operation == kCalculatorGe || operation == kCalculatorGt;
      ok = binary(
          [greater, orEqual](double x, double y) {
            bool const result = greater ? (orEqual ? x >= y : x > y) : (orEqual ? x <= y : x < y);
            return result ? 1.0 : 0.0;
          },
          true);
    } else if (operation == kCalculatorCopy) {
      // The count on top is popped before copying, hence the size less 1 in the limit. This
      // operator can add many values in one step, so it checks the maximum itself.
      ok = numberAt(0, a) && a >= 0.0 && std::size_t(a) < stack.size() &&
           stack.size() - 1 + std::size_t(a) <= kMaximumStack;
      if (ok) {
        stack.pop_back();
        std::size_t const count = std::size_t(a);
        // For "7 8 9 2 copy" the stack is 7 8 9 after the pop and `first` is 1, so 8 and 9 are
        // pushed again. `first` is fixed before the pushes change the size.
        std::size_t const first = stack.size() - count;
        for (std::size_t index = 0; index < count; ++index) {
          stack.push_back(stack[first + index]);
        }
      }
    } else if (operation == kCalculatorDup) {
      ok = !stack.empty();
      if (ok) {
        stack.push_back(stack.back());
      }
    } else if (operation == kCalculatorExch) {
      ok = stack.size() >= 2;
      if (ok) {
        std::swap(stack.back(), stack[stack.size() - 2]);
      }
    } else if (operation == kCalculatorIndex) {
      // The position counts from the value beneath the index itself and must lie on the stack.
      // With 7 8 9 2 the size is 4, so place 4 - 2 - 2 = 0 is read and 7 replaces the 2.
      ok = numberAt(0, a) && a >= 0.0 && std::size_t(a) + 1 < stack.size();
      if (ok) {
        stack.back() = stack[stack.size() - 2 - std::size_t(a)];
      }
    } else if (operation == kCalculatorPop) {
      ok = !stack.empty();
      if (ok) {
        stack.pop_back();
      }
    } else if (operation == kCalculatorRoll) {
      // b is the distance and a, beneath it, the number of values to roll; the 2 accounts for
      // these operands, which are still on the stack.
      ok = numberAt(0, b) && numberAt(1, a) && a >= 0.0 && std::size_t(a) + 2 <= stack.size();
      if (ok) {
        stack.pop_back();
        stack.pop_back();
        auto const count = std::int64_t(a);
        if (count > 0) {
          // Brings the distance into 0 to count - 1, negative ones included; the test for a
          // positive count keeps the remainder from dividing by zero. "1 2 3 3 1 roll" has shift 1
          // and leaves 3 1 2, while distance -1 becomes shift 2 and leaves 2 3 1.
          std::int64_t const shift = ((std::int64_t(b) % count) + count) % count;
          auto const first = stack.end() - count;
          std::rotate(first, stack.end() - shift, stack.end());
        }
      }
    } else {
      ok = false;
    }
    // A computed result lands on top, so testing that one value catches overflow and NaN where
    // they arise, for instance from "-1 0.5 exp". An empty stack is allowed, as after a final pop.
    if (!ok || (!stack.empty() && !std::isfinite(stack.back().number))) {
      return false;
    }
  }
  // The last step may have pushed one value too many, which no later step would notice. The second
  // test also keeps the subtraction below from wrapping around.
  if (stack.size() > kMaximumStack || stack.size() < outputs) {
    return false;
  }
  results.clear();
  // With 5 values and 3 outputs, places 2, 3 and 4 are read, and whatever lies deeper is ignored.
  for (std::size_t index = stack.size() - outputs; index < stack.size(); ++index) {
    // An output must be a number, so a comparison left on top without an "if" or "ifelse" to use
    // it makes the evaluation fail.
    if (stack[index].boolean) {
      return false;
    }
    results.push_back(std::clamp(stack[index].number, 0.0, 1.0));
  }
  return true;
}

} // namespace hxt
