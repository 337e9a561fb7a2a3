// hxc::Encoding names and the table pairing each encoding with its platform number.
#include "common/core/Encoding.h"

#include <array>

namespace hxc {

namespace {

// Ties each encoding to its platform number and name in one constant table, which all three
// lookups read. The name lookup indexes the table with the enumerator's value, while the two
// number lookups scan from the front. The direct index relies on a compile-time check that holds
// every row at its enumerator's position.
struct EncodingEntry {
  Encoding encoding;
  PlatformEncoding platform;
  std::string_view name;
};

// In the order of the enumeration; the lookups take the first match in this order, which is
// why 0x0410 maps back to DOSLatin1 and never to DOSLatin1Euro.
constexpr std::array<EncodingEntry, kEncodingCount> kEntries{{
    {Encoding::UTF8, 0x08000100, "UTF8"},
    {Encoding::UTF16LE, 0x14000100, "UTF16LE"},
    {Encoding::UTF16BE, 0x10000100, "UTF16BE"},
    {Encoding::UTF32LE, 0x1C000100, "UTF32LE"},
    {Encoding::UTF32BE, 0x18000100, "UTF32BE"},
    {Encoding::ASCII, 0x0600, "ASCII"},
    {Encoding::MacRoman, 0x0000, "MacRoman"},
    {Encoding::MacCentralEurRoman, 0x001D, "MacCentralEurRoman"},
    {Encoding::NextStepLatin, 0x0B01, "NextStepLatin"},
    {Encoding::ISOLatin1, 0x0201, "ISOLatin1"},
    {Encoding::ISOLatin2, 0x0202, "ISOLatin2"},
    {Encoding::ISOLatin3, 0x0203, "ISOLatin3"},
    {Encoding::ISOLatin4, 0x0204, "ISOLatin4"},
    {Encoding::ISOLatin5, 0x0209, "ISOLatin5"},
    {Encoding::ISOLatin9, 0x020F, "ISOLatin9"},
    {Encoding::ISOLatin10, 0x0210, "ISOLatin10"},
    {Encoding::WindowsLatin2, 0x0501, "WindowsLatin2"},
    {Encoding::WindowsLatin1, 0x0500, "WindowsLatin1"},
    {Encoding::WindowsBalticRim, 0x0507, "WindowsBalticRim"},
    {Encoding::DOSLatinUS, 0x0400, "DOSLatinUS"},
    {Encoding::DOSGreek, 0x0405, "DOSGreek"},
    {Encoding::DOSLatin1, 0x0410, "DOSLatin1"},
    {Encoding::DOSLatin2, 0x0412, "DOSLatin2"},
    {Encoding::DOSLatin1Euro, 0x0410, "DOSLatin1Euro"},
    {Encoding::DOSNordic, 0x041A, "DOSNordic"},
}};

// A row moved or left out stops the build instead of making encodingName return a neighbour's
// name. A missing last row is caught too: its zero-filled entry would hold encoding 0 at index 24.
static_assert([] {
  for (size_t i = 0; i < kEntries.size(); ++i) {
    if (static_cast<size_t>(kEntries[i].encoding) != i) {
      return false;
    }
  }
  return true;
}(), "the table must follow the enumeration");

} // namespace

// The range test guards the index: a cast value of 25 or -1 gives an empty view instead of a read
// outside the table.
std::string_view encodingName(Encoding encoding) {
  return isKnownEncoding(encoding) ? kEntries[static_cast<size_t>(encoding)].name
                                   : std::string_view();
}

std::pair<PlatformEncoding, bool> platformEncodingFromHXCEncoding(Encoding encoding) {
  for (auto const& entry : kEntries) {
    if (entry.encoding == encoding) {
      return {entry.platform, true};
    }
  }
  return {kPlatformEncodingUTF8, false};
}

// Zero is a real platform number here (MacRoman), so absence is reported as nullopt and not as a
// special number.
std::optional<Encoding> hxcEncodingFromPlatformEncoding(PlatformEncoding number) {
  for (auto const& entry : kEntries) {
    if (entry.platform == number) {
      return entry.encoding;
    }
  }
  return std::nullopt;
}

} // namespace hxc
