// HXTexCore's save stack and grouping: the definition operations, group boundaries, \aftergroup
// and unsave.
//
// Threads: used only by the thread that runs the engine's job.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

void HXTexCore::check_full_save_stack() {
  ntexstate& s = st();
  if (s.save_ptr > s.max_save_stack) {
    s.max_save_stack = s.save_ptr;
    if (s.max_save_stack > save_size - 7) {
      overflow(BuiltinString{kStrSaveSize}, save_size);
    }
  }
  // Entries beyond save_ptr are never read; eight spare ones cover every push that follows a
  // check (a saved word with its control entry, a line number with its boundary).
  std::vector<memory_word>& stack = _state->save_stack;
  while (stack.size() < static_cast<size_t>(s.max_save_stack) + 8) {
    stack.resize(stack.size() * 2 + 1);
  }
}

void HXTexCore::eq_destroy(memory_word w) {
  int32_t const e = w.hh.rh;
  switch (w.hh.b0) {
  case call:
  case long_call:
  case outer_call:
  case long_outer_call:
    delete_token_ref(e);
    break;
  case glue_ref:
    delete_glue_ref(e);
    break;
  case shape_ref:
    // Paragraph shapes and e-TeX's penalty arrays alike: a count word, then the entries.
    if (e != null) {
      free_node(e, info(e) + info(e) + 1);
    }
    break;
  case box_ref:
    flush_node_list(e);
    break;
  case toks_register:
  case register_cmd:
    if (e >= kRegisterKindLimit) {
      delete_sa_ref(e);
    }
    break;
  default:
    break;
  }
}

void HXTexCore::eq_save(int32_t p, quarterword l) {
  check_full_save_stack();
  ntexstate& s = st();
  if (l == level_zero) {
    save_type(s.save_ptr) = restore_zero;
  } else {
    save_stack(s.save_ptr) = eqtb(p);
    ++s.save_ptr;
    save_type(s.save_ptr) = restore_old_value;
  }
  save_level(s.save_ptr) = l;
  save_index(s.save_ptr) = p;
  ++s.save_ptr;
}

void HXTexCore::eq_define(int32_t p, quarterword t, int32_t e) {
  if (eTeX_ex() && eq_type(p) == t && equiv(p) == e) {
    assign_trace(p, builtin(BuiltinString{kStrReassigning}));
    eq_destroy(eqtb(p));
    return;
  }
  assign_trace(p, builtin(BuiltinString{kStrChanging}));
  if (eq_level(p) == static_cast<quarterword>(st().cur_level)) {
    eq_destroy(eqtb(p));
  } else if (st().cur_level > level_one) {
    eq_save(p, eq_level(p));
  }
  eq_level(p) = static_cast<quarterword>(st().cur_level);
  eq_type(p) = t;
  equiv(p) = e;
  assign_trace(p, builtin(BuiltinString{kStrInto}));
}

void HXTexCore::eq_word_define(int32_t p, int32_t w) {
  if (eTeX_ex() && eqtb(p).cint == w) {
    assign_trace(p, builtin(BuiltinString{kStrReassigning}));
    return;
  }
  assign_trace(p, builtin(BuiltinString{kStrChanging}));
  if (xeq_level(p) != st().cur_level) {
    eq_save(p, static_cast<quarterword>(xeq_level(p)));
    xeq_level(p) = st().cur_level;
  }
  eqtb(p).cint = w;
  assign_trace(p, builtin(BuiltinString{kStrInto}));
}

void HXTexCore::geq_define(int32_t p, quarterword t, int32_t e) {
  assign_trace(p, builtin(BuiltinString{kStrGloballyChanging}));
  eq_destroy(eqtb(p));
  eq_level(p) = level_one;
  eq_type(p) = t;
  equiv(p) = e;
  assign_trace(p, builtin(BuiltinString{kStrInto}));
}

void HXTexCore::geq_word_define(int32_t p, int32_t w) {
  assign_trace(p, builtin(BuiltinString{kStrGloballyChanging}));
  eqtb(p).cint = w;
  xeq_level(p) = level_one;
  assign_trace(p, builtin(BuiltinString{kStrInto}));
}

