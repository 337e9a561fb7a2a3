// hxt::LineInput: the engine's input line buffer and the reader that fills it from input files
// (TeX's input_ln), in 8-bit mode (bytes as they are) or Unicode mode (decoded from the encoding
// that \ZendriTeXFileEncoding selects); also the authority on the engine's character mode.
//
// Ownership: one per engine core, held by shared pointer. It shares the engine's file system
// proxy and owns one decoding frame per input file read in Unicode mode; it never opens or
// closes files. The engine core points encodingParameter into its equivalents table and installs
// errorHandler.
// Threads: used only on the thread that runs the engine (a run holds the facade's mutex); it
// takes no lock of its own. The proxy serialises its own calls.
//
// Invariants:
//   1. buffer always has kBufferSize + 1 cells, so the blank stored after a full line fits.
//   2. After cinput_ln returns true, first <= last <= kBufferSize and buffer[last'] == ' ', where
//      last' is last before trailing blanks were stripped.
//   3. The Unicode-mode flag and the Unicode-mode command never change after safeInit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Encoding.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "tex/engine/constants/Limits.h"
#include "tex/host/ReadonlyCommand.h"
#include "tex/host/ZeroedBlock.h"

namespace hxc {
class EncodingReader;
class Writer;
} // namespace hxc

namespace hxt {

class FileSystemProxy;

// The byte source under a Unicode-mode decoding frame: one file of the engine's file system.
class TexFileReader : public hxc::Reader {
public:
  TexFileReader(uint64_t file, std::shared_ptr<FileSystemProxy> fsProxy)
      : file(file), fsProxy(std::move(fsProxy)) {}

  // True at the end of the file and for a handle the proxy does not hold. Bytes pushed back onto
  // the proxy file (the engine's own end-of-file probe does that) still count as input.
  [[nodiscard]] bool eof() override;
  // The low 8 bits of the proxy's next byte.
  uint8_t readByte() override;

  uint64_t file;
  std::shared_ptr<FileSystemProxy> fsProxy;
};

// \ZendriTeXUnicodeMode: 1 in a Unicode-mode engine. Only registered in Unicode mode, so the
// primitive is undefined in an 8-bit engine.
class UnicodeModeReadonlyCommand : public ReadonlyCommand {
public:
  explicit UnicodeModeReadonlyCommand(int32_t value) : value(value) {}

  [[nodiscard]] hxc::String commandName() override;
  [[nodiscard]] std::vector<int32_t> requiredParameters() override;
  [[nodiscard]] uint64_t execute(std::vector<int32_t> const& parameters) override;

  int32_t value;
};

class LineInput {
public:
  // Cells the engine may fill with one line; "buffer size" in TeX's overflow message.
  static constexpr int32_t kBufferSize = buf_size;
  // The engine's file handles are those of its file system proxy.
  using FileHandle = uint64_t;

  // The decoding state of one input file in Unicode mode.
  struct FileFrame {
    std::shared_ptr<hxc::EncodingReader> reader;
    std::shared_ptr<TexFileReader> fileReader;
    // Characters given back by unget, read again last-in first-out.
    std::vector<char32_t> pushedBack;

    void unget(char32_t c) { pushedBack.push_back(c); }
  };

  // Zero-fills everything (empty buffer, no parameter, no handler, no frames).
  LineInput();

  // Stores the file system and the character mode, which are fixed from then on. A null proxy
  // is refused; such a reader is never handed out.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<FileSystemProxy> fsProxy,
                                                           bool unicodeMode);

  [[nodiscard]] bool unicodeMode() const { return _unicodeMode; }
  [[nodiscard]] std::shared_ptr<UnicodeModeReadonlyCommand> unicodeModeReadonlyCommand() const {
    return _unicodeModeCommand;
  }

  // The encoding that \ZendriTeXFileEncoding selects (UTF-8 while no parameter is attached). An
  // unknown value gives Mac OS Roman and is reported on hxc::cerr once per run, not on every
  // character: printing asks for the encoding of every character it writes.
  [[nodiscard]] hxc::Encoding inputEncoding();

  // TeX's input_ln: reads the next line of the file into buffer from first on and sets last;
  // false at the end of the file (then last == first). CR LF, LF and a lone CR each end a line;
  // trailing blanks and tabs are dropped, characters above 65535 are skipped. A line that does
  // not fit reports the overflow and calls errorHandler. bypassEoln has no effect.
  [[nodiscard]] bool cinput_ln(FileHandle file, bool bypassEoln);

