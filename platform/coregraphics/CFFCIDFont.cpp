// hxt::coregraphics::cidKeyedCFF: see CFFCIDFont.h.
//
// A CFF font is a header, the Name, Top DICT, String and Global Subr INDEXes, then the
// structures the Top DICT points at by offset from the start (charset, CharStrings, the Private
// DICT with its local Subrs at an offset from the DICT). An INDEX is a count, an offset size and
// count + 1 offsets (from 1, relative to the byte before its data), then the data. A DICT is
// operands (numbers) each run ended by an operator (one byte, or 12 and a second byte).
#include "platform/coregraphics/CFFCIDFont.h"

#include <optional>
#include <utility>

namespace hxt::coregraphics {

namespace {

struct CFFIndex {
  size_t begin = 0; // of the whole INDEX
  size_t end = 0;
  std::vector<std::string_view> items;
};

uint32_t cffRead(std::string_view data, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t byte = 0; byte < size; ++byte) {
    value = value << 8 | static_cast<unsigned char>(data[at + byte]);
  }
  return value;
}

std::optional<CFFIndex> cffIndex(std::string_view data, size_t at) {
  CFFIndex index;
  index.begin = at;
  if (at + 2 > data.size()) {
    return std::nullopt;
  }
  size_t const count = cffRead(data, at, 2);
  if (count == 0) {
    index.end = at + 2;
    return index;
  }
  if (at + 3 > data.size()) {
    return std::nullopt;
  }
  size_t const offSize = static_cast<unsigned char>(data[at + 2]);
  size_t const offsets = at + 3;
  if (offSize < 1 || offSize > 4 || offsets + (count + 1) * offSize > data.size()) {
    return std::nullopt;
  }
  size_t const base = offsets + (count + 1) * offSize - 1;
  size_t previous = cffRead(data, offsets, offSize);
  for (size_t item = 1; item <= count; ++item) {
    size_t const next = cffRead(data, offsets + item * offSize, offSize);
    if (previous < 1 || next < previous || base + next > data.size()) {
      return std::nullopt;
    }
    index.items.push_back(data.substr(base + previous, next - previous));
    previous = next;
  }
  index.end = base + previous;
  return index;
}

void cffAppend(std::string& out, uint32_t value, size_t size) {
  for (size_t byte = size; byte-- > 0;) {
    out += char((value >> (8 * byte)) & 0xFF);
  }
}

std::string cffIndexBytes(std::vector<std::string_view> const& items) {
  std::string out;
  cffAppend(out, uint32_t(items.size()), 2);
  if (items.empty()) {
    return out;
  }
  size_t total = 1;
  for (std::string_view const item : items) {
    total += item.size();
  }
  size_t const offSize = total < (1u << 8) ? 1 : total < (1u << 16) ? 2 : total < (1u << 24) ? 3 : 4;
  out += char(offSize);
  size_t offset = 1;
  cffAppend(out, uint32_t(offset), offSize);
  for (std::string_view const item : items) {
    offset += item.size();
    cffAppend(out, uint32_t(offset), offSize);
  }
  for (std::string_view const item : items) {
    out += item;
  }
  return out;
}

// A 5-byte integer operand: its size never depends on the value, so offsets can be laid out
// before they are known.
void cffAppendInteger(std::string& out, int32_t value) {
  out += char(29);
  cffAppend(out, uint32_t(value), 4);
}

// One DICT entry: its operands' values (integers; reals read as 0, enough for the offsets and
// sizes looked at) and the operator (12 x as 1200 + x), with its bytes.
struct CFFDictEntry {
  std::vector<int32_t> operands;
  int op = 0;
  std::string_view bytes;
};

std::optional<std::vector<CFFDictEntry>> cffDict(std::string_view dict) {
  std::vector<CFFDictEntry> entries;
  CFFDictEntry entry;
  size_t start = 0;
  size_t at = 0;
  while (at < dict.size()) {
    int const b0 = static_cast<unsigned char>(dict[at]);
    if (b0 <= 21) {
      if (b0 == 12) {
        if (at + 1 >= dict.size()) {
          return std::nullopt;
        }
        entry.op = 1200 + static_cast<unsigned char>(dict[at + 1]);
        at += 2;
      } else {
        entry.op = b0;
        at += 1;
      }
      entry.bytes = dict.substr(start, at - start);
      entries.push_back(std::move(entry));
      entry = CFFDictEntry{};
      start = at;
    } else if (b0 == 28 || b0 == 29) {
      size_t const size = b0 == 28 ? 2 : 4;
      if (at + size >= dict.size()) {
        return std::nullopt;
      }
      uint32_t const raw = cffRead(dict, at + 1, size);
      entry.operands.push_back(b0 == 28 ? int32_t(int16_t(raw)) : int32_t(raw));
      at += 1 + size;
    } else if (b0 == 30) {
      ++at;
      while (at < dict.size() && (static_cast<unsigned char>(dict[at]) & 0x0F) != 0x0F &&
             (static_cast<unsigned char>(dict[at]) & 0xF0) != 0xF0) {
        ++at;
      }
      if (at >= dict.size()) {
        return std::nullopt;
      }
      ++at;
      entry.operands.push_back(0);
    } else if (b0 >= 32 && b0 <= 246) {
      entry.operands.push_back(b0 - 139);
      at += 1;
    } else if (b0 >= 247 && b0 <= 254) {
      if (at + 1 >= dict.size()) {
        return std::nullopt;
      }
      int const b1 = static_cast<unsigned char>(dict[at + 1]);
      entry.operands.push_back(b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108);
      at += 2;
    } else {
      return std::nullopt;
    }
  }
  return entries;
}

} // namespace

