// Titles, groups and conversions of the platform text encodings the settings offer.
#include "core/settings/TextEncodings.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "common/core/Streams.h"
#include "common/platform/PlatformEncodings.h"
#include "core/settings/LocalisationManager.h"

namespace zd {

namespace {

// Names text encodings from static tables and sorts those the platform can convert into three menu
// groups. baseNameForEncoding asks the tables in a fixed order, and titleForEncoding adds a
// localised last resort. prepareEncodingOffer filters a platform list through an availability test
// and that name lookup, then builds the groups; platformEncodingOffer feeds it the real
// converters. The offer is built afresh on each call, while the platform's list and the map of
// fallback names are built on first use and shared by later callers.
struct NamedEncoding {
  hxc::PlatformEncoding number;
  // Points at a string literal, so the tables and the map built from them hold it without owning
  // it.
  char const* name;
};

// Names of encodings the platform has no name for.
constexpr NamedEncoding kFallbackNames[] = {
    {0x0, "Western (Mac OS Roman)"}, {0x1, "Japanese (Mac OS)"}, {0x2, "Traditional Chinese (Mac OS)"},
    {0x3, "Korean (Mac OS)"}, {0x4, "Arabic (Mac OS)"}, {0x5, "Hebrew (Mac OS)"}, {0x6, "Greek (Mac OS)"},
    {0x7, "Cyrillic (Mac OS)"}, {0x9, "Devanagari (Mac OS)"}, {0xA, "Gurmukhi (Mac OS)"},
    {0xB, "Gujarati (Mac OS)"}, {0xC, "Oriya (Mac OS)"}, {0xD, "Bengali (Mac OS)"}, {0xE, "Tamil (Mac OS)"},
    {0xF, "Telugu (Mac OS)"}, {0x10, "Kannada (Mac OS)"}, {0x11, "Malayalam (Mac OS)"},
    {0x12, "Sinhalese (Mac OS)"}, {0x13, "Burmese (Mac OS)"}, {0x14, "Khmer (Mac OS)"},
    {0x15, "Thai (Mac OS)"}, {0x16, "Laotian (Mac OS)"}, {0x17, "Georgian (Mac OS)"},
    {0x18, "Armenian (Mac OS)"}, {0x19, "Simplified Chinese (Mac OS)"}, {0x1A, "Tibetan (Mac OS)"},
    {0x1B, "Mongolian (Mac OS)"}, {0x1C, "Ethiopic (Mac OS)"}, {0x1D, "Central European (Mac OS)"},
    {0x1E, "Vietnamese (Mac OS)"}, {0x21, "Symbol (Mac OS)"}, {0x22, "Dingbats (Mac OS)"},
    {0x23, "Turkish (Mac OS)"}, {0x24, "Croatian (Mac OS)"}, {0x25, "Icelandic (Mac OS)"},
    {0x26, "Romanian (Mac OS)"}, {0x27, "Celtic (Mac OS)"}, {0x28, "Gaelic (Mac OS)"},
    {0x8C, "Farsi (Mac OS)"}, {0x98, "Cyrillic (Mac OS Ukrainian)"}, {0xEC, "Inuit (Mac OS)"},
    {0x400, "Latin-US (DOS)"}, {0x405, "Greek (DOS)"}, {0x406, "Baltic (DOS)"},
    {0x410, "Western (DOS Latin 1)"}, {0x411, "Greek (DOS Greek 1)"},
    {0x412, "Central European (DOS Latin 2)"}, {0x413, "Cyrillic (DOS)"}, {0x414, "Turkish (DOS)"},
    {0x415, "Portuguese (DOS)"}, {0x416, "Icelandic (DOS)"}, {0x417, "Hebrew (DOS)"},
    {0x418, "Canadian French (DOS)"}, {0x419, "Arabic (DOS)"}, {0x41A, "Nordic (DOS)"},
    {0x41B, "Russian (DOS)"}, {0x41C, "Greek (DOS Greek 2)"}, {0x41D, "Thai (Windows, DOS)"},
    {0x420, "Japanese (Windows, DOS)"}, {0x421, "Simplified Chinese (Windows, DOS)"},
    {0x422, "Korean (Windows, DOS)"}, {0x423, "Traditional Chinese (Windows, DOS)"},
    {0x500, "Western (Windows Latin 1)"}, {0x501, "Central European (Windows Latin 2)"},
    {0x502, "Cyrillic (Windows)"}, {0x503, "Greek (Windows)"}, {0x504, "Turkish (Windows Latin 5)"},
    {0x505, "Hebrew (Windows)"}, {0x506, "Arabic (Windows)"}, {0x507, "Baltic (Windows)"},
    {0x508, "Vietnamese (Windows)"}, {0x510, "Korean (Windows Johab)"}, {0x600, "Western (ASCII)"},
    {0x628, "Japanese (Shift JIS X0213)"}, {0x632, "Chinese (GB 18030)"},
    {0x820, "Japanese (ISO 2022-JP)"}, {0x821, "Japanese (ISO 2022-JP-2)"},
    {0x822, "Japanese (ISO 2022-JP-1)"}, {0x823, "Japanese (ISO 2022-JP-3)"},
    {0x830, "Chinese (ISO 2022-CN)"}, {0x831, "Chinese (ISO 2022-CN-EXT)"},
    {0x840, "Korean (ISO 2022-KR)"}, {0x920, "Japanese (EUC)"}, {0x930, "Simplified Chinese (GB 2312)"},
    {0x931, "Traditional Chinese (EUC)"}, {0x940, "Korean (EUC)"}, {0xA01, "Japanese (Shift JIS)"},
    {0xA02, "Cyrillic (KOI8-R)"}, {0xA03, "Traditional Chinese (Big 5)"}, {0xA04, "Western (Mac Mail)"},
    {0xA05, "Simplified Chinese (HZ GB 2312)"}, {0xA06, "Traditional Chinese (Big 5 HKSCS)"},
    {0xA07, "RFC 1456, Vietnamese"}, {0xA08, "Ukrainian (KOI8-U)"}, {0xA09, "Traditional Chinese (Big 5-E)"},
    {0xA10, "UTF-7 (IMAP folder variant) RFC3501"}, {0xB01, "Western (NextStep)"},
    {0xC02, "Western (EBCDIC Latin 1)"},
};

// The platform's own names of encodings the fallback table leaves out: the Unicode family and GBK.
constexpr NamedEncoding kPlatformNames[] = {
    {0x631, "Simplified Chinese (GBK)"},
    {0x100, "Unicode (UTF-16)"},      {0x10000100, "Unicode (UTF-16BE)"}, {0x14000100, "Unicode (UTF-16LE)"},
    {0x0C000100, "Unicode (UTF-32)"}, {0x18000100, "Unicode (UTF-32BE)"}, {0x1C000100, "Unicode (UTF-32LE)"},
    {0x04000100, "Unicode (UTF-7)"},
};

// ISO 8859 names by the low byte of 0x201 to 0x210; ISO 8859-12 was never published.
constexpr char const* kISO8859Names[] = {
    "",
    "Western (ISO Latin 1)",
    "Central European (ISO Latin 2)",
    "Western (ISO Latin 3)",
    "Central European (ISO Latin 4)",
    "Cyrillic (ISO 8859-5)",
    "Arabic (ISO 8859-6)",
    "Greek (ISO 8859-7)",
    "Hebrew (ISO 8859-8)",
    "Turkish (ISO Latin 5)",
    "Nordic (ISO Latin 6)",
    "Thai (ISO 8859-11)",
    "",
    "Baltic (ISO Latin 7)",
    "Celtic (ISO Latin 8)",
    "Western (ISO Latin 9)",
    "Romanian (ISO Latin 10)",
};

// The preferred Foundation encodings, already converted to platform numbers: Mac OS Roman, ISO
// Latin 1, ISO Latin 2, Windows 1251, 1252, 1253, 1254, 1250, ISO 2022-JP, Shift JIS (the DOS
// Japanese code page) and Japanese EUC.
constexpr hxc::PlatformEncoding kPreferred[] = {0x0, 0x201, 0x202, 0x502, 0x500, 0x503, 0x504, 0x501, 0x820, 0x420, 0x920};

// These are 0x21 and 0x22 in kFallbackNames, so they do have names and the name test alone would
// let them through.
constexpr hxc::PlatformEncoding kSkipped[] = {33, 34};

// Indexes kFallbackNames by number. call_once lets several threads race to the first call, and the
// map is never freed, so the reference stays valid until the process ends.
std::map<hxc::PlatformEncoding, char const*> const& namesByNumber() {
  static std::once_flag once;
  static std::map<hxc::PlatformEncoding, char const*>* names = nullptr;
  std::call_once(once, [] {
    names = new std::map<hxc::PlatformEncoding, char const*>();
    for (auto const& entry : kFallbackNames) {
      // emplace keeps the first entry for a number; a second row with the same number would be
      // ignored silently.
      names->emplace(entry.number, entry.name);
    }
  });
  return *names;
}

// An empty result tells baseNameForEncoding to go on to its next source.
hxc::String platformName(hxc::PlatformEncoding encoding) {
  for (auto const& entry : kPlatformNames) {
    if (entry.number == encoding) {
      return hxc::String(entry.name);
    }
  }
  return hxc::String();
}

// Takes the platform's list once and keeps this copy for the life of the process, so a change in
// the platform's list after the first call is not seen here.
std::vector<hxc::PlatformEncoding> const& availableEncodings() {
  static std::once_flag once;
  static std::vector<hxc::PlatformEncoding>* list = nullptr;
  std::call_once(once, [] { list = new std::vector<hxc::PlatformEncoding>(hxc::availablePlatformEncodings()); });
  return *list;
}

// Works out each title once before sorting, because titleForEncoding builds a string and may log,
// and the comparison would otherwise call it again and again. Equal titles keep their incoming
// order: that of kPreferred in the preferred group, ascending number in the last.
void sortByTitle(std::vector<hxc::PlatformEncoding>& encodings) {
  std::vector<std::pair<hxc::String, hxc::PlatformEncoding>> titled;
  for (hxc::PlatformEncoding encoding : encodings) {
    titled.emplace_back(titleForEncoding(encoding), encoding);
  }
  std::stable_sort(titled.begin(), titled.end(), [](auto const& a, auto const& b) {
    return hxc::String::orderedAlphabetically(a.first, b.first);
  });
  for (size_t i = 0; i < titled.size(); ++i) {
    encodings[i] = titled[i].second;
  }
}

} // namespace

// The first source with a non-empty name wins. For example, 0x631 is found in kPlatformNames,
// 0x632 falls through to the fallback map, and 0x20F gets as far as the ISO 8859 branch.
hxc::String baseNameForEncoding(hxc::PlatformEncoding encoding) {
  if (encoding == hxc::kPlatformEncodingUTF8) {
    return hxc::String("UTF8 - Recommended for most LaTeX documents");
  }
  if (hxc::String name = platformName(encoding); name.length() != 0) {
    return name;
  }
  auto const& names = namesByNumber();
  if (auto it = names.find(encoding); it != names.end()) {
    return hxc::String(it->second);
  }
  uint32_t const low = encoding & 0xFF;
  // Bits 8 to 11 must hold 2, and the bounds on low keep the index inside the 17 entries of
  // kISO8859Names. For 0x20F low is 15, which gives "Western (ISO Latin 9)"; 0x211 has low 17 and
  // stays unnamed.
  if (((encoding >> 8) & 0xF) == 2 && low >= 1 && low <= 16) {
    return hxc::String(kISO8859Names[low]);
  }
  return hxc::String();
}

// prepareEncodingOffer does not reach the logging branch, because its admit step has already
// dropped encodings without a name; the branch serves direct calls with other numbers.
hxc::String titleForEncoding(hxc::PlatformEncoding encoding) {
  hxc::String name = baseNameForEncoding(encoding);
  if (name.length() != 0) {
    return name;
  }
  hxc::cerr << "Settings::extendedEncodings(): Could not find name for cfstringencoding " << encoding << "\n"
            << std::flush;
  return GLM()->unknown();
}

// Works in two passes: the first fills extendedEncodings from the platform list, the second picks
// the preferred group and takes its members out of the rest. isAvailable must hold a callable,
// since an empty std::function throws at the first encoding tested.
EncodingOffer prepareEncodingOffer(std::vector<hxc::PlatformEncoding> const& platformList,
                                   std::function<bool(hxc::PlatformEncoding)> const& isAvailable) {
  EncodingOffer offer;
  std::set<hxc::PlatformEncoding> const skipped(std::begin(kSkipped), std::end(kSkipped));
  // Availability is tested first, so an encoding that fails both tests is logged for its missing
  // converter only.
  auto admit = [&](hxc::PlatformEncoding encoding) {
    if (!isAvailable(encoding)) {
      hxc::cerr << "Settings::extendedEncodings(): Encoding not available %i - Dropping " << encoding << "\n"
                << std::flush;
      return false;
    }
    if (baseNameForEncoding(encoding).length() == 0) {
      hxc::cerr << "Settings::extendedEncodings(): Cannot get name for encoding %i - Dropping " << encoding << "\n"
                << std::flush;
      return false;
    }
    return true;
  };
  for (hxc::PlatformEncoding encoding : platformList) {
    // The skip test runs before admit, so 33 and 34 vanish without a log line. Keying the map by
    // number also folds a repeated list entry into one.
    if (skipped.count(encoding) == 0 && admit(encoding)) {
      offer.extendedEncodings[encoding] = titleForEncoding(encoding);
    }
  }
  std::vector<hxc::PlatformEncoding> others;
  // The map yields ascending numbers without duplicates, so the single erase in the loop over
  // kPreferred is enough to remove an encoding.
  for (auto const& entry : offer.extendedEncodings) {
    others.push_back(entry.first);
  }
  std::vector<hxc::PlatformEncoding> preferred;
  for (hxc::PlatformEncoding encoding : kPreferred) {
    // A preferred encoding the platform did not list is still offered, but only with a converter.
    if (offer.extendedEncodings.count(encoding) == 0 && !admit(encoding)) {
      continue;
    }
    preferred.push_back(encoding);
    // Without this erase a preferred encoding would show in both the second and the third group.
    // The search finds nothing for one the platform did not list.
    if (auto it = std::find(others.begin(), others.end(), encoding); it != others.end()) {
      others.erase(it);
    }
  }
  // UTF-8 has the first group to itself, whether or not the platform listed it, so it must not
  // appear again here.
  others.erase(std::remove(others.begin(), others.end(), hxc::kPlatformEncodingUTF8), others.end());
  sortByTitle(preferred);
  sortByTitle(others);
  offer.prioritisedEncodings = {{hxc::kPlatformEncodingUTF8}, preferred, others};
  return offer;
}

EncodingOffer platformEncodingOffer() {
  return prepareEncodingOffer(availableEncodings(), [](hxc::PlatformEncoding encoding) {
    return hxc::isPlatformEncodingAvailable(encoding);
  });
}

// Compares in 64 bits, so an oversized stored number is not cut down to one that happens to match:
// 0x100000201 gives UTF-8, not 0x201. The test is against the platform's whole list, not the
// offer, so 33 is accepted if the platform lists it.
hxc::PlatformEncoding PlatformEncodingFromInteger(int64_t value) {
  for (hxc::PlatformEncoding encoding : availableEncodings()) {
    if (static_cast<int64_t>(encoding) == value) {
      return encoding;
    }
  }
  return hxc::kPlatformEncodingUTF8;
}

} // namespace zd