  // The next character of the file, or -1 at its end. In Unicode mode input that is not valid
  // in the encoding (a malformed or truncated UTF-8 sequence, a byte the single-byte encoding
  // leaves undefined, a lone UTF-16 surrogate) reads as one U+FFFD REPLACEMENT CHARACTER, never as
  // its raw bytes, and reading goes on after it: in UTF-8 a byte that cannot continue the
  // sequence begins the next character. The first replacement in a file of the run calls
  // invalidInputHandler; later ones in the same file are replaced without a call.
  [[nodiscard]] int32_t _getUsv(FileHandle file);
  // The file's decoding frame, made on first use.
  FileFrame& _frameForFile(FileHandle file);

  // The characters of buffer from first up to, not including, last.
  [[nodiscard]] hxc::String currentBufferContents() const;

  // At the start of every job: forgets all frames and which unknown encodings were reported.
  void resetForRun();

  // first, last, max_buf_stack, then cells 0 to kBufferSize - 1, each as 4 bytes little-endian
  // (always 800012 bytes). The mode, parameter, handler and frames are not part of it.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads what serialiseTo wrote. Fields read before a failure keep their new values; the buffer
  // changes only when all of it was read. A first or last outside the buffer is refused, as it
  // would make the engine index outside the buffer.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> restoreFrom(hxc::Reader& reader);

  // ---- TeX's globals of the input buffer, used in place by the engine ----
  // Its pages backed only as lines reach them (see ZeroedArrayAllocator).
  using Buffer = std::vector<int32_t, ZeroedArrayAllocator<int32_t>>;
  Buffer buffer;             // kBufferSize + 1 character codes
  int32_t max_buf_stack = 0;   // largest last seen, for the run's statistics
  int32_t first = 0;           // first free cell; where the next line goes
  int32_t last = 0;            // one past the end of the line just read

  // \ZendriTeXFileEncoding inside the engine's equivalents table; null until attached.
  int32_t* encodingParameter = nullptr;
  // Called after a buffer overflow; the engine's handler ends the run.
  std::function<void()> errorHandler;
  // Called, with the encoding it was read in, on a file's first input that could not be
  // decoded in a run (Unicode mode); the engine reports it with the file's name and line.
  std::function<void(hxc::Encoding)> invalidInputHandler;
  // The character that stands for undecodable input.
  static constexpr char32_t kReplacementCharacter = 0xFFFD;

private:
  // Gives back the character read after a lone carriage return. In Unicode mode it goes back to
  // the file as the bytes that encode it, so that it lives in the file system proxy: the proxy's
  // snapshot keeps it (frames are not part of any snapshot, and a restored run would lose the
  // first character of every line of a file with CR line ends) and the engine's end-of-file
  // probe sees it. Only what cannot be encoded again stays in the frame.
  void _pushBackCharacter(FileHandle file, char32_t c);
  void _overflow();
  // cinput_ln's reading in 8-bit mode: the line's bytes into buffer from last on, while fits
  // (false once the buffer is full); the line end and, after a carriage return, a line feed
  // are consumed, any other byte after it is given back. False at the end of the file with
  // nothing read.
  [[nodiscard]] bool _readByteLine(FileHandle file, bool& fits);
  // The next character of the file decoded as UTF-8; kInvalid ends no read: a malformed
  // sequence gives kReplacementCharacter after giving back the byte that broke it.
  [[nodiscard]] int _readUTF8(FileFrame& frame, FileHandle file, char32_t& usv);
  // Reports the file's first undecodable input of the run.
  void _invalidInput(FileHandle file, hxc::Encoding encoding);

  std::map<FileHandle, FileFrame> _frames;
  std::shared_ptr<FileSystemProxy> _fsProxy;
  bool _unicodeMode = false;
  std::shared_ptr<UnicodeModeReadonlyCommand> _unicodeModeCommand;
  // Unknown encoding values already reported in this run.
  std::set<int32_t> _reportedUnknownEncodings;
  // Files whose undecodable input was already reported in this run.
  std::set<FileHandle> _reportedInvalidFiles;
};

} // namespace hxt
