// HXTexCore's format files, the writing half: \dump's store_fmt_file with its transcript lines,
// the item primitives that count bytes and keep the running checksum, the re-creation of the
// format's fonts after a load, and the trailer helpers of FormatFile.h.
//
// The layout, in order (int = 32-bit little-endian; words are the raw 8-byte memory words):
//   1  check value 375429138; our own header additions: the engine format version
//      (kFormatVersion) and the character mode (0 8-bit, 1 Unicode)
//   2  e-TeX mode (0 or 1)
//   3  mem_bot, mem_top, eqtb_size, hash_prime, hyph_size
//   4  pool_ptr, str_ptr
//   5  the str_start entries of the pool strings (from string 0, or 65535 in Unicode mode, to
//      str_ptr)
//   6  str_pool[0..pool_ptr-1], one int per character
//   7  lo_mem_max, rover; in e-TeX mode the six sparse-array roots int_val..tok_val
//   9  the variable-size memory along the sorted free ring (each stretch up to the free block's
//      two header words), then the rest up to lo_mem_max
//  10  hi_mem_min, avail; then mem[hi_mem_min..mem_end]
//  12  var_used, dyn_used
//  13  eqtb in runs: n >= 1, n words, m >= 0 (m copies of the last word not written)
//  15  par_loc, write_loc, hash_used; each used hash entry up to hash_used as its position and
//      its 8 bytes; the hash beyond hash_used as one block; hash_high and the hash extension's
//      first hash_high equivalents and hash entries, each as one block; cs_count
//  19  font_ptr and the 36-byte font records 0..font_ptr
//  20  each font's parameters (0..font_ptr): their count n, then \fontdimen 1..n
//  21  hyph_count, then position, word and list of each exception
//  23  trie_max, hyph_start, trie[0..trie_max], trie_op_ptr, the three op tables as blocks of
//      1, 1 and 2 bytes per op, then language and op count for each language with ops (255
//      down to 0)
//  30  interaction, format_ident, check value 69069
//      our own trailer: the file's length and the checksum (FormatFile.h)
#include "tex/host/FormatFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

void storeInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  auto const u = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<uint8_t>(u >> (8 * i));
  }
}

// A format mapped from its file is read in ahead of its reading, and given back behind it, in
// spans of this size: of its tens of megabytes, two spans at most are in memory at a time, also
// while a table of megabytes is read (a later pass loads the format while the earlier one's
// memory is still held, at the run's peak).
constexpr uint64_t kFormatSpanBytes = uint64_t(256) << 10;

int32_t loadInt(uint8_t const* bytes) {
  uint32_t u = 0;
  for (size_t i = 0; i < 4; ++i) {
    u |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  }
  return static_cast<int32_t>(u);
}

} // namespace

bool formatTrailerMatches(uint8_t const* bytes, size_t count, hxc::Data const* source) {
  if (count < kFormatTrailerBytes || count > static_cast<size_t>(INT32_MAX)) {
    return false;
  }
  if (loadInt(bytes + count - kFormatTrailerBytes) != static_cast<int32_t>(count)) {
    return false;
  }
  FormatChecksum checksum;
  size_t const summed = count - 8;
  for (size_t at = 0; at < summed; at += kFormatSpanBytes) {
    size_t const end = std::min(summed, at + kFormatSpanBytes);
    if (source != nullptr) {
      source->readAheadResidentBytes(at, end);
    }
    checksum.add(bytes + at, end - at);
    if (source != nullptr) {
      source->releaseResidentBytesBefore(end);
    }
  }
  uint64_t const sum = checksum.value();
  return loadInt(bytes + count - 8) == static_cast<int32_t>(static_cast<uint32_t>(sum)) &&
         loadInt(bytes + count - 4) == static_cast<int32_t>(static_cast<uint32_t>(sum >> 32));
}

