// hxt::HXTexCore's main control loop: each turn services the stopping points and the abort
// request, then dispatches the current token by mode and command. The mode-independent
// commands are performed here, the list-building ones by mode in MainControlModes.cpp (math
// mode in MainControlMath.cpp).
//
// Runs on the run thread; the abort flag is the one value written by other threads.
#include <cstdlib>
#include <ostream>
#include <string>

#include "common/core/Data.h"
#include "common/core/Streams.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"
#include "tex/host/SavedState.h"
#include "tex/host/StoppingPointManager.h"
#include "tex/host/TexJob.h"
#include "tex/nodes/BoxCreator.h"

namespace hxt {

void HXTexCore::main_control() {
  bool const restored = _job != nullptr && _job->startingState() != nullptr;
  if (!restored) {
    if (equiv(every_job_loc) != null) {
      begin_token_list(equiv(every_job_loc), every_job_text);
    }
    get_x_token();
  }
  for (;;) {
    // A turn may be repeated for the token already in cur_cmd (\ignorespaces): the stopping
    // points and the abort request are looked at again before it is dispatched.
    handleStoppingPoints();
    if (stopRequested()) {
      hxtexExit(1);
    }
    countStallStep();
    if (tracing_commands() > 0) {
      show_cur_cmd_chr();
    }
    bool endOfRun = false;
    // Horizontal mode's characters and plain interword spaces, most of the commands of a page,
    // go straight to what dispatchListCommand would call for them.
    bool fetch;
    int32_t const cmd = st().cur_cmd;
    if (std::abs(mode()) == hmode && (cmd == letter || cmd == other_char || cmd == char_given)) {
      fetch = characterLoop();
    } else if (cmd == spacer && std::abs(mode()) == hmode && space_factor() == 1000) {
      append_normal_space();
      fetch = true;
    } else {
      fetch = dispatchCurrentCommand(endOfRun);
    }
    if (endOfRun) {
      _stoppedBeforeEnd = false;
      return;
    }
    if (fetch) {
      get_x_token();
    }
  }
}

bool HXTexCore::dispatchCurrentCommand(bool& endOfRun) {
  ntexstate& s = st();
  int32_t const cmd = s.cur_cmd;

  // The commands that act alike in every mode.
  switch (cmd) {
  case relax:
    return true;
  case right_brace:
    handle_right_brace();
    return true;
  case tab_mark:
  case car_ret:
    align_error();
    return true;
  case mac_param:
  case last_item:
    report_illegal_case();
    return true;
  case xray:
    show_whatever();
    return true;
  case no_align:
    no_align_error();
    return true;
  case ignore_spaces:
    do {
      get_x_token();
    } while (s.cur_cmd == spacer);
    return false;
  case after_assignment:
    get_token();
    s.after_token = s.cur_tok;
    return true;
  case after_group:
    get_token();
    save_for_after(s.cur_tok);
    return true;
  case case_shift:
    shift_case();
    return true;
  case message:
    issue_message();
    return true;
  case in_stream:
    open_or_close_in();
    return true;
  case begin_group:
    new_save_level(semi_simple_group);
    return true;
  case end_group:
    if (s.cur_group == semi_simple_group) {
      unsave();
    } else {
      off_save();
    }
    return true;
  case omit:
    omit_error();
    return true;
  case end_cs_name:
    cs_error();
    return true;
  case extension:
    do_extension();
    return true;
  default:
    break;
  }
  if (cmd > max_non_prefixed_command) {
    prefixed_command();
    return true;
  }
  return dispatchListCommand(endOfRun);
}

void HXTexCore::mainControlBuildPage() {
  build_page();
}

bool HXTexCore::its_all_over() {
  ntexstate& s = st();
  if (!privileged()) {
    return false;
  }
  if (page_head == s.page_tail && head() == tail() && s.dead_cycles == 0) {
    return true;
  }
  // \end is read again after the residue has been forced out by an empty box as wide as \hsize,
  // \vfill and an ejecting penalty (\hbox to\hsize{}\vfill\penalty-'10000000000).
  back_input();
  tailAppend(new_null_box());
  width(tail()) = hsize();
  tailAppend(new_glue(fill_glue));
  tailAppend(new_penalty(-010000000000));
  build_page();
  return false;
}

void HXTexCore::possibleStopPointReached(uint64_t line, StoppingPoint::Type type) {
  if (!_stopPointManager || _stopPointManager->noStoppingPoints()) {
    return;
  }
  ntexstate& s = st();
  int32_t id = file_id();
  for (int32_t k = s.input_ptr; id == 0 && k >= 0; --k) {
    if (static_cast<size_t>(k) < _state->input_stack.size()) {
      id = _state->input_stack[static_cast<size_t>(k)].file_id;
    }
  }
  if (id == 0) {
    return;
  }
  _stopPointManager->checkStopPoint(static_cast<uint32_t>(id), line, type);
}

void HXTexCore::handleStoppingPoints() {
  StoppingPointManager* const manager = _stopPointManager.get();
  if (manager == nullptr) {
    return;
  }
  if (manager->noStoppingPoints()) {
    // No position can be reached any more; the point of an earlier hit may still wait.
    if (manager->shouldServiceStopPoint()) {
      serviceStoppingPoint();
    }
    return;
  }
  // Before the first line of a file there is no zero-based line to report; reporting -1 as an
  // unsigned line would make every point of the file look passed.
  if (st().line >= 1) {
    possibleStopPointReached(static_cast<uint64_t>(st().line - 1), StoppingPoint::kLine);
  }
  if (_stopPointManager->shouldServiceStopPoint()) {
    serviceStoppingPoint();
  }
}

void HXTexCore::serviceStoppingPoint() {
  StoppingPoint const point = _stopPointManager->getNextStoppingPoint();
  if (point.takesSnapshot()) {
    std::shared_ptr<SavedState> saved = SavedState::getBlankState();
    saved->_logLength = _state->logLength;
    std::shared_ptr<hxc::BaseError<>> error;
    {
      SavedImageWriter writer(saved->_image);
      error = serialiseTo(writer);
      writer.finish();
    }
    if (error) {
      hxc::cerr << "Failed to serialise: " << error << std::endl;
      SavedState::recycleState(std::move(saved));
    } else {
      saved->_syncIds.clear();
      if (_boxCreator) {
        for (auto const& [id, path] : _boxCreator->allSyncIds()) {
          saved->_syncIds[static_cast<int32_t>(id)] = path;
        }
      }
      saved->_stoppingPoint = point;
      _savedStates[point] = saved;
    }
  }
  if (!point.endsRun()) {
    return;
  }
  _stoppedBeforeEnd = inputRemainsAfterStop();
  callExitWithAppropriateCode();
}

bool HXTexCore::inputRemainsAfterStop() {
  ntexstate& s = st();
  for (int32_t k = 0; k <= s.input_ptr; ++k) {
    if (static_cast<size_t>(k) < _state->input_stack.size() &&
        _state->input_stack[static_cast<size_t>(k)].file_id > 1) {
      return true;
    }
  }
  if (file_id() > 1) {
    return true;
  }
  if (s.in_open < 1 || !_lineInput || _state->inputFileStack.size() < 2) {
    return false;
  }
  TexFileHandle const mainFile = inputFileRecord(1).input_file;
  if (mainFile == 0) {
    return false;
  }
  LineInput& input = *_lineInput;
  while (input.cinput_ln(mainFile, true)) {
    for (int32_t k = input.first; k < input.last; ++k) {
      char32_t const c = static_cast<char32_t>(input.buffer[static_cast<size_t>(k)]);
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f' && c != 0x85 &&
          c != 0xA0 && c != 0x2028 && c != 0x2029) {
        return true;
      }
    }
  }
  return false;
}

} // namespace hxt
