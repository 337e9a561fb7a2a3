// hxt::HXTexCore's extension commands and the whatsit nodes they build: \openout, \write and
// \closeout make nodes that are performed when their box is shipped out, or at once after
// \immediate; \special keeps its expanded text for ship-out, where special_out hands it to the
// special interpreter; native-font words are drawn as word nodes; \setlanguage records a
// language change in a paragraph. Files opened by \openout are written through the engine's
// file system (its write layer), never directly to the disk.
//
// Runs on the run thread only.
#include <optional>
#include <ostream>
#include <vector>

#include "common/core/Streams.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/fonts/TypesetFont.h"
#include "tex/fonts/TypesetFontIdentifier.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexUnits.h"
#include "tex/nodes/BoxCreator.h"

namespace hxt {

namespace {

// A hyphenation minimum kept within 1..63.
int32_t normalisedHyphenMin(int32_t h) {
  return h <= 0 ? 1 : (h >= 63 ? 63 : h);
}

// The streams of \write that are not files: 16 the terminal and the log, 17 the log alone.
constexpr int32_t kWhatsitTerminalStream = 16;
constexpr int32_t kLogStream = 17;

} // namespace

void HXTexCore::new_write_whatsit(int32_t w) {
  ntexstate& s = st();
  (void)new_whatsit(s.cur_chr, w);
  if (w != write_node_size) {
    scan_four_bit_int();
  } else {
    scan_int();
    if (s.cur_val < 0) {
      s.cur_val = kLogStream;
    } else if (s.cur_val > 15) {
      s.cur_val = kWhatsitTerminalStream;
    }
  }
  write_stream(tail()) = s.cur_val;
}

void HXTexCore::do_extension() {
  ntexstate& s = st();
  switch (s.cur_chr) {
  case open_node:
    new_write_whatsit(open_node_size);
    scan_optional_equals();
    scanFileName();
    open_name(tail()) = s.cur_name;
    open_area(tail()) = s.cur_area;
    open_ext(tail()) = s.cur_ext;
    break;
  case write_node: {
    // The runaway report of an unfinished text names \write.
    int32_t const k = s.cur_cs;
    new_write_whatsit(write_node_size);
    s.cur_cs = k;
    (void)scan_toks(false, false);
    write_tokens(tail()) = s.def_ref;
    break;
  }
  case close_node:
    new_write_whatsit(write_node_size);
    write_tokens(tail()) = null;
    break;
  case special_node:
    (void)new_whatsit(special_node, write_node_size);
    write_stream(tail()) = null;
    (void)scan_toks(false, true);
    write_tokens(tail()) = s.def_ref;
    break;
  case immediate_code:
    get_x_token();
    if (s.cur_cmd == extension && s.cur_chr <= close_node) {
      int32_t const p = tail();
      do_extension();
      out_what(tail(), null);
      flush_node_list(tail());
      tail() = p;
      link(p) = null;
    } else {
      back_input();
    }
    break;
  case set_language_code:
    if (abs(mode()) != hmode) {
      report_illegal_case();
    } else {
      (void)new_whatsit(language_node, small_node_size);
      scan_int();
      clang() = s.cur_val <= 0 || s.cur_val > 255 ? 0 : s.cur_val;
      what_lang(tail()) = clang();
      what_lhm(tail()) = static_cast<quarterword>(normalisedHyphenMin(left_hyphen_min()));
      what_rhm(tail()) = static_cast<quarterword>(normalisedHyphenMin(right_hyphen_min()));
    }
    break;
  default:
    confusion(BuiltinString{kStrExt1});
  }
}

void HXTexCore::out_what(int32_t p, int32_t thisBox) {
  ntexstate& s = st();
  switch (subtype(p)) {
  case open_node:
  case write_node:
  case close_node: {
    if (s.doing_leaders) {
      break;
    }
    int32_t const j = write_stream(p);
    if (subtype(p) == write_node) {
      write_out(p);
      break;
    }
    if (s.write_open[j]) {
      a_close(s.write_file[j]);
    }
    if (subtype(p) == close_node) {
      s.write_open[j] = false;
    } else if (j < kWhatsitTerminalStream) {
      s.cur_name = open_name(p);
      s.cur_area = open_area(p);
      s.cur_ext = open_ext(p);
      if (length(s.cur_ext) == 0) {
        s.cur_ext = builtin(BuiltinString{kStrTexExtension});
      }
      pack_cur_name();
      // As tex: another name is asked for at the terminal, and in batch and nonstop
      // interaction, which have none, the run ends ("file error in nonstop mode").
      while (!a_open_out(s.write_file[j])) {
        prompt_file_name(BuiltinString{kStrOutputFileName}, BuiltinString{kStrTexExtension});
      }
      s.write_open[j] = true;
    }
    break;
  }
  case special_node:
    special_out(p, thisBox);
    break;
  case native_word_node:
    writeNativeCharactersToOutput(p);
    break;
  case language_node:
    break;
  default:
    confusion(BuiltinString{kStrExt4});
  }
}

void HXTexCore::write_out(int32_t p) {
  ntexstate& s = st();
  // Frame the text as "{" text "}" \endwrite, so that scan_toks reads it as one braced text
  // and an unbalanced text is noticed.
  int32_t q = get_avail();
  info(q) = right_brace_token + '}';
  int32_t const r = get_avail();
  link(q) = r;
  info(r) = end_write_token;
  ins_list(q);
  begin_token_list(write_tokens(p), write_text);
  q = get_avail();
  info(q) = left_brace_token + '{';
  ins_list(q);

  int32_t const oldMode = mode();
  mode() = 0;
  s.cur_cs = s.write_loc;
  (void)scan_toks(false, true);
  get_token();
  if (s.cur_tok != end_write_token) {
    print_err(BuiltinString{kStrUnbalancedWriteCommand});
    help2(BuiltinString{kStrOnThisPageThereSAWriteWith},
          BuiltinString{kStrICanTHandleThatVeryWellGood});
    error();
    do {
      get_token();
    } while (s.cur_tok != end_write_token);
  }
  mode() = oldMode;
  end_token_list();

  int32_t const oldSetting = s.selector;
  int32_t const j = write_stream(p);
  {
    // The line is printed a character at a time and written as one piece.
    FileOutputBatch const batch(*this);
    if (s.write_open[j]) {
      s.selector = j;
    } else {
      if (j == kLogStream && s.selector == term_and_log) {
        s.selector = log_only;
      }
      print_nl(BuiltinString{kStrEmpty});
    }
    token_show(s.def_ref);
    print_ln();
  }
  flush_list(s.def_ref);
  s.selector = oldSetting;
}

void HXTexCore::special_out(int32_t p, int32_t thisBox) {
  ntexstate& s = st();
  synch_h();
  synch_v();
  int32_t const oldSetting = s.selector;
  s.selector = new_string;
  show_token_list(link(write_tokens(p)), null, max_halfword - pool_ptr());
  s.selector = oldSetting;
  str_room(1);
  hxc::String const text = charactersOfPoolText(getStringPoolTopString());
  double const boxHeight = thisBox != null ? pdfFromDvi(height(thisBox)) : 0.0;
  uint64_t const characters = text.length();
  if (characters <= static_cast<uint64_t>(kLongestSpecial)) {
    // What the special raises belongs where its box was made (an image's \includegraphics),
    // not to the line at which the page happens to be shipped.
    struct SpecialOrigin {
      HXTexCore& core;
      SpecialOrigin(HXTexCore& c, int32_t box) : core(c) {
        core._specialOriginFileId = box != null ? core.syncFileId(box) : 0;
        core._specialOriginLine = box != null ? core.syncLineNumber(box) : 0;
      }
      ~SpecialOrigin() {
        core._specialOriginFileId = 0;
        core._specialOriginLine = 0;
      }
    } const origin(*this, thisBox);
    interpretSpecialString(text, boxHeight);
  } else {
    hxc::cerr << "Suspiciously large special string of " << characters << " chars, igoring it"
              << std::endl;
  }
  pool_ptr() = stringStartPointer(str_ptr());
}

void HXTexCore::writeNativeCharactersToOutput(int32_t p) {
  ntexstate& s = st();
  synch_h();
  synch_v();
  std::vector<char32_t> characters;
  int32_t const count = nativeWordNodeStringLength(p);
  characters.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) {
    characters.push_back(static_cast<char32_t>(nativeWordNodeChar(p, static_cast<unsigned long>(i))));
  }
  std::shared_ptr<TypesetFont> const font =
      _typesetFontManager ? _typesetFontManager->fontWithTexIndex(nativeWordNodeFontIndex(p)) : nullptr;
  if (!font) {
    // A native word is only made with a loaded font, so this is an inconsistency of the
    // engine; the word is left out (as a character of a missing font is) and the run goes on.
    hxc::cerr << "HXTexCore::writeNativeCharactersToOutput: Font not found" << std::endl;
  } else if (_outputFontManager && _boxCreator) {
    hxc::Size const size(pdfFromDvi(width(p)), pdfFromDvi(height(p)));
    TypesetFontIdentifier const& identifier = font->resolvedFontIdentifier();
    std::optional<hxc::Colour> colour;
    if (identifier.hasOverrideColour) {
      colour = identifier.overrideColour;
    }
    (void)_boxCreator->addCharacters(characters, size, font, *_outputFontManager, colour);
  }
  s.cur_h = shipSum(int64_t{s.cur_h} + width(p));
  s.dvi_h = s.cur_h;
}

} // namespace hxt
