// ICU, loaded on first use rather than linked: the functions the platform encodings
// (PlatformEncodings.cpp: conversion to and from the encodings of other systems, Unicode
// normalisation) and the dating of the emergency backup's folders call, each defined here under
// ICU's own name (with the version suffix its headers give every name) and passed on to the
// library, libicuuc or libicui18n, which is opened by its run-time name the first time one of its
// functions is called and stays loaded for the rest of the process.
//
// A typesetting of a document in ASCII text with its files in UTF-8 calls none of them (ASCII is
// in every normal form already, and the encodings offered are listed only when asked for), yet
// linked, ICU's libraries and their data cost every process of the application core 2.6 MB of
// mapping and relocation. A program that links ICU itself gets the same functions either way:
// the library opened here is then the one already loaded.
//
// Without the library nothing is converted or normalised: the functions fail as ICU does for
// data it lacks (U_MISSING_RESOURCE_ERROR, no converter, no normaliser), and their callers keep
// the text as it was or refuse the encoding.
//
// Threads: any thread; each function is looked up once (a function-local static).
#include <dlfcn.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/udat.h>
#include <unicode/unorm2.h>

namespace {

// ICU's headers rename every function with the version's suffix (udat_open is udat_open_72):
// the name looked up is the renamed one.
#define ZENDRI_ICU_NAME_TEXT(name) #name
#define ZENDRI_ICU_NAME(name) ZENDRI_ICU_NAME_TEXT(name)

void* icuCommonLibraryHandle() {
  static void* const handle = ::dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

void* icuFormattingLibraryHandle() {
  static void* const handle = ::dlopen("libicui18n.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function> Function icuCommonFunction(char const* name) {
  void* const handle = icuCommonLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

template <typename Function> Function icuFormattingFunction(char const* name) {
  void* const handle = icuFormattingLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

// An ICU failure for a library that could not be loaded, unless an earlier one is set.
void setLibraryMissing(UErrorCode* status) {
  if (status != nullptr && U_SUCCESS(*status)) {
    *status = U_MISSING_RESOURCE_ERROR;
  }
}

} // namespace

extern "C" {

// ---- Conversion (libicuuc) ----

UConverter* ucnv_open(char const* converterName, UErrorCode* err) {
  static auto const real = icuCommonFunction<decltype(&ucnv_open)>(ZENDRI_ICU_NAME(ucnv_open));
  if (!real) {
    setLibraryMissing(err);
    return nullptr;
  }
  return real(converterName, err);
}

void ucnv_close(UConverter* converter) {
  static auto const real = icuCommonFunction<decltype(&ucnv_close)>(ZENDRI_ICU_NAME(ucnv_close));
  if (real && converter != nullptr) {
    real(converter);
  }
}

uint16_t ucnv_countAliases(char const* alias, UErrorCode* pErrorCode) {
  static auto const real = icuCommonFunction<decltype(&ucnv_countAliases)>(ZENDRI_ICU_NAME(ucnv_countAliases));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return 0;
  }
  return real(alias, pErrorCode);
}

void ucnv_setFromUCallBack(UConverter* converter, UConverterFromUCallback newAction, void const* newContext,
                           UConverterFromUCallback* oldAction, void const** oldContext, UErrorCode* err) {
  static auto const real =
      icuCommonFunction<decltype(&ucnv_setFromUCallBack)>(ZENDRI_ICU_NAME(ucnv_setFromUCallBack));
  if (!real) {
    setLibraryMissing(err);
    return;
  }
  real(converter, newAction, newContext, oldAction, oldContext, err);
}

void ucnv_setToUCallBack(UConverter* converter, UConverterToUCallback newAction, void const* newContext,
                         UConverterToUCallback* oldAction, void const** oldContext, UErrorCode* err) {
  static auto const real = icuCommonFunction<decltype(&ucnv_setToUCallBack)>(ZENDRI_ICU_NAME(ucnv_setToUCallBack));
  if (!real) {
    setLibraryMissing(err);
    return;
  }
  real(converter, newAction, newContext, oldAction, oldContext, err);
}

int32_t ucnv_fromUChars(UConverter* cnv, char* dest, int32_t destCapacity, UChar const* src, int32_t srcLength,
                        UErrorCode* pErrorCode) {
  static auto const real = icuCommonFunction<decltype(&ucnv_fromUChars)>(ZENDRI_ICU_NAME(ucnv_fromUChars));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return 0;
  }
  return real(cnv, dest, destCapacity, src, srcLength, pErrorCode);
}

int32_t ucnv_toUChars(UConverter* cnv, UChar* dest, int32_t destCapacity, char const* src, int32_t srcLength,
                      UErrorCode* pErrorCode) {
  static auto const real = icuCommonFunction<decltype(&ucnv_toUChars)>(ZENDRI_ICU_NAME(ucnv_toUChars));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return 0;
  }
  return real(cnv, dest, destCapacity, src, srcLength, pErrorCode);
}

// The converters call these back through the pointers they were given: only a converter, which
// exists once the library is loaded, calls them.
void UCNV_FROM_U_CALLBACK_STOP(void const* context, UConverterFromUnicodeArgs* fromUArgs, UChar const* codeUnits,
                               int32_t length, UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err) {
  static auto const real =
      icuCommonFunction<decltype(&UCNV_FROM_U_CALLBACK_STOP)>(ZENDRI_ICU_NAME(UCNV_FROM_U_CALLBACK_STOP));
  if (real) {
    real(context, fromUArgs, codeUnits, length, codePoint, reason, err);
  }
}

void UCNV_TO_U_CALLBACK_STOP(void const* context, UConverterToUnicodeArgs* toUArgs, char const* codeUnits,
                             int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  static auto const real =
      icuCommonFunction<decltype(&UCNV_TO_U_CALLBACK_STOP)>(ZENDRI_ICU_NAME(UCNV_TO_U_CALLBACK_STOP));
  if (real) {
    real(context, toUArgs, codeUnits, length, reason, err);
  }
}

// ---- Normalisation (libicuuc) ----

UNormalizer2 const* unorm2_getNFCInstance(UErrorCode* pErrorCode) {
  static auto const real =
      icuCommonFunction<decltype(&unorm2_getNFCInstance)>(ZENDRI_ICU_NAME(unorm2_getNFCInstance));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return nullptr;
  }
  return real(pErrorCode);
}

UNormalizer2 const* unorm2_getNFDInstance(UErrorCode* pErrorCode) {
  static auto const real =
      icuCommonFunction<decltype(&unorm2_getNFDInstance)>(ZENDRI_ICU_NAME(unorm2_getNFDInstance));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return nullptr;
  }
  return real(pErrorCode);
}

