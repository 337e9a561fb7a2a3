// hxt::HXTexCore's list reversal of TeX--XeT: just_copy, a shallow copy of the nodes of a
// horizontal list that have width, and just_reverse, which turns a segment of such a list into
// the other direction, with pushLR and popLR for the LR stack that hpack, the display and
// ship-out share. A display uses both while it measures the last line of the paragraph before
// it. reverse is ship-out's: it turns a right-to-left box or segment around in place so that
// hlist_out can output it from left to right, measuring it as it goes.
//
// Runs on the run thread.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

void HXTexCore::printLRProblems() {
  ntexstate& s = st();
  print_ln();
  print_nl(BuiltinString{kStrEndLOrEndRProblem});
  print_int(s.LR_problems / 10000);
  print(BuiltinString{kStrMissing});
  print_int(s.LR_problems % 10000);
  print(BuiltinString{kStrExtra});
  s.LR_problems = 0;
}

void HXTexCore::pushLR(int32_t entry) {
  ntexstate& s = st();
  s.temp_ptr = get_avail();
  info(s.temp_ptr) = entry;
  link(s.temp_ptr) = s.LR_ptr;
  s.LR_ptr = s.temp_ptr;
}

void HXTexCore::popLR() {
  ntexstate& s = st();
  s.temp_ptr = s.LR_ptr;
  s.LR_ptr = link(s.temp_ptr);
  free_avail(s.temp_ptr);
}

void HXTexCore::just_copy(int32_t p, int32_t h, int32_t t) {
  while (p != null) {
    int32_t r = null;
    int32_t words = 1; // word 0 (type and subtype) is copied for most kinds
    bool copyWords = true;
    if (is_char_node(p)) {
      r = get_avail();
    } else {
      switch (type(p)) {
      case hlist_node:
      case vlist_node:
        // The copy keeps the size, shift, glue setting and source position, not the list.
        r = getBoxNode();
        mem(r + glue_offset) = mem(p + glue_offset);
        mem(r + list_offset) = mem(p + list_offset);
        mem(r + kSyncLineOffset) = mem(p + kSyncLineOffset);
        mem(r + kSyncFileIdOffset) = mem(p + kSyncFileIdOffset);
        list_ptr(r) = null;
        words = 5;
        break;
      case rule_node:
        r = get_node(rule_node_size);
        words = rule_node_size;
        break;
      case ligature_node:
        r = get_avail();
        mem(r) = mem(lig_char(p));
        copyWords = false;
        break;
      case kern_node:
      case math_node:
        r = get_node(medium_node_size);
        words = medium_node_size;
        break;
      case glue_node:
        r = get_node(medium_node_size);
        mem(r + kNodeSyncLineOffset) = mem(p + kNodeSyncLineOffset);
        mem(r + kNodeSyncFileIdOffset) = mem(p + kNodeSyncFileIdOffset);
        add_glue_ref(glue_ptr(p));
        glue_ptr(r) = glue_ptr(p);
        leader_ptr(r) = null;
        break;
      case whatsit_node:
        r = copyWhatsitNode(p, words);
        break;
      default:
        // Nodes without width are not copied.
        break;
      }
    }
    if (r != null) {
      if (copyWords) {
        while (words > 0) {
          --words;
          mem(r + words) = mem(p + words);
        }
      }
      link(h) = r;
      h = r;
    }
    p = link(p);
  }
  link(h) = t;
}

void HXTexCore::just_reverse(int32_t p) {
  ntexstate& s = st();
  int32_t m = 0; // begin markers turned into kerns, not yet matched
  int32_t n = 0; // markers whose direction was reversed, not yet matched
  int32_t q;
  if (link(temp_head) == null) {
    just_copy(link(p), temp_head, null);
    q = link(temp_head);
  } else {
    q = link(p);
    link(p) = null;
    flush_node_list(link(temp_head));
  }
  int32_t const t = new_edge(s.cur_dir, 0);
  int32_t l = t;
  s.cur_dir = static_cast<int16_t>(1 - s.cur_dir);
  while (q != null) {
    if (is_char_node(q)) {
      do {
        p = q;
        q = link(p);
        link(p) = l;
        l = p;
      } while (q != null && is_char_node(q));
      continue;
    }
    p = q;
    q = link(p);
    if (type(p) == math_node) {
      int32_t const endType = L_code * (subtype(p) / L_code) + end_M_code;
      if ((subtype(p) & 1) != 0) {
        if (s.LR_ptr == null || info(s.LR_ptr) != endType) {
          type(p) = kern_node;
          ++s.LR_problems;
        } else {
          int32_t const top = s.LR_ptr;
          s.LR_ptr = link(top);
          free_avail(top);
          if (n > 0) {
            --n;
            --subtype(p);
          } else if (m > 0) {
            --m;
            type(p) = kern_node;
          } else {
            // The segment ends here: the edge takes the marker's width and the rest of the
            // list follows it unreversed.
            width(t) = width(p);
            link(t) = q;
            free_node(p, medium_node_size);
            link(temp_head) = l;
            return;
          }
        }
      } else {
        pushLR(endType);
        if (n > 0 || subtype(p) / R_code != s.cur_dir) {
          ++n;
          ++subtype(p);
        } else {
          type(p) = kern_node;
          ++m;
        }
      }
    }
    link(p) = l;
    l = p;
  }
  link(temp_head) = l;
}

