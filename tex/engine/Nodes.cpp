// hxt::HXTexCore's ordinary nodes: constructors, the deep copy and release of node lists, and
// the reference counts of glue specifications and token lists. Runs on the run thread.
#include "tex/host/HXTexCore.h"

#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/LineInput.h"

namespace hxt {

int32_t HXTexCore::getBoxNode() {
  int32_t const p = get_node(box_node_size);
  syncFileId(p) = file_id();
  syncLineNumber(p) = st().line;
  return p;
}

int32_t HXTexCore::getMediumNode() {
  int32_t const p = get_node(medium_node_size);
  nodeSyncFileId(p) = file_id();
  nodeSyncLineNumber(p) = st().line;
  return p;
}

int32_t HXTexCore::new_null_box() {
  int32_t const p = getBoxNode();
  type(p) = hlist_node;
  subtype(p) = min_quarterword;
  width(p) = 0;
  depth(p) = 0;
  height(p) = 0;
  shift_amount(p) = 0;
  list_ptr(p) = null;
  glue_sign(p) = normal;
  glue_order(p) = normal;
  glue_set(p) = 0.0f;
  return p;
}

int32_t HXTexCore::new_rule() {
  int32_t const p = get_node(rule_node_size);
  type(p) = rule_node;
  subtype(p) = 0;
  width(p) = null_flag;
  depth(p) = null_flag;
  height(p) = null_flag;
  return p;
}

int32_t HXTexCore::new_ligature(int32_t f, int32_t c, int32_t q) {
  int32_t const p = get_node(small_node_size);
  type(p) = ligature_node;
  font(lig_char(p)) = static_cast<quarterword>(f);
  character(lig_char(p)) = static_cast<uint16_t>(c);
  lig_ptr(p) = q;
  subtype(p) = 0;
  return p;
}

int32_t HXTexCore::new_lig_item(int32_t c) {
  int32_t const p = get_node(small_node_size);
  character(p) = static_cast<uint16_t>(c);
  lig_ptr(p) = null;
  return p;
}

int32_t HXTexCore::new_disc() {
  int32_t const p = get_node(small_node_size);
  type(p) = disc_node;
  replace_count(p) = 0;
  pre_break(p) = null;
  post_break(p) = null;
  return p;
}

int32_t HXTexCore::new_math(int32_t w, int32_t s) {
  int32_t const p = getMediumNode();
  type(p) = math_node;
  subtype(p) = static_cast<quarterword>(s);
  width(p) = w;
  return p;
}

int32_t HXTexCore::new_spec(int32_t p) {
  int32_t const q = get_node(glue_spec_size);
  mem(q) = mem(p);
  glue_ref_count(q) = null;
  width(q) = width(p);
  stretch(q) = stretch(p);
  shrink(q) = shrink(p);
  return q;
}

int32_t HXTexCore::new_param_glue(int32_t n) {
  int32_t const p = getMediumNode();
  type(p) = glue_node;
  subtype(p) = static_cast<quarterword>(n + 1);
  leader_ptr(p) = null;
  int32_t const q = glue_par(n);
  glue_ptr(p) = q;
  add_glue_ref(q);
  return p;
}

int32_t HXTexCore::new_glue(int32_t q) {
  int32_t const p = getMediumNode();
  type(p) = glue_node;
  subtype(p) = normal;
  leader_ptr(p) = null;
  glue_ptr(p) = q;
  add_glue_ref(q);
  return p;
}

int32_t HXTexCore::new_skip_param(int32_t n) {
  st().temp_ptr = new_spec(glue_par(n));
  int32_t const p = new_glue(st().temp_ptr);
  glue_ref_count(st().temp_ptr) = null;
  subtype(p) = static_cast<quarterword>(n + 1);
  return p;
}

int32_t HXTexCore::new_kern(int32_t w) {
  int32_t const p = getMediumNode();
  type(p) = kern_node;
  subtype(p) = normal;
  width(p) = w;
  return p;
}

int32_t HXTexCore::new_penalty(int32_t m) {
  int32_t const p = get_node(small_node_size);
  type(p) = penalty_node;
  subtype(p) = 0;
  penalty(p) = m;
  return p;
}

int32_t HXTexCore::new_edge(int32_t s, int32_t w) {
  int32_t const p = get_node(edge_node_size);
  type(p) = edge_node;
  subtype(p) = static_cast<quarterword>(s);
  width(p) = w;
  edge_dist(p) = 0;
  return p;
}

int32_t HXTexCore::new_whatsit(int32_t s, int32_t w) {
  int32_t const p = newUnlinkedWhatsit(s, w);
  link(tail()) = p;
  tail() = p;
  return p;
}

int32_t HXTexCore::newUnlinkedWhatsit(int32_t s, int32_t w) {
  int32_t const p = get_node(w);
  type(p) = whatsit_node;
  subtype(p) = static_cast<quarterword>(s);
  return p;
}

int32_t HXTexCore::newCharacterNode(int32_t f, char32_t c) {
  bool const unicodeInput = _lineInput ? _lineInput->unicodeMode() : _unicodeMode;
  if (unicodeInput && shouldCollectWordsForFont(f)) {
    int32_t const p = newNativeWordNode(f, 1);
    nativeWordNodeChar(p, 0) = static_cast<int32_t>(c);
    nativeWordSetMetrics(p);
    return p;
  }
  if (!fontHasCharacter(f, c)) {
    char_warning(f, static_cast<int32_t>(c)); // the whole code (EngineConventions.h, rule 2)
    return null;
  }
  prepareFontOutput(f);
  int32_t const p = get_avail();
  font(p) = static_cast<quarterword>(f);
  // The low 16 bits; the field reads back unsigned.
  character(p) = static_cast<uint16_t>(c);
  return p;
}

int32_t HXTexCore::copyWhatsitNode(int32_t p, int32_t& words) {
  int32_t r = null;
  switch (subtype(p)) {
  case open_node:
    r = get_node(open_node_size);
    words = open_node_size;
    break;
  case write_node:
  case special_node:
    r = get_node(write_node_size);
    add_token_ref(write_tokens(p));
    words = write_node_size;
    break;
  case close_node:
  case language_node:
    r = get_node(small_node_size);
    words = small_node_size;
    break;
  case native_word_node:
    words = static_cast<int32_t>(nativeWordNodeSize(p));
    r = get_node(words);
    break;
  default:
    confusion(BuiltinString{kStrExt2});
  }
  return r;
}

// The published copy, without its recursion: a node of the same size whose words are copied,
// except the pointers to the lists the node owns, which are copied in turn, and the pointers
// shared with a new reference. `words` counts the leading words still to copy verbatim once the
// case has dealt with the rest. A list owned by a node is copied right after the node, before
// the next node of its own list, as the recursive copy did, so that the nodes are taken from
// memory in the same order; each list still being copied is a frame of _copyFrames.
int32_t HXTexCore::copy_node_list(int32_t p) {
  std::vector<CopyFrame>& frames = _copyFrames;
  size_t const base = frames.size();
  frames.push_back(CopyFrame{p, null, null, null, OwnedList::none});
  int32_t copy = null;
  while (frames.size() > base) {
    CopyFrame& frame = frames.back();
    if (frame.head == null) {
      frame.head = get_avail();
      frame.tail = frame.head;
    }
    if (frame.source == null) {
      link(frame.tail) = null;
      copy = link(frame.head);
      free_avail(frame.head);
      int32_t const owner = frame.owner;
      OwnedList const field = frame.field;
      frames.pop_back();
      if (field != OwnedList::none) {
        ownedList(owner, field) = copy;
      }
      continue;
    }
    int32_t const source = frame.source;
    int32_t r = null;
    int32_t words = 1;
    // The lists of the node, in the order they are copied (a discretionary owns two).
    OwnedList firstOwned = OwnedList::none;
    OwnedList secondOwned = OwnedList::none;
    if (is_char_node(source)) {
      r = get_avail();
    } else {
      switch (type(source)) {
      case hlist_node:
      case vlist_node:
      case unset_node:
        r = get_node(box_node_size);
        mem(r + kSyncLineOffset) = mem(source + kSyncLineOffset);
        mem(r + kSyncFileIdOffset) = mem(source + kSyncFileIdOffset);
        mem(r + 6) = mem(source + 6);
        mem(r + 5) = mem(source + 5);
        firstOwned = OwnedList::box;
        words = 5;
        break;
      case rule_node:
        r = get_node(rule_node_size);
        words = rule_node_size;
        break;
      case ins_node:
        r = get_node(ins_node_size);
        mem(r + 4) = mem(source + 4);
        add_glue_ref(split_top_ptr(source));
        firstOwned = OwnedList::insertion;
        words = ins_node_size - 1;
        break;
      case whatsit_node:
        r = copyWhatsitNode(source, words);
        break;
      case glue_node:
        r = get_node(medium_node_size);
        mem(r + kNodeSyncLineOffset) = mem(source + kNodeSyncLineOffset);
        mem(r + kNodeSyncFileIdOffset) = mem(source + kNodeSyncFileIdOffset);
        add_glue_ref(glue_ptr(source));
        glue_ptr(r) = glue_ptr(source);
        firstOwned = OwnedList::leaders;
        break;
      case kern_node:
      case math_node:
        r = get_node(medium_node_size);
        words = medium_node_size;
        break;
      case penalty_node:
        r = get_node(small_node_size);
        words = small_node_size;
        break;
      case ligature_node:
        r = get_node(small_node_size);
        mem(lig_char(r)) = mem(lig_char(source));
        firstOwned = OwnedList::ligature;
        break;
      case disc_node:
        r = get_node(small_node_size);
        firstOwned = OwnedList::preBreak;
        secondOwned = OwnedList::postBreak;
        break;
      case mark_node:
        r = get_node(small_node_size);
        add_token_ref(mark_ptr(source));
        words = small_node_size;
        break;
      case adjust_node:
        r = get_node(small_node_size);
        firstOwned = OwnedList::adjustment;
        break;
      default:
        confusion(BuiltinString{kStrCopying});
      }
    }
    while (words > 0) {
      --words;
      mem(r + words) = mem(source + words);
    }
    link(frame.tail) = r;
    frame.tail = r;
    frame.source = link(source);
    // The owned lists go on top, the first one topmost; the reference to frame is not used
    // again, since pushing may move the frames.
    if (secondOwned != OwnedList::none) {
      int32_t const list = ownedList(source, secondOwned);
      ownedList(r, secondOwned) = null;
      frames.push_back(CopyFrame{list, null, null, r, secondOwned});
    }
    if (firstOwned != OwnedList::none) {
      int32_t const list = ownedList(source, firstOwned);
      ownedList(r, firstOwned) = null;
      frames.push_back(CopyFrame{list, null, null, r, firstOwned});
    }
  }
  return copy;
}

int32_t& HXTexCore::ownedList(int32_t p, OwnedList field) {
  switch (field) {
  case OwnedList::box:
    return list_ptr(p);
  case OwnedList::insertion:
    return ins_ptr(p);
  case OwnedList::leaders:
    return leader_ptr(p);
  case OwnedList::ligature:
    return lig_ptr(p);
  case OwnedList::preBreak:
    return pre_break(p);
  case OwnedList::postBreak:
    return post_break(p);
  case OwnedList::adjustment:
  case OwnedList::none:
    break;
  }
  return adjust_ptr(p);
}

int32_t HXTexCore::prependToList(int32_t list, int32_t rest) {
  if (list == null) {
    return rest;
  }
  int32_t last = list;
  while (link(last) != null) {
    last = link(last);
  }
  link(last) = rest;
  return list;
}

void HXTexCore::flush_node_list(int32_t p) {
  // The lists a node owns go in front of the rest of the list being freed instead of being
  // freed by a recursive call, so that material nested any number of levels deep (a tower of
  // boxes made by \setbox in a loop, leaders or insertions holding such a box) is freed without
  // exhausting the stack. Every node is walked once more to find the end of its list.
  while (p != null) {
    int32_t q = link(p);
    if (is_char_node(p)) {
      free_avail(p);
      p = q;
      continue;
    }
    int32_t size = small_node_size;
    switch (type(p)) {
    case hlist_node:
    case vlist_node:
    case unset_node:
      q = prependToList(list_ptr(p), q);
      size = box_node_size;
      break;
    case rule_node:
      size = rule_node_size;
      break;
    case ins_node:
      q = prependToList(ins_ptr(p), q);
      delete_glue_ref(split_top_ptr(p));
      size = ins_node_size;
      break;
    case whatsit_node:
      switch (subtype(p)) {
      case open_node:
        size = open_node_size;
        break;
      case write_node:
      case special_node:
        delete_token_ref(write_tokens(p));
        size = write_node_size;
        break;
      case close_node:
      case language_node:
        break;
      case native_word_node:
        size = static_cast<int32_t>(nativeWordNodeSize(p));
        break;
      default:
        confusion(BuiltinString{kStrExt3});
      }
      break;
    case glue_node:
      delete_glue_ref(glue_ptr(p));
      q = prependToList(leader_ptr(p), q);
      size = medium_node_size;
      break;
    case kern_node:
    case math_node:
      size = medium_node_size;
      break;
    case penalty_node:
      break;
    case ligature_node:
      q = prependToList(lig_ptr(p), q);
      break;
    case mark_node:
      delete_token_ref(mark_ptr(p));
      break;
    case disc_node:
      q = prependToList(pre_break(p), prependToList(post_break(p), q));
      break;
    case adjust_node:
      q = prependToList(adjust_ptr(p), q);
      break;
    case style_node:
      size = style_node_size;
      break;
    case choice_node:
      q = prependToList(
          display_mlist(p),
          prependToList(text_mlist(p),
                        prependToList(script_mlist(p), prependToList(script_script_mlist(p), q))));
      size = style_node_size;
      break;
    case ord_noad:
    case op_noad:
    case bin_noad:
    case rel_noad:
    case open_noad:
    case close_noad:
    case punct_noad:
    case inner_noad:
    case radical_noad:
    case over_noad:
    case under_noad:
    case vcenter_noad:
    case accent_noad:
      for (int32_t field : {subscr(p), supscr(p), nucleus(p)}) {
        if (math_type(field) >= sub_box) {
          q = prependToList(info(field), q);
        }
      }
      size = type(p) == radical_noad  ? radical_noad_size
             : type(p) == accent_noad ? accent_noad_size
                                      : noad_size;
      break;
    case left_noad:
    case right_noad:
      size = noad_size;
      break;
    case fraction_noad:
      q = prependToList(info(numerator(p)), prependToList(info(denominator(p)), q));
      size = fraction_noad_size;
      break;
    default:
      confusion(BuiltinString{kStrFlushing});
    }
    free_node(p, size);
    p = q;
  }
}

void HXTexCore::delete_glue_ref(int32_t p) {
  if (glue_ref_count(p) == null) {
    free_node(p, glue_spec_size);
  } else {
    --glue_ref_count(p);
  }
}

} // namespace hxt