void resealFormat(std::vector<uint8_t>& bytes, bool withTrailer) {
  if (!withTrailer || bytes.size() < kFormatTrailerBytes) {
    bytes.resize(bytes.size() + kFormatTrailerBytes, 0);
  }
  size_t const count = bytes.size();
  storeInt(bytes, count - kFormatTrailerBytes, static_cast<int32_t>(count));
  uint64_t const sum = formatChecksum(bytes.data(), count - 8);
  storeInt(bytes, count - 8, static_cast<int32_t>(static_cast<uint32_t>(sum)));
  storeInt(bytes, count - 4, static_cast<int32_t>(static_cast<uint32_t>(sum >> 32)));
}

// --- Item primitives.

// The dump goes to the file a megabyte at a time, so that a format of tens of megabytes is
// never held whole beside the tables it is made from.
constexpr size_t kFmtWriteChunk = size_t(1) << 20;

void HXTexCore::fmtWrite(void const* bytes, uint64_t count) {
  auto const* first = static_cast<uint8_t const*>(bytes);
  _fmtBuffer.insert(_fmtBuffer.end(), first, first + count);
  if (_fmtBuffer.size() >= kFmtWriteChunk) {
    flushFmtBuffer();
  }
}

void HXTexCore::flushFmtBuffer() {
  if (_fmtBuffer.empty()) {
    return;
  }
  _fmtChecksum.add(_fmtBuffer.data(), _fmtBuffer.size());
  if (hxtFwrite(_fmtBuffer.data(), 1, _fmtBuffer.size(), st().fmt_file) != _fmtBuffer.size()) {
    // A format that did not reach its file whole must not pass for written.
    _abortRequested.store(true, std::memory_order_relaxed);
  }
  _fmtBytesWritten += _fmtBuffer.size();
  _fmtBuffer.clear();
}

bool HXTexCore::fmtRead(void* bytes, uint64_t count) {
  if (count > _fmtBytesLeft) {
    return false;
  }
  if (count == 0) {
    return true;
  }
  // Straight from the format's bytes (open_fmt_file opened them whole, and _fmtBytesLeft counts
  // what is left of them): a format's tens of thousands of small reads then cost no call into
  // the file layer each.
  if (!_format || _fmtBytesLeft > _format->size()) {
    _fmtBytesLeft = 0;
    return false;
  }
  // A span at a time: read in ahead, copied, given back behind.
  auto* out = static_cast<uint8_t*>(bytes);
  uint64_t position = _format->size() - _fmtBytesLeft;
  uint64_t const end = position + count;
  while (position < end) {
    uint64_t const piece = std::min(end, position + kFormatSpanBytes);
    if (piece > _fmtReadAheadTo) {
      _fmtReadAheadTo = position + kFormatSpanBytes;
      _format->readAheadResidentBytes(position, _fmtReadAheadTo);
    }
    std::memcpy(out, _format->ptr() + position, piece - position);
    out += piece - position;
    position = piece;
    if (position - _fmtReleasedBefore >= kFormatSpanBytes) {
      _format->releaseResidentBytesBefore(position);
      _fmtReleasedBefore = position;
    }
  }
  _fmtBytesLeft -= count;
  return true;
}

void HXTexCore::put_fmt_int(int32_t x) {
  uint8_t bytes[4];
  auto const u = static_cast<uint32_t>(x);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(u >> (8 * i));
  }
  fmtWrite(bytes, 4);
}

bool HXTexCore::get_fmt_int(int32_t& x) {
  uint8_t bytes[4];
  if (!fmtRead(bytes, 4)) {
    return false;
  }
  x = loadInt(bytes);
  return true;
}

bool HXTexCore::getFmtIntIn(int32_t& x, int32_t low, int32_t high) {
  return get_fmt_int(x) && x >= low && x <= high;
}

