// hxc::Regex: a compiled regular expression with ECMAScript syntax that matches the UTF-8 bytes
// of a text, as String's regular-expression search uses it.
//
// Matching runs on PCRE2 (8-bit code units, no UTF mode, JIT where the platform has it): '.'
// matches one byte and a class or repetition sees a non-ASCII character as its bytes. PCRE2's
// matcher keeps its backtracking state on the heap, so a multi-megabyte line cannot overflow
// the stack; match, depth and heap limits bound a runaway pattern, which then counts as no
// match and logs one line to hxc::cerr.
//
// A Regex is an immutable value once compiled; copies share the compiled code, and any number
// of threads may match with the same Regex at once (each match uses its own scratch state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class Regex {
public:
  // Byte offsets of one match element within the searched bytes; kUnset for a group that took
  // no part in the match.
  struct ByteSpan {
    static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);
    std::size_t begin = kUnset;
    std::size_t end = kUnset;
  };

  // Bounds on one search. Hitting one ends the search as no match, never as a crash.
  static constexpr uint32_t kMatchLimit = 50'000'000;
  static constexpr uint32_t kDepthLimit = 10'000'000;
  static constexpr uint32_t kHeapLimitKiB = 256 * 1024;

  // Not compiled: matches nothing until safeInit succeeds.
  Regex() = default;

  // Compiles the pattern's UTF-8 bytes with ECMAScript semantics: case-sensitive, '^' and '$'
  // only at the ends of the searched bytes, '.' not matching CR or LF, groups numbered by their
  // opening parentheses, a backslash before a letter without an ECMAScript meaning standing for
  // that letter. PCRE2 syntax beyond ECMAScript (lookbehind, possessive quantifiers, inline
  // options) is accepted too; a repeat count above 65535 is refused. On failure the error reads
  // "Failed to compile regex: '<pattern>', error = '<description>'" and the Regex stays
  // uncompiled.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInit(String const& pattern);

  [[nodiscard]] bool isCompiled() const { return _compiled != nullptr; }
  [[nodiscard]] String const& pattern() const { return _pattern; }
  // Number of capture groups (the match itself not counted).
  [[nodiscard]] std::size_t groupCount() const;

  // Searches bytes[0, byteCount) once, the first byte counting as the start of the text and the
  // last as its end. On a match fills spans (the whole match, then every group) and returns
  // true. No match, an uncompiled Regex or a hit limit return false; a hit limit also logs one
  // line to hxc::cerr.
  [[nodiscard]] bool search(char const* bytes, std::size_t byteCount,
                            std::vector<ByteSpan>& spans) const;

private:
  struct Compiled;

  String _pattern;
  std::shared_ptr<Compiled const> _compiled;
};

} // namespace hxc
