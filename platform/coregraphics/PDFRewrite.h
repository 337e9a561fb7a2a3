// The libqpdf pass of hxt::coregraphics::PDFContext: reads the PDF of the pages cairo drew
// (repairing its cross-reference table), makes its fonts' ToUnicode maps give a ligature
// glyph's letters ("fi") rather than its presentation form (U+FB01) and TeX's glyph names their
// characters, and copies each page's contents and resources into its placeholder page of our
// own document, written anew into memory. Private to platform/coregraphics/. Reentrant: each
// call has its own qpdf objects.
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

// Reads the whole file open at `descriptor` (cairo's document of the pages it drew) and gives
// each page pair's page of `document` the contents, resources and group of the cairo page
// (see qpdf::mergeCairoPages). Error: "cannot read the file cairo wrote", or qpdf's complaint.
[[nodiscard]] std::pair<std::shared_ptr<hxc::Data>, std::shared_ptr<hxc::BaseError<>>> mergeCairoPages(
    std::string const& document, int descriptor, std::vector<std::pair<int32_t, int32_t>> const& pages);

} // namespace hxt::coregraphics