int32_t HXTexCore::reverse(int32_t thisBox, int32_t t, int32_t& cur_g, double& cur_glue) {
  ntexstate& s = st();
  int32_t l = t;
  int32_t p = s.temp_ptr;
  int32_t m = min_halfword; // math nodes of the segment made kerns, not yet matched
  int32_t n = min_halfword; // begin nodes turned into after nodes, not yet matched
  for (;;) {
    while (p != null) {
    reswitch:
      if (is_char_node(p)) {
        do {
          s.cur_h = shipSum(int64_t{s.cur_h} + hxtexGetCharacterWidth(font(p), character(p)));
          int32_t const q = link(p);
          link(p) = l;
          l = p;
          p = q;
        } while (is_char_node(p));
        continue;
      }
      int32_t const q = link(p);
      bool measured = true;
      switch (type(p)) {
      case hlist_node:
      case vlist_node:
      case rule_node:
      case kern_node:
        s.rule_wd = width(p);
        break;
      case glue_node:
        s.rule_wd = setGlueWidth(glue_ptr(p), thisBox, cur_g, cur_glue);
        freezeSetGlue(p, thisBox, s.rule_wd);
        break;
      case ligature_node: {
        // The ligature goes on as its character.
        flush_node_list(lig_ptr(p));
        int32_t const ligature = p;
        p = get_avail();
        mem(p) = mem(lig_char(ligature));
        link(p) = q;
        free_node(ligature, small_node_size);
        goto reswitch;
      }
      case math_node:
        s.rule_wd = width(p);
        if ((subtype(p) & 1) != 0) {
          if (info(s.LR_ptr) != L_code * (subtype(p) / L_code) + end_M_code) {
            type(p) = kern_node;
            ++s.LR_problems;
          } else {
            popLR();
            if (n > min_halfword) {
              --n;
              --subtype(p); // after becomes before
            } else {
              type(p) = kern_node;
              if (m > min_halfword) {
                --m;
              } else {
                // The end of the segment: its end node is dropped, and the edge node t takes
                // its width and the rest of the list.
                free_node(p, medium_node_size);
                link(t) = q;
                width(t) = s.rule_wd;
                edge_dist(t) = shipSum(-int64_t{s.cur_h} - s.rule_wd);
                return l;
              }
            }
          }
        } else {
          pushLR(L_code * (subtype(p) / L_code) + end_M_code);
          if (n > min_halfword || subtype(p) / R_code != s.cur_dir) {
            ++n;
            ++subtype(p); // before becomes after
          } else {
            type(p) = kern_node;
            ++m;
          }
        }
        break;
      case whatsit_node:
        // A native word is measured like a box: hlist_out moves past it by its width, so the
        // segment's width and the kern before a reversed box must count it.
        if (subtype(p) == native_word_node) {
          s.rule_wd = width(p);
        } else {
          measured = false;
        }
        break;
      case edge_node:
        confusion(BuiltinString{kStrLR2});
      default:
        // Penalties, marks, other whatsits and the like are moved as they are, without being
        // measured.
        measured = false;
        break;
      }
      if (measured) {
        s.cur_h = shipSum(int64_t{s.cur_h} + s.rule_wd);
      }
      link(p) = l;
      if (type(p) == kern_node && (s.rule_wd == 0 || l == null)) {
        free_node(p, medium_node_size);
        p = l;
      }
      l = p;
      p = q;
    }
    if (t == null && m == min_halfword && n == min_halfword) {
      return l;
    }
    // A begin node of the segment has no end node: one is made up.
    p = new_math(0, info(s.LR_ptr));
    s.LR_problems += 10000;
  }
}

} // namespace hxt
