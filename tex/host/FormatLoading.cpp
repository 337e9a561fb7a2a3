// HXTexCore's format files, the reading half: load_fmt_file and its parts. Nothing in a format
// is trusted. Before anything is read the trailer's length and checksum must match the bytes
// (a format cut short or changed is refused at once); then every read must find its bytes,
// every count is bounded by what is left of the file and by the engine's capacities, and every
// link and number is checked against the tables it points into: the free ring and the avail
// list of the memory, the eqtb entries that point into the memory or name fonts, the hash and
// its collision chains, the font records, the exception table, the trie and its op chains. A
// format that passes holds no reference that leads outside the engine's tables and no chain
// that loops.
//
// Runs on the run thread, from initialiseWithoutStartingState.
#include <vector>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/host/FormatFile.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/ZeroedBlock.h"

namespace hxt {

namespace {

constexpr int32_t kFirstUnicodePoolString = 65535;
// The largest code a pool character may hold (a path's code point in Unicode mode).
constexpr uint32_t kLargestPoolCharacter = 0x10FFFF;
// TeX's bound on a font's size: less than 2048pt.
constexpr int32_t kLargestFontSize = 0x7FFFFFF;
// The most ops one chain can have: one per position of a pattern of at most 63 letters.
constexpr int32_t kLongestOpChain = 64;

} // namespace

bool HXTexCore::load_fmt_file() {
  uint8_t const* bytes = _format ? static_cast<uint8_t const*>(_format->ptr()) : nullptr;
  size_t const size = _format ? _format->size() : 0;
  bool ok = bytes != nullptr && formatTrailerMatches(bytes, size, _format.get()) && loadFormatHeader() &&
            loadFormatStrings() && loadFormatMemory() && loadFormatEquivalents() &&
            loadFormatFonts() && loadFormatHyphenation() && loadFormatEnd() && formatTablesAgree();
  if (_format) {
    _format->releaseResidentBytesBefore(_format->size()); // read once: none of it is needed now
  }
  if (!ok) {
    hxc::cout << "(Fatal format file error; I'm stymied)" << std::endl;
  }
  return ok;
}

void HXTexCore::reportFormatCapacity(char const* what) {
  hxc::cout << "---! Must increase the " << what << std::endl;
}

bool HXTexCore::loadFormatHeader() {
  ntexstate& s = st();
  int32_t x = 0;
  if (!get_fmt_int(x) || x != kFormatCheckValueStart) {
    return false;
  }
  if (!get_fmt_int(x) || x != kFormatVersion) {
    return false;
  }
  if (!get_fmt_int(x) || x != (_unicodeMode ? kFormatModeUnicode : kFormatMode8Bit)) {
    return false;
  }
  if (!getFmtIntIn(x, 0, 1)) {
    return false;
  }
  s.eTeX_mode = x;
  if (x == 1) {
    s.max_reg_num = 32767;
    s.max_reg_help_line = builtin(BuiltinString{kStrRegisterNumberHelp32767});
  } else {
    s.max_reg_num = 255;
    s.max_reg_help_line = builtin(BuiltinString{kStrRegisterNumberHelp255});
  }
  for (int32_t const expected : {mem_bot, mem_top, eqtb_size, hash_prime, hyph_size}) {
    if (!get_fmt_int(x) || x != expected) {
      return false;
    }
  }
  return true;
}

bool HXTexCore::loadFormatStrings() {
  ntexstate& s = st();
  StringPool& pool = stringPool();
  int32_t poolPtr = 0;
  int32_t strPtr = 0;
  int32_t const firstString = _unicodeMode ? kFirstUnicodePoolString : 0;
  // The built-in strings must all be there: the engine names them by number.
  int32_t const fewestStrings =
      firstBuiltinString() + static_cast<int32_t>(getStringPoolFixtures().size());
  if (!get_fmt_int(poolPtr) || !get_fmt_int(strPtr) || poolPtr < 0 || strPtr < fewestStrings ||
      static_cast<uint64_t>(poolPtr) >= StringPool::kCeiling ||
      static_cast<uint64_t>(strPtr) >= StringPool::kCeiling) {
    return false;
  }
  uint64_t const starts = static_cast<uint64_t>(strPtr - firstString) + 1;
  if ((starts + static_cast<uint64_t>(poolPtr)) * 4 > _fmtBytesLeft ||
      !pool.prepareForFormatLoad(static_cast<uint64_t>(poolPtr) + 1,
                                 static_cast<uint64_t>(strPtr) + 1)) {
    return false;
  }
  auto const [characters, startTable] = pool.basePointers();
  if (!fmtRead(startTable, 4 * starts) ||
      !fmtRead(characters, 4 * static_cast<uint64_t>(poolPtr))) {
    return false;
  }
  // The strings must follow one another and end where the pool ends.
  if (startTable[0] != 0 || startTable[starts - 1] != poolPtr) {
    return false;
  }
  for (uint64_t k = 1; k < starts; ++k) {
    if (startTable[k] < startTable[k - 1]) {
      return false;
    }
  }
  for (int32_t k = 0; k < poolPtr; ++k) {
    if (characters[k] > kLargestPoolCharacter) {
      return false;
    }
  }
  pool.pool_ptr = poolPtr;
  pool.str_ptr = strPtr;
  s.init_str_ptr = strPtr;
  s.init_pool_ptr = poolPtr;
  return true;
}

bool HXTexCore::loadFormatMemory() {
  ntexstate& s = st();
  int32_t x = 0;
  if (!getFmtIntIn(x, lo_mem_stat_max + 1000, hi_mem_stat_min - 1)) {
    return false;
  }
  s.lo_mem_max = x;
  if (!getFmtIntIn(x, lo_mem_stat_max + 1, s.lo_mem_max)) {
    return false;
  }
  s.rover = x;
  // The dump merged every free block into the ring: the lists by size start empty.
  for (int32_t& head : s.freeNodeLists) {
    head = null;
  }
  s.listMergeAt = 0;
  if (s.eTeX_mode == 1) {
    for (int32_t k = int_val; k <= tok_val; ++k) {
      if (!getFmtIntIn(x, null, s.lo_mem_max)) {
        return false;
      }
      s.sa_root[k] = x;
    }
  } else {
    for (int32_t k = int_val; k <= tok_val; ++k) {
      s.sa_root[k] = null;
    }
  }
  // The free ring, in address order: each block's two header words end a stretch.
  int32_t p = mem_bot;
  int32_t q = s.rover;
  int32_t previous = null;
  do {
    if (q < p || q + 1 > s.lo_mem_max ||
        !hxtexUndumpMemory(static_cast<uint64_t>(p), static_cast<uint64_t>(q + 2 - p))) {
      return false;
    }
    int32_t const size = node_size(q);
    int32_t const next = rlink(q);
    if (link(q) != empty_flag || size < 2 || size > s.lo_mem_max + 1 - q ||
        (previous != null && llink(q) != previous)) {
      return false;
    }
    p = q + size;
    if (p > s.lo_mem_max || (q >= next && next != s.rover) || next > s.lo_mem_max ||
        next < lo_mem_stat_max + 1) {
      return false;
    }
    previous = q;
    q = next;
  } while (q != s.rover);
  if (llink(s.rover) != previous) {
    return false;
  }
  if (!hxtexUndumpMemory(static_cast<uint64_t>(p), static_cast<uint64_t>(s.lo_mem_max + 1 - p))) {
    return false;
  }
  if (!getFmtIntIn(x, s.lo_mem_max + 1, hi_mem_stat_min)) {
    return false;
  }
  s.hi_mem_min = x;
  s.mem_end = mem_top;
  if (s.hi_mem_min - kMemoryBeyondCapacity <= s.lo_mem_max) {
    return false; // more memory than a run may use
  }
  if (!get_fmt_int(x) || (x != null && (x < s.hi_mem_min || x > s.mem_end))) {
    return false;
  }
  s.avail = x;
  // The one-word region grows down from its lowest word: its large page stays in small pages.
  _mem->keepSmallPagesAt(s.hi_mem_min);
  if (!hxtexUndumpMemory(static_cast<uint64_t>(s.hi_mem_min),
                         static_cast<uint64_t>(s.mem_end + 1 - s.hi_mem_min))) {
    return false;
  }
  // The avail list stays inside the one-word region and ends.
  int64_t budget = static_cast<int64_t>(s.mem_end) - s.hi_mem_min + 1;
  for (p = s.avail; p != null; p = link(p)) {
    if (p < s.hi_mem_min || p > s.mem_end || --budget < 0) {
      return false;
    }
  }
  return get_fmt_int(s.var_used) && get_fmt_int(s.dyn_used);
}

bool HXTexCore::loadFormatEquivalents() {
  ntexstate& s = st();
  // Every entry of the table is written below: its pages are backed in one go.
  (void)prepareForWriting(&s.eqtb[active_base], sizeof(memory_word) * static_cast<std::size_t>(eqtb_size + 1 - active_base));
  int32_t k = active_base;
  int32_t x = 0;
  do {
    if (!get_fmt_int(x) || x < 1 || x > eqtb_size + 1 - k ||
        !fmtRead(&eqtb(k), sizeof(memory_word) * static_cast<uint64_t>(x))) {
      return false;
    }
    k += x;
    if (!get_fmt_int(x) || x < 0 || x > eqtb_size + 1 - k) {
      return false;
    }
    memory_word* const table = s.eqtb;
    for (int32_t j = k; j < k + x; ++j) {
      table[j] = table[k - 1];
    }
    k += x;
  } while (k <= eqtb_size);

  if (!getFmtIntIn(x, hash_base, frozen_control_sequence)) {
    return false;
  }
  s.par_loc = x;
  s.par_token = cs_token_flag + s.par_loc;
  if (!getFmtIntIn(x, hash_base, frozen_control_sequence)) {
    return false;
  }
  s.write_loc = x;

  if (!getFmtIntIn(x, hash_base, frozen_control_sequence)) {
    return false;
  }
  s.hash_used = x;
  int32_t p = hash_base - 1;
  do {
    if (!getFmtIntIn(x, p + 1, s.hash_used)) {
      return false;
    }
    p = x;
    if (!fmtRead(&s.hash[p], sizeof(two_halves))) {
      return false;
    }
  } while (p != s.hash_used);
  if (!fmtRead(&s.hash[s.hash_used + 1],
               sizeof(two_halves) *
                   static_cast<uint64_t>(undefined_control_sequence - 1 - s.hash_used))) {
    return false;
  }
  if (!getFmtIntIn(s.hash_high, 0, hash_extra) ||
      (s.hash_high > 0 &&
       (!fmtRead(_hashExtension->eqtb, sizeof(memory_word) * static_cast<uint64_t>(s.hash_high)) ||
        !fmtRead(_hashExtension->hash, sizeof(two_halves) * static_cast<uint64_t>(s.hash_high))))) {
    return false;
  }
  return getFmtIntIn(s.cs_count, 0, undefined_control_sequence + hash_extra);
}

bool HXTexCore::loadFormatFonts() {
  ntexstate& s = st();
  int32_t x = 0;
  if (!get_fmt_int(x) || x < null_font) {
    return false;
  }
  if (x > font_max) {
    reportFormatCapacity("font max");
    return false;
  }
  uint64_t const records = static_cast<uint64_t>(x) + 1;
  if (records * sizeof(TexFontRecord) > _fmtBytesLeft) {
    hxc::cerr << "load_fmt_file(): failed to read font stack" << std::endl;
    return false;
  }
  s.font_ptr = x;
  _state->fontStack.assign(static_cast<size_t>(records), TexFontRecord{});
  if (!fmtRead(_state->fontStack.data(), sizeof(TexFontRecord) * records)) {
    return false;
  }
  // Each font's parameters, applied once the fonts are made again (hxtexDumpsRestored).
  _fmtFontParameters.assign(static_cast<size_t>(records), {});
  for (std::vector<int32_t>& parameters : _fmtFontParameters) {
    int32_t count = 0;
    if (!getFmtIntIn(count, 0, static_cast<int32_t>(TypesetFont::kMaximumParameterNumber)) ||
        static_cast<uint64_t>(count) * 4 > _fmtBytesLeft) {
      return false;
    }
    parameters.resize(static_cast<size_t>(count));
    if (!getFmtInts(parameters.data(), parameters.size())) {
      return false;
    }
  }
  return true;
}

bool HXTexCore::loadFormatHyphenation() {
  ntexstate& s = st();
  InitexMutableState& t = *_initexState;
  int32_t x = 0;
  if (!getFmtIntIn(x, 0, kHyphenationExceptionCapacity)) {
    return false;
  }
  s.hyph_count = x;
  int32_t previous = -1;
  for (int32_t n = 0; n < s.hyph_count; ++n) {
    int32_t k = 0;
    int32_t word = 0;
    int32_t list = 0;
    if (!getFmtIntIn(k, previous + 1, hyph_size) || !getFmtIntIn(word, 1, str_ptr() - 1) ||
        !get_fmt_int(list)) {
      return false;
    }
    // The list of hyphen positions: one-word nodes, no longer than a word.
    int32_t length = 0;
    for (int32_t q = list; q != null; q = link(q)) {
      if (q < s.hi_mem_min || q > s.mem_end || ++length > kLongestOpChain) {
        return false;
      }
    }
    s.hyph_word[k] = word;
    s.hyph_list[k] = list;
    previous = k;
  }

  // The packed trie: every family's base leaves room for the largest character above it.
  int32_t const boundary = maximumCharInHyphTree();
  int32_t trieMax = 0;
  if (!get_fmt_int(trieMax) || trieMax < 0) {
    return false;
  }
  if (trieMax > trie_size) {
    reportFormatCapacity("trie size");
    return false;
  }
  if (!getFmtIntIn(x, 0, std::min(trieMax, trie_size - kLanguageCount))) {
    return false;
  }
  s.hyph_start = x;
  if (!fmtRead(t.trie, sizeof(two_halves) * (static_cast<uint64_t>(trieMax) + 1))) {
    return false;
  }
  for (int32_t p = 0; p <= trieMax; ++p) {
    if (t.trie[p].rh < 0 || t.trie[p].rh > trie_size - boundary) {
      return false;
    }
  }
  // What lies above the trie is read as empty, whatever an earlier load left there.
  for (int32_t p = trieMax + 1; p <= std::min(trie_size, trieMax + boundary); ++p) {
    t.trie[p] = two_halves{};
  }
  s.trie_max = trieMax;

  int32_t opCount = 0;
  if (!get_fmt_int(opCount) || opCount < 0) {
    return false;
  }
  if (opCount > trie_op_size) {
    reportFormatCapacity("trie op size");
    return false;
  }
  uint64_t const ops = static_cast<uint64_t>(opCount);
  if (!fmtRead(&t.hyf_distance[1], ops) || !fmtRead(&t.hyf_num[1], ops) ||
      !fmtRead(&t.hyf_next[1], 2 * ops)) {
    return false;
  }
  // The hyphenator bounds its op walks by the number of ops (trie_op_ptr), so it is kept in
  // every mode.
  s.trie_op_ptr = opCount;
  if (initexMode()) {
    for (int32_t k = 0; k < kLanguageCount; ++k) {
      s.trie_used[k] = 0;
    }
  }
  for (int32_t& start : s.op_start) {
    start = 0;
  }
  int32_t j = opCount;
  int32_t bound = kLanguageCount;
  while (j > 0) {
    int32_t k = 0;
    if (!getFmtIntIn(k, 0, bound - 1) || !getFmtIntIn(x, 1, j)) {
      return false;
    }
    if (initexMode()) {
      s.trie_used[k] = static_cast<uint16_t>(x);
    }
    s.op_start[k] = j - x;
    // A language's op chains lead to ops made before (smaller numbers within the language).
    for (int32_t op = j - x + 1; op <= j; ++op) {
      if (t.hyf_next[op] >= op - (j - x)) {
        return false;
      }
    }
    j -= x;
    bound = k;
  }
  if (initexMode()) {
    s.trie_not_ready = false;
  }
  return true;
}

bool HXTexCore::loadFormatEnd() {
  ntexstate& s = st();
  int32_t x = 0;
  if (!getFmtIntIn(x, batch_mode, error_stop_mode)) {
    return false;
  }
  s.interaction = nonstop_mode;
  if (!getFmtIntIn(x, 0, str_ptr() - 1)) {
    return false;
  }
  s.format_ident = x;
  if (!get_fmt_int(x) || x != kFormatCheckValueEnd) {
    return false;
  }
  // The trailer (already checked against the bytes), and nothing after it.
  int32_t trailer[3];
  return fmtRead(trailer, sizeof trailer) && _fmtBytesLeft == 0;
}

bool HXTexCore::formatTablesAgree() {
  ntexstate& s = st();
  int32_t const strings = str_ptr();
  int32_t const loMax = s.lo_mem_max;
  int32_t const hiMin = s.hi_mem_min;
  int32_t const memEnd = s.mem_end;
  auto const isString = [&](int32_t n) { return n >= 0 && n < strings; };
  auto const isLowNode = [&](int32_t p) { return p >= mem_bot && p <= loMax; };
  auto const isNode = [&](int32_t p) { return isLowNode(p) || (p >= hiMin && p <= memEnd); };
  auto const isTokenList = [&](int32_t p) { return p == null || (p >= hiMin && p <= memEnd); };
  // The tables are walked through plain pointers: these loops run over every entry of every
  // load.
  two_halves const* const hash = s.hash;
  memory_word const* const e = s.eqtb;

  // The hash and its extension: names are strings; a collision chain never leaves them, meets
  // each position at most once and, past its first link, goes down the hash and then up the
  // extension, never back (so it ends). Every name of the extension is some chain's link.
  int32_t const high = s.hash_high;
  two_halves const* const extension = _hashExtension->hash;
  auto const entry = [&](int32_t p) -> two_halves const& {
    return p <= eqtb_size ? hash[p] : extension[p - (eqtb_size + 1)];
  };
  // Positions in linkedTo: the hash's own, then the extension's.
  auto const slot = [](int32_t p) {
    return static_cast<size_t>(p <= eqtb_size ? p : undefined_control_sequence + (p - (eqtb_size + 1)));
  };
  auto const positions = [&](auto&& visit) {
    for (int32_t p = hash_base; p < undefined_control_sequence; ++p) {
      visit(p);
    }
    for (int32_t p = eqtb_size + 1; p <= eqtb_size + high; ++p) {
      visit(p);
    }
  };
  std::vector<uint8_t> linkedTo(static_cast<size_t>(undefined_control_sequence + high), 0);
  bool agree = true;
  positions([&](int32_t p) {
    int32_t const name = entry(p).rh;
    int32_t const q = entry(p).lh;
    if ((name != 0 || p > eqtb_size) && (name <= 0 || name >= strings)) {
      agree = false;
    }
    if (q == 0 || !agree) {
      return;
    }
    bool const inHash = q >= s.hash_used && q < frozen_control_sequence;
    bool const inExtension = q > eqtb_size && q <= eqtb_size + high;
    if ((!inHash && !inExtension) || entry(q).rh == 0 || linkedTo[slot(q)]++ != 0) {
      agree = false;
    }
  });
  positions([&](int32_t p) {
    int32_t const q = entry(p).lh;
    if (!agree || q == 0) {
      return;
    }
    bool const onward = p > eqtb_size ? q > p : q > eqtb_size || linkedTo[slot(p)] == 0 || q < p;
    if (!onward || (p > eqtb_size && linkedTo[slot(p)] == 0)) {
      agree = false;
    }
  });
  for (int32_t p = eqtb_size + 1; agree && p <= eqtb_size + high; ++p) {
    if (linkedTo[slot(p)] == 0) {
      agree = false;
    }
  }
  if (!agree) {
    return false;
  }

  // Control sequences: a known command at level one (or undefined at level zero); a macro's
  // meaning is a token list, a font's a font number. Then the levels of the other meanings.
  auto const meaningAgrees = [&](memory_word const& word) {
    int32_t const type = word.hh.b0;
    int32_t const meaning = word.hh.rh;
    return !(type < 0 || type > dont_expand ||
             (type >= call && type <= long_outer_call && meaning != null &&
              (meaning < hiMin || meaning > memEnd)) ||
             (type == set_font && (meaning < null_font || meaning > s.font_ptr)));
  };
  for (int32_t p = active_base; p < int_base; ++p) {
    int32_t const level = e[p].hh.b1;
    if (level < level_zero || level > level_one) {
      return false;
    }
    if (p <= undefined_control_sequence && !meaningAgrees(e[p])) {
      return false;
    }
  }
  for (int32_t k = 0; k < high; ++k) {
    memory_word const& word = _hashExtension->eqtb[k];
    if (word.hh.b1 < level_zero || word.hh.b1 > level_one || !meaningAgrees(word)) {
      return false;
    }
  }
  // Glue and shapes in the low memory, token lists and boxes in the memory, fonts by number,
  // character codes in their ranges.
  for (int32_t p = glue_base; p < local_base; ++p) {
    if (!isLowNode(e[p].hh.rh)) {
      return false;
    }
  }
  if (e[par_shape_loc].hh.rh != null && !isLowNode(e[par_shape_loc].hh.rh)) {
    return false;
  }
  for (int32_t p = output_routine_loc; p < etex_pen_base; ++p) {
    if (!isTokenList(e[p].hh.rh)) {
      return false;
    }
  }
  for (int32_t p = etex_pen_base; p < etex_pens; ++p) {
    if (e[p].hh.rh != null && !isLowNode(e[p].hh.rh)) {
      return false;
    }
  }
  for (int32_t p = box_base; p < cur_font_loc; ++p) {
    if (e[p].hh.rh != null && !isNode(e[p].hh.rh)) {
      return false;
    }
  }
  for (int32_t p = cur_font_loc; p < cat_code_base; ++p) {
    if (e[p].hh.rh < null_font || e[p].hh.rh > s.font_ptr) {
      return false;
    }
  }
  int32_t const largest = largestLegalCharacterCode();
  for (int32_t c = 0; c <= 65535; ++c) {
    int32_t const cat = e[cat_code_base + c].hh.rh;
    int32_t const lc = e[lc_code_base + c].hh.rh;
    int32_t const uc = e[uc_code_base + c].hh.rh;
    int32_t const sf = e[sf_code_base + c].hh.rh;
    if (cat < 0 || cat > max_char_code || lc < 0 || lc > largest || uc < 0 || uc > largest ||
        sf < 0 || sf > 32767 || e[math_code_base + c].hh.rh < 0) {
      return false;
    }
  }

  // Fonts: names are strings, sizes are sizes, glue is low memory.
  for (int32_t k = null_font; k <= s.font_ptr; ++k) {
    TexFontRecord const& f = _state->fontStack[static_cast<size_t>(k)];
    if (!isString(f.font_name) || !isString(f.font_area) ||
        ((f.native_flags & kNativeFontFlag) != 0 && !isString(f.font_ext)) ||
        (f.font_glue != null && !isLowNode(f.font_glue)) ||
        (k != null_font && (f.font_size <= 0 || f.font_size > kLargestFontSize))) {
      return false;
    }
  }
  return true;
}

} // namespace hxt
