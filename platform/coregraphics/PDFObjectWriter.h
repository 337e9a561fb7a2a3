// hxt::coregraphics::PDFObjectWriter: the body of a PDF file in memory, object by object,
// and its end (cross-reference table and trailer). Private to platform/coregraphics/: the PDF
// context writes its documents through it.
//
// Objects are numbered from 1 in the order they are reserved and written in any order; each
// is written once. Streams are Flate-compressed (zlib, a fixed level: the same input gives
// the same bytes) unless asked otherwise or given compressed already. Objects that are not streams are packed, as they
// come, into compressed object streams of up to kObjectsPerStream objects (unless the caller
// asks for one to stand alone), and the cross-reference table is then a compressed
// cross-reference stream that holds the trailer: PDF 1.5's forms, which the header's version
// always allows (it is never below 1.5). finish refuses a document with an object reserved
// and never written, so that no cross-reference entry points at nothing.
//
// A stream to compress is compressed on a thread of the writer's own while its caller goes on
// (typesets the next page, say) and lands in the file, where it was written, before anything
// else does: the bytes are the same as when compressed in turn. On one processor it is
// compressed in turn.
//
// Ownership: owns its bytes and its compressing thread, and shares the owners of stream bodies
// given with one until finish hands them over with the file. Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/BaseError.h"

namespace hxt::coregraphics {

// The data of a stream: its bytes as they are, or bytes already compressed as a zlib stream
// (what /FlateDecode reads) in parts one after the other, as a content stream that grew large
// compresses itself a block at a time, or as a PNG file holds its image data in chunks. A view:
// the bytes are the caller's.
struct PDFStreamData {
  PDFStreamData() = default;
  PDFStreamData(std::string_view text) : bytes(text) {}   // NOLINT(google-explicit-constructor)
  PDFStreamData(std::string const& text) : bytes(text) {} // NOLINT(google-explicit-constructor)
  PDFStreamData(char const* text) : bytes(text) {}        // NOLINT(google-explicit-constructor)
  static PDFStreamData compressedAs(std::span<std::string const> zlibStream) {
    PDFStreamData data;
    data.deflatedParts = zlibStream;
    data.deflated = true;
    return data;
  }
  static PDFStreamData compressedAs(std::span<std::string_view const> zlibStream) {
    PDFStreamData data;
    data.deflatedViews = zlibStream;
    data.deflated = true;
    return data;
  }

  // The same data, its bytes kept valid by `owner` for as long as it lives: the writer keeps the
  // owner and puts the bytes into the file where they belong when the file is written, rather
  // than copy them (an included image's file bytes, passed through as they are).
  PDFStreamData ownedBy(std::shared_ptr<void const> keeper) const {
    PDFStreamData data = *this;
    data.owner = std::move(keeper);
    return data;
  }

  std::string_view bytes; // when not deflated
  std::span<std::string const> deflatedParts;
  std::span<std::string_view const> deflatedViews; // the parts, when given as views
  std::shared_ptr<void const> owner;               // null: the bytes are the caller's for the call only

  bool deflated = false;
};

// A finished file: its parts one after the other, the text the writer made and the bytes it was
// given with an owner, which the file keeps alive.
class PDFFile {
public:
  // Appends a part (nothing for an empty one); `owner` keeps a view's bytes valid, null for text.
  void append(std::string text);
  void append(std::string_view bytes, std::shared_ptr<void const> owner);

  [[nodiscard]] uint64_t size() const { return _size; }
  // The parts in order, valid while the file lives.
  [[nodiscard]] std::vector<std::string_view> parts() const;
  // The whole file in one string (moved out when it is a single text part, else copied).
  [[nodiscard]] std::string joined() &&;
  // The first part's text (the file's header), null when the file is empty or begins with bytes.
  [[nodiscard]] std::string* firstText() {
    return _parts.empty() || _parts.front().owner ? nullptr : &_parts.front().text;
  }

private:
  struct Part {
    std::string text;
    std::string_view bytes; // of `owner`, when there is one
    std::shared_ptr<void const> owner;
  };
  std::vector<Part> _parts;
  uint64_t _size = 0;
};

class PDFObjectWriter {
public:
  // Writes the header ("%PDF-<version>" and a comment of bytes above 127).
  explicit PDFObjectWriter(std::string_view version = "1.5");
  ~PDFObjectWriter();
  PDFObjectWriter(PDFObjectWriter const&) = delete;
  PDFObjectWriter& operator=(PDFObjectWriter const&) = delete;

