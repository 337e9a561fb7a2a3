// hxt::coregraphics::PDFObjectWriter: the body of a PDF file in memory, object by object,
// and its end (cross-reference table and trailer). Private to platform/coregraphics/: the PDF
// context writes its documents through it.
//
// Objects are numbered from 1 in the order they are reserved and written in any order; each
// is written once. Streams are Flate-compressed (zlib, a fixed level: the same input gives
// the same bytes) unless asked otherwise. finish refuses a document with an object reserved
// and never written, so that no cross-reference entry points at nothing.
//
// Ownership: owns its bytes. Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

class PDFObjectWriter {
public:
  // Writes the header ("%PDF-<version>" and a comment of bytes above 127).
  explicit PDFObjectWriter(std::string_view version = "1.5");

  // Raises the header's version to `version` ("1.6": same length) when it is lower.
  void requireVersion(std::string_view version);

  // A new object number.
  [[nodiscard]] int32_t reserveObject();

  // Writes "<n> 0 obj", the value, "endobj". Ignored for a number never reserved or already
  // written (the first write stands); answers whether the object was written.
  bool writeObject(int32_t object, std::string_view value);
  // Writes a stream object: the dictionary holds `dictionaryEntries` (without "<<" and ">>"),
  // then /Filter /FlateDecode when compressed, and /Length.
  bool writeStream(int32_t object, std::string_view dictionaryEntries, std::string_view data,
                   bool compress = true);

  // Writes the cross-reference table and the trailer (/Size, /Root, /Info when not 0, /ID
  // made of the two given 16-byte strings) and answers the whole file. Error when an object
  // was reserved and never written: "PDFObjectWriter::finish: object <n> was never written".
  // The writer is left empty afterwards.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> finish(int32_t root, int32_t info,
                                                         std::string_view firstId,
                                                         std::string_view secondId,
                                                         std::string& file);

  // Bytes written so far.
  [[nodiscard]] size_t size() const { return _bytes.size(); }

  // The data compressed as a zlib stream (what /FlateDecode reads); empty when the compressor
  // cannot be made (no memory).
  [[nodiscard]] static std::string deflate(std::string_view data);

private:
  bool beginObject(int32_t object);

  std::string _bytes;
  // Per object number - 1: its offset in the file, or -1 while it is not written.
  std::vector<int64_t> _offsets;
};

} // namespace hxt::coregraphics
