// hxc::String members that decode and encode text in an hxc::Encoding.
//
// Each call makes its own readers and writers, so any thread may call them on its own Strings.
#include <memory>
#include <utility>

#include "common/core/Data.h"
#include "common/core/EncodingReader.h"
#include "common/core/EncodingWriter.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/UTF32StringStorage.h"
#include "common/core/UTF8StringStorage.h"

namespace hxc {

bool UTF32StringStorage::loadFromData(void const* bytes, uint64_t byteCount, Encoding encoding) {
  _codepoints.assign(1, 0);
  auto source = std::make_shared<BytesReader>();
  (void)source->safeInit(bytes, byteCount); // cannot fail
  EncodingReader reader;
  if (reader.safeInit(source)) {
    return false;
  }
  reader.setCurrentEncoding(encoding);
  for (;;) {
    char32_t usv = 0;
    int const result = reader.readUsv(usv);
    if (result == EncodingReader::kNoInput) {
      return true;
    }
    if (result != EncodingReader::kDecoded) {
      return false;
    }
    appendCodepoint(usv);
  }
}

std::pair<String, bool> String::stringFromBytesWithEncoding(void const* bytes, uint64_t byteCount,
                                                            Encoding encoding) {
  if (bytes == nullptr && byteCount > 0) {
    return {String(), false}; // a count without bytes: nothing sound to read
  }
  if (encoding == Encoding::UTF8) {
    auto storage = std::make_shared<UTF8StringStorage>();
    if (!storage->loadFromData(byteCount, bytes)) {
      return {String(), false};
    }
    return {String(std::shared_ptr<StringStorage>(std::move(storage))), true};
  }
  auto storage = std::make_shared<UTF32StringStorage>();
  if (!storage->loadFromData(bytes, byteCount, encoding)) {
    return {String(), false};
  }
  return {String(std::shared_ptr<StringStorage>(std::move(storage))), true};
}

std::pair<String, bool> String::stringFromDataWithEncoding(Data const& data, Encoding encoding) {
  return stringFromBytesWithEncoding(data.ptr(), data.size(), encoding);
}

std::pair<String, bool> String::stringFromDataWithEncoding(std::shared_ptr<Data> const& data,
                                                           Encoding encoding) {
  if (!data) {
    return {String(), false};
  }
  return stringFromDataWithEncoding(*data, encoding);
}

std::shared_ptr<Data> String::dataWithEncoding(Encoding encoding) const {
  auto data = std::make_shared<Data>();
  if (length() == 0) {
    return data;
  }
  auto sink = std::make_shared<DataWriter>();
  sink->initWithData(data);
  EncodingWriter writer;
  if (writer.safeInit(sink)) {
    return nullptr;
  }
  writer.setCurrentEncoding(encoding);
  if (writer.writeString(*this) != EncodingWriter::kWritten) {
    return nullptr;
  }
  return data;
}

} // namespace hxc
