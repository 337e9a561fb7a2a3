// HXTexCore's hyphenation patterns: \patterns into the linked trie (with e-TeX's stored
// hyphenation codes), the ops of the patterns, and the packing of the linked trie into the
// packed trie that the hyphenator reads (init_trie and its helpers).
//
// Runs on the job's thread only. Every table is a fixed array of the INITEX state block; a table
// that is full ends the run with TeX's overflow error before anything is written past it.
#include "tex/host/HXTexCore.h"

#include <cstdlib>
#include <vector>

#include "tex/engine/generated/BuiltinStrings.h"

namespace hxt {

namespace {

// The largest number of ops of one language.
constexpr int32_t kOpsPerLanguage = 1023;

} // namespace

void HXTexCore::set_cur_lang() {
  ntexstate& s = st();
  s.cur_lang = language() <= 0 || language() > 255 ? 0 : language();
}

int32_t HXTexCore::new_trie_op(int32_t d, int32_t n, int32_t v) {
  ntexstate& s = st();
  InitexMutableState& t = *_initexState;
  int64_t const key = static_cast<int64_t>(n) + 313 * static_cast<int64_t>(d) +
                      361 * static_cast<int64_t>(v) + 1009 * static_cast<int64_t>(s.cur_lang);
  int32_t h = static_cast<int32_t>(std::llabs(key) % (2 * trie_op_size)) - trie_op_size;
  for (;;) {
    int32_t const l = t.trie_op_hash[h + trie_op_size];
    if (l == 0) {
      if (s.trie_op_ptr == trie_op_size) {
        overflow(BuiltinString{kStrPatternMemoryOps}, trie_op_size);
      }
      int32_t u = s.trie_used[s.cur_lang];
      if (u == kOpsPerLanguage) {
        overflow(BuiltinString{kStrPatternMemoryOpsPerLanguage}, kOpsPerLanguage);
      }
      ++s.trie_op_ptr;
      ++u;
      s.trie_used[s.cur_lang] = static_cast<uint16_t>(u);
      t.hyf_distance[s.trie_op_ptr] = static_cast<uint8_t>(d);
      t.hyf_num[s.trie_op_ptr] = static_cast<uint8_t>(n);
      t.hyf_next[s.trie_op_ptr] = static_cast<uint16_t>(v);
      t.trie_op_lang[s.trie_op_ptr] = static_cast<uint16_t>(s.cur_lang);
      t.trie_op_hash[h + trie_op_size] = s.trie_op_ptr;
      t.trie_op_val[s.trie_op_ptr] = static_cast<uint16_t>(u);
      return u;
    }
    if (t.hyf_distance[l] == d && t.hyf_num[l] == n && t.hyf_next[l] == v &&
        t.trie_op_lang[l] == s.cur_lang) {
      return t.trie_op_val[l];
    }
    h = h > -trie_op_size ? h - 1 : trie_op_size;
  }
}

void HXTexCore::new_patterns() {
  ntexstate& s = st();
  InitexMutableState& t = *_initexState;
  if (!s.trie_not_ready) {
    print_err(BuiltinString{kStrTooLateFor});
    print_esc(BuiltinString{kStrPatterns});
    help1(BuiltinString{kStrAllPatternsMustBeGivenBeforeTypesettingBegins});
    error();
    link(garbage) = scan_toks(false, false);
    flush_list(s.def_ref);
    return;
  }
  set_cur_lang();
  scan_left_brace();
  int32_t k = 0;
  s.hyf[0] = 0;
  bool digitSensed = false;
  for (;;) {
    get_x_token();
    switch (s.cur_cmd) {
    case letter:
    case other_char:
      if (digitSensed || s.cur_chr < '0' || s.cur_chr > '9') {
        int32_t c = 0;
        if (s.cur_chr != '.') {
          c = lc_code(s.cur_chr);
          if (c == 0) {
            print_err(BuiltinString{kStrNonletter});
            help1(BuiltinString{kStrSeeAppendixH});
            error();
          }
        }
        if (k < 63) {
          ++k;
          s.hc[k] = c;
          s.hyf[k] = 0;
          digitSensed = false;
        }
      } else if (k < 63) {
        s.hyf[k] = static_cast<uint8_t>(s.cur_chr - '0');
        digitSensed = true;
      }
      break;
    case spacer:
    case right_brace: {
      if (k > 0) {
        // Enter the pattern: its op chain from the end, then its letters down the trie.
        if (s.hc[1] == 0) {
          s.hyf[0] = 0;
        }
        if (s.hc[k] == 0) {
          s.hyf[k] = 0;
        }
        int32_t v = 0;
        for (int32_t l = k; l >= 0; --l) {
          if (s.hyf[l] != 0) {
            v = new_trie_op(k - l, s.hyf[l], v);
          }
        }
        int32_t q = 0;
        s.hc[0] = s.cur_lang;
        for (int32_t l = 0; l <= k; ++l) {
          int32_t const c = s.hc[l];
          int32_t p = t.trie_l[q];
          bool firstChild = true;
          while (p > 0 && c > t.trie_c[p]) {
            q = p;
            p = t.trie_r[q];
            firstChild = false;
          }
          if (p == 0 || c < t.trie_c[p]) {
            if (s.trie_ptr == trie_size) {
              overflow(BuiltinString{kStrPatternMemory}, trie_size);
            }
            ++s.trie_ptr;
            t.trie_r[s.trie_ptr] = p;
            p = s.trie_ptr;
            t.trie_l[p] = 0;
            if (firstChild) {
              t.trie_l[q] = p;
            } else {
              t.trie_r[q] = p;
            }
            t.trie_c[p] = static_cast<uint16_t>(c);
            t.trie_o[p] = 0;
          }
          q = p;
        }
        if (t.trie_o[q] != 0) {
          print_err(BuiltinString{kStrDuplicatePattern});
          help1(BuiltinString{kStrSeeAppendixH});
          error();
        }
        t.trie_o[q] = static_cast<uint16_t>(v);
      }
      if (s.cur_cmd == right_brace) {
        if (saving_hyph_codes() > 0) {
          storeHyphenationCodes();
        }
        return;
      }
      k = 0;
      s.hyf[0] = 0;
      digitSensed = false;
      break;
    }
    default:
      print_err(BuiltinString{kStrBadSp});
      print_esc(BuiltinString{kStrPatterns});
      help1(BuiltinString{kStrSeeAppendixH});
      error();
      break;
    }
  }
}

void HXTexCore::storeHyphenationCodes() {
  ntexstate& s = st();
  InitexMutableState& t = *_initexState;
  // Makes a new node for character c between q and p (as q's first child or its next sibling)
  // and leaves p at it.
  auto insertNode = [&](int32_t q, int32_t& p, bool firstChild, int32_t c) {
    if (s.trie_ptr == trie_size) {
      overflow(BuiltinString{kStrPatternMemory}, trie_size);
    }
    ++s.trie_ptr;
    t.trie_r[s.trie_ptr] = p;
    p = s.trie_ptr;
    t.trie_l[p] = 0;
    if (firstChild) {
      t.trie_l[q] = p;
    } else {
      t.trie_r[q] = p;
    }
    t.trie_c[p] = static_cast<uint16_t>(c);
    t.trie_o[p] = 0;
  };
  // The language's node among hyph_root's siblings, kept in increasing order.
  int32_t const c = s.cur_lang;
  int32_t p = 0;
  int32_t q = 0;
  do {
    q = p;
    p = t.trie_r[q];
  } while (p != 0 && c > t.trie_c[p]);
  if (p == 0 || c < t.trie_c[p]) {
    insertNode(q, p, false, c);
  }
  q = p;
  // Its children: every code 0..255 with a positive \lccode, reusing the nodes already there.
  p = t.trie_l[q];
  bool firstChild = true;
  for (int32_t code = 0; code <= 255; ++code) {
    if (lc_code(code) > 0 || (code == 255 && firstChild)) {
      if (p == 0) {
        insertNode(q, p, firstChild, code);
      } else {
        t.trie_c[p] = static_cast<uint16_t>(code);
      }
      t.trie_o[p] = static_cast<uint16_t>(lc_code(code));
      q = p;
      p = t.trie_r[q];
      firstChild = false;
    }
  }
  if (firstChild) {
    t.trie_l[q] = 0;
  } else {
    t.trie_r[q] = 0;
  }
}

int32_t HXTexCore::trie_node(int32_t p) {
  InitexMutableState& t = *_initexState;
  int64_t const key = static_cast<int64_t>(t.trie_c[p]) + 1009 * static_cast<int64_t>(t.trie_o[p]) +
                      2718 * static_cast<int64_t>(t.trie_l[p]) +
                      3142 * static_cast<int64_t>(t.trie_r[p]);
  int32_t h = static_cast<int32_t>(std::llabs(key) % trie_size);
  for (;;) {
    int32_t const q = t.trie_hash[h];
    if (q == 0) {
      t.trie_hash[h] = p;
      return p;
    }
    if (t.trie_c[q] == t.trie_c[p] && t.trie_o[q] == t.trie_o[p] && t.trie_l[q] == t.trie_l[p] &&
        t.trie_r[q] == t.trie_r[p]) {
      return q;
    }
    h = h > 0 ? h - 1 : trie_size;
  }
}

int32_t HXTexCore::compress_trie(int32_t p) {
  if (p == 0) {
    return 0;
  }
  InitexMutableState& t = *_initexState;
  // The published procedure recurses on the next sibling as well as on the first child, so its
  // depth grows with the width of a family (up to 65536 characters in Unicode mode). The same
  // order without that: every member's children first to last, then the members last to first,
  // each linked to the node its successor became. Only the children recurse, as deep as the
  // longest pattern.
  std::vector<int32_t> family;
  for (int32_t q = p; q != 0; q = t.trie_r[q]) {
    family.push_back(q);
  }
  for (int32_t const q : family) {
    t.trie_l[q] = compress_trie(t.trie_l[q]);
  }
  int32_t next = 0;
  for (auto member = family.rbegin(); member != family.rend(); ++member) {
    t.trie_r[*member] = next;
    next = trie_node(*member);
  }
  return next;
}

void HXTexCore::first_fit(int32_t p) {
  ntexstate& s = st();
  InitexMutableState& t = *_initexState;
  int32_t const boundary = maximumCharInHyphTree();
  int32_t const c = t.trie_c[p];
  int32_t z = s.trie_min[c];
  int32_t h = 0;
  for (;;) {
    h = z - c;
    // Make sure the positions up to h + boundary exist (new ones are holes).
    if (s.trie_max < h + boundary) {
      if (trie_size <= h + boundary) {
        overflow(BuiltinString{kStrPatternMemory}, trie_size);
      }
      do {
        ++s.trie_max;
        t.trie_taken[s.trie_max] = false;
        trie_link(s.trie_max) = s.trie_max + 1;
        trie_back(s.trie_max) = s.trie_max - 1;
      } while (s.trie_max != h + boundary);
    }
    bool fits = !t.trie_taken[h];
    for (int32_t q = t.trie_r[p]; fits && q > 0; q = t.trie_r[q]) {
      fits = trie_link(h + t.trie_c[q]) != 0;
    }
    if (fits) {
      break;
    }
    z = trie_link(z);
  }
  // Pack the family at base h: take its positions out of the chain of holes.
  t.trie_taken[h] = true;
  t.trie_hash[p] = h;
  int32_t q = p;
  do {
    z = h + t.trie_c[q];
    int32_t l = trie_back(z);
    int32_t const r = trie_link(z);
    trie_back(r) = l;
    trie_link(l) = r;
    trie_link(z) = 0;
    if (l < boundary) {
      int32_t const ll = z < boundary ? z : boundary;
      do {
        s.trie_min[l] = r;
        ++l;
      } while (l != ll);
    }
    q = t.trie_r[q];
  } while (q != 0);
}

void HXTexCore::trie_pack(int32_t p) {
  InitexMutableState& t = *_initexState;
  do {
    int32_t const q = t.trie_l[p];
    if (q > 0 && t.trie_hash[q] == 0) {
      first_fit(q);
      trie_pack(q);
    }
    p = t.trie_r[p];
  } while (p != 0);
}

void HXTexCore::trie_fix(int32_t p) {
  InitexMutableState& t = *_initexState;
  int32_t const z = t.trie_hash[p];
  do {
    int32_t const q = t.trie_l[p];
    int32_t const c = t.trie_c[p];
    trie_link(z + c) = t.trie_hash[q];
    setTrieChar(z + c, c);
    setTrieOp(z + c, t.trie_o[p]);
    if (q > 0) {
      trie_fix(q);
    }
    p = t.trie_r[p];
  } while (p != 0);
}

void HXTexCore::init_trie() {
  ntexstate& s = st();
  InitexMutableState& t = *_initexState;
  // Sort the ops: every language's ops follow one another, in the order of their numbers.
  s.op_start[0] = 0;
  for (int32_t j = 1; j < kLanguageCount; ++j) {
    s.op_start[j] = s.op_start[j - 1] + s.trie_used[j - 1];
  }
  int32_t* const destination = t.trie_op_hash + trie_op_size;
  for (int32_t j = 1; j <= s.trie_op_ptr; ++j) {
    destination[j] = s.op_start[t.trie_op_lang[j]] + t.trie_op_val[j];
  }
  for (int32_t j = 1; j <= s.trie_op_ptr; ++j) {
    while (destination[j] > j) {
      int32_t const k = destination[j];
      std::swap(t.hyf_distance[k], t.hyf_distance[j]);
      std::swap(t.hyf_num[k], t.hyf_num[j]);
      std::swap(t.hyf_next[k], t.hyf_next[j]);
      destination[j] = destination[k];
      destination[k] = k;
    }
  }

  // Merge equal subtries, then pack the families.
  for (int32_t& entry : t.trie_hash) {
    entry = 0;
  }
  hyph_root() = compress_trie(hyph_root());
  trie_root() = compress_trie(trie_root());
  for (int32_t p = 0; p <= s.trie_ptr; ++p) {
    t.trie_hash[p] = 0; // now trie_ref: the base of each packed family
  }
  int32_t const largest = largestLegalCharacterCode();
  for (int32_t p = 0; p <= largest; ++p) {
    s.trie_min[p] = p + 1;
  }
  trie_link(0) = 1;
  s.trie_max = 0;
  if (trie_root() != 0) {
    first_fit(trie_root());
    trie_pack(trie_root());
  }
  if (hyph_root() != 0) {
    // Without patterns, position 1 stays free so that no language finds a family there.
    if (trie_root() == 0) {
      for (int32_t p = 0; p <= largest; ++p) {
        s.trie_min[p] = p + 2;
      }
    }
    first_fit(hyph_root());
    trie_pack(hyph_root());
    s.hyph_start = t.trie_hash[hyph_root()];
  }

  // Move the families into trie and clear the holes.
  if (s.trie_max == 0) {
    for (int32_t r = 0; r <= 256; ++r) {
      t.trie[r] = two_halves{};
    }
    s.trie_max = 256;
  } else {
    if (hyph_root() > 0) {
      trie_fix(hyph_root());
    }
    if (trie_root() > 0) {
      trie_fix(trie_root());
    }
    int32_t r = 0;
    do {
      int32_t const next = trie_link(r);
      t.trie[r] = two_halves{};
      r = next;
    } while (r <= s.trie_max);
  }
  setTrieChar(0, '?');
  s.trie_not_ready = false;
}

} // namespace hxt
