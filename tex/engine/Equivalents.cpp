// HXTexCore's hash of control-sequence names (id_lookup, primitive) and INITEX's tables of
// equivalents.
//
// Threads: used only by the thread that runs the engine's job (or builds an INITEX state).
#include <string>
#include <unordered_map>

#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {

constexpr int32_t kCarriageReturn = 015;
constexpr int32_t kInvalidCode = 0177;
constexpr int32_t kNullCode = 0;

} // namespace

int32_t HXTexCore::id_lookup(int32_t j, int32_t l) {
  LineInput::Buffer const& buffer = _lineInput->buffer;
  // Buffer entries are full character codes: in Unicode mode 2h + c can exceed the prime many
  // times over, so the reduction is a true remainder in 64 bits.
  int64_t h = buffer[static_cast<size_t>(j)];
  for (int32_t k = j + 1; k <= j + l - 1; ++k) {
    h = (h + h + buffer[static_cast<size_t>(k)]) % hash_prime;
  }
  h %= hash_prime;
  int32_t p = static_cast<int32_t>(h) + hash_base;
  {
    // The chain is walked over the pool's arrays directly: names of one length that share a
    // hash value (a document's \label names) make chains of hundreds, walked at every look-up.
    auto const [characters, starts] = stringPool().basePointers();
    int32_t const first = _unicodeMode ? firstBuiltinString() : 0; // below: one-character strings
    int32_t const* const name = buffer.data() + j;
    auto const holds = [&](int32_t t) {
      if (t < first) {
        return l == 1 && name[0] == t;
      }
      int32_t const start = starts[t - first];
      if (starts[t - first + 1] - start != l) {
        return false;
      }
      for (int32_t k = 0; k < l; ++k) {
        if (characters[start + k] != static_cast<uint32_t>(name[k])) {
          return false;
        }
      }
      return true;
    };
    for (;;) {
      two_halves const& entry = hashEntry(p);
      if (entry.rh > 0 && holds(entry.rh)) {
        return p;
      }
      if (entry.lh == 0) {
        break;
      }
      p = entry.lh;
    }
  }
  if (st().no_new_control_sequence) {
    return undefined_control_sequence;
  }
  if (text(p) > 0) {
    // The home slot is taken: colliding names get slots from the top of the hash downwards, and
    // once the hash is full, the next position of the hash extension.
    int32_t q = 0;
    do {
      if (st().hash_used == hash_base) {
        q = newExtensionPosition();
        break;
      }
      --st().hash_used;
      q = st().hash_used;
    } while (text(q) != 0);
    next(p) = q;
    p = q;
  }
  // The name goes in as a string of its own below the partly built current string, which moves
  // up by l positions and back afterwards.
  str_room(l);
  StringPool& pool = stringPool();
  int32_t const d = cur_length();
  int32_t const start = stringStartPointer(str_ptr());
  for (int32_t k = pool.pool_ptr - 1; k >= start; --k) {
    pool.setPoolCharacter(k + l, pool.poolCharacter(k));
  }
  pool.pool_ptr = start;
  for (int32_t k = j; k <= j + l - 1; ++k) {
    append_char(static_cast<uint32_t>(buffer[static_cast<size_t>(k)]));
  }
  text(p) = make_string();
  pool.pool_ptr += d;
  if (st().statsMode) {
    ++st().cs_count;
  }
  return p;
}

int32_t HXTexCore::newExtensionPosition() {
  ntexstate& s = st();
  if (s.hash_high >= hash_extra) {
    overflow(BuiltinString{kStrHashSize}, hash_size + hash_extra);
  }
  ++s.hash_high;
  int32_t const p = eqtb_size + s.hash_high;
  // The entry may hold what a later state left (a restored image keeps the entries past its
  // own hash_high): it starts as every name does, undefined.
  hashEntry(p) = two_halves{};
  eq_type(p) = undefined_cs;
  equiv(p) = null;
  eq_level(p) = level_zero;
  return p;
}

