// HXTexCore's conversions of values into tokens: str_toks, \the with e-TeX's \unexpanded and
// \detokenize (the_toks, ins_the_toks), and the convert command (conv_toks) with the host's
// dynamic convert commands.
//
// Runs on the job's thread only. Every text is printed into the string pool (selector
// new_string) and taken off again by str_toks, so the pool ends where it began.
#include "tex/host/HXTexCore.h"

#include <vector>

#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/host/ExpandingCommand.h"

namespace hxt {

int32_t HXTexCore::str_toks(int32_t b) {
  str_room(1);
  StringPool& pool = stringPool();
  int32_t p = temp_head;
  link(p) = null;
  int32_t const end = pool.pool_ptr;
  for (int32_t k = b; k < end; ++k) {
    int32_t t = static_cast<int32_t>(pool.poolCharacter(k));
    t = t == ' ' ? space_token : other_token + t;
    int32_t q;
    fast_get_avail(q);
    link(p) = q;
    info(q) = t;
    p = q;
  }
  pool.pool_ptr = b;
  return p;
}

int32_t HXTexCore::the_toks() {
  ntexstate& s = st();
  if (s.cur_cmd == the && s.cur_chr == expanded_code) {
    // \expanded: the braced text expanded as \edef expands a body (protected macros stay,
    // a parameter character is kept as it is), without disturbing a list being scanned around it.
    int32_t const savedStatus = s.scanner_status;
    int32_t const savedWarning = s.warning_index;
    int32_t const savedDefRef = s.def_ref;
    int32_t const tail = scan_toks(false, true);
    int32_t const head = s.def_ref;
    int32_t const first = link(head);
    free_avail(head);
    s.scanner_status = savedStatus;
    s.warning_index = savedWarning;
    s.def_ref = savedDefRef;
    link(temp_head) = first;
    return first == null ? temp_head : tail;
  }
  if ((s.cur_chr & 1) != 0) {
    // \unexpanded gives the text as absorbed; \detokenize (and \showtokens) its printed form.
    int32_t const c = s.cur_chr;
    scan_general_text();
    if (c == unexpanded_code) {
      return s.cur_val;
    }
    int32_t const oldSetting = s.selector;
    s.selector = new_string;
    int32_t const b = pool_ptr();
    int32_t const p = get_avail();
    link(p) = link(temp_head);
    token_show(p);
    flush_list(p);
    s.selector = oldSetting;
    return str_toks(b);
  }

  get_x_token();
  scan_something_internal(tok_val, false);
  if (s.cur_val_level >= ident_val) {
    int32_t p = temp_head;
    link(p) = null;
    auto store = [&](int32_t t) {
      int32_t const q = get_avail();
      link(p) = q;
      info(q) = t;
      p = q;
    };
    if (s.cur_val_level == ident_val) {
      store(cs_token_flag + s.cur_val);
    } else if (s.cur_val != null) {
      // A copy without the reference count: the register keeps its own list.
      for (int32_t r = link(s.cur_val); r != null; r = link(r)) {
        store(info(r));
      }
    }
    return p;
  }

  int32_t const oldSetting = s.selector;
  s.selector = new_string;
  int32_t const b = pool_ptr();
  switch (s.cur_val_level) {
  case int_val:
    print_int(s.cur_val);
    break;
  case dimen_val:
    print_scaled(s.cur_val);
    print(BuiltinString{kStrPt});
    break;
  case glue_val:
    print_spec(s.cur_val, builtin(BuiltinString{kStrPt}));
    delete_glue_ref(s.cur_val);
    break;
  case mu_val:
    print_spec(s.cur_val, builtin(BuiltinString{kStrMu}));
    delete_glue_ref(s.cur_val);
    break;
  default:
    break;
  }
  s.selector = oldSetting;
  return str_toks(b);
}

void HXTexCore::ins_the_toks() {
  link(garbage) = the_toks();
  ins_list(link(temp_head));
}

hxc::String HXTexCore::runDynamicConvertCommand(int32_t c) {
  ntexstate& s = st();
  std::shared_ptr<ExpandingCommand> const command = _convertCommandsByCode.at(c);
  if (!command) {
    return {}; // an empty slot of the map expands to nothing and reads no argument
  }
  int32_t const saveScannerStatus = s.scanner_status;
  int32_t const saveWarningIndex = s.warning_index;
  int32_t const saveDefRef = s.def_ref;

  // A string may be under construction (a file name being scanned, say). It is set aside
  // rather than closed and reopened: the arguments' expansion may make strings of its own (a
  // new \csname), and reopening by number would then take one of those instead, so the string
  // is taken off the pool here and put back on top of whatever the pool holds afterwards.
  StringPool const& pool = stringPool();
  int32_t const openStart = stringStartPointer(str_ptr());
  std::vector<uint32_t> openString;
  for (int32_t k = openStart; k < pool_ptr(); ++k) {
    openString.push_back(pool.poolCharacter(k));
  }
  pool_ptr() = openStart;

  std::vector<hxc::String> arguments;
  int32_t const count = command->numberOfArguments();
  for (int32_t i = 0; i < count; ++i) {
    (void)scan_toks(false, true);
    int32_t const t = tokens_to_string(s.def_ref);
    arguments.push_back(charactersOfPoolText(getStringPoolString(t)));
    delete_token_ref(s.def_ref);
    flush_string();
  }
  hxc::String result = command->execute(arguments);

  s.def_ref = saveDefRef;
  s.warning_index = saveWarningIndex;
  s.scanner_status = saveScannerStatus;

  str_room(static_cast<int32_t>(openString.size()));
  for (uint32_t const ch : openString) {
    append_char(ch);
  }
  return result;
}

void HXTexCore::conv_toks() {
  ntexstate& s = st();
  int32_t const c = s.cur_chr;
  bool const dynamic = _convertCommandsByCode.count(c) != 0;
  hxc::String dynamicResult;
  if (dynamic) {
    dynamicResult = runDynamicConvertCommand(c);
  } else {
    switch (c) {
    case number_code:
    case roman_numeral_code:
      scan_int();
      break;
    case string_code:
    case meaning_code: {
      int32_t const saveScannerStatus = s.scanner_status;
      s.scanner_status = normal;
      get_token();
      s.scanner_status = saveScannerStatus;
      break;
    }
    case font_name_code:
      scan_font_ident();
      break;
    case job_name_code:
      if (s.job_name == 0) {
        open_log_file();
      }
      break;
    default:
      break;
    }
  }

  int32_t const oldSetting = s.selector;
  s.selector = new_string;
  int32_t const b = pool_ptr();
  if (dynamic) {
    printConvertResult(dynamicResult);
  } else {
    switch (c) {
    case number_code:
      print_int(s.cur_val);
      break;
    case roman_numeral_code:
      print_roman_int(s.cur_val);
      break;
    case string_code:
      if (s.cur_cs != 0) {
        sprint_cs(s.cur_cs);
      } else {
        print_char(s.cur_chr);
      }
      break;
    case meaning_code:
      print_meaning();
      break;
    case font_name_code: {
      int32_t const f = s.cur_val;
      if (f >= 0 && static_cast<size_t>(f) < _state->fontStack.size()) {
        TexFontRecord const& record = _state->fontStack[static_cast<size_t>(f)];
        if ((record.native_flags & kNativeFontFlag) != 0) {
          // The whole specification, quoted, so that \font takes it back as it stands (blanks
          // and all): the font selection scheme loads fonts again by their \fontname.
          print_char('"');
          print(record.font_area);
          print(record.font_name);
          print(record.font_ext);
          print_char('"');
        } else {
          print(record.font_name);
        }
        if (record.font_size != record.font_dsize) {
          print(BuiltinString{kStrSpAtSp});
          print_scaled(record.font_size);
          print(BuiltinString{kStrPt});
        }
      }
      break;
    }
    case eTeX_revision_code:
      print_char('.');
      print_char('6');
      break;
    case job_name_code:
      print(s.job_name);
      break;
    default:
      break;
    }
  }
  s.selector = oldSetting;
  link(garbage) = str_toks(b);
  ins_list(link(temp_head));
}

void HXTexCore::printConvertResult(hxc::String const& text) {
  if (_unicodeMode) {
    printString(text);
    return;
  }
  // An 8-bit engine has no token for a code above 255: such characters go as their UTF-8
  // bytes, as paths do in this mode.
  for (uint64_t i = 0; i < text.length(); ++i) {
    auto const cp = static_cast<uint32_t>(text.at(i));
    if (cp < 0x100) {
      print_char(static_cast<int32_t>(cp));
    } else if (cp < 0x800) {
      print_char(static_cast<int32_t>(0xC0 | (cp >> 6)));
      print_char(static_cast<int32_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      print_char(static_cast<int32_t>(0xE0 | (cp >> 12)));
      print_char(static_cast<int32_t>(0x80 | ((cp >> 6) & 0x3F)));
      print_char(static_cast<int32_t>(0x80 | (cp & 0x3F)));
    } else {
      print_char(static_cast<int32_t>(0xF0 | (cp >> 18)));
      print_char(static_cast<int32_t>(0x80 | ((cp >> 12) & 0x3F)));
      print_char(static_cast<int32_t>(0x80 | ((cp >> 6) & 0x3F)));
      print_char(static_cast<int32_t>(0x80 | (cp & 0x3F)));
    }
  }
}

} // namespace hxt