UNormalizer2 const* unorm2_getNFKCInstance(UErrorCode* pErrorCode) {
  static auto const real =
      icuCommonFunction<decltype(&unorm2_getNFKCInstance)>(ZENDRI_ICU_NAME(unorm2_getNFKCInstance));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return nullptr;
  }
  return real(pErrorCode);
}

UNormalizer2 const* unorm2_getNFKDInstance(UErrorCode* pErrorCode) {
  static auto const real =
      icuCommonFunction<decltype(&unorm2_getNFKDInstance)>(ZENDRI_ICU_NAME(unorm2_getNFKDInstance));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return nullptr;
  }
  return real(pErrorCode);
}

// A normaliser exists only once the library has made it.
UBool unorm2_isNormalized(UNormalizer2 const* norm2, UChar const* s, int32_t length, UErrorCode* pErrorCode) {
  static auto const real = icuCommonFunction<decltype(&unorm2_isNormalized)>(ZENDRI_ICU_NAME(unorm2_isNormalized));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return false;
  }
  return real(norm2, s, length, pErrorCode);
}

int32_t unorm2_normalize(UNormalizer2 const* norm2, UChar const* src, int32_t length, UChar* dest, int32_t capacity,
                         UErrorCode* pErrorCode) {
  static auto const real = icuCommonFunction<decltype(&unorm2_normalize)>(ZENDRI_ICU_NAME(unorm2_normalize));
  if (!real) {
    setLibraryMissing(pErrorCode);
    return 0;
  }
  return real(norm2, src, length, dest, capacity, pErrorCode);
}

// ---- Date formatting (libicui18n) ----

UDateFormat* udat_open(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, char const* locale, UChar const* tzID,
                       int32_t tzIDLength, UChar const* pattern, int32_t patternLength, UErrorCode* status) {
  static auto const real = icuFormattingFunction<decltype(&udat_open)>(ZENDRI_ICU_NAME(udat_open));
  if (!real) {
    setLibraryMissing(status);
    return nullptr;
  }
  return real(timeStyle, dateStyle, locale, tzID, tzIDLength, pattern, patternLength, status);
}

void udat_close(UDateFormat* format) {
  static auto const real = icuFormattingFunction<decltype(&udat_close)>(ZENDRI_ICU_NAME(udat_close));
  if (real && format != nullptr) {
    real(format);
  }
}

int32_t udat_format(UDateFormat const* format, UDate dateToFormat, UChar* result, int32_t resultLength,
                    UFieldPosition* position, UErrorCode* status) {
  static auto const real = icuFormattingFunction<decltype(&udat_format)>(ZENDRI_ICU_NAME(udat_format));
  if (!real || format == nullptr) {
    setLibraryMissing(status);
    return 0;
  }
  return real(format, dateToFormat, result, resultLength, position, status);
}

} // extern "C"

#undef ZENDRI_ICU_NAME
#undef ZENDRI_ICU_NAME_TEXT
