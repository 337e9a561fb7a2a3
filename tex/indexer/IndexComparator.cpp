// The order of index entries and their sort keys.
#include "tex/indexer/IndexComparator.h"

#include <limits>
#include <string>

#include "tex/indexer/IndexEntry.h"

namespace hxt {
namespace {

constexpr unsigned char kQuote = '"';

bool isAsciiSymbol(unsigned char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
         (c >= 123 && c <= 126);
}

bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// What atol reads from a key that begins with a digit: the leading digits, saturated.
int64_t leadingInteger(std::string_view key) {
  constexpr int64_t kMaximum = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (unsigned char c : key) {
    if (!isDigit(c)) {
      break;
    }
    int64_t const digit = c - '0';
    value = value > (kMaximum - digit) / 10 ? kMaximum : value * 10 + digit;
  }
  return value;
}

// A byte folded to lower case; bytes from 128 up become large values that order after ASCII
// and among themselves by byte value.
uint32_t foldedValue(unsigned char c) {
  if (c >= 128) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

} // namespace

bool IndexComparator::operator()(IndexEntryComponent const& a, IndexEntryComponent const& b) const {
  if (a.sortKeyBytes() != b.sortKeyBytes()) {
    return cmpIndexStringAlphaNumeric(std::string_view(a.sortKeyBytes()),
                                      std::string_view(b.sortKeyBytes()));
  }
  return cmpIndexStringAlphaNumeric(std::string_view(a.displayTextBytes()),
                                    std::string_view(b.displayTextBytes()));
}

bool IndexComparator::cmpIndexStringAlphaNumeric(hxc::String const& x, hxc::String const& y) const {
  std::string const xBytes = x.getStdString();
  std::string const yBytes = y.getStdString();
  return cmpIndexStringAlphaNumeric(std::string_view(xBytes), std::string_view(yBytes));
}

bool IndexComparator::cmpIndexStringAlphaNumeric(std::string_view x, std::string_view y) const {
  if (x.empty()) {
    return !y.empty();
  }
  if (y.empty()) {
    return false;
  }
  KeyClass const xClass = classifyIndexKey(x);
  KeyClass const yClass = classifyIndexKey(y);
  if (xClass != yClass) {
    return xClass < yClass;
  }
  if (xClass == KeyClass::Number) {
    return leadingInteger(x) < leadingInteger(y);
  }
  if (xClass == KeyClass::Symbol) {
    // As makeindex orders them: those that begin with punctuation before those that begin with
    // a digit, then byte by byte, case and spaces counting in every ordering.
    bool const xDigit = isDigit(static_cast<unsigned char>(x[0]));
    bool const yDigit = isDigit(static_cast<unsigned char>(y[0]));
    if (xDigit != yDigit) {
      return yDigit;
    }
    return x < y;
  }
  int const order = comparePureString(x, y);
  // Keys that differ only in case (or, in letter ordering, in spaces) are two entries, as in
  // makeindex: sorted case-blind, and among themselves by their bytes ("Apple" before "apple").
  return order != 0 ? order < 0 : x < y;
}

IndexComparator::KeyClass IndexComparator::classifyIndexKey(hxc::String const& key) const {
  std::string const bytes = key.getStdString();
  return classifyIndexKey(std::string_view(bytes));
}

IndexComparator::KeyClass IndexComparator::classifyIndexKey(std::string_view key) const {
  if (key.empty()) {
    return KeyClass::Letters;
  }
  auto const first = static_cast<unsigned char>(key[0]);
  if (germanOrdering && first == kQuote) {
    return KeyClass::Letters;
  }
  if (isAsciiSymbol(first)) {
    return KeyClass::Symbol;
  }
  if (!isDigit(first)) {
    return KeyClass::Letters;
  }
  for (std::size_t i = 1; i < key.size(); ++i) {
    auto const c = static_cast<unsigned char>(key[i]);
    if (germanOrdering && c == kQuote) {
      continue;
    }
    if (!isDigit(c)) {
      // A key that begins with a digit and is no number ("1st") is a symbol.
      return KeyClass::Symbol;
    }
  }
  return KeyClass::Number;
}

bool IndexComparator::cmpPureString(std::string_view a, std::string_view b) const {
  return comparePureString(a, b) < 0;
}

int IndexComparator::comparePureString(std::string_view a, std::string_view b) const {
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t skippedA = 0;
  std::size_t skippedB = 0;
  while (i < a.size() && j < b.size()) {
    if (letterOrdering) {
      for (; i < a.size() && a[i] == ' '; ++i) {
        ++skippedA;
      }
      for (; j < b.size() && b[j] == ' '; ++j) {
        ++skippedB;
      }
      if (i >= a.size() || j >= b.size()) {
        break;
      }
    }
    bool quotedA = false;
    bool quotedB = false;
    if (germanOrdering) {
      if (static_cast<unsigned char>(a[i]) == kQuote) {
        ++i;
        ++skippedA;
        quotedA = true;
      }
      if (static_cast<unsigned char>(b[j]) == kQuote) {
        ++j;
        ++skippedB;
        quotedB = true;
      }
      if (i >= a.size() || j >= b.size()) {
        break;
      }
    }
    auto const byteA = static_cast<unsigned char>(a[i]);
    auto const byteB = static_cast<unsigned char>(b[j]);
    uint32_t const foldedA = foldedValue(byteA);
    uint32_t const foldedB = foldedValue(byteB);
    if (foldedA != foldedB) {
      return foldedA < foldedB ? -1 : 1;
    }
    if (germanOrdering) {
      if (byteA != byteB) {
        return byteA >= 'a' && byteA <= 'z' ? -1 : 1;
      }
      if (quotedA != quotedB) {
        return quotedA ? -1 : 1;
      }
    }
    ++i;
    ++j;
  }
  std::size_t const lengthA = a.size() - skippedA;
  std::size_t const lengthB = b.size() - skippedB;
  return lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
}

} // namespace hxt
