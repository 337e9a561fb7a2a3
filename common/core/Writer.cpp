// hxc::Writer and hxc::FileWriter.
#include "common/core/Writer.h"

#include "common/core/String.h"

namespace hxc {

// Makes one virtual writeByte call per byte, so a sink that defines only writeByte gets block
// writes from here; FileWriter overrides this with a single fwrite.
bool Writer::writeData(void const* bytes, uint64_t count) {
  auto const* in = static_cast<uint8_t const*>(bytes);
  for (uint64_t i = 0; i < count; ++i) {
    if (!writeByte(in[i])) {
      return false;
    }
  }
  return true;
}

FileWriter::~FileWriter() {
  // Nobody is left to hear about a failed flush here; callers that care call close themselves.
  (void)close();
}

// The result of closing the earlier file is dropped, so a caller reusing a writer must call close
// itself to learn of a failed flush.
std::shared_ptr<BaseError<>> FileWriter::init(String const& path) {
  (void)close();
  _file = std::fopen(path.getStdString().c_str(), "w+b");
  if (!_file) {
    String message("Fopen failed for path: ");
    message.appendString(path);
    return makeError(message);
  }
  return nullptr;
}

bool FileWriter::close() {
  if (!_file) {
    return true;
  }
  // Two separate statements, so that fclose runs even after a failed flush; joined by && they
  // would leave the stream open.
  bool const flushed = std::fflush(_file) == 0;
  bool const closed = std::fclose(_file) == 0;
  _file = nullptr;
  return flushed && closed;
}

bool FileWriter::writeByte(uint8_t byte) { return _file && std::fputc(byte, _file) != EOF; }

bool FileWriter::writeData(void const* bytes, uint64_t count) {
  if (count == 0) {
    return true;
  }
  return _file && std::fwrite(bytes, 1, count, _file) == count;
}

} // namespace hxc
