// HXTexCore's rebuilding of a hyphenated word of character nodes: hyphenate replaces the nodes
// of the word by new ones with discretionaries at the hyphen positions, and reconstitute builds
// the nodes of a stretch of the word with the ligatures and kerns of its font, asking the font
// object about each character pair.
//
// Runs on the job's thread only. The word state (hu, hyf, ha, hb, hf, hyf_char, hyf_bchar,
// init_list ...) is set by the finder of words; reconstitute builds after hold_head.
#include "tex/host/HXTexCore.h"

#include "tex/engine/EngineConventions.h"

namespace hxt {

bool HXTexCore::isHyphenationCharacter(int32_t c) const {
  return c >= 0 && c <= largestLegalCharacterCode();
}

void HXTexCore::setCurR(int32_t j, int32_t n, int32_t bchar, int32_t hchar, int32_t& curRh) {
  ntexstate& s = st();
  s.cur_r = j < n ? s.hu[j + 1] : bchar;
  curRh = s.hyf[j] % 2 == 1 ? hchar : nonChar();
}

int32_t HXTexCore::reconstitute(int32_t j, int32_t n, int32_t bchar, int32_t hchar) {
  ntexstate& s = st();
  s.hyphen_passed = 0;
  int32_t t = hold_head;
  int32_t w = 0;
  int32_t curRh = nonChar(); // the hyphen character while one is tried after the cursor
  link(hold_head) = null;
  auto appendCharacter = [&](int32_t c) {
    link(t) = get_avail();
    t = link(t);
    font(t) = static_cast<quarterword>(s.hf);
    character(t) = static_cast<uint16_t>(c);
  };
  auto wrapLig = [&](bool rt) {
    if (s.ligature_present) {
      int32_t const p = new_ligature(s.hf, s.cur_l, link(s.cur_q));
      if (s.lft_hit) {
        subtype(p) = 2;
        s.lft_hit = false;
      }
      if (rt && s.lig_stack == null) {
        ++subtype(p);
        s.rt_hit = false;
      }
      link(s.cur_q) = p;
      t = p;
      s.ligature_present = false;
    }
  };
  auto popLigStack = [&]() {
    if (lig_ptr(s.lig_stack) > null) {
      link(t) = lig_ptr(s.lig_stack);
      t = link(t);
      ++j;
    }
    int32_t const p = s.lig_stack;
    s.lig_stack = link(p);
    free_node(p, small_node_size);
    if (s.lig_stack == null) {
      setCurR(j, n, bchar, hchar, curRh);
    } else {
      s.cur_r = static_cast<uint16_t>(character(s.lig_stack));
    }
  };

  // The cursor after position j.
  s.cur_l = s.hu[j];
  s.cur_q = t;
  if (j == 0) {
    s.ligature_present = s.init_lig;
    int32_t p = s.init_list;
    if (s.ligature_present) {
      s.lft_hit = s.init_lft;
    }
    for (; p > null; p = link(p)) {
      appendCharacter(static_cast<uint16_t>(character(p)));
    }
  } else if (isHyphenationCharacter(s.cur_l)) {
    appendCharacter(s.cur_l);
  }
  s.lig_stack = null;
  setCurR(j, n, bchar, hchar, curRh);

  for (;;) {
    // Examine the cursor: a ligature step may re-examine it, anything else ends it.
    bool again = false;
    int32_t const k = isHyphenationCharacter(s.cur_l) ? s.cur_l : kLeftBoundaryCharacter;
    char32_t const kq = static_cast<char32_t>(k);
    // A boundary cursor has a program when the font has a left-boundary program.
    bool const hasProgram = k == kLeftBoundaryCharacter ? hxtexHasLeftBoundary(s.hf)
                                                        : hxtexGetCharacterExists(s.hf, kq) &&
                                                              hxtexGetCharacterTag(s.hf, kq) == 1;
    if (hasProgram) {
      // A pair has an instruction when it makes a ligature or a non-zero kern; a hyphen counts
      // as passed only where the pair with it, or with the character after it, has one.
      auto hasInstruction = [&](int32_t c) {
        char32_t const cq = static_cast<char32_t>(c);
        return isHyphenationCharacter(c) &&
               (hxtexGetLigatureForFollowingCharacter(s.hf, kq, cq) >= 0 ||
                hxtexGetKerningForFollowingCharacter(s.hf, kq, cq) != 0);
      };
      if (isHyphenationCharacter(curRh)) {
        if (hasInstruction(curRh)) {
          s.hyphen_passed = j;
          hchar = nonChar();
        }
        curRh = nonChar();
        continue;
      }
      int32_t const testChar = s.cur_r;
      if (hasInstruction(testChar)) {
        if (isHyphenationCharacter(hchar) && s.hyf[j] % 2 == 1) {
          s.hyphen_passed = j;
          hchar = nonChar();
        }
        char32_t const tq = static_cast<char32_t>(testChar);
        int32_t const lig = hxtexGetLigatureForFollowingCharacter(s.hf, kq, tq);
        if (lig >= 0) {
          if (!isHyphenationCharacter(s.cur_l)) {
            s.lft_hit = true;
          }
          if (j == n && s.lig_stack == null) {
            s.rt_hit = true;
          }
          check_interrupt();
          bool const leftRemoved = hxtexGetLigatureRemoveLeft(s.hf, kq, tq);
          bool const rightRemoved = hxtexGetLigatureRemoveRight(s.hf, kq, tq);
          int32_t const skip = hxtexGetLigatureSkip(s.hf, kq, tq);
          if (leftRemoved && rightRemoved) {
            s.cur_l = lig;
            s.ligature_present = true;
            again = skip == 0;
            if (s.lig_stack > null) {
              popLigStack();
            } else if (j == n) {
              again = false;
            } else {
              appendCharacter(s.cur_r);
              ++j;
              setCurR(j, n, bchar, hchar, curRh);
            }
          } else if (leftRemoved) {
            s.cur_l = lig;
            s.ligature_present = true;
            again = skip == 0;
          } else if (rightRemoved) {
            s.cur_r = lig;
            if (s.lig_stack > null) {
              character(s.lig_stack) = static_cast<uint16_t>(s.cur_r);
            } else {
              s.lig_stack = new_lig_item(s.cur_r);
              if (j == n) {
                bchar = nonChar();
              } else {
                int32_t const p = get_avail();
                lig_ptr(s.lig_stack) = p;
                character(p) = static_cast<uint16_t>(s.hu[j + 1]);
                font(p) = static_cast<quarterword>(s.hf);
              }
            }
            again = skip == 0;
          } else if (skip >= 1) {
            wrapLig(false);
            s.cur_q = t;
            s.cur_l = lig;
            s.ligature_present = true;
            again = skip == 1;
          } else {
            s.cur_r = lig;
            int32_t const p = s.lig_stack;
            s.lig_stack = new_lig_item(s.cur_r);
            link(s.lig_stack) = p;
            again = true;
          }
          if (again) {
            continue;
          }
        } else {
          w = hxtexGetKerningForFollowingCharacter(s.hf, kq, tq);
        }
      }
    }
    // The position ends: close the ligature, append the kern, go on with the stacked items.
    wrapLig(s.rt_hit);
    if (w != 0) {
      link(t) = new_kern(w);
      t = link(t);
      w = 0;
    }
    if (s.lig_stack > null) {
      s.cur_q = t;
      s.cur_l = static_cast<uint16_t>(character(s.lig_stack));
      s.ligature_present = true;
      popLigStack();
      continue;
    }
    break;
  }
  return j;
}

void HXTexCore::rebuildHyphenatedWord() {
  ntexstate& s = st();
  int32_t const boundary = maximumCharInHyphTree();
  // Cut the word out: q follows it, r is its old nodes after ha.
  int32_t const q = link(s.hb);
  link(s.hb) = null;
  int32_t r = link(s.ha);
  link(s.ha) = null;
  int32_t bchar = s.hyf_bchar;
  int32_t j = 0;
  int32_t sp = null; // the node after which the rebuilt nodes go
  bool boundaryStart = false;
  bool fromPredecessor = false;
  if (is_char_node(s.ha)) {
    if (font(s.ha) != s.hf) {
      boundaryStart = true;
    } else {
      s.init_list = s.ha;
      s.init_lig = false;
      s.hu[0] = static_cast<uint16_t>(character(s.ha));
      fromPredecessor = true;
    }
  } else if (type(s.ha) == ligature_node) {
    if (font(lig_char(s.ha)) != s.hf) {
      boundaryStart = true;
    } else {
      s.init_list = lig_ptr(s.ha);
      s.init_lig = true;
      s.init_lft = subtype(s.ha) > 1;
      s.hu[0] = static_cast<uint16_t>(character(lig_char(s.ha)));
      if (s.init_list == null && s.init_lft) {
        s.hu[0] = boundary;
        s.init_lig = false;
      }
      free_node(s.ha, small_node_size);
      fromPredecessor = true;
    }
  } else if (!is_char_node(r) && type(r) == ligature_node && subtype(r) > 1) {
    boundaryStart = true;
  } else {
    j = 1;
    sp = s.ha;
    s.init_list = null;
  }
  if (fromPredecessor) {
    sp = s.cur_p;
    while (link(sp) != s.ha) {
      sp = link(sp);
    }
    j = 0;
  } else if (boundaryStart) {
    sp = s.ha;
    j = 0;
    s.hu[0] = boundary;
    s.init_lig = false;
    s.init_list = null;
  }
  flush_node_list(r);

  // Rebuild the word, with a discretionary wherever a hyphen may stand.
  do {
    int32_t l = j;
    j = reconstitute(j, s.hn, bchar, s.hyf_char) + 1;
    if (s.hyphen_passed == 0) {
      link(sp) = link(hold_head);
      while (link(sp) > null) {
        sp = link(sp);
      }
      if (s.hyf[j - 1] % 2 == 1) {
        l = j;
        s.hyphen_passed = j - 1;
        link(hold_head) = null;
      }
    }
    while (s.hyphen_passed > 0) {
      int32_t const disc = get_node(small_node_size);
      link(disc) = link(hold_head);
      type(disc) = disc_node;
      int32_t majorTail = disc;
      int32_t rCount = 0;
      while (link(majorTail) > null) {
        majorTail = link(majorTail);
        ++rCount;
      }
      int32_t i = s.hyphen_passed;
      s.hyf[i] = 0;

      // The pre-break list: hu[l..i] and the hyphen.
      int32_t minorTail = null;
      pre_break(disc) = null;
      int32_t const hyfNode = newCharacterNode(s.hf, static_cast<char32_t>(s.hyf_char));
      int32_t saved = 0;
      if (hyfNode != null) {
        ++i;
        saved = s.hu[i];
        s.hu[i] = s.hyf_char;
        free_avail(hyfNode);
      }
      auto appendMinor = [&](int32_t& head) {
        if (link(hold_head) > null) {
          if (minorTail == null) {
            head = link(hold_head);
          } else {
            link(minorTail) = link(hold_head);
          }
          minorTail = link(hold_head);
          while (link(minorTail) > null) {
            minorTail = link(minorTail);
          }
        }
      };
      while (l <= i) {
        l = reconstitute(l, i, hxtexGetRightBoundaryCharacter(s.hf), nonChar()) + 1;
        appendMinor(pre_break(disc));
      }
      if (hyfNode != null) {
        s.hu[i] = saved;
        l = i;
        --i;
      }

      // The post-break list, and the replacement until both branches meet again.
      minorTail = null;
      post_break(disc) = null;
      int32_t cLoc = 0;
      int32_t c = 0;
      if (hxtexHasLeftBoundary(s.hf)) {
        --l;
        c = s.hu[l];
        cLoc = l;
        s.hu[l] = boundary;
      }
      while (l < j) {
        do {
          l = reconstitute(l, s.hn, bchar, nonChar()) + 1;
          if (cLoc > 0) {
            s.hu[cLoc] = c;
            cLoc = 0;
          }
          appendMinor(post_break(disc));
        } while (l < j);
        while (l > j) {
          j = reconstitute(j, s.hn, bchar, nonChar()) + 1;
          link(majorTail) = link(hold_head);
          while (link(majorTail) > null) {
            majorTail = link(majorTail);
            ++rCount;
          }
        }
      }

      if (rCount > 127) {
        link(sp) = link(disc);
        link(disc) = null;
        flush_node_list(disc);
      } else {
        link(sp) = disc;
        replace_count(disc) = static_cast<quarterword>(rCount);
      }
      sp = majorTail;
      s.hyphen_passed = j - 1;
      link(hold_head) = null;
      if (s.hyf[j - 1] % 2 != 1) {
        break;
      }
    }
  } while (j <= s.hn);
  link(sp) = q;
  flush_list(s.init_list);
}

} // namespace hxt
