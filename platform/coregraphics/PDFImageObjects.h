// How a PDF context drawing a page directly writes an image's objects, as pdfTeX embeds what it
// includes. Private to platform/coregraphics/.
//
//  - A JPEG in grey, RGB or CMYK (baseline, extended or progressive, 8-bit) is its file's bytes
//    behind /DCTDecode; a CMYK one with Adobe's marker, which stores its components inverted,
//    gets /Decode [1 0 1 0 1 0 1 0].
//  - A PNG without alpha or transparency, not interlaced, is its IDAT data as it is behind
//    /FlateDecode with PNG predictors, in its own bit depth (1 to 16) and colour space (grey,
//    RGB, or an indexed space over its palette): nothing is inflated.
//  - An interlaced PNG is decoded and its rows deflated again, in its own layout.
//  - A PNG with an alpha channel or a tRNS chunk is decoded and split: its colour (a palette
//    made RGB, grey below 8 bits made 8 bits, 16 bits kept) and an 8-bit /SMask of its alpha
//    (a 16-bit alpha's high byte). Its rows are decoded and deflated one at a time, unless it is
//    interlaced, so the whole picture is never held.
//  - Anything else is written from its pixels: grey or RGB samples, and an /SMask where a pixel
//    is not opaque.
// Stateless; one thread at a time per writer.
#pragma once

#include <cstdint>

namespace hxt::coregraphics {

class PDFObjectWriter;
class Image;

// Writes the image's objects (the soft mask first, where there is one); the image's object.
[[nodiscard]] int32_t writePDFImageObjects(PDFObjectWriter& writer, Image const& image, bool interpolate);

} // namespace hxt::coregraphics
