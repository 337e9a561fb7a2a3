// hxt::LineInput: reading input lines into the engine's buffer, the encodings of
// \ZendriTeXFileEncoding and the buffer's snapshot record.
#include "tex/host/LineInput.h"

#include <algorithm>

#include "common/core/EncodingReader.h"
#include "common/core/EncodingWriter.h"
#include "common/core/Streams.h"
#include "common/core/Writer.h"
#include "common/system/FileUtilities.h"
#include "tex/engine/SurrogatePairs.h"
#include "tex/files/FileSystemProxy.h"

namespace hxt {

namespace {

constexpr int32_t kLineFeed = 10;
constexpr int32_t kCarriageReturn = 13;
constexpr int32_t kSpace = 32;
constexpr int32_t kTab = 9;
constexpr int32_t kLargestCharacter = 65535;

// The values of \ZendriTeXFileEncoding and the encodings they select. 3 (the processor's UTF-16)
// is handled apart.
struct EncodingChoice {
  int32_t value;
  hxc::Encoding encoding;
};
constexpr EncodingChoice kEncodingChoices[] = {
    {0, hxc::Encoding::UTF8},
    {1, hxc::Encoding::UTF16LE},
    {2, hxc::Encoding::UTF16BE},
    {100, hxc::Encoding::MacRoman},
    {102, hxc::Encoding::MacCentralEurRoman},
    {103, hxc::Encoding::NextStepLatin},
    {104, hxc::Encoding::ISOLatin1},
    {120, hxc::Encoding::ISOLatin1},
    {121, hxc::Encoding::ISOLatin2},
    {122, hxc::Encoding::ISOLatin3},
    {123, hxc::Encoding::ISOLatin4},
    {124, hxc::Encoding::ISOLatin5},
    {128, hxc::Encoding::ISOLatin9},
    {129, hxc::Encoding::ISOLatin10},
    {140, hxc::Encoding::WindowsLatin2},
    {141, hxc::Encoding::WindowsLatin1},
    {142, hxc::Encoding::WindowsBalticRim},
    {160, hxc::Encoding::DOSLatinUS},
    {161, hxc::Encoding::DOSGreek},
    {162, hxc::Encoding::DOSLatin1},
    {163, hxc::Encoding::DOSLatin2},
    {164, hxc::Encoding::DOSLatin1Euro},
    {165, hxc::Encoding::DOSNordic},
};
constexpr int32_t kNativeUTF16 = 3;

// Snapshot integers are little-endian whatever the processor.
void storeLittleEndian(int32_t value, uint8_t* bytes) {
  auto const bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

int32_t loadLittleEndian(uint8_t const* bytes) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  }
  return static_cast<int32_t>(bits);
}

[[nodiscard]] bool writeInt(hxc::Writer& writer, int32_t value) {
  uint8_t bytes[4];
  storeLittleEndian(value, bytes);
  return writer.writeData(bytes, sizeof bytes);
}

[[nodiscard]] bool readInt(hxc::Reader& reader, int32_t& value) {
  uint8_t bytes[4];
  if (!reader.readData(bytes, sizeof bytes)) {
    return false;
  }
  value = loadLittleEndian(bytes);
  return true;
}

[[nodiscard]] bool isInsideBuffer(int32_t index) {
  return index >= 0 && index <= LineInput::kBufferSize;
}

} // namespace

// ---- TexFileReader ----

bool TexFileReader::eof() {
  if (!fsProxy) {
    return true;
  }
  if (fsProxy->eof(file) == 0) {
    return false;
  }
  // The proxy's end ignores pushed-back bytes; probe for one so that it is not lost.
  int const c = fsProxy->fgetc(file);
  if (c < 0) {
    return true;
  }
  (void)fsProxy->ungetc(c, file);
  return false;
}

uint8_t TexFileReader::readByte() {
  if (!fsProxy) {
    return 0xFF;
  }
  return static_cast<uint8_t>(fsProxy->fgetc(file) & 0xFF);
}

// ---- UnicodeModeReadonlyCommand ----

