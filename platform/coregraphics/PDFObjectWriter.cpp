// hxt::coregraphics::PDFObjectWriter: see PDFObjectWriter.h.
#include "platform/coregraphics/PDFObjectWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <libdeflate.h>

#include "common/system/PlatformThread.h"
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
// The smallest stream compressed on the writer's thread.
constexpr size_t kPDFObjectWriterHandedOverSize = size_t{32} << 10;

libdeflate_compressor* pdfObjectWriterCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, PDFObjectWriterCompressorFree> const compressor(
      libdeflate_alloc_compressor(kPDFObjectWriterLevel));
  return compressor.get();
}

// Compresses `data` into `out` as a zlib stream and answers its length, 0 when it cannot (no
// compressor). `out` keeps its room from stream to stream.
size_t pdfObjectWriterCompress(std::string_view data, std::string& out) {
  libdeflate_compressor* const compressor = pdfObjectWriterCompressor();
  if (compressor == nullptr) {
    return 0;
  }
  size_t const bound = libdeflate_zlib_compress_bound(compressor, data.size());
  if (out.size() < bound) {
    out.resize(bound);
  }
  // Within the bound it always fits; 0 says it did not.
  return libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
}

} // namespace

// One stream at a time, compressed on a thread of its own: the writer hands it the stream's
// bytes and later takes the compressed ones.
class PDFObjectWriter::Compressor {
public:
  Compressor() : _thread([this] { run(); }) {}
  Compressor(Compressor const&) = delete;
  Compressor& operator=(Compressor const&) = delete;
  ~Compressor() {
    {
      std::lock_guard const lock(_mutex);
      _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
  }

  // Begins to compress a copy of `data`; the previous stream must have been taken (compressed).
  void start(std::string_view data) {
    {
      std::lock_guard const lock(_mutex);
      _input.assign(data);
      _queued = true;
      _ready = false;
    }
    _wake.notify_one();
  }

  // Waits for the stream given last and answers its compressed bytes, empty when it could not
  // be compressed; valid until the next start.
  std::string_view compressed() {
    std::unique_lock lock(_mutex);
    _finished.wait(lock, [this] { return _ready; });
    return std::string_view(_output.data(), _length);
  }
  // The stream's bytes as they were given.
  [[nodiscard]] std::string_view input() const { return _input; }

private:
  void run() {
    std::unique_lock lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return _queued || _stopping; });
      if (!_queued) {
        return;
      }
      _queued = false;
      lock.unlock();
      // Only this thread touches the buffers while the stream is queued and not ready.
      size_t const length = pdfObjectWriterCompress(_input, _output);
      lock.lock();
      _length = length;
      _ready = true;
      _finished.notify_one();
    }
  }

  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _finished;
  std::string _input;
  std::string _output;
  size_t _length = 0;
  bool _queued = false;
  bool _ready = true;
  bool _stopping = false;
  std::thread _thread; // last: it starts once the rest is made
};

// ---- The finished file ----

void PDFFile::append(std::string text) {
  if (text.empty()) {
    return;
  }
  _size += text.size();
  _parts.push_back(Part{std::move(text), {}, nullptr});
}

void PDFFile::append(std::string_view bytes, std::shared_ptr<void const> owner) {
  if (bytes.empty()) {
    return;
  }
  _size += bytes.size();
  _parts.push_back(Part{{}, bytes, std::move(owner)});
}

std::vector<std::string_view> PDFFile::parts() const {
  std::vector<std::string_view> views;
  views.reserve(_parts.size());
  for (Part const& part : _parts) {
    views.push_back(part.owner ? part.bytes : std::string_view(part.text));
  }
  return views;
}

std::string PDFFile::joined() && {
  if (_parts.size() == 1 && !_parts.front().owner) {
    return std::move(_parts.front().text);
  }
  std::string whole;
  whole.reserve(_size);
  for (std::string_view const part : parts()) {
    whole += part;
  }
  return whole;
}

// ---- The writer ----

