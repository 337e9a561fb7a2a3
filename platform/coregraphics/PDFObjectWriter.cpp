// hxt::coregraphics::PDFObjectWriter: see PDFObjectWriter.h.
#include "platform/coregraphics/PDFObjectWriter.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <libdeflate.h>

#include "platform/coregraphics/PDFSyntax.h"

namespace hxt::coregraphics {

namespace {

// Fixed so that the output never varies. libdeflate compresses a whole buffer at once: at this
// level a book's page streams come out a little smaller than zlib's at its default level 6, in
// about two thirds of its time.
constexpr int kPDFObjectWriterLevel = 7;

struct PDFObjectWriterCompressorFree {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// One compressor a thread, kept: making one sets up its tables, which costs more than a page.
libdeflate_compressor* pdfObjectWriterCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, PDFObjectWriterCompressorFree> const compressor(
      libdeflate_alloc_compressor(kPDFObjectWriterLevel));
  return compressor.get();
}

void appendPDFObjectWriterPadded(std::string& out, uint64_t value, int width) {
  std::string digits;
  appendPDFInteger(digits, int64_t(value));
  out.append(size_t(std::max(0, width - int(digits.size()))), '0');
  out += digits;
}

} // namespace

PDFObjectWriter::PDFObjectWriter(std::string_view version) {
  _bytes.reserve(size_t(1) << 16);
  _bytes += "%PDF-";
  _bytes += version;
  _bytes += "\n%\xC7\xEC\x8F\xA2\n";
}

void PDFObjectWriter::requireVersion(std::string_view version) {
  constexpr size_t kVersionAt = 5; // after "%PDF-"
  if (_bytes.size() >= kVersionAt + version.size() && _bytes.compare(0, kVersionAt, "%PDF-") == 0 &&
      _bytes[kVersionAt + version.size()] == '\n' && _bytes.compare(kVersionAt, version.size(), version) < 0) {
    _bytes.replace(kVersionAt, version.size(), version);
  }
}

int32_t PDFObjectWriter::reserveObject() {
  _offsets.push_back(-1);
  return int32_t(_offsets.size());
}

bool PDFObjectWriter::beginObject(int32_t object) {
  if (object < 1 || size_t(object) > _offsets.size() || _offsets[size_t(object) - 1] >= 0) {
    return false;
  }
  _offsets[size_t(object) - 1] = int64_t(_bytes.size());
  appendPDFInteger(_bytes, object);
  _bytes += " 0 obj\n";
  return true;
}

bool PDFObjectWriter::writeObject(int32_t object, std::string_view value) {
  if (!beginObject(object)) {
    return false;
  }
  _bytes += value;
  _bytes += "\nendobj\n";
  return true;
}

bool PDFObjectWriter::writeStream(int32_t object, std::string_view dictionaryEntries,
                                  std::string_view data, bool compress) {
  if (!beginObject(object)) {
    return false;
  }
  std::string const compressed = compress ? deflate(data) : std::string();
  // zlib fails only without memory (or for more than 4 GiB): the data is then stored as it is.
  compress = compress && !compressed.empty();
  std::string_view const body = compress ? std::string_view(compressed) : data;
  _bytes += "<<";
  _bytes += dictionaryEntries;
  if (compress) {
    _bytes += " /Filter /FlateDecode";
  }
  _bytes += " /Length ";
  appendPDFInteger(_bytes, int64_t(body.size()));
  _bytes += " >>\nstream\n";
  _bytes += body;
  _bytes += "\nendstream\nendobj\n";
  return true;
}

std::shared_ptr<hxc::BaseError<>> PDFObjectWriter::finish(int32_t root, int32_t info,
                                                          std::string_view firstId,
                                                          std::string_view secondId,
                                                          std::string& file) {
  for (size_t index = 0; index < _offsets.size(); ++index) {
    if (_offsets[index] < 0) {
      return hxc::makeError(hxc::String("PDFObjectWriter::finish: object ") +
                            hxc::String(std::to_string(index + 1)) +
                            hxc::String(" was never written"));
    }
  }
  size_t const table = _bytes.size();
  _bytes += "xref\n0 ";
  appendPDFInteger(_bytes, int64_t(_offsets.size() + 1));
  // Each entry is exactly 20 bytes, its end of line two of them.
  _bytes += "\n0000000000 65535 f \n";
  for (int64_t const offset : _offsets) {
    appendPDFObjectWriterPadded(_bytes, uint64_t(offset), 10);
    _bytes += " 00000 n \n";
  }
  _bytes += "trailer\n<< /Size ";
  appendPDFInteger(_bytes, int64_t(_offsets.size() + 1));
  _bytes += " /Root ";
  appendPDFInteger(_bytes, root);
  _bytes += " 0 R";
  if (info > 0) {
    _bytes += " /Info ";
    appendPDFInteger(_bytes, info);
    _bytes += " 0 R";
  }
  _bytes += " /ID [";
  appendPDFHexString(_bytes, firstId);
  appendPDFHexString(_bytes, secondId);
  _bytes += "] >>\nstartxref\n";
  appendPDFInteger(_bytes, int64_t(table));
  _bytes += "\n%%EOF\n";
  file = std::move(_bytes);
  _bytes.clear();
  _offsets.clear();
  return nullptr;
}

std::string PDFObjectWriter::deflate(std::string_view data) {
  std::string out;
  libdeflate_compressor* const compressor = pdfObjectWriterCompressor();
  if (compressor == nullptr) {
    return out;
  }
  out.resize(libdeflate_zlib_compress_bound(compressor, data.size()));
  size_t const written = libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
  // Within the bound it always fits; 0 says it did not.
  out.resize(written);
  return out;
}

} // namespace hxt::coregraphics