void HXTexCore::primitive(int32_t s, quarterword c, int32_t o) {
  if (s < firstBuiltinString()) {
    st().cur_val = s + single_base;
  } else {
    int32_t const k = stringStartPointer(s);
    int32_t const l = stringStartPointer(s + 1) - k;
    LineInput& input = *_lineInput;
    int32_t const first = input.first;
    if (static_cast<int64_t>(first) + l > buf_size + 1) {
      overflow(BuiltinString{kStrBufferSize}, buf_size);
    }
    StringPool const& pool = stringPool();
    for (int32_t j = 0; j < l; ++j) {
      input.buffer[static_cast<size_t>(first + j)] = static_cast<int32_t>(pool.poolCharacter(k + j));
    }
    int32_t const stringsBefore = str_ptr();
    // A primitive is always entered: with the flag set the look-up would answer
    // undefined_control_sequence, and the primitive would overwrite the meaning of every
    // undefined name.
    bool const noNew = st().no_new_control_sequence;
    st().no_new_control_sequence = false;
    st().cur_val = id_lookup(first, l);
    st().no_new_control_sequence = noNew;
    // Only a freshly entered copy of the name is dropped: a name entered twice (a host name
    // equal to a primitive's) made no string, and dropping one would lose someone else's.
    if (str_ptr() > stringsBefore) {
      flush_string();
    }
    text(st().cur_val) = s;
  }
  eq_level(st().cur_val) = level_one;
  eq_type(st().cur_val) = c;
  equiv(st().cur_val) = o;
}

int32_t HXTexCore::primitiveNameString(hxc::String const& name) {
  // Built once for the process: the built-in strings' texts by their 8-bit numbers (the first
  // of equal texts wins).
  static std::unordered_map<std::string, int32_t> const builtinNumbers = [] {
    std::unordered_map<std::string, int32_t> numbers;
    for (int32_t index = 0; index < kBuiltinStringCount; ++index) {
      numbers.emplace(std::string(builtinStringText(index)), kFirstBuiltinString + index);
    }
    return numbers;
  }();
  auto found = builtinNumbers.find(name.getStdString());
  if (found != builtinNumbers.end()) {
    return found->second + stringPoolShift();
  }
  return insertStringIntoStringPool(name, std::nullopt);
}

int32_t HXTexCore::lookupPrimitiveName(hxc::String const& name) {
  auto const codepoints = name.getU32Storage();
  int32_t const l = static_cast<int32_t>(codepoints->length());
  if (l == 0) {
    return null_cs;
  }
  if (l == 1) {
    return single_base + static_cast<int32_t>(codepoints->data()[0]);
  }
  LineInput& input = *_lineInput;
  if (l > buf_size + 1 - input.first) {
    return undefined_control_sequence;
  }
  for (int32_t j = 0; j < l; ++j) {
    input.buffer[static_cast<size_t>(input.first + j)] = static_cast<int32_t>(codepoints->data()[j]);
  }
  bool const saved = st().no_new_control_sequence;
  st().no_new_control_sequence = true;
  int32_t const p = id_lookup(input.first, l);
  st().no_new_control_sequence = saved;
  return p;
}

