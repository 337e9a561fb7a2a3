// HXTexCore's sparse arrays of e-TeX: registers 256..32767 and mark classes above 0, kept as
// four-level trees of 16-way index nodes in main memory, with their definitions, their saving
// and restoring around groups, and their traces.
//
// Threads: used only by the thread that runs the engine's job.
//
// Invariants (checked by the tests through the memory's free lists):
//  1. An index node's sa_used is the number of its non-null children; a node with none is freed
//     at once, so every index node in a tree leads to at least one element.
//  2. An element with no references (sa_ref null) that holds its default value (0, zero_glue or
//     null) does not exist once the operation that touched it has finished.
//  3. Every save node on sa_chain holds one reference to its element.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The four hexadecimal digits by which register number n descends the tree.
constexpr quarterword hexDigit(int32_t n, int shift) {
  return static_cast<quarterword>((n >> shift) & 0xF);
}

} // namespace

void HXTexCore::new_index(quarterword i, int32_t q) {
  ntexstate& s = st();
  s.cur_ptr = get_node(index_node_size);
  sa_index(s.cur_ptr) = i;
  sa_used(s.cur_ptr) = 0;
  link(s.cur_ptr) = q;
  for (int32_t k = 1; k < index_node_size; ++k) {
    mem(s.cur_ptr + k) = s.sa_null;
  }
}

void HXTexCore::find_sa_element(int32_t t, int32_t n, bool w) {
  ntexstate& s = st();
  quarterword const digits[4] = {hexDigit(n, 12), hexDigit(n, 8), hexDigit(n, 4), hexDigit(n, 0)};
  // Descend as far as the tree reaches; j counts the digits read.
  int32_t q = null;
  int j = 0;
  s.cur_ptr = s.sa_root[t];
  while (s.cur_ptr != null && j < 4) {
    q = s.cur_ptr;
    s.cur_ptr = saChild(q, digits[j]);
    ++j;
  }
  if (s.cur_ptr != null || !w) {
    return;
  }
  // Build the rest of the path below q, the deepest node that exists (the root first when even
  // that is missing); `missing` is the digit whose slot in q is empty.
  int missing = j - 1;
  if (s.sa_root[t] == null) {
    new_index(static_cast<quarterword>(t), null);
    s.sa_root[t] = s.cur_ptr;
    q = s.cur_ptr;
    missing = 0;
  }
  while (missing < 3) {
    new_index(digits[missing], q);
    saChild(q, digits[missing]) = s.cur_ptr;
    ++sa_used(q);
    q = s.cur_ptr;
    ++missing;
  }
  quarterword const i = digits[3];
  if (t == mark_val) {
    s.cur_ptr = get_node(mark_class_node_size);
    mem(s.cur_ptr + 1) = s.sa_null;
    mem(s.cur_ptr + 2) = s.sa_null;
    mem(s.cur_ptr + 3) = s.sa_null;
  } else {
    if (t <= dimen_val) {
      s.cur_ptr = get_node(word_node_size);
      sa_int(s.cur_ptr) = 0;
      sa_num(s.cur_ptr) = n;
    } else {
      s.cur_ptr = get_node(pointer_node_size);
      if (t <= mu_val) {
        sa_ptr(s.cur_ptr) = zero_glue;
        add_glue_ref(zero_glue);
      } else {
        sa_ptr(s.cur_ptr) = null;
      }
    }
    sa_ref(s.cur_ptr) = null;
  }
  sa_index(s.cur_ptr) = static_cast<quarterword>(16 * t + i);
  sa_lev(s.cur_ptr) = level_one;
  link(s.cur_ptr) = q;
  saChild(q, i) = s.cur_ptr;
  ++sa_used(q);
}

