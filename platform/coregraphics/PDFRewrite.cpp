// The libqpdf pass of hxt::coregraphics::PDFContext, through the qpdf bridge.
#include "platform/coregraphics/PDFRewrite.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/coregraphics/QPDFBridge.h"

namespace hxt::coregraphics {

std::string nameToken(size_t index) { return qpdf::nameToken(index); }
std::string uriToken(size_t index) { return qpdf::uriToken(index); }

namespace {

// The whole file open at the descriptor, from its start; the descriptor stays open and its
// offset is not used (pread). Null when it cannot be read.
std::shared_ptr<std::string> readCairoOutput(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || status.st_size < 0) {
    return nullptr;
  }
  auto bytes = std::make_shared<std::string>();
  bytes->resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t const read = ::pread(descriptor, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read <= 0) {
      return nullptr;
    }
    done += static_cast<size_t>(read);
  }
  return bytes;
}

} // namespace

std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> rewritePDF(
    int descriptor, bool removeAllPages, PDFTextTokens const& tokens) {
  // Read from memory: qpdf reads each object where the rebuilt cross-reference table puts it,
  // and through a file that costs a seek and a read per object.
  std::shared_ptr<std::string> const bytes = readCairoOutput(descriptor);
  if (!bytes) {
    return {nullptr, hxc::makeError("cannot read the file cairo wrote")};
  }
  auto [written, failure] = qpdf::rewriteCairoPDF(*bytes, removeAllPages, tokens.names, tokens.uris);
  if (!failure.empty()) {
    return {nullptr, hxc::makeError(hxc::String(failure))};
  }
  return {std::make_shared<hxc::Data>(written.data(), written.size()), nullptr};
}

} // namespace hxt::coregraphics