void HXTexCore::new_save_level(int32_t c) {
  check_full_save_stack();
  ntexstate& s = st();
  if (eTeX_ex()) {
    // The line where the group began, read when groups are shown.
    saved(0) = s.line;
    ++s.save_ptr;
  }
  save_type(s.save_ptr) = level_boundary;
  save_level(s.save_ptr) = static_cast<quarterword>(s.cur_group);
  save_index(s.save_ptr) = s.cur_boundary;
  if (s.cur_level == max_save_level) {
    overflow(BuiltinString{kStrGroupingLevels}, max_save_level);
  }
  s.cur_boundary = s.save_ptr;
  s.cur_group = static_cast<uint16_t>(c);
  if (s.statsMode && tracing_groups() > 0) {
    group_trace(false);
  }
  ++s.cur_level;
  ++s.save_ptr;
}

void HXTexCore::save_for_after(int32_t t) {
  if (st().cur_level > level_one) {
    check_full_save_stack();
    ntexstate& s = st();
    save_type(s.save_ptr) = insert_token;
    save_level(s.save_ptr) = level_zero;
    save_index(s.save_ptr) = t;
    ++s.save_ptr;
  }
}

void HXTexCore::unsave() {
  ntexstate& s = st();
  if (s.cur_level <= level_one) {
    confusion(BuiltinString{kStrCurlevel});
  }
  // Whether an \aftergroup token of this group already went back as a token list (e-TeX puts
  // the later ones in front of it, so they all arrive in the order they were saved).
  bool listExists = false;
  quarterword l = level_one;
  --s.cur_level;
  for (;;) {
    --s.save_ptr;
    if (save_type(s.save_ptr) == level_boundary) {
      break;
    }
    int32_t p = save_index(s.save_ptr);
    if (save_type(s.save_ptr) == insert_token) {
      int32_t const t = s.cur_tok;
      s.cur_tok = p;
      if (listExists) {
        p = get_avail();
        info(p) = s.cur_tok;
        link(p) = loc();
        loc() = p;
        start() = p;
        if (s.cur_tok < right_brace_limit) {
          if (s.cur_tok < left_brace_limit) {
            --s.align_state;
          } else {
            ++s.align_state;
          }
        }
      } else {
        back_input();
        listExists = eTeX_ex();
      }
      s.cur_tok = t;
    } else if (save_type(s.save_ptr) == restore_sa) {
      sa_restore();
      s.sa_chain = p;
      s.sa_level = static_cast<uint16_t>(save_level(s.save_ptr));
    } else {
      if (save_type(s.save_ptr) == restore_old_value) {
        l = save_level(s.save_ptr);
        --s.save_ptr;
      } else {
        save_stack(s.save_ptr) = eqtb(undefined_control_sequence);
      }
      // Asked after each restore: restoring \tracingrestores itself decides whether its own
      // restore is shown.
      auto tracing = [&] { return s.statsMode && tracing_restores() > 0; };
      if (p < int_base || inHashExtension(p)) {
        if (eq_level(p) == level_one) {
          // A global definition inside the group outlives it.
          eq_destroy(save_stack(s.save_ptr));
          if (tracing()) {
            restore_trace(p, builtin(BuiltinString{kStrRetaining}));
          }
        } else {
          eq_destroy(eqtb(p));
          eqtb(p) = save_stack(s.save_ptr);
          if (tracing()) {
            restore_trace(p, builtin(BuiltinString{kStrRestoring}));
          }
        }
      } else if (xeq_level(p) != level_one) {
        eqtb(p) = save_stack(s.save_ptr);
        xeq_level(p) = static_cast<uint16_t>(l);
        if (tracing()) {
          restore_trace(p, builtin(BuiltinString{kStrRestoring}));
        }
      } else if (tracing()) {
        restore_trace(p, builtin(BuiltinString{kStrRetaining}));
      }
    }
  }
  if (s.statsMode && tracing_groups() > 0) {
    group_trace(true);
  }
  std::vector<InputFileRecord> const& files = _state->inputFileStack;
  if (s.in_open < files.size() && files[s.in_open].grp_stack == s.cur_boundary) {
    group_warning();
  }
  s.cur_group = static_cast<uint16_t>(save_level(s.save_ptr));
  s.cur_boundary = save_index(s.save_ptr);
  if (eTeX_ex()) {
    --s.save_ptr;
  }
}

} // namespace hxt