hxc::String UnicodeModeReadonlyCommand::commandName() {
  return "ZendriTeXUnicodeMode";
}

std::vector<int32_t> UnicodeModeReadonlyCommand::requiredParameters() {
  return {};
}

uint64_t UnicodeModeReadonlyCommand::execute(std::vector<int32_t> const&) {
  return result(value, kLevelInteger);
}

// ---- LineInput ----

LineInput::LineInput() : buffer(static_cast<size_t>(kBufferSize) + 1) {}

std::shared_ptr<hxc::BaseError<>> LineInput::safeInit(std::shared_ptr<FileSystemProxy> fsProxy,
                                                      bool unicodeMode) {
  if (!fsProxy) {
    return hxc::makeError("LineInput::safeInit: no file system proxy");
  }
  _fsProxy = std::move(fsProxy);
  _unicodeMode = unicodeMode;
  _unicodeModeCommand = std::make_shared<UnicodeModeReadonlyCommand>(unicodeMode ? 1 : 0);
  return nullptr;
}

hxc::Encoding LineInput::inputEncoding() {
  if (!encodingParameter) {
    return hxc::Encoding::UTF8;
  }
  int32_t const value = *encodingParameter;
  if (value == kNativeUTF16) {
    return hxc::isLittleEndian() ? hxc::Encoding::UTF16LE : hxc::Encoding::UTF16BE;
  }
  for (auto const& choice : kEncodingChoices) {
    if (choice.value == value) {
      return choice.encoding;
    }
  }
  if (_reportedUnknownEncodings.insert(value).second) {
    hxc::cerr << "LineInput::inputEncoding: do not recognise read encoding: " << value << std::endl;
  }
  return hxc::Encoding::MacRoman;
}

LineInput::FileFrame& LineInput::_frameForFile(FileHandle file) {
  auto found = _frames.find(file);
  if (found != _frames.end()) {
    return found->second;
  }
  FileFrame frame;
  frame.fileReader = std::make_shared<TexFileReader>(file, _fsProxy);
  frame.reader = std::make_shared<hxc::EncodingReader>();
  if (auto error = frame.reader->safeInit(frame.fileReader)) {
    // Cannot happen with a source in hand; the frame then reads as an empty file.
    hxc::cerr << "LineInput::_frameForFile: " << error << std::endl;
  }
  frame.reader->setCurrentEncoding(inputEncoding());
  return _frames.emplace(file, std::move(frame)).first->second;
}

int32_t LineInput::_getUsv(FileHandle file) {
  if (!_unicodeMode) {
    return _fsProxy ? _fsProxy->fgetc(file) : -1;
  }
  FileFrame& frame = _frameForFile(file);
  // Set on every read so that a change of the parameter applies from the next character.
  hxc::Encoding const encoding = inputEncoding();
  frame.reader->setCurrentEncoding(encoding);
  if (!frame.pushedBack.empty()) {
    char32_t const c = frame.pushedBack.back();
    frame.pushedBack.pop_back();
    return static_cast<int32_t>(c);
  }
  char32_t usv = 0;
  int const result = encoding == hxc::Encoding::UTF8 ? _readUTF8(frame, file, usv)
                                                     : frame.reader->readUsv(usv);
  if (result == hxc::EncodingReader::kDecoded) {
    return static_cast<int32_t>(usv);
  }
  if (result == hxc::EncodingReader::kNoInput) {
    return -1;
  }
  // Invalid or cut short by the end of the file: the bytes read stand as one replacement.
  _invalidInput(file, encoding);
  return static_cast<int32_t>(kReplacementCharacter);
}

