// The libqpdf pass of hxt::coregraphics::PDFContext: reads the PDF cairo wrote (repairing its
// cross-reference table), puts the real destination names and URIs in place of the tokens
// cairo was given, makes the fonts' ToUnicode maps give a ligature glyph's letters ("fi")
// rather than its presentation form (U+FB01), and writes the document anew into memory. Private to
// platform/coregraphics/. Reentrant: each call has its own qpdf objects.
//
// Why tokens: cairo 1.16 writes destination names and URIs into the file without escaping
// (a parenthesis or backslash breaks the file) and encodes a name one way in the name tree
// and another in the links that point to it (so names outside printable ASCII never resolve).
// cairo is therefore only given tokens of letters, digits and dots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Data.h"

namespace hxt::coregraphics {

// names[i] is written as nameToken(i), uris[i] as uriToken(i).
struct PDFTextTokens {
  std::vector<std::string> names;
  std::vector<std::string> uris;
};

[[nodiscard]] std::string nameToken(size_t index);
[[nodiscard]] std::string uriToken(size_t index);

// Reads the whole file open at `descriptor` (from its start; the descriptor stays open).
// With `removeAllPages`, every page is dropped (cairo cannot write a document without pages).
// The name tree of destinations is rebuilt in one node, sorted, the first of equal names kept.
// Error: qpdf's complaint.
[[nodiscard]] std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> rewritePDF(
    int descriptor, bool removeAllPages, PDFTextTokens const& tokens);

// Reads the whole file open at `descriptor` (cairo's document of the pages it drew) and gives
// each page pair's page of `document` the contents, resources and group of the cairo page
// (see qpdf::mergeCairoPages). Error: "cannot read the file cairo wrote", or qpdf's complaint.
[[nodiscard]] std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> mergeCairoPages(
    std::string const& document, int descriptor, std::vector<std::pair<int32_t, int32_t>> const& pages);

} // namespace hxt::coregraphics
