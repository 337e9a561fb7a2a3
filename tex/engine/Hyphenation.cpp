// HXTexCore's hyphenation exceptions (\hyphenation), e-TeX's stored hyphenation codes as the
// letter test reads them, and the hyphen positions of a word from the exception table and the
// packed pattern trie.
//
// Runs on the job's thread only. An exception word is a pool string: its letters' hyphenation
// codes followed by its language; along every probe sequence of the table the words stand from
// greater to smaller, so a lookup stops at the first smaller word.
#include "tex/host/HXTexCore.h"

#include <algorithm>

#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"

namespace hxt {

namespace {

// The first slot of a word's probe sequence: the word's codes hc[1..n] (its language last)
// mixed over 64 bits. TeX's own hash, (2h + c) mod the table's size, gives the words of a few
// letters only a few thousand values between them, so that a document's short exceptions stood
// in one run of the table thousands long, walked at every word entered and looked up.
int32_t hyphenationSlot(int32_t const* hc, int32_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int32_t j = 1; j <= n; ++j) {
    h = (h ^ static_cast<uint32_t>(hc[j])) * 0x100000001b3ull;
  }
  h ^= h >> 29;
  return static_cast<int32_t>(h % static_cast<uint64_t>(hyph_size));
}

} // namespace

void HXTexCore::set_hyph_index() {
  ntexstate& s = st();
  if (trie_char(s.hyph_start + s.cur_lang) != s.cur_lang) {
    s.hyph_index = 0;
  } else {
    s.hyph_index = trie_link(s.hyph_start + s.cur_lang);
  }
}

int32_t HXTexCore::setLcCode(int32_t c) {
  ntexstate& s = st();
  if (s.hyph_index == 0) {
    s.hc[0] = lc_code(c);
  } else if (trie_char(s.hyph_index + c) != c) {
    s.hc[0] = 0;
  } else {
    s.hc[0] = trie_op(s.hyph_index + c);
  }
  return s.hc[0];
}

void HXTexCore::new_hyph_exceptions() {
  ntexstate& s = st();
  scan_left_brace();
  set_cur_lang();
  if (initexMode() && s.trie_not_ready) {
    s.hyph_index = 0;
  } else {
    set_hyph_index();
  }
  int32_t n = 0;
  int32_t p = null;
  for (;;) {
    get_x_token();
    bool reread = true;
    while (reread) {
      reread = false;
      switch (s.cur_cmd) {
      case letter:
      case other_char:
      case char_given:
        splitSupplementaryCharacter();
        if (s.cur_chr == '-') {
          if (n < 63) {
            int32_t const q = get_avail();
            link(q) = p;
            info(q) = n;
            p = q;
          }
        } else if (setLcCode(s.cur_chr) == 0) {
          print_err(BuiltinString{kStrNotALetter});
          help2(BuiltinString{kStrLettersInHyphenationWordsMustHaveLccode0},
                BuiltinString{kStrProceedILlIgnoreTheCharacterIJust});
          error();
        } else if (n < 63) {
          ++n;
          s.hc[n] = s.hc[0];
        }
        break;
      case char_num:
        scan_char_num();
        s.cur_chr = s.cur_val;
        s.cur_cmd = char_given;
        reread = true;
        break;
      case spacer:
      case right_brace:
        if (n > 1) {
          enterHyphenationException(n, p);
        }
        if (s.cur_cmd == right_brace) {
          return;
        }
        n = 0;
        p = null;
        break;
      default:
        print_err(BuiltinString{kStrImproper});
        print_esc(BuiltinString{kStrHyphenation});
        print(BuiltinString{kStrWillBeFlushed});
        help2(BuiltinString{kStrHyphenationExceptionsMustContainOnlyLetters},
              BuiltinString{kStrAndHyphensButContinueILlForgiveAnd});
        error();
        break;
      }
    }
  }
}

