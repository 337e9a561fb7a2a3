// hxt::OutputFontId: the identity of a drawable font (native, or a TeX font drawn through a
// TrueType surrogate or GF bitmaps), stored in every character and word node and keying the
// output font manager's cache.
//
// A plain value, copied freely; no lock (one thread per object).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "tex/fonts/BackendFontIdentifier.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

// Stored as 32 bits in snapshots; a value read is not validated (an unknown one finds no font).
enum class OutputFontNamespace : uint32_t {
  Native = 0,
  TeX = 1,
};

class OutputFontId {
public:
  OutputFontId() = default;
  OutputFontId(OutputFontNamespace fontNamespaceValue, BackendFontIdentifier fontIdValue)
      : fontNamespace(fontNamespaceValue), fontId(std::move(fontIdValue)) {}

  OutputFontNamespace fontNamespace = OutputFontNamespace::Native;
  // For a TeX font: the TeX font's name and the size (points) at which it is used.
  BackendFontIdentifier fontId;

  // By namespace (smaller value first), then by the identifier's order.
  [[nodiscard]] bool operator<(OutputFontId const& other) const;
  // Neither is less than the other.
  [[nodiscard]] bool operator==(OutputFontId const& other) const;
  [[nodiscard]] bool operator!=(OutputFontId const& other) const { return !(*this == other); }

  // The namespace (4 bytes, little-endian), then the identifier's own form. Errors:
  // "OutputFontId::serialiseTo: unable to write font namespace" (plain),
  // "OutputFontId::serialiseTo: unable to write the font id" over the identifier's error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Reads that form; stops at the first failure, keeping what was read. Errors:
  // "OutputFontId::initWithReader: unable to read font namespace" (plain),
  // "OutputFontId::restoreFrom: unable to read the font id" over the identifier's error.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);
};

// "OutputFontId(TeX, )", "OutputFontId(Native, )", or "OutputFontId()" for any other namespace:
// the identifier itself is not printed. Diagnostics of missing fonts embed this form.
std::ostream& operator<<(std::ostream& stream, OutputFontId const& id);

} // namespace hxt
