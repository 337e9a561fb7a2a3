// hxt::HXTexCore's printing: the selector, strings and control sequences, direct file output
// through the file-system proxy, scratch texts and diagnostics. Numbers are in
// PrintingNumbers.cpp.
//
// Runs on the run thread only; the file-system proxy serialises its own file table.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "common/core/EncodingWriter.h"
#include "common/core/Streams.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/SurrogatePairs.h"
#include "tex/engine/constants/Modes.h"
#include "tex/engine/generated/BuiltinStrings.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"
#include "tex/host/TexTerminal.h"

namespace hxt {

namespace {

constexpr int32_t kLetter = 11; // the category code of letters
// The most bytes a FileOutputBatch gathers before passing them on.
constexpr size_t kGatheredFileOutputBlock = size_t(16) << 10;

} // namespace

// --- The selector and lines.
//
// The engine has no terminal, but it keeps the column a terminal would be at (term_offset): the
// transcript depends on it, since \message, the names of files opened and print_nl start a new
// line when the terminal's line has text, even where the text before went to the log alone.

void HXTexCore::print_ln() {
  ntexstate& s = st();
  switch (s.selector) {
  case term_and_log:
    printCharacterToTerminal('\n');
    printCharacterCodeToFile(s.log_file, '\n');
    s.file_offset = 0;
    s.term_offset = 0;
    checkTranscriptLimit();
    break;
  case log_only:
    printCharacterCodeToFile(s.log_file, '\n');
    s.file_offset = 0;
    checkTranscriptLimit();
    break;
  case term_only:
    printCharacterToTerminal('\n');
    s.term_offset = 0;
    break;
  case no_print:
  case pseudo:
  case new_string:
    break;
  default:
    if (s.selector >= 0 && s.selector < kStreamCount) {
      printCharacterCodeToFile(s.write_file[s.selector], '\n');
    }
    break;
  }
}

void HXTexCore::checkTranscriptLimit() {
  if (_transcriptLimit != 0 && _state->logLength > _transcriptLimit) [[unlikely]] {
    stopRunPastTranscriptLimit();
  }
}

void HXTexCore::print_char(int32_t c) {
  ntexstate& s = st();
  if (c == new_line_char() && s.selector < pseudo) {
    print_ln();
    return;
  }
  switch (s.selector) {
  case term_and_log:
    printCharacterToTerminal(c);
    printCharacterCodeToFile(s.log_file, c);
    ++s.file_offset;
    ++s.term_offset;
    if (s.term_offset == max_print_line) {
      printCharacterToTerminal('\n');
      s.term_offset = 0;
    }
    if (s.file_offset == max_print_line) {
      printCharacterCodeToFile(s.log_file, '\n');
      s.file_offset = 0;
    }
    break;
  case log_only:
    printCharacterCodeToFile(s.log_file, c);
    ++s.file_offset;
    if (s.file_offset == max_print_line) {
      print_ln();
    }
    break;
  case term_only:
    printCharacterToTerminal(c);
    ++s.term_offset;
    if (s.term_offset == max_print_line) {
      printCharacterToTerminal('\n');
      s.term_offset = 0;
    }
    break;
  case no_print:
    break;
  case pseudo:
    if (s.tally < s.trick_count) {
      s.trick_buf[s.tally % error_line] = c;
    }
    break;
  case new_string: {
    // The string grows up to the pool's ceiling instead of being cut short. \the and the
    // conversions print through here one character at a time: the pool is used directly.
    StringPool& pool = stringPool();
    pool.ensureAllocated(1);
    pool.setPoolCharacter(pool.pool_ptr, static_cast<uint32_t>(c));
    ++pool.pool_ptr;
    break;
  }
  default:
    if (s.selector >= 0 && s.selector < kStreamCount) {
      printCharacterCodeToFile(s.write_file[s.selector], c);
    }
    break;
  }
  // Only the error context compares it, after setting it to 0; a display of a deeply nested box
  // prints billions of characters without that, and the count wraps round instead of overflowing.
  s.tally = static_cast<int32_t>(static_cast<uint32_t>(s.tally) + 1u);
}

void HXTexCore::print(int32_t s) {
  if (s < 0 || s >= str_ptr()) {
    s = builtin(BuiltinString{kStrUnknownString});
    if (s >= str_ptr()) {
      return; // the pool has not been started; there is nothing to print from
    }
  } else if (s < firstBuiltinString()) {
    if (st().selector == new_string) {
      print_char(s);
      return;
    }
    int32_t const newLine = new_line_char();
    if (s == newLine && st().selector < pseudo) {
      print_ln();
      return;
    }
    if (!_unicodeMode && s != newLine) {
      // A character that is its own printed form (most are) is printed as itself at once:
      // print_char treats it as it would with the new-line character put aside.
      StringPool& pool = stringPool();
      int32_t const start = stringStartPointer(s);
      if (stringStartPointer(s + 1) - start == 1 && pool.poolCharacter(start) == static_cast<uint32_t>(s)) {
        print_char(s);
        return;
      }
    }
    // The character is printed as itself even when it is the new-line character.
    int32_t const savedNewLine = new_line_char();
    new_line_char() = -1;
    if (_unicodeMode && (s < 0x20 || (s >= 0x7F && s <= 0x9F))) {
      // Control characters are shown in their ^^ forms, as XeTeX shows them: ^^I, ^^?, ^^80.
      print_char('^');
      print_char('^');
      if (s < 0x80) {
        print_char(s < 0x40 ? s + 0x40 : s - 0x40);
      } else {
        print_char("0123456789abcdef"[s / 16]);
        print_char("0123456789abcdef"[s % 16]);
      }
    } else if (_unicodeMode) {
      print_char(s);
    } else {
      printPoolString(s);
    }
    new_line_char() = savedNewLine;
    return;
  }
  printPoolString(s);
}

void HXTexCore::printPoolString(int32_t s) {
  // The string's bounds are looked up once: printing only ever appends to the pool, after every
  // string made.
  StringPool& pool = stringPool();
  int32_t const end = stringStartPointer(s + 1);
  int32_t j = stringStartPointer(s);
  j = printPoolCharactersToWriteFile(j, end, false);
  for (; j < end; ++j) {
    print_char(static_cast<int32_t>(pool.poolCharacter(j)));
  }
}

void HXTexCore::slow_print(int32_t s) {
  if (s < 0 || s >= str_ptr() || s < firstBuiltinString()) {
    print(s);
    return;
  }
  // The bounds once: printing only ever appends to the pool, after every string made.
  StringPool& pool = stringPool();
  int32_t const end = stringStartPointer(s + 1);
  for (int32_t j = stringStartPointer(s); j < end;) {
    j = printPoolCharactersToWriteFile(j, end, true);
    if (j < end) {
      print(static_cast<int32_t>(pool.poolCharacter(j)));
      ++j;
    }
  }
}

int32_t HXTexCore::printPoolCharactersToWriteFile(int32_t from, int32_t end, bool asPrinted) {
  ntexstate& s = st();
  GatheredFileOutput& gathered = _gatheredFileOutput;
  if (_unicodeMode || s.selector < 0 || s.selector >= kStreamCount || gathered.batches == 0) {
    return from;
  }
  TexFileHandle const file = s.write_file[s.selector];
  if (file == 0 || (_bulk && file == _bulk->log_file)) {
    return from;
  }
  if (file != gathered.file) {
    flushFileOutputBatch();
    gathered.file = file;
  }
  // What print_char does for a write stream, a character at a time: the new-line character ends
  // the line, any other is its low byte (and counts in the tally). Through print, a character
  // whose printed form is not itself (its ^^ form) is left to print.
  StringPool const& pool = stringPool();
  int32_t const newLine = new_line_char();
  int32_t printed = 0;
  int32_t j = from;
  for (; j < end; ++j) {
    int32_t const c = static_cast<int32_t>(pool.poolCharacter(j));
    if (c == newLine) {
      gathered.bytes.push_back('\n');
    } else {
      if (asPrinted) {
        if (c < 0 || c >= firstBuiltinString()) {
          break;
        }
        int32_t const start = pool.stringStart(stringStartIndex(c));
        if (pool.stringStart(stringStartIndex(c + 1)) - start != 1 ||
            pool.poolCharacter(start) != static_cast<uint32_t>(c)) {
          break;
        }
      }
      gathered.bytes.push_back(static_cast<uint8_t>(c & 0xff));
      ++printed;
    }
    if (gathered.bytes.size() >= kGatheredFileOutputBlock) {
      flushFileOutputBatch();
      gathered.file = file;
    }
  }
  s.tally = static_cast<int32_t>(static_cast<uint32_t>(s.tally) + static_cast<uint32_t>(printed));
  return j;
}

void HXTexCore::print_nl(int32_t s) {
  ntexstate const& state = st();
  if ((state.term_offset > 0 && (state.selector % 2 == 1)) ||
      (state.file_offset > 0 && state.selector >= log_only)) {
    print_ln();
  }
  print(s);
}

void HXTexCore::print_esc(int32_t s) {
  int32_t const c = escape_char();
  if (c >= 0 && c < firstBuiltinString()) {
    print(c);
  }
  slow_print(s);
}

void HXTexCore::print_err(int32_t s) {
  if (_fileLineErrors) {
    // "file:line: " when the innermost text level read from is a file (not the terminal, a
    // pseudo file or \read's).
    ntexstate const& state = st();
    for (int32_t k = state.input_ptr; k >= 0; --k) {
      in_state_record const& level =
          k == state.input_ptr ? state.cur_input : _state->input_stack[static_cast<size_t>(k)];
      if (level.state_field == token_list) {
        continue;
      }
      if (level.name_field > 19) {
        print_nl(builtin(BuiltinString{kStrEmpty}));
        printFileNameString(level.name_field);
        print_char(':');
        print_int(state.line);
        print_char(':');
        print_char(' ');
        print(s);
        return;
      }
      break;
    }
  }
  print_nl(builtin(BuiltinString{kStrErrorPrefix}));
  print(s);
}

void HXTexCore::print_ASCII(int32_t c) {
  if (c >= 0 && c <= largestLegalCharacterCode()) {
    print(c);
    return;
  }
  print_char('[');
  if (c < 0) {
    print_int(c);
  } else {
    print_hex(c);
  }
  print_char(']');
}

// --- Control sequences, names and the string being built.

void HXTexCore::print_cs(int32_t p) {
  if (p < hash_base) {
    if (p >= single_base) {
      if (p == null_cs) {
        print_esc(BuiltinString{kStrCsname});
        print_esc(BuiltinString{kStrEndcsname});
        print_char(' ');
      } else {
        print_esc(p - single_base);
        if (cat_code(p - single_base) == kLetter) {
          print_char(' ');
        }
      }
    } else if (p < active_base) {
      print_esc(BuiltinString{kStrImpossible});
    } else {
      print(p - active_base);
    }
  } else if ((p >= undefined_control_sequence && p <= eqtb_size) || p > eqtb_top) {
    print_esc(BuiltinString{kStrImpossible});
  } else if (text(p) < 0 || text(p) >= str_ptr()) {
    print_esc(BuiltinString{kStrNonexistent});
  } else {
    print_esc(text(p));
    print_char(' ');
  }
}

void HXTexCore::sprint_cs(int32_t p) {
  if (p < hash_base) {
    if (p < single_base) {
      print(p - active_base);
    } else if (p < null_cs) {
      print_esc(p - single_base);
    } else {
      print_esc(BuiltinString{kStrCsname});
      print_esc(BuiltinString{kStrEndcsname});
    }
  } else {
    print_esc(text(p));
  }
}

void HXTexCore::print_file_name(int32_t n, int32_t a, int32_t e) {
  printFileNameString(a);
  printFileNameString(n);
  printFileNameString(e);
}

void HXTexCore::printFileNameString(int32_t s) {
  if (_unicodeMode || s < firstBuiltinString() || s >= str_ptr()) {
    slow_print(s);
    return;
  }
  StringPool& pool = stringPool();
  int32_t const end = stringStartPointer(s + 1);
  for (int32_t j = stringStartPointer(s); j < end; ++j) {
    int32_t const c = static_cast<int32_t>(pool.poolCharacter(j));
    if (c >= 128 && c <= 255) {
      print_char(c);
    } else {
      print(c);
    }
  }
}

void HXTexCore::print_size(int32_t s) {
  if (s == text_size) {
    print_esc(BuiltinString{kStrTextfont});
  } else if (s == script_size) {
    print_esc(BuiltinString{kStrScriptfont});
  } else {
    print_esc(BuiltinString{kStrScriptscriptfont});
  }
}

void HXTexCore::print_current_string() {
  for (int32_t j = stringStartPointer(str_ptr()); j < pool_ptr(); ++j) {
    print_char(static_cast<int32_t>(stringPool().poolCharacter(j)));
  }
}

void HXTexCore::printString(hxc::String const& text) {
  for (uint64_t i = 0; i < text.length(); ++i) {
    print_char(static_cast<int32_t>(text.at(i)));
  }
}

void HXTexCore::printCharacterToTerminal(int32_t c) {
  if (!_terminal) {
    return;
  }
  if (!_unicodeMode || (c >= 0 && c < 0x80 && _terminalHighSurrogate == 0)) {
    char const byte = static_cast<char>(c & 0xff);
    _terminal->write(&byte, 1);
    return;
  }
  if (!joinSurrogates(_terminalHighSurrogate, c)) {
    return;
  }
  uint8_t bytes[8] = {};
  std::size_t count = 0;
  if (c >= 0 && hxc::EncodingWriter::writeUsvToBuffer(hxc::Encoding::UTF8, bytes, static_cast<char32_t>(c), count) ==
                    hxc::EncodingWriter::kWritten) {
    _terminal->write(reinterpret_cast<char const*>(bytes), count);
  }
}

bool HXTexCore::joinSurrogates(int32_t& pending, int32_t& c) {
  if (isHighSurrogate(c)) {
    pending = c;
    return false;
  }
  if (isLowSurrogate(c) && pending != 0) {
    c = characterOfSurrogates(pending, c);
  }
  pending = 0;
  return true;
}

// --- Direct file output.

void HXTexCore::printCharacterCodeToFile(TexFileHandle file, int32_t c) {
  GatheredFileOutput& gathered = _gatheredFileOutput;
  if (!_unicodeMode && file != 0 && file == gathered.file && gathered.batches > 0 &&
      gathered.bytes.size() < kGatheredFileOutputBlock) [[likely]] {
    // The next byte of a batch's file (gathered.file is only set for a file the proxy writes).
    gathered.bytes.push_back(static_cast<uint8_t>(c & 0xff));
    if (_bulk && file == _bulk->log_file) {
      ++_state->logLength;
    }
    return;
  }
  uint8_t bytes[8] = {};
  std::size_t count = 0;
  if (!_unicodeMode) {
    bytes[0] = static_cast<uint8_t>(c & 0xff);
    count = 1;
  } else {
    if (isHighSurrogate(c) || (isLowSurrogate(c) && _fileHighSurrogates.count(file) != 0)) {
      int32_t& pending = _fileHighSurrogates[file];
      bool const now = joinSurrogates(pending, c);
      if (pending == 0) {
        _fileHighSurrogates.erase(file);
      }
      if (!now) {
        return;
      }
    } else {
      _fileHighSurrogates.erase(file);
    }
    hxc::Encoding const encoding = _lineInput ? _lineInput->inputEncoding() : hxc::Encoding::UTF8;
    if (c < 0 ||
        hxc::EncodingWriter::writeUsvToBuffer(encoding, bytes, static_cast<char32_t>(c), count) !=
            hxc::EncodingWriter::kWritten ||
        count == 0) {
      hxc::cerr << "HXTexCore::printCharacterCodeToFile: error converting char code " << c
                << " to UTF-8" << std::endl;
      return;
    }
  }
  if (file == 0 || !_searchPaths || !_searchPaths->fsProxy()) {
    return;
  }
  if (_bulk && file == _bulk->log_file) {
    _state->logLength += count;
  }
  if (gathered.batches == 0) {
    _searchPaths->fsProxy()->fwrite(bytes, 1, count, file);
    return;
  }
  if (file != gathered.file || gathered.bytes.size() >= kGatheredFileOutputBlock) {
    flushFileOutputBatch();
    gathered.file = file;
  }
  for (std::size_t index = 0; index < count; ++index) {
    gathered.bytes.push_back(bytes[index]);
  }
}

HXTexCore::FileOutputBatch::FileOutputBatch(HXTexCore& core) : _core(core) {
  ++_core._gatheredFileOutput.batches;
}

HXTexCore::FileOutputBatch::~FileOutputBatch() {
  if (--_core._gatheredFileOutput.batches == 0) {
    _core.flushFileOutputBatch();
  }
}

void HXTexCore::flushFileOutputBatch() {
  GatheredFileOutput& gathered = _gatheredFileOutput;
  if (!gathered.bytes.empty() && gathered.file != 0 && _searchPaths && _searchPaths->fsProxy()) {
    _searchPaths->fsProxy()->fwrite(gathered.bytes.data(), 1, gathered.bytes.size(), gathered.file);
  }
  gathered.bytes.clear();
  gathered.file = 0;
}

void HXTexCore::printStringToFile(TexFileHandle file, hxc::String const& text) {
  for (uint64_t i = 0; i < text.length(); ++i) {
    printCharacterCodeToFile(file, static_cast<int32_t>(text.at(i)));
  }
}

void HXTexCore::hxtexFputs(TexFileHandle file, char const* text) {
  if (text == nullptr || file == 0 || !_searchPaths || !_searchPaths->fsProxy()) {
    return;
  }
  flushFileOutputBatch(); // after what was printed before
  std::size_t const length = std::char_traits<char>::length(text);
  if (length > 0) {
    _searchPaths->fsProxy()->fwrite(text, 1, length, file);
  }
}

void HXTexCore::hxtexFprintf(TexFileHandle file, char const* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measuring;
  va_copy(measuring, arguments);
  int const length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    hxtexFputs(file, buffer.data());
  }
  va_end(arguments);
}