void HXTexCore::enterHyphenationException(int32_t n, int32_t p) {
  ntexstate& s = st();
  ++n;
  s.hc[n] = s.cur_lang;
  str_room(n);
  int32_t h = hyphenationSlot(s.hc, n);
  for (int32_t j = 1; j <= n; ++j) {
    append_char(static_cast<uint32_t>(s.hc[j]));
  }
  int32_t word = make_string();
  StringPool& pool = stringPool();
  // Every word of the table is a pool string: the pool is read directly.
  auto const startOf = [&](int32_t k) { return pool.stringStart(stringStartIndex(k)); };
  auto const lengthOf = [&](int32_t k) { return startOf(k + 1) - startOf(k); };
  // A word's length and first three codes in one number, ordered as the words are (by length,
  // then code by code): most comparisons of a walk are decided by the numbers alone. Codes and
  // the language fit 16 bits each.
  auto const keyOf = [&](int32_t k) {
    int32_t const start = startOf(k);
    int32_t const length = lengthOf(k);
    uint64_t key = uint64_t(uint32_t(length)) << 48;
    for (int32_t j = 0; j < 3; ++j) {
      key |= uint64_t(j < length ? pool.poolCharacter(start + j) & 0xFFFF : 0) << (32 - 16 * j);
    }
    return key;
  };
  // The hash of a word's text (FNV-1a over its codes).
  auto const hashOf = [&](int32_t k) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int32_t u = startOf(k), end = startOf(k + 1); u < end; ++u) {
      hash = (hash ^ pool.poolCharacter(u)) * 0x100000001b3ull;
    }
    return hash;
  };
  std::vector<HyphenationSlotNote>& notes = _hyphenationNotes;
  if (notes.size() != static_cast<size_t>(hyph_size) + 1) {
    notes.assign(static_cast<size_t>(hyph_size) + 1, HyphenationSlotNote{});
  }
  // The note of the word k in slot g, taken when it is missing or stale.
  auto const noteAt = [&](int32_t g, int32_t k) -> HyphenationSlotNote const& {
    if (notes[static_cast<size_t>(g)].word != k) {
      notes[static_cast<size_t>(g)] = HyphenationSlotNote{k, keyOf(k)};
    }
    return notes[static_cast<size_t>(g)];
  };
  // The stored word k (key storedKey) against the given word: -1 smaller, 0 equal, 1 greater.
  auto const order = [&](int32_t k, uint64_t storedKey, int32_t given, uint64_t givenKey) {
    if (storedKey != givenKey) {
      return storedKey < givenKey ? -1 : 1;
    }
    for (int32_t u = startOf(k), v = startOf(given), end = startOf(k + 1); u < end; ++u, ++v) {
      uint32_t const stored = pool.poolCharacter(u);
      uint32_t const other = pool.poolCharacter(v);
      if (stored != other) {
        return stored < other ? -1 : 1;
      }
    }
    return 0;
  };
  uint64_t const wordKey = keyOf(word);
  uint64_t const wordHash = hashOf(word);
  // A word said again takes the new hyphen positions in the place of its entry, as a later
  // \hyphenation of a word is meant to: it takes no second entry (a document that says its
  // exceptions again and again must not fill the table). It is looked for where it was seen
  // first, then on the walk below.
  if (auto const seen = _hyphenationSlotsByHash.find(wordHash); seen != _hyphenationSlotsByHash.end()) {
    int32_t const g = seen->second;
    int32_t const stored = s.hyph_word[g];
    if (stored != 0 && order(stored, noteAt(g, stored).key, word, wordKey) == 0) {
      flush_list(s.hyph_list[g]);
      s.hyph_list[g] = p;
      flush_string(); // word, the last string made
      return;
    }
  }
  // Down the probe sequence the greater words keep their slots; from the first word that is not
  // greater on, a word carried along takes the slot of each word smaller than itself, and carries
  // that one on (the one met need not be smaller: it may have come from a later start), up to the
  // first empty slot. The same word met before anything has moved is the word said again.
  bool moving = false;
  HyphenationSlotNote carried{word, wordKey};
  for (; s.hyph_word[h] != 0; h = h > 0 ? h - 1 : hyph_size) {
    int32_t const stored = s.hyph_word[h];
    HyphenationSlotNote const storedNote = noteAt(h, stored);
    int32_t const against = order(stored, storedNote.key, carried.word, carried.key);
    if (against > 0) {
      continue;
    }
    if (!moving) {
      if (against == 0) {
        _hyphenationSlotsByHash[wordHash] = h;
        flush_list(s.hyph_list[h]);
        s.hyph_list[h] = p;
        flush_string(); // word, the last string made
        return;
      }
      if (s.hyph_count >= kHyphenationExceptionCapacity) {
        overflow(BuiltinString{kStrExceptionDictionary}, kHyphenationExceptionCapacity);
      }
      ++s.hyph_count;
      moving = true;
      _hyphenationSlotsByHash[wordHash] = h; // the new word takes this slot
    }
    std::swap(s.hyph_list[h], p);
    s.hyph_word[h] = carried.word;
    notes[static_cast<size_t>(h)] = carried;
    carried = storedNote;
  }
  if (!moving) {
    if (s.hyph_count >= kHyphenationExceptionCapacity) {
      overflow(BuiltinString{kStrExceptionDictionary}, kHyphenationExceptionCapacity);
    }
    ++s.hyph_count;
    _hyphenationSlotsByHash[wordHash] = h; // the new word stands where it was put
  }
  s.hyph_word[h] = carried.word;
  s.hyph_list[h] = p;
  notes[static_cast<size_t>(h)] = carried;
}

