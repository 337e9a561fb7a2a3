// hxt::HXTexCore's dynamic memory: the published program's two allocators over the paged main
// memory, with the engine's guards (fatal errors for frees in the wrong region, a warning for
// one-word get_node requests) and the debug-mode consistency checks.
//
// Runs on the run thread. Invariants (the published program's, with the lists by size):
//   1. 0..lo_mem_stat_max hold the static glue specifications; lo_mem_max is a one-word barrier
//      (link = info = 0); hi_mem_stat_min..mem_top hold the static list heads.
//   2. Free variable-size blocks have link = empty_flag, info = size and each is in exactly
//      one doubly linked circle (llink/rlink in their second word): the ring entered at rover,
//      or the list of its size (2..kSmallNodeMax) entered at freeNodeLists[size]. The ring is
//      never empty. A search of the ring moves the small blocks that cannot serve it into their
//      lists, so a request costs constant time however full memory is; the lists go back into
//      the ring to be merged each time the low region is about to grow by half again, when
//      memory is full and before a format is dumped.
//   3. lo_mem_max only grows and hi_mem_min only falls; mem_end stays at mem_top.
//   4. The words in use, lo_mem_max + 1 + (mem_end + 1 - hi_mem_min), stay within
//      kMainMemoryCapacity: the one-word region counts as if it began kMemoryBeyondCapacity
//      lower.
#include "tex/host/HXTexCore.h"

#include <ostream>

#include "common/core/Streams.h"
#include "tex/engine/ScaledArithmetic.h"
#include "tex/engine/generated/BuiltinStrings.h"