std::string cidKeyedCFF(std::string_view cff, std::vector<uint32_t> const& cids) {
  constexpr int kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18, kSubrs = 19;
  constexpr int kROS = 1230, kCIDCount = 1234, kFDArray = 1236, kFDSelect = 1237;
  constexpr int32_t kStandardStrings = 391;
  if (cff.size() < 4 || cids.empty() || cids[0] != 0) {
    return std::string();
  }
  for (size_t glyph = 1; glyph < cids.size(); ++glyph) {
    if (cids[glyph] <= cids[glyph - 1] || cids[glyph] > 0xFFFF) {
      return std::string();
    }
  }
  auto const names = cffIndex(cff, static_cast<unsigned char>(cff[2]));
  auto const tops = names ? cffIndex(cff, names->end) : std::nullopt;
  auto const strings = tops ? cffIndex(cff, tops->end) : std::nullopt;
  auto const globalSubrs = strings ? cffIndex(cff, strings->end) : std::nullopt;
  if (!globalSubrs || names->items.size() != 1 || tops->items.size() != 1) {
    return std::string();
  }
  auto const top = cffDict(tops->items[0]);
  if (!top) {
    return std::string();
  }
  std::string kept; // the Top DICT's entries that stay as they are
  std::optional<CFFIndex> charStrings;
  int32_t privateSize = -1;
  int32_t privateOffset = -1;
  for (CFFDictEntry const& entry : *top) {
    switch (entry.op) {
    case kROS:
    case kFDArray:
    case kFDSelect:
      return std::string(); // CID-keyed already
    case kCharStrings:
      if (entry.operands.size() == 1 && entry.operands[0] > 0) {
        charStrings = cffIndex(cff, size_t(entry.operands[0]));
      }
      break;
    case kPrivate:
      if (entry.operands.size() == 2) {
        privateSize = entry.operands[0];
        privateOffset = entry.operands[1];
      }
      break;
    case kCharset:
    case kEncoding:
    case kCIDCount:
      break;
    default:
      kept += entry.bytes;
    }
  }
  if (!charStrings || charStrings->items.size() != cids.size() || privateSize < 0 || privateOffset <= 0 ||
      size_t(privateOffset) + size_t(privateSize) > cff.size()) {
    return std::string();
  }
  // The Private DICT and, after it at the offset it gives, its local Subrs: one block.
  std::string_view const privateDict = cff.substr(size_t(privateOffset), size_t(privateSize));
  auto const privateEntries = cffDict(privateDict);
  if (!privateEntries) {
    return std::string();
  }
  size_t privateEnd = privateDict.size();
  for (CFFDictEntry const& entry : *privateEntries) {
    if (entry.op == kSubrs) {
      auto const local = entry.operands.size() == 1 && entry.operands[0] >= int32_t(privateDict.size())
                             ? cffIndex(cff, size_t(privateOffset) + size_t(entry.operands[0]))
                             : std::nullopt;
      if (!local) {
        return std::string();
      }
      privateEnd = local->end - size_t(privateOffset);
    }
  }
  std::string_view const privateBlock = cff.substr(size_t(privateOffset), privateEnd);

  std::vector<std::string_view> stringItems = strings->items;
  int32_t const adobe = kStandardStrings + int32_t(stringItems.size());
  stringItems.emplace_back("Adobe");
  stringItems.emplace_back("Identity");
  std::string const stringIndex = cffIndexBytes(stringItems);
  std::string const nameIndex(cff.substr(names->begin, names->end - names->begin));
  std::string const globalSubrIndex(cff.substr(globalSubrs->begin, globalSubrs->end - globalSubrs->begin));
  std::string const charStringIndex(cff.substr(charStrings->begin, charStrings->end - charStrings->begin));

  // The charset: ranges of rising CIDs for glyphs 1 on (format 2).
  std::string charset(1, char(2));
  for (size_t glyph = 1; glyph < cids.size();) {
    size_t last = glyph;
    while (last + 1 < cids.size() && cids[last + 1] == cids[last] + 1) {
      ++last;
    }
    cffAppend(charset, cids[glyph], 2);
    cffAppend(charset, uint32_t(last - glyph), 2);
    glyph = last + 1;
  }
  std::string fdSelect(1, char(3)); // one range: every glyph in Font DICT 0
  cffAppend(fdSelect, 1, 2);
  cffAppend(fdSelect, 0, 2);
  fdSelect += char(0);
  cffAppend(fdSelect, uint32_t(cids.size()), 2);

  // The offsets, laid out in order; every offset operand takes five bytes whatever its value.
  auto topDict = [&](int32_t charsetAt, int32_t fdSelectAt, int32_t charStringsAt, int32_t fdArrayAt) {
    std::string dict;
    cffAppendInteger(dict, adobe);
    cffAppendInteger(dict, adobe + 1);
    cffAppendInteger(dict, 0);
    dict += "\x0C\x1E"; // ROS
    dict += kept;
    cffAppendInteger(dict, int32_t(cids.back()) + 1);
    dict += "\x0C\x22"; // CIDCount
    cffAppendInteger(dict, charsetAt);
    dict += char(kCharset);
    cffAppendInteger(dict, fdSelectAt);
    dict += "\x0C\x25"; // FDSelect
    cffAppendInteger(dict, charStringsAt);
    dict += char(kCharStrings);
    cffAppendInteger(dict, fdArrayAt);
    dict += "\x0C\x24"; // FDArray
    return dict;
  };
  auto fontDict = [&](int32_t privateAt) {
    std::string dict;
    cffAppendInteger(dict, int32_t(privateDict.size()));
    cffAppendInteger(dict, privateAt);
    dict += char(kPrivate);
    return dict;
  };
  std::string const header = {char(1), char(0), char(4), char(4)};
  size_t const topIndexSize = cffIndexBytes({topDict(0, 0, 0, 0)}).size();
  size_t const charsetAt = header.size() + nameIndex.size() + topIndexSize + stringIndex.size() + globalSubrIndex.size();
  size_t const fdSelectAt = charsetAt + charset.size();
  size_t const charStringsAt = fdSelectAt + fdSelect.size();
  size_t const fdArrayAt = charStringsAt + charStringIndex.size();
  size_t const privateAt = fdArrayAt + cffIndexBytes({fontDict(0)}).size();
  std::string const top2 = topDict(int32_t(charsetAt), int32_t(fdSelectAt), int32_t(charStringsAt), int32_t(fdArrayAt));
  std::string const font = fontDict(int32_t(privateAt));

  std::string out = header;
  out += nameIndex;
  out += cffIndexBytes({top2});
  out += stringIndex;
  out += globalSubrIndex;
  out += charset;
  out += fdSelect;
  out += charStringIndex;
  out += cffIndexBytes({font});
  out += privateBlock;
  return out;
}

} // namespace hxt::coregraphics
