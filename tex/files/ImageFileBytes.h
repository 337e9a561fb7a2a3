// hxt::readImageFileBytes: the bytes of an included image file that its image needs, read from
// the start of one of the engine's files, so that a file's length never decides the memory an
// image takes (a 4 x 4 PNG followed by two gigabytes of zeros is 73 bytes here).
//
// A PNG is read chunk by chunk up to its IEND, a JPEG marker by marker (and its scans byte by
// byte) up to its end-of-image marker, a GIF block by block up to the end of its first image
// (the only one drawn; a trailer is put after it). Their data may run past what an image of the
// size their header gives can need by a margin for metadata, no more: a file whose chunks claim
// more is refused rather than read. Anything else (a PDF, a TIFF, a BMP, bytes of no format known
// here) is read whole, a PDF at any size (its cross-reference table is at its end), the others up
// to kLongestWholeImageFile. What the decoders make of the bytes is theirs to say: a truncated
// file is answered as far as it goes.
//
// Stateless; the file is read from its current position on, by whichever thread calls.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/Data.h"
#include "common/core/String.h"

namespace hxt {

class ProxyReadFile;

struct ImageFileBytes {
  std::shared_ptr<hxc::Data> bytes; // null when refused
  hxc::String problem;              // why it was refused (for "Cannot use image `name': ...")
};

// Room for what a file holds beside the image's own data (colour profiles, text, thumbnails).
inline constexpr uint64_t kImageMetadataMargin = uint64_t(16) << 20;
// The most bytes read of an image file that is read whole and is no PDF.
inline constexpr uint64_t kLongestWholeImageFile = uint64_t(256) << 20;

// `path` tells a PDF by its extension (any case), as the engine's image special does; other
// formats are told by their first bytes. `fileSize`, when not 0, is the file's size as its
// provider tells it: a file read whole that is larger is refused before a byte is read.
// `headerOnly` reads a PNG up to the header of its first IDAT chunk and a JPEG up to the end of
// its first scan header, all that their header readers look at (size, resolution): what
// measuring an image needs, never its data.
[[nodiscard]] ImageFileBytes readImageFileBytes(ProxyReadFile& file, hxc::String const& path, uint64_t fileSize = 0,
                                                bool headerOnly = false);

} // namespace hxt
