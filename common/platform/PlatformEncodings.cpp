// Platform text encodings and Unicode normalisation over ICU, and the String members built on
// them.
#include "common/platform/PlatformEncodings.h"

#include <unicode/ucnv.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "common/core/Data.h"
#include "common/core/ExactType.h"
#include "common/core/String.h"
#include "common/core/UTF32StringStorage.h"
#include "common/platform/PlatformBridge.h"

namespace hxc {

namespace {

struct PlatformCharset {
  PlatformEncoding number;
  char const* name;
};

// Charsets of hxc::Encoding's numbers, in the enumeration's order (for naming only: these are
// converted by the library's own tables). 0x0410 appears once, as code page 850.
constexpr PlatformCharset kOwnCharsets[] = {
    {0x08000100, "UTF-8"},        {0x14000100, "UTF-16LE"},   {0x10000100, "UTF-16BE"},
    {0x1C000100, "UTF-32LE"},     {0x18000100, "UTF-32BE"},   {0x0600, "US-ASCII"},
    {0x0000, "macintosh"},        {0x001D, "x-mac-centraleurroman"},
    {0x0B01, "x-nextstep"},       {0x0201, "ISO-8859-1"},     {0x0202, "ISO-8859-2"},
    {0x0203, "ISO-8859-3"},       {0x0204, "ISO-8859-4"},     {0x0209, "ISO-8859-9"},
    {0x020F, "ISO-8859-15"},      {0x0210, "ISO-8859-16"},    {0x0501, "windows-1250"},
    {0x0500, "windows-1252"},     {0x0507, "windows-1257"},   {0x0400, "IBM437"},
    {0x0405, "cp737"},            {0x0410, "IBM850"},         {0x0412, "IBM852"},
    {0x041A, "IBM865"},
};

// The platform's other encodings that ICU can convert, by platform number (ascending). Those
// without an ICU converter (most of the old Mac script encodings among them) are left out and
// therefore refused.
constexpr PlatformCharset kConvertedCharsets[] = {
    {0x0006, "x-mac-greek"},        // MacGreek
    {0x0007, "x-mac-cyrillic"},     // MacCyrillic
    {0x0023, "x-mac-turkish"},      // MacTurkish
    {0x0100, "UTF-16"},             // Unicode: byte-order mark decides, host order on output
    {0x0205, "ISO-8859-5"},         // ISOLatinCyrillic
    {0x0206, "ISO-8859-6"},         // ISOLatinArabic
    {0x0207, "ISO-8859-7"},         // ISOLatinGreek
    {0x0208, "ISO-8859-8"},         // ISOLatinHebrew
    {0x020A, "ISO-8859-10"},        // ISOLatin6
    {0x020B, "ISO-8859-11"},        // ISOLatinThai
    {0x020D, "ISO-8859-13"},        // ISOLatin7
    {0x020E, "ISO-8859-14"},        // ISOLatin8
    {0x0406, "IBM775"},             // DOSBalticRim
    {0x0411, "IBM851"},             // DOSGreek1
    {0x0413, "IBM855"},             // DOSCyrillic
    {0x0414, "IBM857"},             // DOSTurkish
    {0x0415, "IBM860"},             // DOSPortuguese
    {0x0416, "IBM861"},             // DOSIcelandic
    {0x0417, "IBM862"},             // DOSHebrew
    {0x0418, "IBM863"},             // DOSCanadianFrench
    {0x0419, "IBM864"},             // DOSArabic
    {0x041B, "IBM866"},             // DOSRussian
    {0x041C, "IBM869"},             // DOSGreek2
    {0x041D, "windows-874"},        // DOSThai
    {0x0420, "windows-932"},        // DOSJapanese
    {0x0421, "windows-936"},        // DOSChineseSimplif
    {0x0422, "windows-949"},        // DOSKorean
    {0x0423, "windows-950"},        // DOSChineseTrad
    {0x0502, "windows-1251"},       // WindowsCyrillic
    {0x0503, "windows-1253"},       // WindowsGreek
    {0x0504, "windows-1254"},       // WindowsLatin5
    {0x0505, "windows-1255"},       // WindowsHebrew
    {0x0506, "windows-1256"},       // WindowsArabic
    {0x0508, "windows-1258"},       // WindowsVietnamese
    {0x0631, "GBK"},                // GBK_95
    {0x0632, "GB18030"},            // GB_18030_2000
    {0x0820, "ISO-2022-JP"},        // ISO_2022_JP
    {0x0830, "ISO-2022-CN"},        // ISO_2022_CN
    {0x0840, "ISO-2022-KR"},        // ISO_2022_KR
    {0x0920, "EUC-JP"},             // EUC_JP
    {0x0930, "EUC-CN"},             // EUC_CN
    {0x0931, "EUC-TW"},             // EUC_TW
    {0x0940, "EUC-KR"},             // EUC_KR
    {0x0A01, "Shift_JIS"},          // ShiftJIS
    {0x0A02, "KOI8-R"},             // KOI8_R
    {0x0A03, "Big5"},               // Big5
    {0x0A05, "HZ-GB-2312"},         // HZ_GB_2312
    {0x0A06, "Big5-HKSCS"},         // Big5_HKSCS_1999
    {0x0A08, "KOI8-U"},             // KOI8_U
    {0x0A10, "IMAP-mailbox-name"},  // UTF7_IMAP
    {0x0C02, "IBM037"},             // EBCDIC_CP037
    {0x04000100, "UTF-7"},          // UTF7
    {0x0C000100, "UTF-32"},         // UTF32: byte-order mark decides, host order on output
};

char const* convertedCharsetName(PlatformEncoding number) {
  for (auto const& charset : kConvertedCharsets) {
    if (charset.number == number) {
      return charset.name;
    }
  }
  return nullptr;
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first character it cannot map, in either direction, instead of
// substituting; null when ICU has no converter of that name.
Converter openStrictConverter(char const* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) {
    return nullptr;
  }
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
  return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

// Whether ICU has a converter of that name, asked of its table of converter names, which lists
// what its data holds: opening the converter to see would load its tables (those of some fifty
// encodings are asked at every start, for the list the settings offer).
bool converterIsKnown(char const* name) {
  UErrorCode status = U_ZERO_ERROR;
  return ucnv_countAliases(name, &status) > 0 && U_SUCCESS(status);
}

bool isScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool fitsInt32(uint64_t count) {
  return count <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

std::shared_ptr<Data> encodeWithCharset(String const& text, char const* charset) {
  bool encodable = true;
  text.iterateOverCodepoints(Range(0, text.length()), [&](uint64_t, char32_t c) {
    encodable = isScalarValue(c);
    return encodable;
  });
  std::u16string const units = utf16UnitsOfString(text);
  Converter converter = openStrictConverter(charset);
  if (!encodable || !converter || !fitsInt32(units.size())) {
    return nullptr;
  }
  auto const unitCount = static_cast<int32_t>(units.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t const needed =
      ucnv_fromUChars(converter.get(), nullptr, 0, units.data(), unitCount, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return nullptr;
  }
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  status = U_ZERO_ERROR;
  ucnv_fromUChars(converter.get(), bytes.data(), needed, units.data(), unitCount, &status);
  if (U_FAILURE(status)) {
    return nullptr;
  }
  return std::make_shared<Data>(bytes.data(), bytes.size());
}

// Strict UTF-16 to code points: false on an unpaired surrogate.
bool appendUTF16(UTF32StringStorage& storage, char16_t const* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    char32_t const unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      storage.appendCodepoint(0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return false;
    } else {
      storage.appendCodepoint(unit);
    }
  }
  return true;
}

std::pair<String, bool> decodeWithCharset(Data const& data, char const* charset) {
  Converter converter = openStrictConverter(charset);
  if (!converter || !fitsInt32(data.size())) {
    return {String(), false};
  }
  auto storage = std::make_shared<UTF32StringStorage>();
  if (data.size() == 0) {
    return {String(std::shared_ptr<StringStorage>(std::move(storage))), true};
  }
  auto const source = reinterpret_cast<char const*>(data.ptr());
  auto const byteCount = static_cast<int32_t>(data.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t const needed = ucnv_toUChars(converter.get(), nullptr, 0, source, byteCount, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return {String(), false};
  }
  std::u16string units(static_cast<std::size_t>(needed), u'\0');
  status = U_ZERO_ERROR;
  ucnv_toUChars(converter.get(), units.data(), needed, source, byteCount, &status);
  if (U_FAILURE(status) || !appendUTF16(*storage, units.data(), units.size())) {
    return {String(), false};
  }
  return {String(std::shared_ptr<StringStorage>(std::move(storage))), true};
}

UNormalizer2 const* normaliser(UnicodeNormalisationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  UNormalizer2 const* instance = nullptr;
  switch (form) {
  case UnicodeNormalisationForm::NFC:
    instance = unorm2_getNFCInstance(&status);
    break;
  case UnicodeNormalisationForm::NFD:
    instance = unorm2_getNFDInstance(&status);
    break;
  case UnicodeNormalisationForm::NFKC:
    instance = unorm2_getNFKCInstance(&status);
    break;
  case UnicodeNormalisationForm::NFKD:
    instance = unorm2_getNFKDInstance(&status);
    break;
  }
  return U_SUCCESS(status) ? instance : nullptr;
}

// Normalises one run of scalar values (well-formed UTF-16) and appends it; false when ICU fails.
bool appendNormalised(UTF32StringStorage& storage, UNormalizer2 const* instance,
                      std::u16string const& run) {
  if (run.empty()) {
    return true;
  }
  if (!fitsInt32(run.size())) {
    return false;
  }
  auto const length = static_cast<int32_t>(run.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t const needed = unorm2_normalize(instance, run.data(), length, nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return false;
  }
  std::u16string out(static_cast<std::size_t>(needed), u'\0');
  status = U_ZERO_ERROR;
  unorm2_normalize(instance, run.data(), length, out.data(), needed, &status);
  return U_SUCCESS(status) && appendUTF16(storage, out.data(), out.size());
}

} // namespace

String normaliseUnicode(String const& text, UnicodeNormalisationForm form) {
  if (text.length() == 0) {
    return text;
  }
  // Text below U+0300 is in NFC already (no such character decomposes or combines under it),
  // and ASCII text in every form: such text (most paths, keys and documents) is answered without
  // going through ICU as UTF-16, and ICU is then never loaded for it (see ICULibrary.cpp).
  char32_t const limit = form == UnicodeNormalisationForm::NFC ? 0x300 : 0x80;
  bool below = true;
  if (isExactly<UTF8StringStorage>(text.getStorage())) {
    // In UTF-8 a code point of U+0300 or more is led by a byte of 0xCC or more, and one of
    // U+0080 or more by a byte of 0x80 or more: the bytes tell without decoding them.
    auto const& utf8 = static_cast<UTF8StringStorage const&>(*text.getStorage());
    auto const* bytes = reinterpret_cast<uint8_t const*>(utf8.ptr());
    uint8_t const byteLimit = limit == 0x300 ? 0xCC : 0x80;
    below = std::all_of(bytes, bytes + utf8.storageSize(), [&](uint8_t b) { return b < byteLimit; });
  } else {
    text.iterateOverCodepoints(Range(0, text.length()), [&](uint64_t, char32_t c) {
      below = c < limit;
      return below;
    });
  }
  if (below) {
    return text;
  }
  UNormalizer2 const* instance = normaliser(form);
  if (instance == nullptr) {
    return text;
  }
  auto storage = std::make_shared<UTF32StringStorage>();
  std::u16string run;
  bool ok = true;
  text.iterateOverCodepoints(Range(0, text.length()), [&](uint64_t, char32_t c) {
    if (isScalarValue(c)) {
      if (c < 0x10000) {
        run.push_back(static_cast<char16_t>(c));
      } else {
        run.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        run.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      }
      return true;
    }
    ok = appendNormalised(*storage, instance, run);
    run.clear();
    storage->appendCodepoint(c);
    return ok;
  });
  if (ok && storage->length() == 0 && fitsInt32(run.size())) {
    // Text that is already in the form (the usual case for paths and keys) keeps its storage.
    UErrorCode status = U_ZERO_ERROR;
    if (unorm2_isNormalized(instance, run.data(), static_cast<int32_t>(run.size()), &status) &&
        U_SUCCESS(status)) {
      return text;
    }
  }
  if (!ok || !appendNormalised(*storage, instance, run)) {
    // ICU refused (no memory, or a run beyond its 32-bit lengths): the text as it was is the
    // safest answer.
    return text;
  }
  return String(std::shared_ptr<StringStorage>(std::move(storage)));
}

std::string_view charsetNameForPlatformEncoding(PlatformEncoding number) {
  for (auto const& charset : kOwnCharsets) {
    if (charset.number == number) {
      return charset.name;
    }
  }
  char const* name = convertedCharsetName(number);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

bool isPlatformEncodingAvailable(PlatformEncoding number) {
  if (hxcEncodingFromPlatformEncoding(number)) {
    return true;
  }
  char const* name = convertedCharsetName(number);
  return name != nullptr && converterIsKnown(name);
}

std::vector<PlatformEncoding> availablePlatformEncodings() {
  std::vector<PlatformEncoding> numbers;
  for (auto const& charset : kOwnCharsets) {
    numbers.push_back(charset.number);
  }
  for (auto const& charset : kConvertedCharsets) {
    if (converterIsKnown(charset.name)) {
      numbers.push_back(charset.number);
    }
  }
  return numbers;
}

// ---- String members ----

std::shared_ptr<Data> String::dataWithPlatformEncoding(PlatformEncoding platformEncoding) const {
  if (length() == 0) {
    return std::make_shared<Data>();
  }
  if (auto encoding = hxcEncodingFromPlatformEncoding(platformEncoding)) {
    return dataWithEncoding(*encoding);
  }
  char const* charset = convertedCharsetName(platformEncoding);
  return charset != nullptr ? encodeWithCharset(*this, charset) : nullptr;
}

std::pair<String, bool>
String::stringFromDataWithPlatformEncoding(std::shared_ptr<Data> const& data,
                                           PlatformEncoding platformEncoding) {
  if (auto encoding = hxcEncodingFromPlatformEncoding(platformEncoding)) {
    return stringFromDataWithEncoding(data, *encoding);
  }
  char const* charset = convertedCharsetName(platformEncoding);
  if (!data || charset == nullptr) {
    return {String(), false};
  }
  return decodeWithCharset(*data, charset);
}

String String::platformUnicodeNormalisation() const {
  return normaliseUnicode(*this, UnicodeNormalisationForm::NFC);
}

} // namespace hxc