bool HXTexCore::getFmtInts(int32_t* values, uint64_t count) {
  if (count > _fmtBytesLeft / 4 || !fmtRead(values, count * 4)) {
    return false;
  }
  // Each integer's bytes, least significant first, read where they landed.
  for (uint64_t k = 0; k < count; ++k) {
    uint8_t bytes[4];
    std::memcpy(bytes, &values[k], 4);
    values[k] = loadInt(bytes);
  }
  return true;
}

void HXTexCore::hxtexDumpMemory(uint64_t first, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    memory_word const word = mem(static_cast<int32_t>(first + i));
    fmtWrite(&word, sizeof word);
  }
}

bool HXTexCore::hxtexUndumpMemory(uint64_t first, uint64_t count) {
  if (first > static_cast<uint64_t>(mem_max) ||
      count > static_cast<uint64_t>(mem_max) + 1 - first ||
      count > _fmtBytesLeft / sizeof(memory_word)) {
    return false;
  }
  // Straight into the memory's pages, a page's run of words at a time (a page's words are
  // consecutive): no copy of a format's megabytes of memory through a buffer of its own.
  using Pages = Sparsevector<memory_word>;
  uint64_t done = 0;
  while (done < count) {
    uint64_t const at = first + done;
    uint64_t const run = std::min<uint64_t>(count - done, Pages::pageSize - (at & Pages::indexMask));
    if (!fmtRead(&mem(static_cast<int32_t>(at)), run * sizeof(memory_word))) {
      hxc::cout << "Failed to undump memory: fread()" << std::endl;
      return false;
    }
    done += run;
  }
  return true;
}

void HXTexCore::dump_core() {
  hxc::cerr << "dump_core() called by tex" << std::endl;
  hxtexExit(1);
}

bool HXTexCore::open_fmt_file() {
  ntexstate& s = st();
  s.fmt_file = 0;
  _fmtBytesLeft = 0;
  if (_searchPaths && _searchPaths->fsProxy()) {
    s.fmt_file = _searchPaths->fsProxy()->fopenBlobForRead(_format);
    _fmtBytesLeft = _format ? _format->size() : 0;
    _fmtReleasedBefore = 0;
    _fmtReadAheadTo = 0;
  }
  return true;
}

bool HXTexCore::hxtexDumpsRestored() {
  ntexstate& s = st();
  for (int32_t k = null_font; k <= s.font_ptr; ++k) {
    TexFontRecord const& record = _state->fontStack[static_cast<size_t>(k)];
    if (k == null_font) {
      // The null font is the font manager's own, as INITEX made it.
      if (!loadFontAtIndex(hxc::String("nullfont"), null_font, -1000)) {
        return false;
      }
      continue;
    }
    hxc::String name = getStringPoolString(record.font_name);
    hxc::String const area = getStringPoolString(record.font_area);
    if (area.length() > 0) {
      name = area.stringByAppendingPathComponent(name);
    }
    if ((record.native_flags & kNativeFontFlag) != 0) {
      name = name + getStringPoolString(record.font_ext);
    }
    if (!loadFontAtIndex(name, k, record.font_size)) {
      hxc::cerr << "HXTexCore::hxtexDumpsRestored: the format's font " << name << " cannot be made"
                << std::endl;
      return false;
    }
  }
  // Then the parameters the format holds, over those of the metric files.
  for (int32_t k = null_font; k <= s.font_ptr; ++k) {
    if (static_cast<size_t>(k) >= _fmtFontParameters.size()) {
      break;
    }
    std::vector<int32_t> const& parameters = _fmtFontParameters[static_cast<size_t>(k)];
    if (!parameters.empty()) {
      (void)hxtexSetFontParameters(k, parameters);
    }
  }
  _fmtFontParameters.clear();
  return true;
}

// --- \dump.