bool HXTexCore::findHyphenPositions() {
  ntexstate& s = st();
  InitexMutableState& t = *_initexState;
  for (int32_t j = 0; j <= s.hn; ++j) {
    s.hyf[j] = 0;
  }

  // The exception table, under the same hash as the words were entered with.
  bool found = false;
  ++s.hn;
  s.hc[s.hn] = s.cur_lang;
  int32_t h = hyphenationSlot(s.hc, s.hn);
  StringPool& pool = stringPool();
  for (;;) {
    int32_t const k = s.hyph_word[h];
    if (k == 0 || length(k) < s.hn) {
      break;
    }
    if (length(k) == s.hn) {
      int32_t u = stringStartPointer(k);
      int32_t order = 0; // the stored word against the word: -1 smaller, 1 greater, 0 equal
      for (int32_t j = 1; j <= s.hn && order == 0; ++j, ++u) {
        int64_t const stored = pool.poolCharacter(u);
        order = stored < s.hc[j] ? -1 : stored > s.hc[j] ? 1 : 0;
      }
      if (order < 0) {
        break;
      }
      if (order == 0) {
        for (int32_t q = s.hyph_list[h]; q != null; q = link(q)) {
          s.hyf[info(q)] = 1;
        }
        found = true;
        break;
      }
    }
    h = h > 0 ? h - 1 : hyph_size;
  }
  --s.hn;

  // The patterns of the language, when it has any.
  if (!found) {
    if (trie_char(s.cur_lang + 1) != s.cur_lang) {
      return false;
    }
    s.hc[0] = 0;
    s.hc[s.hn + 1] = 0;
    s.hc[s.hn + 2] = maximumCharInHyphTree();
    for (int32_t j = 0; j <= s.hn - s.r_hyf + 1; ++j) {
      int32_t z = trie_link(s.cur_lang + 1) + s.hc[j];
      int32_t l = j;
      while (s.hc[l] == trie_char(z)) {
        if (trie_op(z) != 0) {
          // A loaded trie is checked, but an op that would lead outside the op tables or
          // before the word, or a walk longer than there are ops, ends the walk (a valid trie
          // never has one, so the bounds cost nothing but a comparison).
          int32_t v = trie_op(z);
          int32_t steps = 0;
          do {
            v += s.op_start[s.cur_lang];
            if (v > s.trie_op_ptr || ++steps > s.trie_op_ptr) {
              break;
            }
            int32_t const i = l - t.hyf_distance[v];
            if (i >= 0 && t.hyf_num[v] > s.hyf[i]) {
              s.hyf[i] = t.hyf_num[v];
            }
            v = t.hyf_next[v];
          } while (v != 0);
        }
        ++l;
        z = trie_link(z) + s.hc[l];
      }
    }
  }

  for (int32_t j = 0; j < s.l_hyf; ++j) {
    s.hyf[j] = 0;
  }
  for (int32_t j = 0; j < s.r_hyf; ++j) {
    s.hyf[s.hn - j] = 0;
  }
  for (int32_t j = s.l_hyf; j <= s.hn - s.r_hyf; ++j) {
    if (s.hyf[j] % 2 == 1) {
      return true;
    }
  }
  return false;
}