void HXTexCore::initialiseEquivalents() {
  // Region 1 and 2: every control sequence and active character undefined.
  eq_type(undefined_control_sequence) = undefined_cs;
  equiv(undefined_control_sequence) = null;
  eq_level(undefined_control_sequence) = level_zero;
  for (int32_t k = active_base; k < undefined_control_sequence; ++k) {
    eqtb(k) = eqtb(undefined_control_sequence);
  }
  // Region 3: glue parameters and registers all point at zero_glue.
  equiv(glue_base) = zero_glue;
  eq_level(glue_base) = level_one;
  eq_type(glue_base) = glue_ref;
  for (int32_t k = glue_base + 1; k < local_base; ++k) {
    eqtb(k) = eqtb(glue_base);
  }
  glue_ref_count(zero_glue) += local_base - glue_base;
  // Region 4: shapes, token lists, boxes, fonts and the character codes.
  par_shape_ptr() = null;
  eq_type(par_shape_loc) = shape_ref;
  eq_level(par_shape_loc) = level_one;
  for (int32_t k = etex_pen_base; k < etex_pens; ++k) {
    eqtb(k) = eqtb(par_shape_loc);
  }
  for (int32_t k = output_routine_loc; k <= toks_base + 255; ++k) {
    eqtb(k) = eqtb(undefined_control_sequence);
  }
  box(0) = null;
  eq_type(box_base) = box_ref;
  eq_level(box_base) = level_one;
  for (int32_t k = box_base + 1; k <= box_base + 255; ++k) {
    eqtb(k) = eqtb(box_base);
  }
  cur_font() = null_font;
  eq_type(cur_font_loc) = data;
  eq_level(cur_font_loc) = level_one;
  for (int32_t k = math_font_base; k <= math_font_base + 47; ++k) {
    eqtb(k) = eqtb(cur_font_loc);
  }
  equiv(cat_code_base) = 0;
  eq_type(cat_code_base) = data;
  eq_level(cat_code_base) = level_one;
  for (int32_t k = cat_code_base + 1; k < int_base; ++k) {
    eqtb(k) = eqtb(cat_code_base);
  }
  // All 65536 codes in both modes, so that a format's tables do not depend on the mode.
  for (int32_t k = 0; k <= 65535; ++k) {
    cat_code(k) = other_char;
    math_code(k) = k;
    sf_code(k) = 1000;
  }
  cat_code(kCarriageReturn) = car_ret;
  cat_code(' ') = spacer;
  cat_code('\\') = escape;
  cat_code('%') = comment;
  cat_code(kInvalidCode) = invalid_char;
  cat_code(kNullCode) = ignore;
  for (int32_t k = '0'; k <= '9'; ++k) {
    math_code(k) = k + var_code;
  }
  for (int32_t k = 'A'; k <= 'Z'; ++k) {
    int32_t const lower = k + 'a' - 'A';
    cat_code(k) = letter;
    cat_code(lower) = letter;
    math_code(k) = k + var_code + 0x100;
    math_code(lower) = lower + var_code + 0x100;
    lc_code(k) = lower;
    lc_code(lower) = lower;
    uc_code(k) = k;
    uc_code(lower) = k;
    sf_code(k) = 999;
  }
  // Region 5: integers.
  for (int32_t k = int_base; k < del_code_base; ++k) {
    eqtb(k).cint = 0;
  }
  mag() = 1000;
  tolerance() = 10000;
  hang_after() = 1;
  max_dead_cycles() = 25;
  escape_char() = '\\';
  end_line_char() = kCarriageReturn;
  for (int32_t k = 0; k <= largestLegalCharacterCode(); ++k) {
    del_code(k) = -1;
  }
  del_code('.') = 0;
  // Region 6: dimensions.
  for (int32_t k = dimen_base; k <= eqtb_size; ++k) {
    eqtb(k).sc = 0;
  }
  for (int32_t k = int_base; k <= eqtb_size; ++k) {
    xeq_level(k) = level_one;
  }
  // The hash and the frozen names that exist before any primitive.
  for (int32_t k = hash_base; k < undefined_control_sequence; ++k) {
    text(k) = 0;
    next(k) = 0;
  }
  st().hash_used = frozen_control_sequence;
  st().hash_high = 0;
  st().cs_count = 0;
  eq_type(frozen_dont_expand) = dont_expand;
  text(frozen_dont_expand) = builtin(BuiltinString{kStrNotexpanded});
  text(frozen_protection) = builtin(BuiltinString{kStrInaccessible});
  text(end_write) = builtin(BuiltinString{kStrEndwrite});
  eq_level(end_write) = level_one;
  eq_type(end_write) = outer_call;
  equiv(end_write) = null;
}

} // namespace hxt
