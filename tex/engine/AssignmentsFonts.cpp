// HXTexCore's assignments that touch fonts (\font, \fontdimen, \hyphenchar, \skewchar), the
// interaction mode, the case change of \uppercase and \lowercase, and the small checks of the
// assignment commands.
//
// Threads: used only by the thread that runs the engine's job.
#include <algorithm>

#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

namespace {

constexpr int32_t kTenPoints = 10 * 65536;
constexpr int32_t kLargestAtSize = 01000000000; // 2048pt, excluded

} // namespace

void HXTexCore::new_font(int32_t a) {
  ntexstate& s = st();
  if (s.job_name == 0) {
    // Open the log first, so that the job is not named after the font.
    open_log_file();
  }
  get_r_token();
  int32_t const u = s.cur_cs;
  int32_t t = 0; // the identifier's text
  if (u >= hash_base) {
    t = text(u);
  } else if (u >= single_base) {
    t = u == null_cs ? builtin(BuiltinString{kStrFONT}) : u - single_base;
  } else {
    int32_t const oldSetting = s.selector;
    s.selector = new_string;
    print(BuiltinString{kStrFONT});
    print(u - active_base);
    s.selector = oldSetting;
    str_room(1);
    t = make_string();
  }
  pdefine(a, u, set_font, null_font);
  scan_optional_equals();
  scanFileName();

  // The size; the name scanned above must not change meanwhile.
  s.name_in_progress = true;
  int32_t size = -1000;
  if (scan_keyword(BuiltinString{kStrAt})) {
    scan_normal_dimen();
    size = s.cur_val;
    if (size <= 0 || size >= kLargestAtSize) {
      print_err(BuiltinString{kStrImproperAtSize});
      print_scaled(size);
      print(BuiltinString{kStrPtReplacedBy10pt});
      help2(BuiltinString{kStrICanOnlyHandleFontsAtPositiveSizes},
            BuiltinString{kStrLessThan2048ptSoIVeChangedWhat});
      error();
      size = kTenPoints;
    }
  } else if (scan_keyword(BuiltinString{kStrScaled})) {
    scan_int();
    size = -s.cur_val;
    if (s.cur_val <= 0 || s.cur_val > 32768) {
      print_err(BuiltinString{kStrIllegalMagnificationHasBeenChangedTo1000});
      help1(BuiltinString{kStrTheMagnificationRatioMustBeBetween1And});
      int_error(s.cur_val);
      size = -1000;
    }
  }
  s.name_in_progress = false;

  // A font with this name, area and size already loaded is used again.
  int32_t f = null_font;
  bool found = false;
  int32_t const flushableString = str_ptr() - 1;
  std::vector<TexFontRecord>& fonts = _state->fontStack;
  for (int32_t k = null_font + 1; k <= s.font_ptr && static_cast<size_t>(k) < fonts.size(); ++k) {
    TexFontRecord const& record = fonts[static_cast<size_t>(k)];
    if (!str_eq_str(record.font_name, s.cur_name) || !str_eq_str(record.font_area, s.cur_area)) {
      continue;
    }
    // A native font's specification goes on after the dot: "[a.otf]" is not "[a.ttf]", nor
    // "[a.otf]:mapping=tex-text;".
    if ((record.native_flags & kNativeFontFlag) != 0 && !str_eq_str(record.font_ext, s.cur_ext)) {
      continue;
    }
    if (s.cur_name == flushableString) {
      flush_string();
      s.cur_name = record.font_name;
    }
    if (size > 0 ? size == record.font_size
                 : record.font_size == xn_over_d(record.font_dsize, -size, 1000)) {
      f = k;
      found = true;
      break;
    }
  }
  if (!found) {
    f = readFontInfo(u, s.cur_name, s.cur_area, size);
  }
  pdefine(a, u, set_font, f);
  eqtb(font_id_base + f) = eqtb(u);
  font_id_text(f) = t;
}

bool HXTexCore::check_font_dimen(int32_t f, int32_t n) {
  std::shared_ptr<TypesetFont> const font =
      _typesetFontManager != nullptr ? _typesetFontManager->fontWithTexIndex(f) : nullptr;
  if (font == nullptr) {
    // The font manager has already said why on the error stream; there is nothing to read.
    return false;
  }
  if (n > 0 && n <= font->numberOfParameters()) {
    return true;
  }
  // Only the newest font's parameters may grow, as TeX's font memory grows only at its end;
  // past a limit of its own the table does not grow either.
  if (n > 0 && f == st().font_ptr && font->setParameter(static_cast<uint64_t>(n), 0)) {
    return true;
  }
  print_err(BuiltinString{kStrFontSp});
  print_esc(font_id_text(f));
  print(BuiltinString{kStrHasOnly});
  print_int(static_cast<int32_t>(std::max<int64_t>(font->numberOfParameters(), 0)));
  print(BuiltinString{kStrFontdimenParameters});
  help2(BuiltinString{kStrToIncreaseTheNumberOfFontParametersYou},
        BuiltinString{kStrUseFontdimenImmediatelyAfterTheFontIsLoaded});
  error();
  return false;
}

void HXTexCore::assignFontDimen() {
  ntexstate& s = st();
  int32_t const f = find_font_dimen(true);
  int32_t const n = s.cur_val;
  scan_optional_equals();
  scan_normal_dimen();
  if (n > 0) {
    (void)hxtexSetFontParameter(f, n, s.cur_val);
  }
}

void HXTexCore::assignFontInt() {
  ntexstate& s = st();
  int32_t const n = s.cur_chr;
  scan_font_ident();
  int32_t const f = s.cur_val;
  scan_optional_equals();
  scan_int();
  std::vector<TexFontRecord>& fonts = _state->fontStack;
  if (f < 0 || static_cast<size_t>(f) >= fonts.size()) {
    return;
  }
  if (n == 0) {
    fonts[static_cast<size_t>(f)].hyphen_char = s.cur_val;
  } else {
    fonts[static_cast<size_t>(f)].skew_char = s.cur_val;
  }
}

void HXTexCore::new_interaction() {
  ntexstate& s = st();
  print_ln();
  s.interaction = s.cur_chr;
  s.selector = s.interaction == batch_mode ? no_print : term_only;
  if (s.log_opened) {
    s.selector += 2;
  }
}

void HXTexCore::shift_case() {
  ntexstate& s = st();
  int32_t const b = s.cur_chr;
  static_cast<void>(scan_toks(false, false));
  for (int32_t p = link(s.def_ref); p != null; p = link(p)) {
    int32_t const t = info(p);
    // Character tokens and active characters change; other control sequences do not.
    if (t < cs_token_flag + single_base) {
      int32_t const c = t & kTokenCharacterMask;
      if (c <= largestLegalCharacterCode() && equiv(b + c) != 0) {
        info(p) = t - c + equiv(b + c);
      }
    }
  }
  back_list(link(s.def_ref));
  free_avail(s.def_ref);
}

bool HXTexCore::privileged() {
  if (mode() > 0) {
    return true;
  }
  report_illegal_case();
  return false;
}

bool HXTexCore::eTeX_enabled(bool b, quarterword j, int32_t k) {
  if (!b) {
    print_err(BuiltinString{kStrImproper});
    print_cmd_chr(j, k);
    help1(BuiltinString{kStrSorryThisOptionalETeXFeatureHasBeen});
    error();
  }
  return b;
}

} // namespace hxt
