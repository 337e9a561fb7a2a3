// HXTexCore's tracing of assignments, restorations and groups, and e-TeX's warnings about groups
// and conditionals that do not nest properly with input files.
//
// Threads: used only by the thread that runs the engine's job.
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

// The input levels' records are indexed by in_open; entry 0 stands for the terminal.
constexpr int32_t kLastNonFileName = 17;

} // namespace

void HXTexCore::assign_trace(int32_t p, int32_t s) {
  if (st().statsMode && tracing_assigns() > 0) {
    restore_trace(p, s);
  }
}

void HXTexCore::restore_trace(int32_t p, int32_t s) {
  begin_diagnostic();
  print_char('{');
  print(s);
  print_char(' ');
  show_eqtb(p);
  print_char('}');
  end_diagnostic(false);
}

void HXTexCore::group_trace(bool e) {
  begin_diagnostic();
  print_char('{');
  print(BuiltinString{e ? kStrLeaving : kStrEntering});
  print_group(e);
  print_char('}');
  end_diagnostic(false);
}

// The walk shared by group_warning and if_warning: every open file level whose record still
// names `current` (its group boundary or condition) is given `outer` instead; answers whether
// one of them is a real file that the trace should name (only with \tracingnesting > 0).
bool HXTexCore::retargetFileLevels(int32_t InputFileRecord::*field, int32_t current, int32_t outer) {
  ntexstate& s = st();
  std::vector<in_state_record>& inputs = _state->input_stack;
  std::vector<InputFileRecord>& files = _state->inputFileStack;
  s.base_ptr = s.input_ptr;
  if (inputs.size() <= static_cast<size_t>(s.base_ptr)) {
    inputs.resize(static_cast<size_t>(s.base_ptr) + 1);
  }
  inputs[static_cast<size_t>(s.base_ptr)] = s.cur_input;
  int32_t i = s.in_open;
  bool w = false;
  while (i > 0 && static_cast<size_t>(i) < files.size() && files[static_cast<size_t>(i)].*field == current) {
    if (tracing_nesting() > 0) {
      while (s.base_ptr > 0 && (inputs[static_cast<size_t>(s.base_ptr)].state_field == token_list ||
                                inputs[static_cast<size_t>(s.base_ptr)].index_field > i)) {
        --s.base_ptr;
      }
      if (inputs[static_cast<size_t>(s.base_ptr)].name_field > kLastNonFileName) {
        w = true;
      }
    }
    files[static_cast<size_t>(i)].*field = outer;
    --i;
  }
  return w;
}

// The end of the "of a different file" warning, shared by groups and conditions.
void HXTexCore::finishDifferentFileWarning() {
  print(BuiltinString{kStrOfADifferentFile});
  print_ln();
  if (tracing_nesting() > 1) {
    show_context();
  }
  if (st().history == spotless) {
    st().history = warning_issued;
  }
}

void HXTexCore::group_warning() {
  ntexstate& s = st();
  if (retargetFileLevels(&InputFileRecord::grp_stack, s.cur_boundary, save_index(s.save_ptr))) {
    print_nl(BuiltinString{kStrWarningEndOf});
    print_group(true);
    finishDifferentFileWarning();
  }
}

void HXTexCore::if_warning() {
  ntexstate& s = st();
  if (retargetFileLevels(&InputFileRecord::if_stack, s.cond_ptr, link(s.cond_ptr))) {
    print_nl(BuiltinString{kStrWarningEndOf});
    print_cmd_chr(if_test, s.cur_if);
    if (s.if_line != 0) {
      print(BuiltinString{kStrEnteredOnLine});
      print_int(s.if_line);
    }
    finishDifferentFileWarning();
  }
}

void HXTexCore::file_warning() {
  ntexstate& s = st();
  std::vector<InputFileRecord> const& files = _state->inputFileStack;
  if (static_cast<size_t>(s.in_open) >= files.size()) {
    return;
  }
  InputFileRecord const& record = files[s.in_open];
  int32_t const savedPtr = s.save_ptr;
  uint16_t const savedLevel = s.cur_level;
  uint16_t const savedGroup = s.cur_group;
  s.save_ptr = s.cur_boundary;
  // Stops at the outermost level too, so that an inconsistent record cannot walk below the
  // stack's first boundary.
  while (record.grp_stack != s.save_ptr && s.cur_level > level_one) {
    --s.cur_level;
    print_nl(BuiltinString{kStrWarningEndOfFileWhen});
    print_group(true);
    print(BuiltinString{kStrIsIncomplete});
    s.cur_group = static_cast<uint16_t>(save_level(s.save_ptr));
    s.save_ptr = save_index(s.save_ptr);
  }
  s.save_ptr = savedPtr;
  s.cur_level = savedLevel;
  s.cur_group = savedGroup;

  int32_t const savedCond = s.cond_ptr;
  int32_t const savedLimit = s.if_limit;
  int32_t const savedIf = s.cur_if;
  int32_t const savedLine = s.if_line;
  while (record.if_stack != s.cond_ptr && s.cond_ptr != null) {
    print_nl(BuiltinString{kStrWarningEndOfFileWhen});
    print_cmd_chr(if_test, s.cur_if);
    if (s.if_limit == fi_code) {
      print_esc(BuiltinString{kStrElse});
    }
    if (s.if_line != 0) {
      print(BuiltinString{kStrEnteredOnLine});
      print_int(s.if_line);
    }
    print(BuiltinString{kStrIsIncomplete});
    s.if_line = if_line_field(s.cond_ptr);
    s.cur_if = subtype(s.cond_ptr);
    s.if_limit = type(s.cond_ptr);
    s.cond_ptr = link(s.cond_ptr);
  }
  s.cond_ptr = savedCond;
  s.if_limit = savedLimit;
  s.cur_if = savedIf;
  s.if_line = savedLine;
  print_ln();
  if (tracing_nesting() > 1) {
    show_context();
  }
  if (s.history == spotless) {
    s.history = warning_issued;
  }
}

} // namespace hxt
