// hxt::coregraphics::PDFContext over cairo's PDF surface, with named destinations and links as
// cairo tags, and the finishing pass through libqpdf.
//
// cairo 1.16 drops the tags of a page when nothing has been drawn on it before them, so the
// tags of a page are queued and written when the page ends, after an invisible mark (one
// transparent pixel) that gives cairo something drawn. cairo is given tokens in place of
// names and URIs, which the finishing pass replaces (see PDFRewrite.h).
#include "platform/coregraphics/PDFContext.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PDFRewrite.h"

namespace hxt::coregraphics {

namespace {

constexpr double kFallbackWidth = 595.0;
constexpr double kFallbackHeight = 842.0;

// One transparent pixel, only ever read.
unsigned char gClearPixel[4] = {0, 0, 0, 0};

bool usablePageSize(hxc::Size size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1.0 &&
         size.height >= 1.0;
}

std::string systemError(int code) { return std::strerror(code); }

// An unnamed file beside the target: created, then unlinked at once, so that nothing is left
// behind whatever happens; the descriptor is all that refers to it.
int createUnnamedFileBeside(std::string const& path, int& error) {
  size_t const slash = path.find_last_of('/');
  std::string const folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string const name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "/." + name.substr(0, 64) + ".XXXXXX";
  int const descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return -1;
  }
  ::unlink(pattern.c_str());
  return descriptor;
}

// Link and destination coordinates are kept within this many points of the page's origin:
// far beyond any page, and short enough to write in fixed notation.
constexpr double kFarthestCoordinate = 1e7;

// A number as cairo's attribute parser reads it, whatever the process's locale.
std::string number(double value) {
  char buffer[64];
  value = std::clamp(value, -kFarthestCoordinate, kFarthestCoordinate);
  auto const result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  return std::string(buffer, result.ptr);
}

// One transparent pixel, only ever read, marked so that a document embeds it once.
cairo_surface_t* createClearMark() {
  static char const kMarkId[] = "hxt-clear-mark";
  cairo_surface_t* mark = cairo_image_surface_create_for_data(gClearPixel, CAIRO_FORMAT_ARGB32, 1, 1, 4);
  (void)cairo_surface_set_mime_data(mark, CAIRO_MIME_TYPE_UNIQUE_ID,
                                    reinterpret_cast<unsigned char const*>(kMarkId),
                                    sizeof kMarkId - 1, nullptr, nullptr);
  return mark;
}

// A quoted string of cairo's attribute syntax.
std::string quoted(std::string const& text) {
  std::string result = "'";
  for (char const character : text) {
    if (character == '\'' || character == '\\') {
      result += '\\';
    }
    result += character;
  }
  return result + "'";
}

bool finiteRect(hxc::Rect const& rect) {
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
         std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

} // namespace

struct PDFContext::Writer {
  struct Destination {
    std::string name;
    hxc::Point point;
  };
  struct Link {
    std::string target;
    bool isURI = false;
    hxc::Rect rect;
  };

  std::string path;
  int descriptor = -1;
  int writeError = 0; // errno of the first failed write, 0 while all went well
  // What cairo wrote and the file has not received yet: cairo hands its output over in pieces
  // of a few bytes each, and a system call per piece cost more than writing the document.
  std::vector<unsigned char> pending;
  static constexpr size_t kPendingLimit = size_t(1) << 16;
  hxc::Size defaultSize;
  hxc::Size pageSize;
  bool pageOpen = false;
  int32_t pages = 0;
  bool finished = false;
  std::shared_ptr<hxc::BaseError<>> pageError;
  std::shared_ptr<hxc::BaseError<>> result;
  std::vector<Destination> destinations;
  std::vector<Link> links;
  PDFTextTokens tokens;
  std::map<std::string, size_t> nameIndexes;
  std::map<std::string, size_t> uriIndexes;

  // The token cairo is given for a destination name, or for a URI.
  std::string tokenFor(std::string const& text, bool isURI) {
    auto& indexes = isURI ? uriIndexes : nameIndexes;
    auto& list = isURI ? tokens.uris : tokens.names;
    auto [entry, added] = indexes.emplace(text, list.size());
    if (added) {
      list.push_back(text);
    }
    return isURI ? uriToken(entry->second) : nameToken(entry->second);
  }