namespace {
// A body smaller than this is copied into the file's text even when it has an owner.
constexpr size_t kSmallestKeptBody = size_t{64} << 10;
} // namespace

PDFObjectWriter::~PDFObjectWriter() = default;

PDFObjectWriter::PDFObjectWriter(std::string_view version) {
  _bytes.reserve(size_t(1) << 16);
  _bytes += "%PDF-";
  _bytes += version;
  _bytes += "\n%\xC7\xEC\x8F\xA2\n";
  requireVersion("1.5"); // object streams
}

void PDFObjectWriter::requireVersion(std::string_view version) {
  settle();
  constexpr size_t kVersionAt = 5; // after "%PDF-"
  // The header is the file's first text, which may have become a part of the file already.
  std::string* const first = _file.firstText();
  std::string& header = first != nullptr ? *first : _bytes;
  if (header.size() >= kVersionAt + version.size() && header.compare(0, kVersionAt, "%PDF-") == 0 &&
      header[kVersionAt + version.size()] == '\n' && header.compare(kVersionAt, version.size(), version) < 0) {
    header.replace(kVersionAt, version.size(), version);
  }
}

int32_t PDFObjectWriter::reserveObject() {
  _places.emplace_back();
  return int32_t(_places.size());
}

bool PDFObjectWriter::writable(int32_t object) const {
  return object >= 1 && size_t(object) <= _places.size() && _places[size_t(object) - 1].offset < 0 &&
         object != _pendingObject;
}

void PDFObjectWriter::settle() {
  if (_pendingObject == 0) {
    return;
  }
  int32_t const object = std::exchange(_pendingObject, 0);
  std::string_view const compressed = _compressor->compressed();
  // zlib fails only without memory (or for more than 4 GiB): the data is then stored as it is.
  bool const ok = !compressed.empty();
  std::string_view const body = ok ? compressed : _compressor->input();
  (void)beginObject(object);
  appendStream(_pendingEntries, std::span<std::string_view const>(&body, 1), ok);
}

bool PDFObjectWriter::beginObject(int32_t object) {
  settle();
  if (!writable(object)) {
    return false;
  }
  _places[size_t(object) - 1].offset = int64_t(_offset());
  appendPDFInteger(_bytes, object);
  _bytes += " 0 obj\n";
  return true;
}

bool PDFObjectWriter::writeObject(int32_t object, std::string_view value, bool alone) {
  if (alone) {
    if (!beginObject(object)) {
      return false;
    }
    _bytes += value;
    _bytes += "\nendobj\n";
    return true;
  }
  if (!writable(object)) {
    return false;
  }
  if (_packedStream == 0) {
    _packedStream = reserveObject();
  }
  Place& place = _places[size_t(object) - 1];
  place.offset = 0; // written: its stream's offset is the one the table gives
  place.stream = _packedStream;
  place.index = int32_t(_packed.size());
  _packed.emplace_back(object, _packedText.size());
  _packedText += value;
  _packedText += '\n';
  if (_packed.size() >= kObjectsPerStream) {
    flushObjectStream();
  }
  return true;
}

void PDFObjectWriter::flushObjectStream() {
  if (_packedStream == 0) {
    return;
  }
  // The header: each object's number and offset, then the objects from /First on.
  std::string header;
  for (auto const& [object, offset] : _packed) {
    appendPDFInteger(header, object);
    header += ' ';
    appendPDFInteger(header, int64_t(offset));
    header += ' ';
  }
  header.back() = '\n';
  std::string entries = "/Type /ObjStm /N ";
  appendPDFInteger(entries, int64_t(_packed.size()));
  entries += " /First ";
  appendPDFInteger(entries, int64_t(header.size()));
  int32_t const stream = std::exchange(_packedStream, 0);
  _packed.clear();
  (void)writeStream(stream, entries, header + _packedText);
  _packedText.clear();
}

