// hxt::coregraphics::PDFContext: the document is our writer's (PDFDocumentWriter); a page is
// drawn either directly into its content stream (PDFDirectDrawing) or by cairo's PDF surface
// into a side document, whose pages' contents a libqpdf pass puts into our placeholder pages
// at the end (see PDFRewrite.h).
#include "platform/coregraphics/PDFContext.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "platform/coregraphics/CairoInternals.h"
#include "platform/coregraphics/PDFDirectDrawing.h"
#include "platform/coregraphics/PDFDocumentWriter.h"
#include "platform/coregraphics/PDFRewrite.h"

namespace hxt::coregraphics {

namespace {

constexpr double kFallbackWidth = 595.0;
constexpr double kFallbackHeight = 842.0;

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

bool finiteRect(hxc::Rect const& rect) {
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
         std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

// A link's area widened to whole points, as the documents written through cairo have them.
hxc::Rect wholePoints(hxc::Rect const& rect) {
  double const left = std::floor(rect.minx());
  double const bottom = std::floor(rect.miny());
  return hxc::Rect(left, bottom, std::ceil(rect.maxx()) - left, std::ceil(rect.maxy()) - bottom);
}

} // namespace

struct PDFContext::Writer {
  std::string path;
  // The unnamed file beside the target, where cairo writes the pages it draws.
  int descriptor = -1;
  int writeError = 0; // errno of the first failed write, 0 while all went well
  // What cairo wrote and the file has not received yet: cairo hands its output over in pieces
  // of a few bytes each, and a system call per piece cost more than writing the document.
  std::vector<unsigned char> pending;
  static constexpr size_t kPendingLimit = size_t(1) << 16;
  hxc::Size defaultSize;
  hxc::Size pageSize;
  int32_t pageRotation = 0; // degrees, a multiple of 90
  bool pageOpen = false;
  int32_t pages = 0;
  bool finished = false;
  std::shared_ptr<hxc::BaseError<>> pageError;
  std::shared_ptr<hxc::BaseError<>> result;
  std::vector<PDFDocumentWriter::Destination> destinations;
  std::vector<PDFDocumentWriter::Link> links;
  std::optional<int64_t> creationTime; // the clock's when the file is finished, unless given

  PDFDocumentWriter document;
  PDFDirectDrawing direct{document};
  bool drawsDirectly = false; // pages begun from now on
  bool pageDirect = false;    // the open page
  // cairo's document, made with the first page cairo draws; pairs of our page index and its.
  cairo_surface_t* cairoSurface = nullptr;
  std::vector<std::pair<int32_t, int32_t>> cairoPages;