void HXTexCore::store_fmt_file() {
  ntexstate& s = st();
  StringPool& pool = stringPool();
  if (s.save_ptr != 0) {
    print_err(BuiltinString{kStrYouCanTDumpInsideAGroup});
    help1(BuiltinString{kStrDumpIsANoNo});
    succumb();
  }

  // The format's identification, shown by every run that loads it.
  s.selector = new_string;
  print(BuiltinString{kStrPreloadedFormat});
  print(s.job_name);
  print_char(' ');
  print_int(year());
  print_char('.');
  print_int(month());
  print_char('.');
  print_int(day());
  print_char(')');
  s.selector = s.interaction == batch_mode ? log_only : term_and_log;
  str_room(1);
  s.format_ident = make_string();
  pack_job_name(BuiltinString{kStrFormatExtension});
  while (!w_open_out(s.fmt_file)) {
    prompt_file_name(BuiltinString{kStrFormatFileName}, BuiltinString{kStrFormatExtension});
  }
  print_nl(BuiltinString{kStrBeginningToDumpOnFile});
  slow_print(make_name_string());
  flush_string();
  print_nl(BuiltinString{kStrEmpty});
  slow_print(s.format_ident);

  _fmtBuffer.clear();
  _fmtBuffer.reserve(kFmtWriteChunk + 64 * 1024);
  _fmtChecksum = FormatChecksum();
  _fmtBytesWritten = 0;

  // Header.
  put_fmt_int(kFormatCheckValueStart);
  put_fmt_int(kFormatVersion);
  put_fmt_int(_unicodeMode ? kFormatModeUnicode : kFormatMode8Bit);
  put_fmt_int(s.eTeX_mode);
  TeXXeT_state() = 0;
  while (s.pseudo_files != null) {
    pseudo_close();
  }
  put_fmt_int(mem_bot);
  put_fmt_int(mem_top);
  put_fmt_int(eqtb_size);
  put_fmt_int(hash_prime);
  put_fmt_int(hyph_size);

  // The string pool.
  put_fmt_int(pool.pool_ptr);
  put_fmt_int(pool.str_ptr);
  int32_t const firstString = _unicodeMode ? firstBuiltinString() : 0;
  auto const [characters, starts] = pool.basePointers();
  fmtWrite(starts, sizeof(int32_t) * static_cast<uint64_t>(pool.str_ptr - firstString + 1));
  fmtWrite(characters, sizeof(uint32_t) * static_cast<uint64_t>(pool.pool_ptr));
  print_ln();
  print_int(pool.str_ptr);
  print(BuiltinString{kStrStringsOfTotalLength});
  print_int(pool.pool_ptr);

  // The dynamic memory.
  sort_avail();
  s.var_used = 0;
  put_fmt_int(s.lo_mem_max);
  put_fmt_int(s.rover);
  if (s.eTeX_mode == 1) {
    for (int32_t k = int_val; k <= tok_val; ++k) {
      put_fmt_int(s.sa_root[k]);
    }
  }
  int32_t p = mem_bot;
  int32_t q = s.rover;
  int64_t x = 0;
  do {
    hxtexDumpMemory(static_cast<uint64_t>(p), static_cast<uint64_t>(q + 2 - p));
    x += q + 2 - p;
    s.var_used += q - p;
    p = q + node_size(q);
    q = rlink(q);
  } while (q != s.rover);
  s.var_used += s.lo_mem_max - p;
  s.dyn_used = s.mem_end + 1 - s.hi_mem_min;
  hxtexDumpMemory(static_cast<uint64_t>(p), static_cast<uint64_t>(s.lo_mem_max + 1 - p));
  x += s.lo_mem_max + 1 - p;
  put_fmt_int(s.hi_mem_min);
  put_fmt_int(s.avail);
  hxtexDumpMemory(static_cast<uint64_t>(s.hi_mem_min),
                  static_cast<uint64_t>(s.mem_end + 1 - s.hi_mem_min));
  x += s.mem_end + 1 - s.hi_mem_min;
  for (p = s.avail; p != null; p = link(p)) {
    --s.dyn_used;
  }
  put_fmt_int(s.var_used);
  put_fmt_int(s.dyn_used);
  print_ln();
  print_int(static_cast<int32_t>(x));
  print(BuiltinString{kStrMemoryLocationsDumpedCurrentUsageIs});
  print_int(s.var_used);
  print_char('&');
  print_int(s.dyn_used);

  // The table of equivalents: the meanings by all three fields, then the numbers by value.
  // Entries k up to end go out in runs: a stretch written word by word, then the count of the
  // entries after it that repeat its last one (entry j + 1 repeats j when same(j)).
  auto const dumpRuns = [this](int32_t k, int32_t end, auto const& same) {
    do {
      int32_t j = k;
      int32_t l = end;
      while (j < end - 1) {
        if (same(j)) {
          ++j;
          l = j;
          while (j < end - 1 && same(j)) {
            ++j;
          }
          break;
        }
        ++j;
      }
      put_fmt_int(l - k);
      fmtWrite(&eqtb(k), sizeof(memory_word) * static_cast<uint64_t>(l - k));
      k = j + 1;
      put_fmt_int(k - l);
    } while (k < end);
  };
  dumpRuns(active_base, int_base, [this](int32_t j) {
    return equiv(j) == equiv(j + 1) && eq_type(j) == eq_type(j + 1) &&
           eq_level(j) == eq_level(j + 1);
  });
  dumpRuns(int_base, eqtb_size + 1,
           [this](int32_t j) { return eqtb(j).cint == eqtb(j + 1).cint; });
  put_fmt_int(s.par_loc);
  put_fmt_int(s.write_loc);

  // The hash.
  put_fmt_int(s.hash_used);
  s.cs_count = frozen_control_sequence - 1 - s.hash_used;
  for (p = hash_base; p <= s.hash_used; ++p) {
    if (text(p) != 0) {
      put_fmt_int(p);
      fmtWrite(&s.hash[p], sizeof(two_halves));
      ++s.cs_count;
    }
  }
  fmtWrite(&s.hash[s.hash_used + 1],
           sizeof(two_halves) *
               static_cast<uint64_t>(undefined_control_sequence - 1 - s.hash_used));
  // The names of the hash extension, every one in use: their equivalents, then their entries.
  put_fmt_int(s.hash_high);
  if (s.hash_high > 0) {
    fmtWrite(_hashExtension->eqtb, sizeof(memory_word) * static_cast<uint64_t>(s.hash_high));
    fmtWrite(_hashExtension->hash, sizeof(two_halves) * static_cast<uint64_t>(s.hash_high));
  }
  s.cs_count += s.hash_high;
  put_fmt_int(s.cs_count);
  print_ln();
  print_int(s.cs_count);
  print(BuiltinString{kStrMultiletterControlSequences});

  // The fonts.
  put_fmt_int(s.font_ptr);
  std::vector<TexFontRecord>& fonts = _state->fontStack;
  uint64_t const records = static_cast<uint64_t>(s.font_ptr) + 1;
  if (fonts.size() < records) {
    hxc::cerr << "store_fmt_file(): failed to write the entire font stack" << std::endl;
    fonts.resize(static_cast<size_t>(records), TexFontRecord{});
  }
  fmtWrite(fonts.data(), sizeof(TexFontRecord) * records);
  // The parameter tables as \dump finds them: a \fontdimen assignment (an expl3 integer array
  // is a font's parameters) is part of the format like any other.
  for (int32_t k = null_font; k <= s.font_ptr; ++k) {
    int32_t const count = std::max(hxtexGetNumberOfFontParameters(k), 0);
    put_fmt_int(count);
    for (int32_t n = 1; n <= count; ++n) {
      put_fmt_int(hxtexGetFontParameter(k, n));
    }
  }
  for (int32_t k = null_font; k <= s.font_ptr; ++k) {
    TexFontRecord const& record = fonts[static_cast<size_t>(k)];
    print_nl(BuiltinString{kStrFontCs});
    print_esc(font_id_text(k));
    print_char('=');
    print_file_name(record.font_name, record.font_area, builtin(BuiltinString{kStrEmpty}));
    if (record.font_size != record.font_dsize) {
      print(BuiltinString{kStrSpAtSp});
      print_scaled(record.font_size);
      print(BuiltinString{kStrPt});
    }
  }

  // The hyphenation exceptions.
  put_fmt_int(s.hyph_count);
  for (int32_t k = 0; k <= hyph_size; ++k) {
    if (s.hyph_word[k] != 0) {
      put_fmt_int(k);
      put_fmt_int(s.hyph_word[k]);
      put_fmt_int(s.hyph_list[k]);
    }
  }
  print_ln();
  print_int(s.hyph_count);
  print(BuiltinString{kStrHyphenationException});
  if (s.hyph_count != 1) {
    print_char('s');
  }

  // The packed trie and its ops.
  if (s.trie_not_ready) {
    init_trie();
  }
  InitexMutableState& trie = *_initexState;
  put_fmt_int(s.trie_max);
  put_fmt_int(s.hyph_start);
  fmtWrite(trie.trie, sizeof(two_halves) * (static_cast<uint64_t>(s.trie_max) + 1));
  put_fmt_int(s.trie_op_ptr);
  fmtWrite(&trie.hyf_distance[1], sizeof(uint8_t) * static_cast<uint64_t>(s.trie_op_ptr));
  fmtWrite(&trie.hyf_num[1], sizeof(uint8_t) * static_cast<uint64_t>(s.trie_op_ptr));
  fmtWrite(&trie.hyf_next[1], sizeof(uint16_t) * static_cast<uint64_t>(s.trie_op_ptr));
  print_nl(BuiltinString{kStrHyphenationTrieOfLength});
  print_int(s.trie_max);
  print(BuiltinString{kStrHas});
  print_int(s.trie_op_ptr);
  print(BuiltinString{kStrOp});
  if (s.trie_op_ptr != 1) {
    print_char('s');
  }
  print(BuiltinString{kStrOutOf});
  print_int(trie_op_size);
  for (int32_t k = kLanguageCount - 1; k >= 0; --k) {
    if (s.trie_used[k] > 0) {
      print_nl(BuiltinString{kStrTwoSpaces});
      print_int(s.trie_used[k]);
      print(BuiltinString{kStrForLanguage});
      print_int(k);
      put_fmt_int(k);
      put_fmt_int(s.trie_used[k]);
    }
  }

  // The end, and our trailer.
  put_fmt_int(s.interaction);
  put_fmt_int(s.format_ident);
  put_fmt_int(kFormatCheckValueEnd);
  tracing_stats() = 0;
  // The trailer: the whole length, which the checksum covers, then the checksum.
  size_t const length = _fmtBytesWritten + _fmtBuffer.size() + kFormatTrailerBytes;
  size_t const at = _fmtBuffer.size();
  _fmtBuffer.resize(at + 4);
  storeInt(_fmtBuffer, at, static_cast<int32_t>(length));
  _fmtChecksum.add(_fmtBuffer.data(), _fmtBuffer.size());
  uint64_t const sum = _fmtChecksum.value();
  _fmtBuffer.resize(at + kFormatTrailerBytes);
  storeInt(_fmtBuffer, at + 4, static_cast<int32_t>(static_cast<uint32_t>(sum)));
  storeInt(_fmtBuffer, at + 8, static_cast<int32_t>(static_cast<uint32_t>(sum >> 32)));
  if (hxtFwrite(_fmtBuffer.data(), 1, _fmtBuffer.size(), s.fmt_file) != _fmtBuffer.size()) {
    _abortRequested.store(true, std::memory_order_relaxed);
  }
  std::vector<uint8_t>().swap(_fmtBuffer);
  w_close(s.fmt_file);
  s.fmt_file = 0;
}

} // namespace hxt