int LineInput::_readUTF8(FileFrame& frame, FileHandle file, char32_t& usv) {
  TexFileReader& source = *frame.fileReader;
  if (source.eof()) {
    return hxc::EncodingReader::kNoInput;
  }
  uint8_t const lead = source.readByte();
  if (lead < 0x80) {
    usv = lead;
    return hxc::EncodingReader::kDecoded;
  }
  int more = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    smallest = 0x80;
    usv = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    smallest = 0x800;
    usv = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    smallest = 0x10000;
    usv = lead & 0x07;
  } else {
    return hxc::EncodingReader::kInvalid; // a stray continuation byte, C0, C1 or F5 to FF
  }
  for (int i = 0; i < more; ++i) {
    if (source.eof()) {
      return hxc::EncodingReader::kIncomplete;
    }
    uint8_t const next = source.readByte();
    if ((next & 0xC0) != 0x80) {
      // Not a continuation: it begins the next character (a line end above all).
      (void)_fsProxy->ungetc(next, file);
      return hxc::EncodingReader::kInvalid;
    }
    usv = (usv << 6) | (next & 0x3F);
  }
  if (usv < smallest || usv > 0x10FFFF || (usv >= 0xD800 && usv <= 0xDFFF)) {
    return hxc::EncodingReader::kInvalid; // overlong, beyond Unicode, or a surrogate
  }
  return hxc::EncodingReader::kDecoded;
}

void LineInput::_invalidInput(FileHandle file, hxc::Encoding encoding) {
  if (!_reportedInvalidFiles.insert(file).second) {
    return;
  }
  if (invalidInputHandler) {
    invalidInputHandler(encoding);
  } else {
    hxc::cerr << "LineInput::_getUsv: input not valid in its encoding replaced by U+FFFD"
              << std::endl;
  }
}

void LineInput::_pushBackCharacter(FileHandle file, char32_t c) {
  FileFrame& frame = _frameForFile(file);
  uint8_t bytes[4];
  std::size_t written = 0;
  // Characters already held by the frame come first, so new bytes may only go to the proxy
  // while the frame holds none.
  if (frame.pushedBack.empty() &&
      hxc::EncodingWriter::writeUsvToBuffer(frame.reader->currentEncoding(), bytes, c, written) ==
          hxc::EncodingWriter::kWritten &&
      written > 0) {
    for (std::size_t k = written; k > 0; --k) {
      (void)_fsProxy->ungetc(bytes[k - 1], file);
    }
    return;
  }
  frame.unget(c);
}

void LineInput::_overflow() {
  hxc::cerr << "HXTexCore::cinputln ran out of buffer space" << std::endl;
  if (errorHandler) {
    errorHandler();
  }
}

bool LineInput::_readByteLine(FileHandle file, bool& fits) {
  // The line's bytes as fgetc would give them, taken from the proxy a chunk at a time: each chunk
  // ends after a line end, where the room left in the buffer ends, or where the file does.
  constexpr uint64_t kChunk = 1024;
  uint8_t chunk[kChunk];
  while (fits) {
    uint64_t const room = std::min<uint64_t>(kChunk, static_cast<uint64_t>(kBufferSize - last));
    uint64_t const got = _fsProxy ? _fsProxy->fgetLine(file, chunk, room) : 0;
    uint64_t stored = got;
    int32_t lineEnd = -1;
    if (got > 0 && (chunk[got - 1] == kLineFeed || chunk[got - 1] == kCarriageReturn)) {
      lineEnd = chunk[got - 1];
      --stored;
    }
    // Widened into the buffer through a local pointer, so that the copy does not reload last
    // at every byte.
    int32_t* const out = buffer.data() + last;
    for (uint64_t k = 0; k < stored; ++k) {
      out[k] = chunk[k];
    }
    last += static_cast<int32_t>(stored);
    if (lineEnd == kCarriageReturn) {
      int const next = _fsProxy->fgetc(file);
      if (next >= 0 && next != kLineFeed) {
        (void)_fsProxy->ungetc(next, file);
      }
    }
    if (lineEnd >= 0) {
      return true;
    }
    if (got < room) {
      return last > first; // the end of the file
    }
    fits = last < kBufferSize;
  }
  return true;
}