void HXTexCore::delete_sa_ref(int32_t q) {
  --sa_ref(q);
  if (sa_ref(q) != null) {
    return;
  }
  int32_t size = 0;
  if (sa_index(q) < dimen_val_limit) {
    if (sa_int(q) != 0) {
      return;
    }
    size = word_node_size;
  } else {
    if (sa_index(q) < mu_val_limit) {
      if (sa_ptr(q) != zero_glue) {
        return;
      }
      delete_glue_ref(zero_glue);
    } else if (sa_ptr(q) != null) {
      return;
    }
    size = pointer_node_size;
  }
  ntexstate& s = st();
  for (;;) {
    int32_t const i = sa_index(q) % 16;
    int32_t const p = q;
    q = link(p);
    free_node(p, size);
    if (q == null) {
      // p was a root, whose digit is its kind.
      s.sa_root[i] = null;
      return;
    }
    saChild(q, i) = null;
    --sa_used(q);
    size = index_node_size;
    if (sa_used(q) > 0) {
      return;
    }
  }
}

void HXTexCore::sa_destroy(int32_t p) {
  if (sa_index(p) < mu_val_limit) {
    delete_glue_ref(sa_ptr(p));
  } else if (sa_ptr(p) != null) {
    if (sa_index(p) < box_val_limit) {
      flush_node_list(sa_ptr(p));
    } else {
      delete_token_ref(sa_ptr(p));
    }
  }
}

void HXTexCore::sa_save(int32_t p) {
  ntexstate& s = st();
  if (s.cur_level != s.sa_level) {
    check_full_save_stack();
    save_type(s.save_ptr) = restore_sa;
    save_level(s.save_ptr) = static_cast<quarterword>(s.sa_level);
    save_index(s.save_ptr) = s.sa_chain;
    ++s.save_ptr;
    s.sa_chain = null;
    s.sa_level = static_cast<uint16_t>(s.cur_level);
  }
  int32_t i = sa_index(p);
  int32_t q = null;
  if (i < dimen_val_limit) {
    if (sa_int(p) == 0) {
      // A zero needs no word of its own: the short node's index says "was zero".
      q = get_node(pointer_node_size);
      i = tok_val_limit;
    } else {
      q = get_node(word_node_size);
      sa_int(q) = sa_int(p);
    }
    sa_ptr(q) = null;
  } else {
    q = get_node(pointer_node_size);
    sa_ptr(q) = sa_ptr(p);
  }
  sa_loc(q) = p;
  sa_index(q) = static_cast<quarterword>(i);
  sa_lev(q) = sa_lev(p);
  link(q) = s.sa_chain;
  s.sa_chain = q;
  add_sa_ref(p);
}

void HXTexCore::sa_def(int32_t p, int32_t e) {
  add_sa_ref(p);
  bool const tracing = st().statsMode && tracing_assigns() > 0;
  if (sa_ptr(p) == e) {
    if (tracing) {
      show_sa(p, builtin(BuiltinString{kStrReassigning}));
    }
    sa_destroy(p);
  } else {
    if (tracing) {
      show_sa(p, builtin(BuiltinString{kStrChanging}));
    }
    if (sa_lev(p) == st().cur_level) {
      sa_destroy(p);
    } else {
      sa_save(p);
    }
    sa_lev(p) = static_cast<quarterword>(st().cur_level);
    sa_ptr(p) = e;
    if (tracing) {
      show_sa(p, builtin(BuiltinString{kStrInto}));
    }
  }
  delete_sa_ref(p);
}

void HXTexCore::sa_w_def(int32_t p, int32_t w) {
  add_sa_ref(p);
  bool const tracing = st().statsMode && tracing_assigns() > 0;
  if (sa_int(p) == w) {
    if (tracing) {
      show_sa(p, builtin(BuiltinString{kStrReassigning}));
    }
  } else {
    if (tracing) {
      show_sa(p, builtin(BuiltinString{kStrChanging}));
    }
    if (sa_lev(p) != st().cur_level) {
      sa_save(p);
    }
    sa_lev(p) = static_cast<quarterword>(st().cur_level);
    sa_int(p) = w;
    if (tracing) {
      show_sa(p, builtin(BuiltinString{kStrInto}));
    }
  }
  delete_sa_ref(p);
}