  explicit Writer(PDFDocumentInfo const& documentInfo)
      : creationTime(documentInfo.creationTime),
        document(PDFDocumentWriter::Info{
            documentInfo.title.getStdString(), documentInfo.author.getStdString(),
            documentInfo.subject.getStdString(), documentInfo.keywords.getStdString(),
            documentInfo.creator.getStdString()}) {}
  Writer(Writer const&) = delete;
  Writer& operator=(Writer const&) = delete;
  ~Writer() {
    if (cairoSurface != nullptr) {
      cairo_surface_destroy(cairoSurface);
    }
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

// The page's device space: points from the top-left corner, y down.
AffineTransform pageFlip(hxc::Size size) { return AffineTransform::make(1.0, 0.0, 0.0, -1.0, 0.0, size.height); }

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
  auto writer = std::make_unique<Writer>(info);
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
  auto impl = std::make_unique<Impl>();
  impl->pdfOutput = true;
  return {std::unique_ptr<PDFContext>(new PDFContext(std::move(impl), std::move(writer))), nullptr};
}

void PDFContext::setDrawsPagesDirectly(bool directly) { _writer->drawsDirectly = directly; }

bool PDFContext::drawsPagesDirectly() const { return _writer->drawsDirectly; }

std::shared_ptr<hxc::BaseError<>> PDFContext::beginCairoPage() {
  Writer& writer = *_writer;
  if (writer.cairoSurface == nullptr) {
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(writeToFile, &writer, writer.pageSize.width,
                                                                   writer.pageSize.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      auto failure = hxc::makeError(hxc::String("PDFContext::finish: cairo failed: ") +
                                    hxc::String(cairo_status_to_string(cairo_surface_status(surface))));
      cairo_surface_destroy(surface);
      return failure;
    }
    writer.cairoSurface = surface;
  }
  cairo_pdf_surface_set_size(writer.cairoSurface, writer.pageSize.width, writer.pageSize.height);
  impl().direct = nullptr;
  impl().attach(cairo_create(writer.cairoSurface), pageFlip(writer.pageSize));
  writer.pageDirect = false;
  return nullptr;
}

void PDFContext::beginPage(std::optional<hxc::Size> pageSize) {
  Writer& writer = *_writer;
  if (writer.finished) {
    return;
  }
  endPage();
  hxc::Size const size = pageSize && usablePageSize(*pageSize) ? *pageSize : writer.defaultSize;
  writer.pageOpen = true;
  writer.pageSize = size;
  writer.pageRotation = 0;
  writer.pages += 1;
  writer.destinations.clear();
  writer.links.clear();
  if (writer.drawsDirectly) {
    // cairo over a surface that shows nothing keeps the path and the clip for the queries.
    cairo_rectangle_t const extents{0.0, 0.0, size.width, size.height};
    cairo_surface_t* nowhere = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    impl().attach(cairo_create(nowhere), pageFlip(size));
    cairo_surface_destroy(nowhere); // the cairo context holds it
    writer.direct.beginPage(size);
    impl().direct = &writer.direct;
    writer.pageDirect = true;
  } else if (auto error = beginCairoPage()) {
    if (!writer.pageError) {
      writer.pageError = error;
    }
    impl().detach();
  }
}

bool PDFContext::pageNeedsCairo() const {
  return _writer->pageOpen && _writer->pageDirect && _writer->direct.needsCairo();
}

void PDFContext::restartPageWithCairo() {
  Writer& writer = *_writer;
  if (!writer.pageOpen || !writer.pageDirect) {
    return;
  }
  (void)writer.direct.finishPage();
  writer.direct.releasePage();
  writer.document.discardPageResources();
  impl().direct = nullptr;
  impl().detach();
  writer.destinations.clear();
  writer.links.clear();
  if (auto error = beginCairoPage()) {
    if (!writer.pageError) {
      writer.pageError = error;
    }
    writer.pageDirect = true; // an empty page, and the error above
  }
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
  auto const pageFailed = [&](std::string const& why) {
    if (!writer.pageError) {
      writer.pageError = hxc::makeError(hxc::String("PDFContext::finish: page ") +
                                        hxc::String(std::to_string(writer.pages)) + hxc::String(" " + why));
    }
  };
  if (impl().cr != nullptr && cairo_status(impl().cr) != CAIRO_STATUS_SUCCESS) {
    pageFailed(std::string("could not be drawn: ") + cairo_status_to_string(cairo_status(impl().cr)));
  }
  if (writer.pageDirect) {
    // A page that asked for cairo and was not drawn again lacks what it asked for.
    if (writer.direct.needsCairo()) {
      pageFailed("asked for what only cairo draws and was not drawn again");
    }
    writer.document.addPage(writer.pageSize, writer.direct.finishPage(), writer.destinations, writer.links,
                            writer.pageRotation);
    writer.direct.releasePage();
    impl().direct = nullptr;
  } else if (impl().cr != nullptr) {
    cairo_show_page(impl().cr);
    // Our page holds the links and destinations; its contents are cairo's page's at the end.
    writer.document.addPage(writer.pageSize, std::string_view(), writer.destinations, writer.links,
                            writer.pageRotation);
    writer.cairoPages.emplace_back(writer.document.pageCount() - 1, int32_t(writer.cairoPages.size()));
  }
  impl().detach();
  writer.pageOpen = false;
  writer.destinations.clear();
  writer.links.clear();
}

void PDFContext::setPageRotation(int32_t degrees) {
  if (_writer->pageOpen) {
    _writer->pageRotation = ((degrees % 360) + 360) % 360 / 90 * 90;
  }
}

bool PDFContext::isPageOpen() const { return _writer->pageOpen; }
int32_t PDFContext::pageCount() const { return _writer->pages; }
hxc::Size PDFContext::pageSize() const { return _writer->pageOpen ? _writer->pageSize : hxc::Size(); }

void PDFContext::addDestination(hxc::String const& name, hxc::Point point) {
  if (_writer->pageOpen && std::isfinite(point.x) && std::isfinite(point.y)) {
    _writer->destinations.push_back(PDFDocumentWriter::Destination{name.getStdString(), point});
  }
}

void PDFContext::setDestinationLink(hxc::String const& name, hxc::Rect const& rect, PDFLinkBorder const& border) {
  if (_writer->pageOpen && finiteRect(rect)) {
    _writer->links.push_back(PDFDocumentWriter::Link{name.getStdString(), false, wholePoints(rect), border});
  }
}

void PDFContext::setURLLink(hxc::String const& url, hxc::Rect const& rect, PDFLinkBorder const& border) {
  if (_writer->pageOpen && finiteRect(rect)) {
    _writer->links.push_back(PDFDocumentWriter::Link{url.getStdString(), true, wholePoints(rect), border});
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
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (writer.cairoSurface != nullptr) {
    cairo_surface_finish(writer.cairoSurface);
    status = cairo_surface_status(writer.cairoSurface);
    cairo_surface_destroy(writer.cairoSurface);
    writer.cairoSurface = nullptr;
    (void)writePending(writer); // a failure is kept in writeError
  }
  PDFFile file;
  if (writer.writeError != 0) {
    writer.result = hxc::makeError("PDFContext::finish: cannot write the temporary file",
                                   hxc::makeError(hxc::String(systemError(writer.writeError))));
  } else if (status != CAIRO_STATUS_SUCCESS) {
    writer.result = hxc::makeError(hxc::String("PDFContext::finish: cairo failed: ") +
                                   hxc::String(cairo_status_to_string(status)));
  } else if (writer.pageError) {
    writer.result = writer.pageError;
  } else if (auto error = writer.document.finish(
                 writer.creationTime.value_or(int64_t(std::time(nullptr))), file)) {
    writer.result = hxc::makeError("PDFContext::finish: cannot write the document", error);
  } else {
    std::shared_ptr<hxc::BaseError<>> written;
    if (writer.cairoPages.empty()) {
      // The file's parts as they are: an included image's bytes go from its file to this one
      // without another copy.
      std::vector<std::string_view> const parts = file.parts();
      written = hxc::writePartsAtomicallyToPath(parts, hxc::String(writer.path));
    } else {
      auto [merged, mergeError] = mergeCairoPages(std::move(file).joined(), writer.descriptor, writer.cairoPages);
      if (mergeError) {
        writer.result = hxc::makeError("PDFContext::finish: cannot rewrite the document", mergeError);
      }
      if (merged) {
        written = hxc::writeAtomicallyToPath(merged, hxc::String(writer.path));
      }
    }
    if (written) {
      writer.result =
          hxc::makeError(hxc::String("PDFContext::finish: cannot write ") + hxc::String(writer.path), written);
    }
  }
  ::close(writer.descriptor);
  writer.descriptor = -1;
  return writer.result;
}

} // namespace hxt::coregraphics