bool PDFObjectWriter::writeStream(int32_t object, std::string_view dictionaryEntries,
                                  std::string_view data, bool compress) {
  // A small stream is compressed here: handing it over costs about what compressing it does.
  if (compress && data.size() >= kPDFObjectWriterHandedOverSize && writable(object)) {
    settle();
    if (_compressor == nullptr && hxc::PlatformThread::processorsAvailable() > 1) {
      try {
        _compressor = std::make_unique<Compressor>();
      } catch (std::system_error const&) {
        // No thread to be had: compressed here, in turn.
      }
    }
    if (_compressor != nullptr) {
      _compressor->start(data);
      _pendingObject = object;
      _pendingEntries.assign(dictionaryEntries);
      return true;
    }
  }
  if (!beginObject(object)) {
    return false;
  }
  std::string const compressed = compress ? deflate(data) : std::string();
  // zlib fails only without memory (or for more than 4 GiB): the data is then stored as it is.
  compress = compress && !compressed.empty();
  std::string_view const body = compress ? std::string_view(compressed) : data;
  appendStream(dictionaryEntries, std::span<std::string_view const>(&body, 1), compress);
  return true;
}

bool PDFObjectWriter::writeStreamData(int32_t object, std::string_view dictionaryEntries, PDFStreamData data) {
  if (!data.deflated && !data.owner) {
    return writeStream(object, dictionaryEntries, data.bytes);
  }
  if (!beginObject(object)) {
    return false;
  }
  if (!data.deflated) {
    // Bytes as they are, kept: written without /FlateDecode (the caller's entries name their filter).
    appendStream(dictionaryEntries, std::span<std::string_view const>(&data.bytes, 1), false, data.owner);
    return true;
  }
  if (!data.deflatedViews.empty()) {
    appendStream(dictionaryEntries, data.deflatedViews, true, data.owner);
    return true;
  }
  std::vector<std::string_view> const parts(data.deflatedParts.begin(), data.deflatedParts.end());
  appendStream(dictionaryEntries, parts, true, data.owner);
  return true;
}

void PDFObjectWriter::appendStream(std::string_view dictionaryEntries, std::span<std::string_view const> body,
                                   bool compressed, std::shared_ptr<void const> const& owner) {
  std::size_t length = 0;
  for (std::string_view const part : body) {
    length += part.size();
  }
  // The stream's dictionary and the line that opens its body.
  auto const appendHeader = [&] {
    _bytes += "<<";
    _bytes += dictionaryEntries;
    if (compressed) {
      _bytes += " /Filter /FlateDecode";
    }
    _bytes += " /Length ";
    appendPDFInteger(_bytes, int64_t(length));
    _bytes += " >>\nstream\n";
  };
  if (owner && length >= kSmallestKeptBody) {
    // The body stays where it is: the text so far becomes a part of the file, then the body's
    // views, then the text goes on.
    appendHeader();
    _file.append(std::move(_bytes));
    _bytes = std::string();
    _bytes.reserve(size_t(1) << 16);
    for (std::string_view const part : body) {
      _file.append(part, owner);
    }
    _bytes += "\nendstream\nendobj\n";
    return;
  }
  // Room for the whole object at once, and for the small objects that follow a large stream
  // (fonts, the cross-reference stream): a large stream's bytes are copied once, not again
  // and again as the file doubles its room after them.
  std::size_t const needed = _bytes.size() + dictionaryEntries.size() + length + 96;
  if (needed > _bytes.capacity()) {
    _bytes.reserve(needed + length / 8 + (std::size_t(64) << 10));
  }
  appendHeader();
  for (std::string_view const part : body) {
    _bytes += part;
  }
  _bytes += "\nendstream\nendobj\n";
}

std::shared_ptr<hxc::BaseError<>> PDFObjectWriter::finish(int32_t root, int32_t info,
                                                          std::string_view firstId,
                                                          std::string_view secondId,
                                                          std::string& file) {
  PDFFile parts;
  auto error = finish(root, info, firstId, secondId, parts);
  if (!error) {
    file = std::move(parts).joined();
  }
  return error;
}

