// hxt::HXTexCore's current page and mark classes: do_marks, the one walk over e-TeX's tree of
// mark classes (classes other than 0) that the output routine, \vsplit and the end of a run
// use, and the small accessors of the page state shared by the page builder, the output
// routine and vertical splitting.
//
// Runs on the run thread, inside one turn of main control. The tree is four levels of 16-way
// index nodes above 4-word class nodes; do_marks recurses at most five levels deep.
#include "tex/host/HXTexCore.h"

namespace hxt {

bool HXTexCore::do_marks(int32_t a, int32_t l, int32_t q) {
  ntexstate& s = st();
  if (l < 4) {
    for (int32_t i = 0; i <= 15; ++i) {
      s.cur_ptr = saChild(q, i);
      if (s.cur_ptr != null && do_marks(a, l + 1, s.cur_ptr)) {
        saChild(q, i) = null;
        --sa_used(q);
      }
    }
    if (sa_used(q) == 0) {
      free_node(q, index_node_size);
      return true;
    }
    return false;
  }
  switch (a) {
  case vsplit_init:
    if (sa_split_first_mark(q) != null) {
      delete_token_ref(sa_split_first_mark(q));
      sa_split_first_mark(q) = null;
      if (sa_split_bot_mark(q) != null) {
        delete_token_ref(sa_split_bot_mark(q));
      }
      sa_split_bot_mark(q) = null;
    }
    break;
  case fire_up_init:
    if (sa_bot_mark(q) != null) {
      if (sa_top_mark(q) != null) {
        delete_token_ref(sa_top_mark(q));
      }
      if (sa_first_mark(q) != null) {
        delete_token_ref(sa_first_mark(q));
      }
      sa_first_mark(q) = null;
      // An empty mark text at the bottom of the last page is no mark at all on this one.
      if (link(sa_bot_mark(q)) == null) {
        delete_token_ref(sa_bot_mark(q));
        sa_bot_mark(q) = null;
      } else {
        add_token_ref(sa_bot_mark(q));
      }
      sa_top_mark(q) = sa_bot_mark(q);
    }
    break;
  case fire_up_done:
    if (sa_top_mark(q) != null && sa_first_mark(q) == null) {
      sa_first_mark(q) = sa_top_mark(q);
      add_token_ref(sa_top_mark(q));
    }
    break;
  case destroy_marks:
    // The five marks of a class node sit where an index node keeps its first five children.
    for (int32_t i = top_mark_code; i <= split_bot_mark_code; ++i) {
      s.cur_ptr = saChild(q, i);
      if (s.cur_ptr != null) {
        delete_token_ref(s.cur_ptr);
        saChild(q, i) = null;
      }
    }
    break;
  default:
    break;
  }
  if (sa_bot_mark(q) == null && sa_split_bot_mark(q) == null) {
    free_node(q, mark_class_node_size);
    return true;
  }
  return false;
}

int32_t& HXTexCore::contributionTail() {
  return st().nest_ptr == 0 ? tail() : contrib_tail();
}

void HXTexCore::startEmptyPage() {
  ntexstate& s = st();
  s.page_contents = empty;
  s.page_tail = page_head;
  link(page_head) = null;
  s.last_glue = max_halfword;
  s.last_penalty = 0;
  s.last_kern = 0;
  s.last_node_type = -1;
  page_depth() = 0;
  s.page_max_depth = 0;
}

void HXTexCore::pageBackToContributions() {
  ntexstate& s = st();
  if (link(page_head) != null) {
    if (link(contrib_head) == null) {
      contributionTail() = s.page_tail;
    } else {
      link(s.page_tail) = link(contrib_head);
    }
    link(contrib_head) = link(page_head);
    link(page_head) = null;
    s.page_tail = page_head;
  }
  flush_node_list(page_disc());
  page_disc() = null;
}

bool HXTexCore::tracingPagesNow() {
  return st().statsMode && tracing_pages() > 0;
}

void HXTexCore::changeBox(int32_t n, int32_t q) {
  ntexstate& s = st();
  if (n < 256) {
    box(n) = q;
    return;
  }
  find_sa_element(box_val, n, false);
  if (s.cur_ptr != null) {
    sa_ptr(s.cur_ptr) = q;
    add_sa_ref(s.cur_ptr);
    delete_sa_ref(s.cur_ptr);
  }
}

int32_t HXTexCore::finiteShrinkCopy(int32_t p) {
  int32_t const q = glue_ptr(p);
  int32_t const r = new_spec(q);
  shrink_order(r) = normal;
  delete_glue_ref(q);
  glue_ptr(p) = r;
  return r;
}

} // namespace hxt