void HXTexCore::hyphenate() {
  if (!findHyphenPositions()) {
    return;
  }
  ntexstate& s = st();
  if (!is_char_node(s.ha) && type(s.ha) == whatsit_node && subtype(s.ha) == native_word_node) {
    rebuildHyphenatedNativeWord();
  } else {
    rebuildHyphenatedWord();
  }
}

void HXTexCore::rebuildHyphenatedNativeWord() {
  ntexstate& s = st();
  int32_t const ha = s.ha;
  int32_t const f = s.hf;
  // The fragment of characters from..to-1 of ha, measured.
  auto fragment = [&](int32_t from, int32_t to) {
    int32_t const q = newNativeWordNode(f, static_cast<unsigned long>(to - from));
    for (int32_t i = from; i < to; ++i) {
      nativeWordNodeChar(q, static_cast<unsigned long>(i - from)) =
          nativeWordNodeChar(ha, static_cast<unsigned long>(i));
    }
    nativeWordSetMetrics(q);
    return q;
  };
  int32_t sp = s.cur_p;
  while (link(sp) != ha) {
    sp = link(sp);
  }
  int32_t passed = 0;
  for (int32_t j = s.l_hyf; j <= s.hn - s.r_hyf; ++j) {
    if (s.hyf[j] % 2 != 1) {
      continue;
    }
    int32_t const q = fragment(passed, j);
    link(sp) = q;
    int32_t const d = new_disc();
    int32_t const hyphen = newNativeWordNode(f, 1);
    nativeWordNodeChar(hyphen, 0) = s.hyf_char;
    nativeWordSetMetrics(hyphen);
    pre_break(d) = hyphen;
    link(q) = d;
    sp = d;
    passed = j;
  }
  // The last fragment keeps every character behind the letters too.
  int32_t const last = fragment(passed, nativeWordNodeStringLength(ha));
  link(sp) = last;
  link(last) = link(ha);
  link(ha) = null;
  flush_node_list(ha);
}

std::vector<int32_t> HXTexCore::hyphenPositionsOfWord(std::vector<int32_t> const& codes,
                                                      int32_t language, int32_t leftMin,
                                                      int32_t rightMin) {
  ntexstate& s = st();
  if (s.trie_not_ready) {
    init_trie();
  }
  std::vector<int32_t> positions;
  s.hn = static_cast<int32_t>(std::min<size_t>(codes.size(), 63));
  if (s.hn == 0) {
    return positions;
  }
  for (int32_t j = 1; j <= s.hn; ++j) {
    s.hc[j] = codes[static_cast<size_t>(j - 1)];
  }
  s.cur_lang = language < 0 || language > 255 ? 0 : language;
  s.l_hyf = norm_min(leftMin);
  s.r_hyf = norm_min(rightMin);
  if (findHyphenPositions()) {
    for (int32_t j = s.l_hyf; j <= s.hn - s.r_hyf; ++j) {
      if (s.hyf[j] % 2 == 1) {
        positions.push_back(j);
      }
    }
  }
  return positions;
}

} // namespace hxt