std::shared_ptr<hxc::BaseError<>> PDFObjectWriter::finish(int32_t root, int32_t info, std::string_view firstId,
                                                          std::string_view secondId, PDFFile& file) {
  flushObjectStream();
  settle();
  for (size_t index = 0; index < _places.size(); ++index) {
    if (_places[index].offset < 0) {
      return hxc::makeError(hxc::String("PDFObjectWriter::finish: object ") +
                            hxc::String(std::to_string(index + 1)) +
                            hxc::String(" was never written"));
    }
  }
  int32_t const table = reserveObject();
  uint64_t const tableOffset = _offset();
  _places.back().offset = int64_t(tableOffset);

  // Rows of three fields: the kind (0 free, 1 at an offset, 2 in an object stream), then the
  // offset or the stream's number, then the generation or the index in the stream; big-endian,
  // each field as wide as its largest value needs. Each row goes through the PNG "Up"
  // predictor, which leaves mostly zeros of rows that differ little.
  uint64_t largest = 0;
  int32_t mostIndex = 0;
  for (Place const& place : _places) {
    largest = std::max(largest, place.stream != 0 ? uint64_t(place.stream) : uint64_t(place.offset));
    mostIndex = std::max(mostIndex, place.index);
  }
  int secondWidth = 1;
  while (secondWidth < 8 && (largest >> (8 * secondWidth)) != 0) {
    ++secondWidth;
  }
  int const thirdWidth = mostIndex > 0xFF ? 2 : 1;
  size_t const rowWidth = size_t(1 + secondWidth + thirdWidth);
  std::string rows;
  rows.reserve((_places.size() + 1) * (rowWidth + 1));
  std::string previous(rowWidth, '\0');
  std::string row(rowWidth, '\0');
  auto const addRow = [&](int kind, uint64_t second, uint64_t third) {
    row[0] = char(kind);
    for (int byte = 0; byte < secondWidth; ++byte) {
      row[size_t(1 + byte)] = char((second >> (8 * (secondWidth - 1 - byte))) & 0xFF);
    }
    for (int byte = 0; byte < thirdWidth; ++byte) {
      row[size_t(1 + secondWidth + byte)] = char((third >> (8 * (thirdWidth - 1 - byte))) & 0xFF);
    }
    rows += '\x02';
    for (size_t byte = 0; byte < rowWidth; ++byte) {
      rows += char(uint8_t(row[byte]) - uint8_t(previous[byte]));
    }
    previous.swap(row);
  };
  addRow(0, 0, thirdWidth == 2 ? 0xFFFF : 0xFF);
  for (Place const& place : _places) {
    if (place.stream != 0) {
      addRow(2, uint64_t(place.stream), uint64_t(place.index));
    } else {
      addRow(1, uint64_t(place.offset), 0);
    }
  }

  std::string entries = "/Type /XRef /Size ";
  appendPDFInteger(entries, int64_t(_places.size() + 1));
  entries += " /W [1 ";
  appendPDFInteger(entries, secondWidth);
  entries += ' ';
  appendPDFInteger(entries, thirdWidth);
  entries += "] /DecodeParms << /Columns ";
  appendPDFInteger(entries, int64_t(rowWidth));
  entries += " /Predictor 12 >> /Root ";
  appendPDFInteger(entries, root);
  entries += " 0 R";
  if (info > 0) {
    entries += " /Info ";
    appendPDFInteger(entries, info);
    entries += " 0 R";
  }
  entries += " /ID [";
  appendPDFHexString(entries, firstId);
  appendPDFHexString(entries, secondId);
  entries += "]";
  _places.back().offset = -1; // for writeStream, which puts it where its row says
  (void)writeStream(table, entries, rows);
  settle();
  _bytes += "startxref\n";
  appendPDFInteger(_bytes, int64_t(tableOffset));
  _bytes += "\n%%EOF\n";
  _file.append(std::move(_bytes));
  file = std::move(_file);
  _file = PDFFile();
  _bytes.clear();
  _places.clear();
  return nullptr;
}

std::string PDFObjectWriter::deflate(std::string_view data) {
  std::string out;
  out.resize(pdfObjectWriterCompress(data, out));
  return out;
}

} // namespace hxt::coregraphics