bool LineInput::cinput_ln(FileHandle file, bool /*bypassEoln*/) {
  last = first;
  if (!isInsideBuffer(first)) {
    // No cell at first to store the line's closing blank in: nothing can be read.
    _overflow();
    return false;
  }
  bool fits = first < kBufferSize;
  if (!_unicodeMode && !_readByteLine(file, fits)) {
    return false;
  }
  while (fits && _unicodeMode) {
    int32_t const c = _getUsv(file);
    if (c < 0) {
      if (last == first) {
        return false;
      }
      break;
    }
    if (c == kLineFeed) {
      break;
    }
    if (c == kCarriageReturn) {
      int32_t const next = _getUsv(file);
      if (next >= 0 && next != kLineFeed) {
        _pushBackCharacter(file, static_cast<char32_t>(next));
      }
      break;
    }
    if (c <= kLargestCharacter) {
      buffer[static_cast<size_t>(last)] = c;
      ++last;
    } else if (last + 1 < kBufferSize) {
      // Past the Basic Multilingual Plane the engine's characters are UTF-16 code units: the
      // character is read as its two surrogates, which native fonts take as one character again.
      buffer[static_cast<size_t>(last)] = highSurrogateOf(c);
      buffer[static_cast<size_t>(last) + 1] = lowSurrogateOf(c);
      last += 2;
    } else {
      fits = false; // the pair does not fit: the line overflows here, as at any other character
      break;
    }
    fits = last < kBufferSize;
  }
  if (!fits) {
    _overflow(); // a handler that returns lets the line end with what was read
  }
  buffer[static_cast<size_t>(last)] = kSpace;
  if (last >= max_buf_stack) {
    max_buf_stack = last;
  }
  while (last > first) {
    int32_t const previous = buffer[static_cast<size_t>(last) - 1];
    if (previous != kSpace && previous != kTab) {
      break;
    }
    --last;
  }
  return true;
}

hxc::String LineInput::currentBufferContents() const {
  hxc::String contents;
  if (!isInsideBuffer(first) || !isInsideBuffer(last) || last <= first) {
    return contents;
  }
  std::vector<char32_t> codepoints(buffer.begin() + first, buffer.begin() + last);
  contents.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return contents;
}

void LineInput::resetForRun() {
  _frames.clear();
  _reportedUnknownEncodings.clear();
  _reportedInvalidFiles.clear();
}

std::shared_ptr<hxc::BaseError<>> LineInput::serialiseTo(hxc::Writer& writer) const {
  if (!writeInt(writer, first)) {
    return hxc::makeError("LineInput::serialiseTo: Error writing 'first'");
  }
  if (!writeInt(writer, last)) {
    return hxc::makeError("LineInput::serialiseTo: Error writing 'last'");
  }
  if (!writeInt(writer, max_buf_stack)) {
    return hxc::makeError("LineInput::serialiseTo: Error writing 'max_buf_stack'");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(kBufferSize) * 4);
  for (size_t k = 0; k < static_cast<size_t>(kBufferSize); ++k) {
    storeLittleEndian(buffer[k], &bytes[k * 4]);
  }
  if (!writer.writeData(bytes.data(), bytes.size())) {
    return hxc::makeError("LineInput::serialiseTo: Error writing 'buffer'");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> LineInput::restoreFrom(hxc::Reader& reader) {
  if (!readInt(reader, first)) {
    return hxc::makeError("LineInput::restoreFrom: Error reading 'first'");
  }
  if (!isInsideBuffer(first)) {
    return hxc::makeError("LineInput::restoreFrom: 'first' lies outside the buffer");
  }
  if (!readInt(reader, last)) {
    return hxc::makeError("LineInput::restoreFrom: Error reading 'last'");
  }
  if (!isInsideBuffer(last)) {
    return hxc::makeError("LineInput::restoreFrom: 'last' lies outside the buffer");
  }
  if (!readInt(reader, max_buf_stack)) {
    return hxc::makeError("LineInput::restoreFrom: Error reading 'max_buf_stack'");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(kBufferSize) * 4);
  if (!reader.readData(bytes.data(), bytes.size())) {
    return hxc::makeError("LineInput::restoreFrom: Error reading 'buffer'");
  }
  for (size_t k = 0; k < static_cast<size_t>(kBufferSize); ++k) {
    buffer[k] = loadLittleEndian(&bytes[k * 4]);
  }
  return nullptr;
}

} // namespace hxt
