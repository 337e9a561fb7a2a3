// HXTexCore's macro_call: matching a macro's parameter text against the input, collecting its
// arguments and starting its body, with the guard against definitions that call themselves.
//
// Runs on the job's thread only. The parameter stack (TexMutableState::param_stack) grows on
// demand up to param_size entries and never shrinks.
#include "tex/host/HXTexCore.h"

#include "tex/engine/generated/BuiltinStrings.h"

namespace hxt {

namespace {

// Whether t ends or separates arguments in a parameter text: a match token (any parameter
// character, codes above 255 included) or end_match.
bool isMatchOrEnd(int32_t t) {
  return t >= match_token && t <= end_match_token;
}

} // namespace

void HXTexCore::stopSelfCallingMacro() {
  // tex itself expands such a macro for ever. The stop is written as TeX writes an error, so
  // that whoever reads the log finds it; the context shows the macro and its replacement text.
  normalize_selector();
  print_err(BuiltinString{kStrEmpty});
  printString(hxc::String("Infinite loop detected in definition"));
  help0();
  succumb();
}

void HXTexCore::macro_call() {
  int32_t const saveScannerStatus = st().scanner_status;
  int32_t const saveWarningIndex = st().warning_index;
  st().warning_index = st().cur_cs;
  int32_t const refCount = st().cur_chr;
  // Expansion alone can go on for ever without coming back to main control: the run's stop
  // request and its bound on stalled steps reach it here.
  if (stopRequested()) {
    hxtexExit(1);
  }
  countStallStep();

  // A macro that calls itself from the end of its own body, with nothing but letters and
  // other characters before, would go on forever without reading input: stop there.
  if (!checkNewTokenList(refCount, st().cur_cs)) {
    stopSelfCallingMacro();
  }

  if (tracing_macros() > 0) {
    begin_diagnostic();
    print_ln();
    print_cs(st().warning_index);
    token_show(refCount);
    end_diagnostic(false);
  }

  int32_t r = link(refCount);
  int32_t n = 0;
  if (info(r) == protected_token) {
    r = link(r);
  }
  bool fed = true;
  if (info(r) != end_match_token) {
    fed = macroCallScanArguments(r, n);
  }
  if (fed) {
    macroCallFeedBody(refCount, r, n);
  }
  st().scanner_status = saveScannerStatus;
  st().warning_index = saveWarningIndex;
}

bool HXTexCore::macroCallScanArguments(int32_t& r, int32_t& n) {
  st().scanner_status = matching;
  st().long_state = eq_type(st().cur_cs);
  if (st().long_state >= outer_call) {
    st().long_state -= 2;
  }
  do {
    link(temp_head) = 0;
    int32_t s = 0;
    int32_t p = temp_head;
    int32_t m = 0;
    int32_t matchChr = 0;
    int32_t rbracePtr = 0;
    if (unpackMatchCode(info(r), matchChr)) {
      s = link(r);
      r = s;
    }
    if (!macroCallScanOne(r, s, p, m, n, rbracePtr)) {
      return false;
    }
    if (s != 0) {
      // An argument that is exactly one group loses its outer braces.
      if (m == 1 && info(p) < right_brace_limit && p != temp_head) {
        link(rbracePtr) = 0;
        free_avail(p);
        p = link(temp_head);
        st().pstack[n] = link(p);
        free_avail(p);
      } else {
        st().pstack[n] = link(temp_head);
      }
      ++n;
      if (tracing_macros() > 0) {
        begin_diagnostic();
        print_nl(matchChr);
        print_int(n);
        print(BuiltinString{kStrParameterArrow});
        show_token_list(st().pstack[n - 1], 0, 1000);
        end_diagnostic(false);
      }
    }
  } while (info(r) != end_match_token);
  return true;
}

bool HXTexCore::unpackMatchCode(int32_t t, int32_t& matchChr) const {
  if (t >= match_token && t < end_match_token) {
    matchChr = t - match_token;
    return true;
  }
  return false;
}

bool HXTexCore::macroCallScanOne(int32_t& r, int32_t s, int32_t& p, int32_t& m, int32_t n,
                                 int32_t& rbracePtr) {
  auto store = [this, &p](int32_t t) {
    int32_t const q = get_avail();
    link(p) = q;
    info(q) = t;
    p = q;
  };
  for (;;) {
    get_token();
    if (st().cur_tok == info(r)) {
      r = link(r);
      if (isMatchOrEnd(info(r))) {
        if (st().cur_tok < left_brace_limit) {
          --st().align_state;
        }
        return true;
      }
      continue;
    }
    if (s != r) {
      if (s == 0) {
        print_err(BuiltinString{kStrUseOf});
        sprint_cs(st().warning_index);
        print(BuiltinString{kStrDoesnTMatchItsDefinition});
        help4(BuiltinString{kStrIfYouSayEGDefA1Then},
              BuiltinString{kStrPut1AfterASinceControlSequenceNames},
              BuiltinString{kStrMadeUpOfLettersOnlyTheMacroHere},
              BuiltinString{kStrFollowedByTheRequiredStuffSoIM});
        error();
        return false;
      }
      if (macroCallBackUpPartialMatch(r, s, p, m)) {
        continue;
      }
    }
    if (st().cur_tok == st().par_token && st().long_state != long_call) {
      macroCallAbandon(n, 0);
      return false;
    }
    if (st().cur_tok < right_brace_limit) {
      if (st().cur_tok < left_brace_limit) {
        if (!macroCallCollectGroup(p, n, rbracePtr)) {
          return false;
        }
      } else {
        back_input();
        print_err(BuiltinString{kStrArgumentOf});
        sprint_cs(st().warning_index);
        print(BuiltinString{kStrHasAnExtra});
        help6(BuiltinString{kStrIVeRunAcrossAThatDoesnT},
              BuiltinString{kStrForExampleDefA1AndAWould},
              BuiltinString{kStrThisErrorIfYouSimplyProceedNowThe},
              BuiltinString{kStrIVeJustInsertedWillCauseMeTo},
              BuiltinString{kStrArgumentThatMightBeTheRootOfThe},
              BuiltinString{kStrYourWasSpuriousJustType2AndIt});
        ++st().align_state;
        st().long_state = call;
        st().cur_tok = st().par_token;
        ins_error();
        continue;
      }
    } else {
      // Blanks before an undelimited argument are skipped.
      if (st().cur_tok == space_token && isMatchOrEnd(info(r))) {
        continue;
      }
      store(st().cur_tok);
    }
    ++m;
    if (!isMatchOrEnd(info(r))) {
      continue;
    }
    return true;
  }
}

bool HXTexCore::macroCallBackUpPartialMatch(int32_t& r, int32_t s, int32_t& p, int32_t& m) {
  // The tokens matched so far of the delimiter (s up to r) did not lead to a full match: they
  // belong to the argument, except for a suffix of them that may still start the delimiter.
  int32_t t = s;
  do {
    int32_t const q = get_avail();
    link(p) = q;
    info(q) = info(t);
    p = q;
    ++m;
    int32_t u = link(t);
    int32_t v = s;
    for (;;) {
      if (u == r) {
        if (st().cur_tok != info(v)) {
          break;
        }
        r = link(v);
        return true;
      }
      if (info(u) != info(v)) {
        break;
      }
      u = link(u);
      v = link(v);
    }
    t = link(t);
  } while (t != r);
  r = s;
  return false;
}

bool HXTexCore::macroCallCollectGroup(int32_t& p, int32_t n, int32_t& rbracePtr) {
  int32_t unbalance = 1;
  for (;;) {
    int32_t q = 0;
    fast_get_avail(q);
    link(p) = q;
    info(q) = st().cur_tok;
    p = q;
    if (state() == token_list && copyBalancedFromList<true, false>(p, unbalance)) {
      break;
    }
    get_token();
    if (st().cur_tok == st().par_token && st().long_state != long_call) {
      macroCallAbandon(n, unbalance);
      return false;
    }
    if (st().cur_tok < right_brace_limit) {
      if (st().cur_tok < left_brace_limit) {
        ++unbalance;
      } else {
        --unbalance;
        if (unbalance == 0) {
          break;
        }
      }
    }
  }
  rbracePtr = p;
  int32_t const q = get_avail();
  link(p) = q;
  info(q) = st().cur_tok;
  p = q;
  return true;
}

void HXTexCore::macroCallAbandon(int32_t n, int32_t unbalance) {
  if (st().long_state == call) {
    runaway();
    print_err(BuiltinString{kStrParagraphEndedBefore});
    sprint_cs(st().warning_index);
    print(BuiltinString{kStrWasComplete});
    help3(BuiltinString{kStrISuspectYouVeForgottenACausingMe},
          BuiltinString{kStrControlSequenceToTooMuchTextHowCan},
          BuiltinString{kStrMyPlanIsToForgetTheWholeThing});
    back_error();
  }
  st().pstack[n] = link(temp_head);
  // The left braces of the dropped argument were counted when they were read; take them back,
  // or a later & of an alignment would be read at the wrong brace level.
  st().align_state -= unbalance;
  for (int32_t m = 0; m <= n; ++m) {
    flush_list(st().pstack[m]);
  }
}

void HXTexCore::macroCallFeedBody(int32_t refCount, int32_t r, int32_t n) {
  while (state() == token_list && loc() == 0 && token_type() != v_template) {
    end_token_list();
  }
  // begin_token_list(refCount, macro), in place.
  push_input();
  state() = token_list;
  start() = refCount;
  index() = macro;
  add_token_ref(refCount);
  param_start() = st().param_ptr;
  name() = st().warning_index;
  loc() = link(r);
  if (n <= 0) {
    return;
  }
  int32_t const need = st().param_ptr + n;
  if (need > st().max_param_stack) {
    st().max_param_stack = need;
  }
  if (need > param_size) {
    overflow(BuiltinString{kStrParameterStackSize}, param_size);
  }
  std::vector<int32_t>& paramStack = _state->param_stack;
  if (paramStack.size() < static_cast<size_t>(need)) {
    paramStack.resize(static_cast<size_t>(need), 0);
  }
  for (int32_t m = 0; m < n; ++m) {
    paramStack[static_cast<size_t>(st().param_ptr + m)] = st().pstack[m];
  }
  st().param_ptr += n;
}

} // namespace hxt