  Writer() = default;
  Writer(Writer const&) = delete;
  Writer& operator=(Writer const&) = delete;
  ~Writer() {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
  }
};

namespace {

// Writes what is pending to the file; false (the error kept) when the file refuses it.
bool writePending(PDFContext::Writer& writer) {
  unsigned char const* data = writer.pending.data();
  size_t length = writer.pending.size();
  while (length > 0 && writer.writeError == 0) {
    ssize_t const written = ::write(writer.descriptor, data, length);
    if (written < 0) {
      if (errno != EINTR) {
        writer.writeError = errno;
      }
      continue;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  writer.pending.clear();
  return writer.writeError == 0;
}

cairo_status_t writeToFile(void* closure, unsigned char const* data, unsigned int length) {
  auto* writer = static_cast<PDFContext::Writer*>(closure);
  if (writer->writeError != 0) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  writer->pending.insert(writer->pending.end(), data, data + length);
  if (writer->pending.size() >= PDFContext::Writer::kPendingLimit && !writePending(*writer)) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

void setMetadata(cairo_surface_t* surface, PDFDocumentInfo const& info) {
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, info.title.getStdString().c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR,
                                 info.author.getStdString().c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT,
                                 info.subject.getStdString().c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_KEYWORDS,
                                 info.keywords.getStdString().c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR,
                                 info.creator.getStdString().c_str());
}

} // namespace

PDFContext::PDFContext(std::unique_ptr<Impl> impl, std::unique_ptr<Writer> writer)
    : GraphicsContext(std::move(impl)), _writer(std::move(writer)) {}

PDFContext::~PDFContext() {
  if (!_writer->finished) {
    auto error = finish();
    if (error) {
      hxc::cerr << "PDFContext::~PDFContext: " << error << "\n";
    }
  }
}

std::pair<std::unique_ptr<PDFContext>, std::shared_ptr<hxc::BaseError<>>> PDFContext::create(
    std::string const& path, hxc::Size defaultPageSize, PDFDocumentInfo const& info) {
  if (path.empty()) {
    return {nullptr, hxc::makeError("PDFContext::create: no path")};
  }
  auto writer = std::make_unique<Writer>();
  writer->path = path;
  writer->defaultSize =
      usablePageSize(defaultPageSize) ? defaultPageSize : hxc::Size(kFallbackWidth, kFallbackHeight);
  int error = 0;
  writer->descriptor = createUnnamedFileBeside(path, error);
  if (writer->descriptor < 0) {
    return {nullptr, hxc::makeError(hxc::String("PDFContext::create: cannot create a file beside ") +
                                        hxc::String(path),
                                    hxc::makeError(hxc::String(systemError(error))))};
  }
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      writeToFile, writer.get(), writer->defaultSize.width, writer->defaultSize.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    auto failure = hxc::makeError(hxc::String("PDFContext::create: ") +
                                  hxc::String(cairo_status_to_string(cairo_surface_status(surface))));
    cairo_surface_destroy(surface);
    return {nullptr, failure};
  }
  setMetadata(surface, info);
  auto impl = std::make_unique<Impl>();
  impl->surface = surface;
  impl->pdfOutput = true;
  return {std::unique_ptr<PDFContext>(new PDFContext(std::move(impl), std::move(writer))), nullptr};
}

void PDFContext::beginPage(std::optional<hxc::Size> pageSize) {
  Writer& writer = *_writer;
  if (writer.finished) {
    return;
  }
  endPage();
  hxc::Size const size = pageSize && usablePageSize(*pageSize) ? *pageSize : writer.defaultSize;
  cairo_pdf_surface_set_size(impl().surface, size.width, size.height);
  impl().attach(cairo_create(impl().surface),
                AffineTransform::make(1.0, 0.0, 0.0, -1.0, 0.0, size.height));
  writer.pageOpen = true;
  writer.pageSize = size;
  writer.pages += 1;
  writer.destinations.clear();
  writer.links.clear();
}

void PDFContext::endPage() {
  Writer& writer = *_writer;
  if (!writer.pageOpen) {
    return;
  }
  // Layers and saves left open are closed, so that what they hold is drawn.
  while (gStateDepth() > 0) {
    if (impl().saved.back().opensLayer) {
      endTransparencyLayer();
    } else {
      restoreGState();
    }
  }
  emitPageAnnotations();
  cairo_status_t const status = cairo_status(impl().cr);
  if (status != CAIRO_STATUS_SUCCESS && !writer.pageError) {
    writer.pageError = hxc::makeError(hxc::String("PDFContext::finish: page ") +
                                      hxc::String(std::to_string(writer.pages)) +
                                      hxc::String(" could not be drawn: ") +
                                      hxc::String(cairo_status_to_string(status)));
  }
  cairo_show_page(impl().cr);
  impl().detach();
  writer.pageOpen = false;
}

void PDFContext::emitPageAnnotations() {
  Writer& writer = *_writer;
  if (writer.destinations.empty() && writer.links.empty()) {
    return;
  }
  cairo_t* cr = impl().cr;
  double const height = writer.pageSize.height;
  cairo_save(cr);
  // cairo's tag coordinates are its device space: points from the top-left corner, y down.
  cairo_identity_matrix(cr);
  cairo_reset_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_surface_t* mark = createClearMark();
  cairo_set_source_surface(cr, mark, 0.0, 0.0);
  cairo_paint(cr);
  cairo_surface_destroy(mark);
  for (Writer::Destination const& destination : writer.destinations) {
    std::string const attributes = "name=" + quoted(writer.tokenFor(destination.name, false)) + " x=" +
                                   number(destination.point.x) + " y=" +
                                   number(height - destination.point.y);
    cairo_tag_begin(cr, CAIRO_TAG_DEST, attributes.c_str());
    cairo_tag_end(cr, CAIRO_TAG_DEST);
  }
  for (Writer::Link const& link : writer.links) {
    hxc::Rect const& r = link.rect;
    std::string const attributes = "rect=[" + number(r.minx()) + " " + number(height - r.maxy()) +
                                   " " + number(std::fabs(r.size.width)) + " " +
                                   number(std::fabs(r.size.height)) + "] " +
                                   (link.isURI ? "uri=" : "dest=") +
                                   quoted(writer.tokenFor(link.target, link.isURI));
    cairo_tag_begin(cr, CAIRO_TAG_LINK, attributes.c_str());
    cairo_tag_end(cr, CAIRO_TAG_LINK);
  }
  cairo_restore(cr);
  writer.destinations.clear();
  writer.links.clear();
}

bool PDFContext::isPageOpen() const { return _writer->pageOpen; }
int32_t PDFContext::pageCount() const { return _writer->pages; }
hxc::Size PDFContext::pageSize() const { return _writer->pageOpen ? _writer->pageSize : hxc::Size(); }

void PDFContext::addDestination(hxc::String const& name, hxc::Point point) {
  if (_writer->pageOpen && std::isfinite(point.x) && std::isfinite(point.y)) {
    _writer->destinations.push_back(Writer::Destination{name.getStdString(), point});
  }
}

void PDFContext::setDestinationLink(hxc::String const& name, hxc::Rect const& rect) {
  if (_writer->pageOpen && finiteRect(rect)) {
    _writer->links.push_back(Writer::Link{name.getStdString(), false, rect});
  }
}

void PDFContext::setURLLink(hxc::String const& url, hxc::Rect const& rect) {
  if (_writer->pageOpen && finiteRect(rect)) {
    _writer->links.push_back(Writer::Link{url.getStdString(), true, rect});
  }
}

bool PDFContext::isFinished() const { return _writer->finished; }

std::shared_ptr<hxc::BaseError<>> PDFContext::finish() {
  Writer& writer = *_writer;
  if (writer.finished) {
    return writer.result;
  }
  endPage();
  writer.finished = true;
  cairo_surface_t* surface = impl().surface;
  impl().surface = nullptr;
  cairo_surface_finish(surface);
  cairo_status_t const status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  (void)writePending(writer); // a failure is kept in writeError
  if (writer.writeError != 0) {
    writer.result = hxc::makeError("PDFContext::finish: cannot write the temporary file",
                                   hxc::makeError(hxc::String(systemError(writer.writeError))));
  } else if (status != CAIRO_STATUS_SUCCESS) {
    writer.result = hxc::makeError(hxc::String("PDFContext::finish: cairo failed: ") +
                                   hxc::String(cairo_status_to_string(status)));
  } else if (writer.pageError) {
    writer.result = writer.pageError;
  } else {
    auto [bytes, error] = rewritePDF(writer.descriptor, writer.pages == 0, writer.tokens);
    if (error) {
      writer.result = hxc::makeError("PDFContext::finish: cannot rewrite the document", error);
    } else if (auto written = hxc::writeAtomicallyToPath(bytes, hxc::String(writer.path))) {
      writer.result = hxc::makeError(hxc::String("PDFContext::finish: cannot write ") +
                                         hxc::String(writer.path),
                                     written);
    }
  }
  ::close(writer.descriptor);
  writer.descriptor = -1;
  return writer.result;
}

} // namespace hxt::coregraphics