  // Raises the header's version to `version` ("1.6": same length) when it is lower.
  void requireVersion(std::string_view version);

  // A new object number.
  [[nodiscard]] int32_t reserveObject();

  // Writes the object with the value: into the object stream being filled, or, `alone`, as
  // "<n> 0 obj", the value, "endobj" (for what should read without inflating: the document
  // information). Ignored for a number never reserved or already written (the first write
  // stands); answers whether the object was written.
  bool writeObject(int32_t object, std::string_view value, bool alone = false);
  // Writes a stream object: the dictionary holds `dictionaryEntries` (without "<<" and ">>"),
  // then /Filter /FlateDecode when compressed, and /Length.
  bool writeStream(int32_t object, std::string_view dictionaryEntries, std::string_view data,
                   bool compress = true);
  // The same for data as it is or already compressed: bytes already compressed are written as
  // they are, with /Filter /FlateDecode. Bytes as they are that come with an owner are written
  // uncompressed, as given (a JPEG's, whose filter the entries name), and kept rather than copied.
  bool writeStreamData(int32_t object, std::string_view dictionaryEntries, PDFStreamData data);

  // Writes the last object stream, then the cross-reference stream with the trailer's entries
  // (/Size, /Root, /Info when not 0, /ID made of the two given 16-byte strings) and answers the
  // whole file. Error when an object was reserved and never written: "PDFObjectWriter::finish:
  // object <n> was never written". The writer is left empty afterwards.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> finish(int32_t root, int32_t info,
                                                         std::string_view firstId,
                                                         std::string_view secondId,
                                                         std::string& file);
  // The same, the file as its parts: the bytes of streams given with an owner are not copied.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> finish(int32_t root, int32_t info, std::string_view firstId,
                                                         std::string_view secondId, PDFFile& file);

  // Bytes written so far (waits for a stream being compressed).
  [[nodiscard]] size_t size() {
    settle();
    return size_t(_offset());
  }

  // The data compressed as a zlib stream (what /FlateDecode reads); empty when the compressor
  // cannot be made (no memory).
  [[nodiscard]] static std::string deflate(std::string_view data);

  // How many objects an object stream holds at most: enough that the dictionaries of a page or
  // a font compress together, few enough that a reader reaching one object inflates little.
  static constexpr size_t kObjectsPerStream = 100;

private:
  // Where an object is: at an offset of the file, or the index-th of an object stream.
  struct Place {
    int64_t offset = -1; // -1 while it is not written
    int32_t stream = 0;  // the object stream holding it, 0 for none
    int32_t index = 0;
  };

  class Compressor;

  bool beginObject(int32_t object);
  // Whether the object number was reserved and not yet written (nor being compressed).
  [[nodiscard]] bool writable(int32_t object) const;
  // Writes the stream being compressed, if any, once its compressed bytes are ready.
  void settle();
  // Appends a stream object's dictionary and body (in parts, one after the other), after
  // beginObject.
  // A body with an owner is not copied: the file keeps the owner and the views (a body of fewer
  // than kSmallestKeptBody bytes is copied all the same).
  void appendStream(std::string_view dictionaryEntries, std::span<std::string_view const> body, bool compressed,
                    std::shared_ptr<void const> const& owner = nullptr);
  // Where the next byte goes in the file.
  [[nodiscard]] uint64_t _offset() const { return _file.size() + _bytes.size(); }
  // Writes the object stream being filled, if any.
  void flushObjectStream();

  // The file so far: the parts done, then the text being written.
  PDFFile _file;
  std::string _bytes;
  // Per object number - 1.
  std::vector<Place> _places;
  // The object stream being filled: its number (0 while none), its objects' numbers and
  // offsets in `_packedText`, and their text.
  int32_t _packedStream = 0;
  std::vector<std::pair<int32_t, size_t>> _packed;
  std::string _packedText;
  // The stream being compressed: its object (0 for none) and dictionary entries.
  int32_t _pendingObject = 0;
  std::string _pendingEntries;
  std::unique_ptr<Compressor> _compressor; // made for the first stream to compress
};

} // namespace hxt::coregraphics