void HXTexCore::gsa_def(int32_t p, int32_t e) {
  add_sa_ref(p);
  bool const tracing = st().statsMode && tracing_assigns() > 0;
  if (tracing) {
    show_sa(p, builtin(BuiltinString{kStrGloballyChanging}));
  }
  sa_destroy(p);
  sa_lev(p) = level_one;
  sa_ptr(p) = e;
  if (tracing) {
    show_sa(p, builtin(BuiltinString{kStrInto}));
  }
  delete_sa_ref(p);
}

void HXTexCore::gsa_w_def(int32_t p, int32_t w) {
  add_sa_ref(p);
  bool const tracing = st().statsMode && tracing_assigns() > 0;
  if (tracing) {
    show_sa(p, builtin(BuiltinString{kStrGloballyChanging}));
  }
  sa_lev(p) = level_one;
  sa_int(p) = w;
  if (tracing) {
    show_sa(p, builtin(BuiltinString{kStrInto}));
  }
  delete_sa_ref(p);
}

void HXTexCore::sa_define(int32_t a, bool e, int32_t p, quarterword t, int32_t v) {
  if (!e) {
    pdefine(a, p, t, v);
  } else if (a >= 4) {
    gsa_def(p, v);
  } else {
    sa_def(p, v);
  }
}

void HXTexCore::sa_restore() {
  ntexstate& s = st();
  bool const tracing = s.statsMode && tracing_restores() > 0;
  while (s.sa_chain != null) {
    int32_t const d = s.sa_chain;
    int32_t const p = sa_loc(d);
    if (sa_lev(p) == level_one) {
      // Assigned globally inside the group: the global value stays, the saved one goes.
      if (sa_index(p) >= dimen_val_limit) {
        sa_destroy(d);
      }
      if (tracing) {
        show_sa(p, builtin(BuiltinString{kStrRetaining}));
      }
    } else {
      if (sa_index(p) < dimen_val_limit) {
        sa_int(p) = sa_index(d) < dimen_val_limit ? sa_int(d) : 0;
      } else {
        sa_destroy(p);
        sa_ptr(p) = sa_ptr(d);
      }
      sa_lev(p) = sa_lev(d);
      if (tracing) {
        show_sa(p, builtin(BuiltinString{kStrRestoring}));
      }
    }
    delete_sa_ref(p);
    s.sa_chain = link(d);
    free_node(d, sa_index(d) < dimen_val_limit ? word_node_size : pointer_node_size);
  }
}

void HXTexCore::show_sa(int32_t p, int32_t s) {
  begin_diagnostic();
  print_char('{');
  print(s);
  print_char(' ');
  if (p == null) {
    print_char('?');
  } else {
    int32_t const t = sa_type(p);
    if (t < box_val) {
      print_cmd_chr(register_cmd, p);
    } else if (t == box_val) {
      print_esc(BuiltinString{kStrBox});
      print_sa_num(p);
    } else if (t == tok_val) {
      print_cmd_chr(toks_register, p);
    } else {
      print_char('?');
    }
    print_char('=');
    if (t == int_val) {
      print_int(sa_int(p));
    } else if (t == dimen_val) {
      print_scaled(sa_dim(p));
      print(BuiltinString{kStrPt});
    } else {
      int32_t const v = sa_ptr(p);
      if (t == glue_val) {
        print_spec(v, builtin(BuiltinString{kStrPt}));
      } else if (t == mu_val) {
        print_spec(v, builtin(BuiltinString{kStrMu}));
      } else if (t == box_val) {
        if (v == null) {
          print(BuiltinString{kStrVoid});
        } else {
          st().depth_threshold = 0;
          st().breadth_max = 1;
          show_node_list(v);
        }
      } else if (t == tok_val) {
        if (v != null) {
          show_token_list(link(v), null, 32);
        }
      } else {
        print_char('?');
      }
    }
  }
  print_char('}');
  end_diagnostic(false);
}

int32_t HXTexCore::fetch_box(int32_t n) {
  if (n < 256) {
    return box(n);
  }
  find_sa_element(box_val, n, false);
  return st().cur_ptr == null ? null : sa_ptr(st().cur_ptr);
}

} // namespace hxt
