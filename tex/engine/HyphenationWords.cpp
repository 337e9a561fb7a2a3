// HXTexCore's finder of the word to hyphenate after a glue node in the hyphenating passes of the
// paragraph builder: it skips to the word's first letter, collects its letters into hu and hc,
// checks that the nodes after the word permit hyphenation and hands the word to hyphenate.
// Also the start of a hyphenating pass (the trie packed in INITEX) and the reading of a language
// whatsit met on the way.
//
// Runs on the job's thread only. Words of character nodes and ligatures are collected here;
// native word nodes are passed over for now.
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The largest number of letters collected for one word.
constexpr int32_t kLongestWord = 63;

} // namespace

void HXTexCore::prepareHyphenatingPass() {
  ntexstate& s = st();
  if (initexMode() && s.trie_not_ready) {
    init_trie();
  }
  set_hyph_index();
}

void HXTexCore::updateLanguageParameters(int32_t p) {
  ntexstate& s = st();
  s.cur_lang = what_lang(p);
  s.l_hyf = what_lhm(p);
  s.r_hyf = what_rhm(p);
  set_hyph_index();
}

void HXTexCore::hyphenateFollowingWord() {
  ntexstate& s = st();
  auto characterCode = [this](int32_t p) {
    return static_cast<int32_t>(static_cast<uint16_t>(character(p)));
  };

  // Skip to the first letter; prev_s ends in front of it.
  int32_t prevS = s.cur_p;
  int32_t p = link(prevS);
  if (p == null) {
    return;
  }
  for (;;) {
    int32_t c = -1;
    if (is_char_node(p)) {
      c = characterCode(p);
      s.hf = font(p);
    } else if (type(p) == ligature_node) {
      int32_t const q = lig_ptr(p);
      if (q != null) {
        c = characterCode(q);
        s.hf = font(q);
      }
    } else if (type(p) == kern_node && subtype(p) == normal) {
      // passed over
    } else if (type(p) == math_node && subtype(p) >= L_code) {
      // passed over
    } else if (type(p) == whatsit_node) {
      if (subtype(p) == language_node) {
        updateLanguageParameters(p);
      }
    } else {
      return;
    }
    if (c >= 0 && setLcCode(c) != 0) {
      if (s.hc[0] == c || uc_hyph() > 0) {
        break;
      }
      return;
    }
    prevS = p;
    p = link(prevS);
    if (p == null) {
      return;
    }
  }
  s.ha = prevS;

  // The font's hyphen character and the minima must allow a hyphen at all.
  TexFontRecord const* record = fontRecord(s.hf);
  s.hyf_char = record != nullptr ? record->hyphen_char : -1;
  if (s.hyf_char < 0 || s.hyf_char > largestLegalCharacterCode()) {
    return;
  }
  if (s.l_hyf + s.r_hyf > kLongestWord) {
    return;
  }

  // Collect the letters of one font into hu and hc; hb ends at the last node of the word.
  s.hn = 0;
  int32_t const boundary = maximumCharInHyphTree();
  for (; p != null; p = link(p)) {
    if (is_char_node(p)) {
      if (font(p) != s.hf) {
        break;
      }
      s.hyf_bchar = characterCode(p);
      int32_t const c = s.hyf_bchar;
      if (setLcCode(c) == 0 || s.hc[0] > boundary || s.hn == kLongestWord) {
        break;
      }
      s.hb = p;
      ++s.hn;
      s.hu[s.hn] = c;
      s.hc[s.hn] = s.hc[0];
      s.hyf_bchar = nonChar();
    } else if (type(p) == ligature_node) {
      if (font(lig_char(p)) != s.hf) {
        break;
      }
      int32_t j = s.hn;
      int32_t q = lig_ptr(p);
      if (q != null) {
        s.hyf_bchar = characterCode(q);
      }
      bool whole = true;
      for (; q != null; q = link(q)) {
        int32_t const c = characterCode(q);
        if (setLcCode(c) == 0 || s.hc[0] > boundary || j == kLongestWord) {
          whole = false;
          break;
        }
        ++j;
        s.hu[j] = c;
        s.hc[j] = s.hc[0];
      }
      if (!whole) {
        break;
      }
      s.hb = p;
      s.hn = j;
      s.hyf_bchar = subtype(p) % 2 == 1 ? hxtexGetRightBoundaryCharacter(s.hf) : nonChar();
    } else if (type(p) == kern_node && subtype(p) == normal) {
      s.hb = p;
      s.hyf_bchar = hxtexGetRightBoundaryCharacter(s.hf);
    } else {
      break;
    }
  }

  // The nodes after the word must permit hyphenation.
  if (s.hn < s.l_hyf + s.r_hyf) {
    return;
  }
  for (;; p = link(p)) {
    if (p == null) {
      return;
    }
    if (is_char_node(p)) {
      continue;
    }
    switch (type(p)) {
    case ligature_node:
      continue;
    case kern_node:
      if (subtype(p) != normal) {
        break;
      }
      continue;
    case whatsit_node:
    case glue_node:
    case penalty_node:
    case ins_node:
    case adjust_node:
    case mark_node:
      break;
    case math_node:
      if (subtype(p) >= L_code) {
        break;
      }
      return;
    default:
      return;
    }
    break;
  }
  hyphenate();
}

} // namespace hxt