void HXTexCore::write(TexFileHandle file, char const* a, char const* b, char const* c) {
  for (char const* piece : {a, b, c}) {
    if (piece) {
      hxtexFprintf(file, "%s", piece);
    }
  }
}

void HXTexCore::write_ln(TexFileHandle file, char const* a, char const* b, char const* c) {
  write(file, a, b, c);
  hxtexFputs(file, "\n");
}

char const* HXTexCore::run_time_itoa(int32_t n) {
  std::string text = std::to_string(n);
  // Beyond the small-string buffer the characters live on the heap, so the pointer handed out
  // survives the list's own growth (moving a std::string keeps its heap buffer).
  text.reserve(64);
  _runTimeStrings.push_back(std::move(text));
  return _runTimeStrings.back().c_str();
}

char const* HXTexCore::run_time_ctoa(int32_t c) {
  std::string text(1, static_cast<char>(c));
  text.reserve(64);
  _runTimeStrings.push_back(std::move(text));
  return _runTimeStrings.back().c_str();
}

void HXTexCore::releaseRunTimeStrings() {
  _runTimeStrings.clear();
}

// --- Diagnostics.

void HXTexCore::begin_diagnostic() {
  ntexstate& s = st();
  s.old_setting = s.selector;
  if (tracing_online() <= 0 && s.selector == term_and_log) {
    --s.selector;
    if (s.history == spotless) {
      s.history = warning_issued;
    }
  }
}

void HXTexCore::end_diagnostic(bool blank_line) {
  print_nl(builtin(BuiltinString{kStrEmpty}));
  if (blank_line) {
    print_ln();
  }
  st().selector = st().old_setting;
}

} // namespace hxt
