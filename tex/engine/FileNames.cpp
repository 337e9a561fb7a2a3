// HXTexCore's file names: scanning a name from the input into area, name and extension strings,
// packing them into the Unicode name the engine file system is asked for, the pool string of an
// opened file's name, and the report of a file that cannot be opened.
//
// Names may be written between double quotes and then hold blanks, or between braces, which
// also allow blanks and are expanded first; the extension begins at the last dot of the last
// path component. Runs on the run thread only.
#include <memory>
#include <vector>

#include "common/core/Encoding.h"
#include "common/core/String.h"
#include "common/core/Streams.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/SurrogatePairs.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/FileSystemProxyProvider.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"

namespace hxt {

namespace {

// The first string number that is a pool string in Unicode mode; below it the number is the
// character itself.
constexpr int32_t kUnicodeFirstPoolString = 65535;

} // namespace

void HXTexCore::begin_name() {
  ntexstate& s = st();
  s.area_delimiter = 0;
  s.ext_delimiter = 0;
  s.quoted_filename = false;
}

bool HXTexCore::more_name(int32_t c) {
  ntexstate& s = st();
  if (c == ' ' && !s.quoted_filename) {
    return false;
  }
  if (c == '"') {
    s.quoted_filename = !s.quoted_filename;
    return true;
  }
  str_room(1);
  append_char(static_cast<uint32_t>(c));
  if (c == '/') {
    s.area_delimiter = cur_length();
    s.ext_delimiter = 0;
  } else if (c == '.') {
    // Every dot moves the extension's start, so "archive.tar.gz" ends in ".gz".
    s.ext_delimiter = cur_length();
  }
  return true;
}

void HXTexCore::end_name() {
  ntexstate& s = st();
  // The name is cut into up to three strings by hand below, so str_start needs room for them
  // before the first is closed.
  stringPool().ensureAllocatedString(3);
  int32_t const base = stringStartPointer(str_ptr());
  if (s.area_delimiter == 0) {
    s.cur_area = builtin(BuiltinString{kStrEmpty});
  } else {
    s.cur_area = str_ptr();
    stringStartPointer(str_ptr() + 1) = base + s.area_delimiter;
    ++str_ptr();
  }
  if (s.ext_delimiter == 0) {
    s.cur_ext = builtin(BuiltinString{kStrEmpty});
    s.cur_name = make_string();
  } else {
    s.cur_name = str_ptr();
    stringStartPointer(str_ptr() + 1) = base + s.ext_delimiter - 1;
    ++str_ptr();
    s.cur_ext = make_string();
  }
}

void HXTexCore::scanFileName() {
  ntexstate& s = st();
  s.name_in_progress = true;
  begin_name();
  do {
    get_x_token();
  } while (s.cur_cmd == spacer);
  if (s.cur_cmd == left_brace) {
    back_input();
    scanBracedFileName();
    end_name();
    s.name_in_progress = false;
    return;
  }
  while (true) {
    if (s.cur_cmd > other_char || s.cur_chr > largestLegalCharacterCode()) {
      back_input();
      break;
    }
    if (!more_name(s.cur_chr)) {
      break; // the blank that ends the name is consumed
    }
    get_x_token();
  }
  end_name();
  s.name_in_progress = false;
}

void HXTexCore::scanBracedFileName() {
  ntexstate& s = st();
  // \input may be expanded inside a definition being scanned: its list stays as it was.
  int32_t const savedStatus = s.scanner_status;
  int32_t const savedWarning = s.warning_index;
  int32_t const savedDefRef = s.def_ref;
  static_cast<void>(scan_toks(false, true));
  int32_t const list = s.def_ref;
  s.scanner_status = savedStatus;
  s.warning_index = savedWarning;
  s.def_ref = savedDefRef;

  // The printed form of the list goes into the pool where the name is being built, then back
  // through the name's rules, so that the area and extension are found as for any name.
  int32_t const base = pool_ptr();
  int32_t const oldSetting = s.selector;
  s.selector = new_string;
  token_show(list);
  s.selector = oldSetting;
  flush_list(list);
  StringPool const& pool = stringPool();
  std::vector<uint32_t> printed;
  printed.reserve(static_cast<size_t>(pool_ptr() - base));
  for (int32_t j = base; j < pool_ptr(); ++j) {
    printed.push_back(pool.poolCharacter(j));
  }
  pool_ptr() = base;
  s.quoted_filename = true; // a blank is part of the name
  for (uint32_t c : printed) {
    if (c != '"') {
      static_cast<void>(more_name(static_cast<int32_t>(c)));
    }
  }
  s.quoted_filename = false;
}

void HXTexCore::pack_file_name(int32_t n, int32_t a, int32_t e) {
  std::vector<uint32_t> codes;
  auto const gather = [&](int32_t string) {
    if (_unicodeMode && string >= 0 && string < kUnicodeFirstPoolString) {
      codes.push_back(static_cast<uint32_t>(string));
      return;
    }
    int32_t const lowest = _unicodeMode ? kUnicodeFirstPoolString : 0;
    if (string < lowest || string >= str_ptr()) {
      return; // no string has that number: reading its bounds would leave the arrays
    }
    StringPool const& pool = stringPool();
    int32_t const end = stringStartPointer(string + 1);
    for (int32_t j = stringStartPointer(string); j < end; ++j) {
      codes.push_back(pool.poolCharacter(j));
    }
  };
  gather(a);
  gather(n);
  gather(e);

  _nameOfFile = hxc::String();
  _nameOfFileIsLatin1Bytes = false;
  if (_unicodeMode) {
    // A character above U+FFFF stands in the pool as its surrogate pair: the name holds it as
    // the one character again.
    std::u32string const characters = charactersOfCodeUnits(codes.data(), codes.size());
    _nameOfFile.loadStorageFromUTF32(characters.data(), characters.size());
    return;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(codes.size());
  for (uint32_t c : codes) {
    bytes.push_back(static_cast<uint8_t>(c & 0xff));
  }
  // Decoded with validation: the encoding reader's UTF-8 step takes any byte after a lead byte
  // as its continuation, so a Latin-1 name such as "caf\xE9.tex" would turn into other letters
  // instead of failing over.
  auto [decodedName, decoded] = hxc::String::stringFromBytesWithEncoding(bytes.data(), bytes.size(),
                                                                         hxc::Encoding::UTF8);
  if (decoded) {
    _nameOfFile = decodedName;
  } else {
    hxc::cerr << "pack_file_name() was not able to interpret file name as utf8, failing over to latin 1"
              << std::endl;
    for (uint32_t c : codes) {
      _nameOfFile.appendCharacter(static_cast<char32_t>(c & 0xff));
    }
    _nameOfFileIsLatin1Bytes = true;
  }
}

void HXTexCore::pack_cur_name() {
  pack_file_name(st().cur_name, st().cur_area, st().cur_ext);
}

void HXTexCore::pack_job_name(int32_t s) {
  ntexstate& state = st();
  state.cur_area = builtin(BuiltinString{kStrEmpty});
  state.cur_ext = s;
  state.cur_name = state.job_name;
  pack_cur_name();
}

int32_t HXTexCore::make_name_string() {
  hxc::String name = _fullNameOfFile;
  // "./x.tex" and "x.tex" name the same file and must give the same string.
  if (name.hasPrefix(hxc::String("./"))) {
    name = name.substringFromIndex(2);
  }
  // A name whose bytes were not UTF-8 is named by those bytes, as pdfTeX names it.
  if (_fullNameOfFileIsLatin1Bytes && !_unicodeMode) {
    return insertStringIntoStringPool(name, hxc::Encoding::ISOLatin1);
  }
  return insertPathStringIntoStringPool(name);
}

void HXTexCore::prompt_file_name(BuiltinString s, BuiltinString e) {
  ntexstate& state = st();
  bool const input = s.number8 == kStrInputFileName;
  if (input && _readRefusal != EReadRefusal::None) {
    // The file is there; the read rule refuses it, and the report says so, not "can't find".
    reportReadRefusal();
    print_char('.');
  } else {
    print_err(input ? BuiltinString{kStrICanTFindFile} : BuiltinString{kStrICanTWriteOnFile});
    print_file_name(state.cur_name, state.cur_area, state.cur_ext);
    print(BuiltinString{kStrQuoteFullStop});
  }
  if (e.number8 == kStrTexExtension) {
    show_context();
  }
  print_nl(BuiltinString{kStrPleaseTypeAnother});
  print(s);
  if (state.interaction < scroll_mode) {
    fatal_error(BuiltinString{kStrJobAbortedFileErrorInNonstopMode});
  }
  clear_terminal();
  // The name typed at the terminal (without a terminal the run ends here: "End of file on the
  // terminal!").
  prompt_input(BuiltinString{kStrColonSp});
  LineInput& typed = *_lineInput;
  begin_name();
  int32_t k = typed.first;
  while (k < typed.last && typed.buffer[static_cast<size_t>(k)] == ' ') {
    ++k;
  }
  while (k < typed.last && more_name(typed.buffer[static_cast<size_t>(k)])) {
    ++k;
  }
  end_name();
  if (length(state.cur_ext) == 0) {
    state.cur_ext = builtin(e);
  }
  pack_cur_name();
}

} // namespace hxt
