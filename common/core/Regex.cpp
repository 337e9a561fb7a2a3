// hxc::Regex on PCRE2: translation of ECMAScript escapes, compilation, limits and byte search.
#include "common/core/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <string>

#include "common/core/Streams.h"

namespace hxc {

struct Regex::Compiled {
  explicit Compiled(pcre2_code* code) : code(code) {}
  Compiled(Compiled const&) = delete;
  Compiled& operator=(Compiled const&) = delete;
  ~Compiled() { pcre2_code_free(code); }

  pcre2_code* code;
};

namespace {

// Rewrites the escapes whose ECMAScript meaning differs from PCRE2's. ECMAScript (without the
// unicode flag) reads a backslash before a letter it gives no meaning as that letter, while
// PCRE2 gives many letters meanings of its own (\h, \R, \Q, \K, \A ...) or refuses them; \v is
// the vertical tab in ECMAScript but a class of vertical spaces (byte 0x85 included, a UTF-8
// continuation byte) in PCRE2. Escapes are read in pairs, so "\\v" stays an escaped backslash
// followed by v.
std::string translatedPattern(std::string const& pattern) {
  static char const kEcmaScriptLetterEscapes[] = "bBcdDfknrsStuwWx";
  std::string result;
  result.reserve(pattern.size() + 8);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char const c = pattern[i];
    if (c != '\\' || i + 1 == pattern.size()) {
      result += c;
      continue;
    }
    char const next = pattern[++i];
    bool const letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    if (next == 'v') {
      result += "\\x0b";
    } else if (letter && std::strchr(kEcmaScriptLetterEscapes, next) == nullptr) {
      result += next;
    } else {
      result += c;
      result += next;
    }
  }
  return result;
}

std::string pcre2Message(int errorCode) {
  PCRE2_UCHAR buffer[256];
  int const length = pcre2_get_error_message(errorCode, buffer, sizeof(buffer));
  if (length < 0) {
    return "unknown error " + std::to_string(errorCode);
  }
  return std::string(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(length));
}

// Per-thread match context with the limits and a JIT stack, made on first use by each thread
// and released when the thread ends. A context is only ever used by its own thread.
class MatchScratch {
public:
  MatchScratch() {
    _context = pcre2_match_context_create(nullptr);
    if (_context != nullptr) {
      pcre2_set_match_limit(_context, Regex::kMatchLimit);
      pcre2_set_depth_limit(_context, Regex::kDepthLimit);
      pcre2_set_heap_limit(_context, Regex::kHeapLimitKiB);
      _jitStack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
      if (_jitStack != nullptr) {
        pcre2_jit_stack_assign(_context, nullptr, _jitStack);
      }
    }
  }
  MatchScratch(MatchScratch const&) = delete;
  MatchScratch& operator=(MatchScratch const&) = delete;
  ~MatchScratch() {
    pcre2_jit_stack_free(_jitStack);
    pcre2_match_context_free(_context);
  }

  [[nodiscard]] pcre2_match_context* context() const { return _context; }

private:
  pcre2_match_context* _context = nullptr;
  pcre2_jit_stack* _jitStack = nullptr;
};

pcre2_match_context* threadMatchContext() {
  thread_local MatchScratch scratch;
  return scratch.context();
}

} // namespace

std::shared_ptr<BaseError<>> Regex::safeInit(String const& pattern) {
  _pattern = pattern;
  _compiled.reset();
  std::string const translated = translatedPattern(pattern.getStdString());
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context != nullptr) {
    // '.' must not match CR or LF, as in ECMAScript.
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  }
  // ECMAScript semantics: '$' only at the very end, "[]" matches nothing and "[^]" anything,
  // \uXXXX escapes, a reference to an unset group matches the empty string; bytes, never UTF.
  uint32_t const options = PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_ALT_BSUX |
                           PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()),
                                   translated.size(), options, &errorCode, &errorOffset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    std::string description = pcre2Message(errorCode);
    description += " at offset " + std::to_string(errorOffset);
    return makeError(String("Failed to compile regex: '") + pattern + "', error = '" +
                     String(description) + "'");
  }
  // Without JIT support (or memory for it) pcre2_match runs the interpreter instead.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  _compiled = std::make_shared<Compiled const>(code);
  return nullptr;
}

std::size_t Regex::groupCount() const {
  if (!_compiled) {
    return 0;
  }
  uint32_t count = 0;
  (void)pcre2_pattern_info(_compiled->code, PCRE2_INFO_CAPTURECOUNT, &count);
  return count;
}

bool Regex::search(char const* bytes, std::size_t byteCount, std::vector<ByteSpan>& spans) const {
  spans.clear();
  if (!_compiled) {
    return false;
  }
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(_compiled->code, nullptr);
  if (data == nullptr) {
    cerr << "Regex::search: out of memory for '" << _pattern << "'" << std::endl;
    return false;
  }
  // A null pointer is not a valid subject even when empty.
  PCRE2_SPTR subject = reinterpret_cast<PCRE2_SPTR>(bytes != nullptr ? bytes : "");
  pcre2_match_context* context = threadMatchContext();
  int result = pcre2_match(_compiled->code, subject, byteCount, 0, 0, data, context);
  if (result == PCRE2_ERROR_JIT_STACKLIMIT) {
    // The interpreter keeps its backtracking state on the (limited) heap instead.
    result = pcre2_match(_compiled->code, subject, byteCount, 0, PCRE2_NO_JIT, data, context);
  }
  if (result < 0) {
    if (result != PCRE2_ERROR_NOMATCH) {
      cerr << "Regex::search: gave up on '" << _pattern << "': " << pcre2Message(result)
           << std::endl;
    }
    pcre2_match_data_free(data);
    return false;
  }
  uint32_t const pairs = pcre2_get_ovector_count(data);
  PCRE2_SIZE const* ovector = pcre2_get_ovector_pointer(data);
  spans.resize(pairs);
  for (uint32_t i = 0; i < pairs; ++i) {
    // Groups that took no part stay kUnset (PCRE2 marks them PCRE2_UNSET).
    if (ovector[2 * i] != PCRE2_UNSET && ovector[2 * i + 1] != PCRE2_UNSET) {
      spans[i].begin = ovector[2 * i];
      spans[i].end = ovector[2 * i + 1];
    }
  }
  pcre2_match_data_free(data);
  return true;
}

} // namespace hxc