namespace hxt {

void HXTexCore::initStaticMemory() {
  ntexstate& g = st();
  // Pages come uncleared: every word of the static specifications is written here, dimensions
  // included, before anything reads them.
  for (int32_t k = mem_bot + 1; k <= lo_mem_stat_max; ++k) {
    mem(k).sc = 0;
  }
  for (int32_t k = mem_bot; k <= lo_mem_stat_max; k += glue_spec_size) {
    glue_ref_count(k) = null + 1;
    stretch_order(k) = normal;
    shrink_order(k) = normal;
  }
  using scaled::unity;
  stretch(fil_glue) = unity;
  stretch_order(fil_glue) = fil;
  stretch(fill_glue) = unity;
  stretch_order(fill_glue) = fill;
  stretch(ss_glue) = unity;
  stretch_order(ss_glue) = fil;
  shrink(ss_glue) = unity;
  shrink_order(ss_glue) = fil;
  stretch(fil_neg_glue) = -unity;
  stretch_order(fil_neg_glue) = fil;

  g.rover = lo_mem_stat_max + 1;
  link(g.rover) = empty_flag;
  node_size(g.rover) = 1000;
  llink(g.rover) = g.rover;
  rlink(g.rover) = g.rover;
  for (int32_t& head : g.freeNodeLists) {
    head = null;
  }
  g.listMergeAt = 0;
  g.lo_mem_max = g.rover + 1000;
  link(g.lo_mem_max) = null;
  info(g.lo_mem_max) = null;
  for (int32_t k = hi_mem_stat_min; k <= mem_top; ++k) {
    mem(k) = mem(g.lo_mem_max);
  }

  // The constant fields of the static heads.
  info(omit_template) = end_template_token;
  link(end_span) = max_quarterword + 1;
  info(end_span) = null;
  type(active) = hyphenated; // active is also the line breaker's last_active
  line_number(active) = max_halfword;
  subtype(active) = 0;
  subtype(page_ins_head) = 255;
  type(page_ins_head) = split_up;
  link(page_ins_head) = page_ins_head;
  type(page_head) = glue_node;
  subtype(page_head) = normal;

  g.avail = null;
  g.mem_end = mem_top;
  g.hi_mem_min = hi_mem_stat_min;
  g.var_used = lo_mem_stat_max + 1 - mem_bot;
  g.dyn_used = hi_mem_stat_usage;
}

void HXTexCore::initMemoryChecker() {
  ntexstate& g = st();
  if (!g.debugMode) {
    return;
  }
  g.was_mem_end = mem_min;
  g.was_lo_max = mem_min;
  g.was_hi_min = mem_max;
  g.panicking = false;
}

void HXTexCore::checkNodeRequest(int32_t s) {
  if (s <= 0) {
    // A block of no words would be the first word of the next block, and a negative size words
    // beyond the free block: either would hand out memory that is in use.
    handleFatalError(hxc::String("get_node: allocing a node of size ") +
                     hxc::String(static_cast<int64_t>(s)));
  }
  if (s == 1) {
    hxc::cerr << "warning: allocing a 1 size node" << std::endl;
  }
}

int32_t HXTexCore::get_node(int32_t s) {
  if (s <= 1) [[unlikely]] {
    checkNodeRequest(s);
  }
  ntexstate& g = st();
  if (s <= kSmallNodeMax && s >= 2) {
    int32_t const p = g.freeNodeLists[s];
    if (p != null) {
      int32_t const next = rlink(p);
      if (next == p) {
        g.freeNodeLists[s] = null;
      } else {
        int32_t const before = llink(p);
        llink(next) = before;
        rlink(before) = next;
        g.freeNodeLists[s] = next;
      }
      return takeNode(p, s);
    }
  }
  bool merged = false;
  for (;;) {
    int32_t const r = searchFreeRing(s);
    if (r != null) {
      return r;
    }
    if (s == kMergeFreeRingRequest) {
      return max_halfword;
    }
    if (!merged && g.lo_mem_max >= g.listMergeAt) {
      // Before the region grows by half again, freed neighbours in the lists are merged, so
      // that nodes of one size freed in bulk serve requests of another, as in the ring alone.
      g.listMergeAt = g.lo_mem_max + g.lo_mem_max / 2;
      if (returnSmallFreeBlocks()) {
        merged = true;
        (void)searchFreeRing(kMergeFreeRingRequest);
        continue;
      }
    }
    int32_t const hiLimit = g.hi_mem_min - kMemoryBeyondCapacity;
    if (g.lo_mem_max + 2 < hiLimit && g.lo_mem_max + 2 <= mem_bot + max_halfword) {
      // Grow the low region into the gap: by 1000 words while the gap is wide, else by half.
      int32_t t = hiLimit - g.lo_mem_max >= 1998 ? g.lo_mem_max + 1000
                                                  : g.lo_mem_max + 1 + (hiLimit - g.lo_mem_max) / 2;
      int32_t const rover = g.rover;
      int32_t const before = llink(rover);
      int32_t const q = g.lo_mem_max;
      rlink(before) = q;
      llink(rover) = q;
      if (t > mem_bot + max_halfword) {
        t = mem_bot + max_halfword;
      }
      rlink(q) = rover;
      llink(q) = before;
      link(q) = empty_flag;
      node_size(q) = t - q;
      g.lo_mem_max = t;
      link(g.lo_mem_max) = null;
      info(g.lo_mem_max) = null;
      g.rover = q;
      continue;
    }
    if (!merged && returnSmallFreeBlocks()) {
      // Memory is full: the small free blocks go back to the ring, where neighbours merge into
      // blocks that may serve the request, as they would have without the lists.
      merged = true;
      (void)searchFreeRing(kMergeFreeRingRequest);
      continue;
    }
    overflow(BuiltinString{kStrMainMemorySize}, kMainMemoryCapacity);
  }
}

int32_t HXTexCore::searchFreeRing(int32_t s) {
  ntexstate& g = st();
  bool const merging = s == kMergeFreeRingRequest;
  // The ring's entry is kept in a local while the ring is searched (the memory words never
  // overlap the state block) and stored whenever it moves.
  int32_t rover = g.rover;
  int32_t p = rover;
  for (;;) {
    // Absorb the free blocks that follow p physically, then try to take s words from the top.
    int32_t q = p + node_size(p);
    while (is_empty(q)) {
      unlinkFreeBlock(q, rover);
      q += node_size(q);
    }
    int32_t const r = q - s;
    if (r > p + 1) {
      node_size(p) = r - p;
      g.rover = p;
      return takeNode(r, s);
    }
    int32_t const next = rlink(p);
    if (r == p && next != p) {
      g.rover = next;
      int32_t const t = llink(p);
      llink(next) = t;
      rlink(t) = next;
      return takeNode(r, s);
    }
    int32_t const size = q - p;
    node_size(p) = size;
    if (!merging && size <= kSmallNodeMax && size >= 2 && next != p) {
      // A block too small for this request is too small for most: it waits in its size's list
      // instead of being walked past again by every search that reaches it.
      int32_t const t = llink(p);
      llink(next) = t;
      rlink(t) = next;
      pushSmallFreeBlock(p, size);
      if (p == rover) {
        // The search began here: it now begins at the next block, not yet looked at.
        rover = next;
        g.rover = next;
        p = next;
        continue;
      }
    }
    p = next;
    if (p == rover) {
      g.rover = rover;
      return null;
    }
  }
}

void HXTexCore::unlinkFreeBlock(int32_t q, int32_t& rover) {
  ntexstate& g = st();
  int32_t const next = rlink(q);
  int32_t const before = llink(q);
  if (q == rover) {
    rover = next;
    g.rover = next;
  } else {
    int32_t const size = node_size(q);
    if (size >= 2 && size <= kSmallNodeMax && g.freeNodeLists[size] == q) {
      g.freeNodeLists[size] = next == q ? null : next;
    }
  }
  llink(next) = before;
  rlink(before) = next;
}

void HXTexCore::pushSmallFreeBlock(int32_t p, int32_t size) {
  ntexstate& g = st();
  int32_t const head = g.freeNodeLists[size];
  if (head == null) {
    llink(p) = p;
    rlink(p) = p;
  } else {
    int32_t const before = llink(head);
    llink(p) = before;
    rlink(p) = head;
    rlink(before) = p;
    llink(head) = p;
  }
  g.freeNodeLists[size] = p;
}

bool HXTexCore::returnSmallFreeBlocks() {
  ntexstate& g = st();
  bool any = false;
  for (int32_t size = 2; size <= kSmallNodeMax; ++size) {
    int32_t const head = g.freeNodeLists[size];
    if (head == null) {
      continue;
    }
    // Splice the whole circular list in just before rover.
    int32_t const last = llink(head);
    int32_t const before = llink(g.rover);
    rlink(before) = head;
    llink(head) = before;
    rlink(last) = g.rover;
    llink(g.rover) = last;
    g.freeNodeLists[size] = null;
    any = true;
  }
  return any;
}

int32_t HXTexCore::takeNode(int32_t r, int32_t s) {
  link(r) = null;
  ntexstate& g = st();
  if (g.statsMode) {
    g.var_used += s;
  }
  return r;
}

void HXTexCore::freeNodeInAvailArea() {
  handleFatalError(hxc::String("free_node: freeing node from avail area"));
}

void HXTexCore::free_node(int32_t p, int32_t s) {
  ntexstate& g = st();
  if (p > g.lo_mem_max) [[unlikely]] {
    freeNodeInAvailArea();
  }
  node_size(p) = s;
  link(p) = empty_flag;
  if (s <= kSmallNodeMax && s >= 2) {
    pushSmallFreeBlock(p, s);
  } else {
    int32_t const rover = g.rover;
    int32_t const q = llink(rover);
    llink(p) = q;
    rlink(p) = rover;
    llink(rover) = p;
    rlink(q) = p;
  }
  if (g.statsMode) {
    g.var_used -= s;
  }
}

int32_t HXTexCore::getAvailFromFreshMemory() {
  ntexstate& g = st();
  int32_t p;
  if (g.mem_end < mem_max) {
    ++g.mem_end;
    p = g.mem_end;
  } else {
    --g.hi_mem_min;
    p = g.hi_mem_min;
    if (g.hi_mem_min - kMemoryBeyondCapacity <= g.lo_mem_max) {
      runaway(); // names the runaway text, if any, that filled the memory
      overflow(BuiltinString{kStrMainMemorySize}, kMainMemoryCapacity);
    }
  }
  link(p) = null;
  if (g.statsMode) {
    ++g.dyn_used;
  }
  return p;
}

void HXTexCore::freeAvailBelowOneWordRegion() {
  handleFatalError(hxc::String("free_avail: freeing node from multiword area"));
}

void HXTexCore::flush_list(int32_t p) {
  if (p == null) {
    return;
  }
  // The walk finds the tail; the nodes are counted on the way and the statistics moved once.
  int32_t r = p;
  int32_t q;
  int32_t count = 0;
  do {
    q = r;
    r = link(r);
    ++count;
  } while (r != null);
  ntexstate& g = st();
  if (g.statsMode) {
    g.dyn_used -= count;
  }
  link(q) = g.avail;
  g.avail = p;
}

void HXTexCore::sort_avail() {
  (void)returnSmallFreeBlocks();
  (void)get_node(kMergeFreeRingRequest);
  ntexstate& g = st();
  int32_t p = rlink(g.rover);
  rlink(g.rover) = max_halfword;
  int32_t const old_rover = g.rover;
  while (p != old_rover) {
    if (p < g.rover) {
      int32_t const q = p;
      p = rlink(q);
      rlink(q) = g.rover;
      g.rover = q;
    } else {
      int32_t q = g.rover;
      while (rlink(q) < p) {
        q = rlink(q);
      }
      int32_t const r = rlink(p);
      rlink(p) = rlink(q);
      rlink(q) = p;
      p = r;
    }
  }
  p = g.rover;
  while (rlink(p) != max_halfword) {
    llink(rlink(p)) = p;
    p = rlink(p);
  }
  rlink(p) = g.rover;
  llink(g.rover) = p;
}

void HXTexCore::check_mem(char print_locs) {
  ntexstate& g = st();
  Sparsevector<uint8_t>& isFree = _state->free;
  Sparsevector<uint8_t>& wasFree = _state->was_free;
  for (int32_t p = mem_min; p <= g.lo_mem_max; ++p) {
    isFree[p] = 0;
  }
  for (int32_t p = g.hi_mem_min; p <= g.mem_end; ++p) {
    isFree[p] = 0;
  }

  // The one-word free list: every node inside the high region and met once.
  for (int32_t p = g.avail, q = null; p != null; q = p, p = link(q)) {
    if (p > g.mem_end || p < g.hi_mem_min || isFree[p]) {
      print_nl(BuiltinString{kStrAVAILListClobberedAt});
      print_int(q);
      break;
    }
    isFree[p] = 1;
  }

  // The ring of free blocks and the lists by size: well-formed links and sizes (a list's
  // blocks all of its size), no word free twice.
  auto const checkCircle = [&](int32_t entry, int32_t size) {
    int32_t p = entry;
    int32_t q = null;
    do {
      bool clobbered = false;
      if (p >= g.lo_mem_max || p < mem_min) {
        clobbered = true;
      } else if (rlink(p) >= g.lo_mem_max || rlink(p) < mem_min) {
        clobbered = true;
      } else if (!is_empty(p) || node_size(p) < 2 || p + node_size(p) > g.lo_mem_max ||
                 llink(rlink(p)) != p || (size != 0 && node_size(p) != size)) {
        clobbered = true;
      }
      if (clobbered) {
        print_nl(BuiltinString{kStrDoubleAVAILListClobberedAt});
        print_int(q);
        return;
      }
      for (q = p; q <= p + node_size(p) - 1; ++q) {
        if (isFree[q]) {
          print_nl(BuiltinString{kStrDoublyFreeLocationAt});
          print_int(q);
          return;
        }
        isFree[q] = 1;
      }
      q = p;
      p = rlink(p);
    } while (p != entry);
  };
  checkCircle(g.rover, 0);
  for (int32_t size = 2; size <= kSmallNodeMax; ++size) {
    if (g.freeNodeLists[size] != null) {
      checkCircle(g.freeNodeLists[size], size);
    }
  }

  // Every busy stretch of the low region begins with a word that is not marked empty.
  for (int32_t p = mem_min; p <= g.lo_mem_max;) {
    if (is_empty(p)) {
      print_nl(BuiltinString{kStrBadFlagAt});
      print_int(p);
    }
    while (p <= g.lo_mem_max && !isFree[p]) {
      ++p;
    }
    while (p <= g.lo_mem_max && isFree[p]) {
      ++p;
    }
  }

  if (print_locs) {
    print_nl(BuiltinString{kStrNewBusyLocs});
    for (int32_t p = mem_min; p <= g.lo_mem_max; ++p) {
      if (!isFree[p] && (p > g.was_lo_max || wasFree[p])) {
        print_char(' ');
        print_int(p);
      }
    }
    for (int32_t p = g.hi_mem_min; p <= g.mem_end; ++p) {
      if (!isFree[p] && (p < g.was_hi_min || p > g.was_mem_end || wasFree[p])) {
        print_char(' ');
        print_int(p);
      }
    }
  }

  for (int32_t p = mem_min; p <= g.lo_mem_max; ++p) {
    wasFree[p] = isFree[p];
  }
  for (int32_t p = g.hi_mem_min; p <= g.mem_end; ++p) {
    wasFree[p] = isFree[p];
  }
  g.was_mem_end = g.mem_end;
  g.was_lo_max = g.lo_mem_max;
  g.was_hi_min = g.hi_mem_min;
}

void HXTexCore::search_mem(int32_t p) {
  ntexstate& g = st();
  auto report = [this](int32_t text, int32_t position) {
    print_nl(BuiltinString{text});
    print_int(position);
    print_char(')');
  };
  auto searchWords = [&](int32_t from, int32_t to) {
    for (int32_t q = from; q <= to; ++q) {
      if (link(q) == p) {
        report(kStrLinkOpen, q);
      }
      if (info(q) == p) {
        report(kStrInfoOpen, q);
      }
    }
  };
  searchWords(mem_min, g.lo_mem_max);
  searchWords(g.hi_mem_min, g.mem_end);
  for (int32_t q = active_base; q <= box_base + 255; ++q) {
    if (equiv(q) == p) {
      report(kStrEquivOpen, q);
    }
  }
  for (int32_t q = eqtb_size + 1; q <= eqtb_size + g.hash_high; ++q) {
    if (equiv(q) == p) {
      report(kStrEquivOpen, q);
    }
  }
  for (int32_t q = 0; q < g.save_ptr && q < static_cast<int32_t>(_state->save_stack.size()); ++q) {
    if (save_stack(q).hh.rh == p) {
      report(kStrSaveOpen, q);
    }
  }
  for (int32_t q = 0; q <= hyph_size; ++q) {
    if (g.hyph_list[q] == p) {
      report(kStrHyphOpen, q);
    }
  }
}

} // namespace hxt
