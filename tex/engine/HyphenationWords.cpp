// HXTexCore's finder of the word to hyphenate after a glue node in the hyphenating passes of the
// paragraph builder: it skips to the word's first letter, collects its letters into hu and hc,
// checks that the nodes after the word permit hyphenation and hands the word to hyphenate.
// Also the start of a hyphenating pass (the trie packed in INITEX) and the reading of a language
// whatsit met on the way.
//
// Runs on the job's thread only. Words of character nodes and ligatures are collected here, and
// so are words of native word nodes: the node that holds the word's letters is cut so that the
// word stands in a node of its own, which hyphenate then replaces by fragments.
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

bool HXTexCore::nativeWordMayHoldAWord(int32_t p) {
  int32_t const length = nativeWordNodeStringLength(p);
  if (length < 2) {
    return false;
  }
  for (int32_t i = 0; i + 1 < length; ++i) {
    if (lc_code(nativeWordNodeChar(p, static_cast<unsigned long>(i))) != 0) {
      return true;
    }
  }
  return false;
}

void HXTexCore::splitNativeWordInPlace(int32_t p, int32_t first) {
  int32_t const length = nativeWordNodeStringLength(p);
  int32_t const q = newNativeWordNode(static_cast<uint16_t>(nativeWordNodeFontIndex(p)),
                                      static_cast<unsigned long>(length - first));
  for (int32_t i = first; i < length; ++i) {
    nativeWordNodeChar(q, static_cast<unsigned long>(i - first)) =
        nativeWordNodeChar(p, static_cast<unsigned long>(i));
  }
  nativeWordSetMetrics(q);
  link(q) = link(p);
  link(p) = q;
  nativeWordNodeTruncateToLength(p, static_cast<unsigned long>(first));
  nativeWordSetMetrics(p);
}

bool HXTexCore::checkNodesFollowingNativeNodePermitHyphenation(int32_t p) {
  for (int32_t q = link(p); q != null; q = link(q)) {
    if (is_char_node(q)) {
      continue;
    }
    switch (type(q)) {
    case ligature_node:
      continue;
    case kern_node:
      if (subtype(q) == normal) {
        continue;
      }
      return true;
    case ins_node:
    case mark_node:
    case adjust_node:
    case whatsit_node:
    case glue_node:
    case penalty_node:
      return true;
    default:
      return false; // boxes, rules, discretionaries, math nodes and anything above 12
    }
  }
  return false;
}

void HXTexCore::hyphenateNativeWord() {
  ntexstate& s = st();
  TexFontRecord const* record = fontRecord(s.hf);
  s.hyf_char = record != nullptr ? record->hyphen_char : -1;
  if (s.hyf_char < 0 || s.hyf_char > largestLegalCharacterCode()) {
    return;
  }
  if (s.l_hyf + s.r_hyf > kLongestWord) {
    return;
  }
  // Collect the letters from the node's first character; leading non-letters are cut off into
  // a node of their own (and the collection starts again in the rest), trailing ones likewise.
  for (;;) {
    if (!checkNodesFollowingNativeNodePermitHyphenation(s.ha)) {
      return;
    }
    s.hn = 0;
    bool restart = false;
    int32_t const length = nativeWordNodeStringLength(s.ha);
    for (int32_t j = 0; j < length; ++j) {
      int32_t const c = nativeWordNodeChar(s.ha, static_cast<unsigned long>(j));
      if (setLcCode(c) != 0) {
        if (j > 0 && s.hn == 0) {
          splitNativeWordInPlace(s.ha, j);
          s.ha = link(s.ha);
          restart = true;
          break;
        }
        if (s.hn == kLongestWord) {
          break;
        }
        ++s.hn;
        s.hu[s.hn] = c;
        s.hc[s.hn] = s.hc[0];
        s.hyf_bchar = nonChar();
      } else if (s.hn > 0) {
        splitNativeWordInPlace(s.ha, j);
        break;
      }
    }
    if (!restart) {
      break;
    }
  }
  if (s.hn < s.l_hyf + s.r_hyf) {
    return;
  }
  // The node after the word is the native word node itself, a whatsit: hyphenation may go on.
  hyphenate();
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
      } else if (subtype(p) == native_word_node && nativeWordMayHoldAWord(p)) {
        s.hf = static_cast<uint16_t>(nativeWordNodeFontIndex(p));
        s.ha = p;
        hyphenateNativeWord();
        return;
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
