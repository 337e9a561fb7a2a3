// zd::TexDistributionIndexRecord: the distribution index's record, its checks and its bytes.
#include "core/texdist/TexDistributionIndexRecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "tex/files/NameTable.h"

namespace zd {

namespace {

// The record's bytes: this line; the offset (64-bit little-endian) at which the file map starts;
// fields, each a 32-bit little-endian length and its bytes, or a 64-bit number; the file map's
// length (64-bit); then, at that offset and up to the end, the file map's name table. A reader
// reads the part before the map and leaves the map where it is. A record of another version is
// not read (it is made again).
constexpr char kTexDistributionRecordMagic[] = "zendri distribution index 2\n";

// The environment's variables kpathsea reads: its search paths and configuration (TEXINPUTS,
// TFMFONTS, TEXMFHOME, SELFAUTOLOC ...), and HOME, which its "~" names. Others (DISPLAY, the
// session's own) change from run to run and say nothing of the distribution.
constexpr char const* kTexDistributionVariablePrefixes[] = {
    "TEX",  "KPSE",  "KPATHSEA", "SELFAUTO", "WEB2C", "BIB",      "BST",     "INDEXSTYLE", "MFINPUTS", "MPINPUTS",
    "TFM",  "VFFONTS", "T1",     "T42",      "AFM",   "PKFONTS",  "GFFONTS", "GLYPHFONTS", "MISCFONTS", "ENCFONTS",
    "OPENTYPE", "TTFONTS", "FONTCIDMAPS", "CMAPFONTS", "SFDFONTS", "LIGFONTS", "OFMFONTS", "OVFFONTS", "OPLFONTS",
    "OVPFONTS", "LUAINPUTS", "CLUAINPUTS", "DVIPSHEADERS", "PSHEADERS", "FONTFEATURES", "FONTMAPS"};

// Lays the record's fields end to end, with no names or tags between them, so
// TexDistributionRecordReader has to read them back in the same order and widths. A change of
// layout here needs the same change in the reader, and a new number in kTexDistributionRecordMagic
// so that files of the old layout are turned down.
class TexDistributionRecordWriter {
public:
  void text(std::string const& value) {
    number32(static_cast<uint32_t>(value.size()));
    _bytes += value;
  }
  void number32(uint32_t value) {
    // The low byte goes first whatever the machine's own byte order: 0x01020304 is stored as 04 03
    // 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
      _bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    }
  }
  void number64(uint64_t value) {
    number32(static_cast<uint32_t>(value & 0xffffffffu));
    number32(static_cast<uint32_t>(value >> 32));
  }
  void stamp(TexDistributionStamp const& stamp) {
    text(stamp.path);
    // Two flags share one number, bit 0 for exists and bit 1 for folder: an existing folder is
    // stored as 3, a missing one as 2, an existing file as 1.
    number32((stamp.exists ? 1u : 0u) | (stamp.folder ? 2u : 0u));
    number64(static_cast<uint64_t>(stamp.modified));
    number64(static_cast<uint64_t>(stamp.size));
    number64(stamp.inode);
  }
  [[nodiscard]] std::string take() { return std::move(_bytes); }

private:
  std::string _bytes;
};

// Reads fields from bytes that may be cut short or damaged. A failure sticks: once _failed is set,
// the reads give zero or empty values and move no further, so decode() can read a whole run of
// fields and ask failed() once at the end. _at stays within the bytes, which keeps the subtraction
// _bytes.size() - _at from wrapping.
class TexDistributionRecordReader {
public:
  explicit TexDistributionRecordReader(std::string_view bytes) : _bytes(bytes) {}
  [[nodiscard]] size_t position() const { return _at; }
  [[nodiscard]] bool failed() const { return _failed; }
  [[nodiscard]] bool atEnd() const { return _at == _bytes.size(); }
  bool expect(char const* literal) {
    size_t const length = std::strlen(literal);
    // compare() looks at no more than what is left, so bytes shorter than the literal come out
    // unequal.
    if (_bytes.compare(_at, length, literal) != 0) {
      _failed = true;
      return false;
    }
    _at += length;
    return true;
  }
  uint32_t number32() {
    if (_failed || _bytes.size() - _at < 4) {
      _failed = true;
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      // The step through unsigned char matters where char is signed: a byte 0xff would otherwise
      // widen to 0xffffffff and set the higher bytes too.
      value |= static_cast<uint32_t>(static_cast<unsigned char>(_bytes[_at + static_cast<size_t>(i)])) << (8 * i);
    }
    _at += 4;
    return value;
  }
  uint64_t number64() {
    // Two statements, because the operands of | have no fixed order of evaluation and the low half
    // must be read first.
    uint64_t const low = number32();
    uint64_t const high = number32();
    return low | (high << 32);
  }
  std::string text() {
    uint32_t const length = number32();
    if (_failed || _bytes.size() - _at < length) {
      _failed = true;
      return std::string();
    }
    // A copy, so that the record can outlive the bytes it was decoded from.
    std::string value(_bytes.substr(_at, length));
    _at += length;
    return value;
  }
  // A count of items each at least `smallest` bytes long, checked against what is left.
  uint32_t count(size_t smallest) {
    // Turns down an impossible count before a loop runs on it: with 100 bytes left, 4 stamps of at
    // least 32 bytes would need 128. The product is taken in 64 bits, so a huge count can't wrap
    // round to a small one.
    uint32_t const value = number32();
    if (!_failed && static_cast<uint64_t>(value) * smallest > _bytes.size() - _at) {
      _failed = true;
      return 0;
    }
    return _failed ? 0 : value;
  }
  TexDistributionStamp stamp() {
    TexDistributionStamp stamp;
    stamp.path = text();
    uint32_t const flags = number32();
    stamp.exists = (flags & 1u) != 0;
    stamp.folder = (flags & 2u) != 0;
    stamp.modified = static_cast<int64_t>(number64());
    stamp.size = static_cast<int64_t>(number64());
    stamp.inode = number64();
    return stamp;
  }

private:
  std::string_view _bytes;
  size_t _at = 0;
  bool _failed = false;
};

} // namespace

TexDistributionStamp TexDistributionStamp::of(std::string const& path, bool folder) {
  TexDistributionStamp stamp;
  stamp.path = path;
  stamp.folder = folder;
  struct stat status {};
  // A path that can't be examined and one of the wrong kind get the same stamp: exists is false,
  // and time, size and file number stay zero. Two stamps of a missing path are therefore equal,
  // and holds() is true for a search folder that was missing and still is.
  if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode) != folder) {
    return stamp;
  }
  stamp.exists = true;
  // Seconds and nanoseconds in one number, so two changes within a second can be told apart where
  // the file system keeps such times: 5 s and 20 ns give 5000000020.
  stamp.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  stamp.size = folder ? 0 : static_cast<int64_t>(status.st_size);
  stamp.inode = static_cast<uint64_t>(status.st_ino);
  return stamp;
}

std::vector<std::pair<std::string, std::string>> TexDistributionIndexRecord::kpathseaEnvironment(char** environment) {
  std::vector<std::pair<std::string, std::string>> read;
  // The list ends with a null entry, as the process environment does; a null list gives an empty
  // result.
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    std::string const text(*entry);
    size_t const equals = text.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    std::string const name = text.substr(0, equals);
    bool wanted = name == "HOME";
    for (char const* prefix : kTexDistributionVariablePrefixes) {
      // Names are matched by their beginning, so "TEX" takes in both TEXINPUTS and TEXMFHOME. An
      // unrelated variable that begins alike is recorded too; a change in it costs only a new
      // round of questions.
      wanted = wanted || name.compare(0, std::strlen(prefix), prefix) == 0;
    }
    if (wanted) {
      read.emplace_back(name, text.substr(equals + 1));
    }
  }
  // answersHold() compares the lists element by element; sorting makes the same variables in
  // another order count as equal.
  std::sort(read.begin(), read.end());
  return read;
}

bool TexDistributionIndexRecord::answersHold(TexDistributionStamp const& program,
                                             std::vector<std::pair<std::string, std::string>> const& environment) const {
  // A record without answers, such as the empty one a failed decode() returns, does not hold.
  // These comparisons in memory come first because each configuration stamp below costs a look at
  // the disk.
  if (!(program == this->program) || environment != this->environment || answers.empty()) {
    return false;
  }
  for (TexDistributionStamp const& file : configuration) {
    if (!file.holds()) {
      return false;
    }
  }
  return true;
}

bool TexDistributionIndexRecord::filesHold() const {
  if (!hasFiles) {
    return false;
  }
  for (TexDistributionStamp const& folder : folders) {
    if (!folder.holds()) {
      return false;
    }
  }
  return true;
}

namespace {

std::string texRecordHomeOf(std::vector<std::pair<std::string, std::string>> const& environment) {
  for (auto const& [name, value] : environment) {
    if (name == "HOME") {
      std::string home = value;
      // texRecordIsUnder() expects the "/" right after the home, so "/home/me/" is cut to
      // "/home/me". A lone "/" is kept.
      while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
      }
      return home;
    }
  }
  return std::string();
}

// A home that can be told apart inside a path: absolute, not the root, no ".." or ":".
bool texRecordUsableHome(std::string const& home) {
  // The size is tested first, so front() is not called on an empty home. A ":" would cut the home
  // in two inside a path list.
  return home.size() > 1 && home.front() == '/' && home.find("/..") == std::string::npos &&
         home.find(':') == std::string::npos;
}

bool texRecordIsUnder(std::string const& path, std::string const& home) {
  // The "/" after the home keeps the match to whole folder names: "/home/me/texmf" is under
  // "/home/me", "/home/me2/texmf" is not.
  return path == home || (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/');
}

std::string texRecordMoved(std::string const& path, std::string const& from, std::string const& to) {
  return texRecordIsUnder(path, from) ? to + path.substr(from.size()) : path;
}

// A kpsewhich path list ("a:!!b//:c", lines of them) with each folder under `from` moved.
std::string texRecordMovedList(std::string const& list, std::string const& from, std::string const& to) {
  std::string moved;
  size_t start = 0;
  // With <= the empty element after a closing separator gets its turn too, and an empty list takes
  // one turn and stays empty.
  while (start <= list.size()) {
    size_t const end = std::min(list.find_first_of(":\n", start), list.size());
    std::string element = list.substr(start, end - start);
    // The leading "!" marks are set aside and put back, and a closing "//" survives because only
    // the front of the path changes: "!!/home/me/texmf//" moved from /home/me to /home/you becomes
    // "!!/home/you/texmf//". An empty element, or one of marks only, is copied as it stands.
    size_t const marks = element.find_first_not_of('!');
    if (marks != std::string::npos) {
      element = element.substr(0, marks) + texRecordMoved(element.substr(marks), from, to);
    }
    moved += element;
    if (end < list.size()) {
      moved += list[end];
    }
    start = end + 1;
  }
  return moved;
}

} // namespace

std::string TexDistributionIndexRecord::home() const {
  return texRecordHomeOf(environment);
}

// First rules out each recorded way the old home could have shaped the answers, then rewrites a
// copy. Several tests look for the home as plain text, so "/home/me" is found in "/home/me2" as
// well; such a record is refused although it might have served, and the caller gets nothing to
// reuse.
std::optional<TexDistributionIndexRecord> TexDistributionIndexRecord::forHome(std::string const& newHome) const {
  std::string const old = home();
  std::string to = newHome;
  while (to.size() > 1 && to.back() == '/') {
    to.pop_back();
  }
  if (!texRecordUsableHome(old) || !texRecordUsableHome(to) || answers.empty()) {
    return std::nullopt;
  }
  if (old == to) {
    return *this;
  }
  if (program.path.find(old) != std::string::npos) {
    return std::nullopt;
  }
  for (auto const& [name, value] : environment) {
    if (name != "HOME" && value.find(old) != std::string::npos) {
      return std::nullopt;
    }
  }
  for (TexDistributionStamp const& file : configuration) {
    if (texRecordIsUnder(file.path, old)) {
      return std::nullopt;
    }
    if (!file.folder) {
      // A configuration that names the home itself ("TEXMFLOCAL = /home/me/trees") would not
      // follow the other home.
      std::ifstream in(file.path, std::ios::binary);
      if (!in) {
        return std::nullopt;
      }
      std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(old) != std::string::npos) {
        return std::nullopt;
      }
    }
  }
  // Only paths change from here on. The moved stamps keep their old times and file numbers, so a
  // folder that existed in the old home will not match at its new path, while one missing in both
  // homes still holds.
  TexDistributionIndexRecord moved = *this;
  for (auto& [name, value] : moved.environment) {
    if (name == "HOME") {
      value = to;
    }
  }
  for (auto& [kind, answer] : moved.answers) {
    answer.output = texRecordMovedList(answer.output, old, to);
  }
  for (TexDistributionStamp& folder : moved.folders) {
    folder.path = texRecordMoved(folder.path, old, to);
  }
  // The file map is shared as it stands: a record kept for every home has none of its files
  // under the home it was made in (a home with a tree of its own is scanned there instead).
  for (uint32_t k = 0; files && k < files->folderCount(); ++k) {
    if (texRecordIsUnder(files->folder(k), old)) {
      return std::nullopt;
    }
  }
  return moved;
}

bool TexDistributionIndexRecord::homeHoldsNoSearchFolder() const {
  std::string const own = home();
  if (!texRecordUsableHome(own)) {
    return false;
  }
  // Goes by the stamps as recorded and does not look at the disk. A record without folders gives
  // true.
  return std::none_of(folders.begin(), folders.end(), [&](TexDistributionStamp const& folder) {
    return folder.exists && texRecordIsUnder(folder.path, own);
  });
}

std::string TexDistributionIndexRecord::encode() const {
  TexDistributionRecordWriter out;
  std::string bytes(kTexDistributionRecordMagic);
  out.stamp(program);
  out.number32(static_cast<uint32_t>(environment.size()));
  for (auto const& [name, value] : environment) {
    out.text(name);
    out.text(value);
  }
  out.number32(static_cast<uint32_t>(configuration.size()));
  for (TexDistributionStamp const& file : configuration) {
    out.stamp(file);
  }
  out.number32(static_cast<uint32_t>(answers.size()));
  for (auto const& [kind, answer] : answers) {
    out.text(kind);
    // A status of -1 is stored as 0xffffffff, and decode() casts it back to -1.
    out.number32(static_cast<uint32_t>(answer.status));
    out.text(answer.output);
  }
  out.number32(hasFiles ? 1 : 0);
  out.number32(static_cast<uint32_t>(folders.size()));
  for (TexDistributionStamp const& folder : folders) {
    out.stamp(folder);
  }
  std::string const table = files ? files->bytes() : std::string();
  out.number64(table.size());
  std::string const fields = out.take();
  TexDistributionRecordWriter start;
  // The offset stands before the fields but depends on their length, so they are written to a
  // writer of their own first. It counts from the start of the file and includes its own 8 bytes:
  // with 1000 bytes of fields it is 28 + 8 + 1000 = 1036.
  start.number64(bytes.size() + 8 + fields.size());
  bytes += start.take();
  bytes += fields;
  bytes += table;
  return bytes;
}

uint64_t TexDistributionIndexRecord::fileMapOffset(std::string_view first) {
  TexDistributionRecordReader in(first);
  if (!in.expect(kTexDistributionRecordMagic)) {
    return 0;
  }
  uint64_t const offset = in.number64();
  return in.failed() ? 0 : offset;
}

size_t TexDistributionIndexRecord::startBytes() {
  // The 1 taken off is the literal's closing zero, which encode() does not write: 28 + 8 = 36
  // bytes.
  return sizeof kTexDistributionRecordMagic - 1 + 8;
}

std::pair<TexDistributionIndexRecord, std::shared_ptr<hxc::BaseError<>>> TexDistributionIndexRecord::decode(
    std::string_view bytes, std::string const& file) {
  TexDistributionIndexRecord record;
  TexDistributionRecordReader in(bytes);
  if (!in.expect(kTexDistributionRecordMagic)) {
    return {TexDistributionIndexRecord(), hxc::makeError("not a distribution index of this version")};
  }
  uint64_t const mapOffset = in.number64();
  record.program = in.stamp();
  // count() is given the smallest size an entry can have: two empty texts take 4 + 4 = 8 bytes
  // here, an answer 12, a stamp 4 + 4 + 3 * 8 = 32. A failed count is 0, so the loop is not
  // entered.
  for (uint32_t i = 0, n = in.count(8); i < n; ++i) {
    // Read in a statement of its own: two text() calls as arguments of one call could run in
    // either order and swap name and value.
    std::string name = in.text();
    record.environment.emplace_back(std::move(name), in.text());
  }
  for (uint32_t i = 0, n = in.count(32); i < n; ++i) {
    record.configuration.push_back(in.stamp());
  }
  for (uint32_t i = 0, n = in.count(12); i < n; ++i) {
    std::string kind = in.text();
    TexDistributionAnswer answer;
    answer.status = static_cast<int>(in.number32());
    answer.output = in.text();
    record.answers.emplace(std::move(kind), std::move(answer));
  }
  record.hasFiles = in.number32() != 0;
  for (uint32_t i = 0, n = in.count(32); i < n; ++i) {
    record.folders.push_back(in.stamp());
  }
  uint64_t const tableBytes = in.number64();
  // The bytes hold the record up to the file map, and the map too when there is no file to read
  // it from.
  if (in.failed() || in.position() != mapOffset ||
      (file.empty() && tableBytes != bytes.size() - in.position()) || (!file.empty() && bytes.size() != mapOffset)) {
    return {TexDistributionIndexRecord(), hxc::makeError("the distribution index is damaged or cut short")};
  }
  if (tableBytes > 0) {
    record.files = file.empty() ? hxt::NameTable::ofBytes(std::string(bytes.substr(in.position())))
                                : hxt::NameTable::overFile(file, mapOffset);
    if (!record.files || record.files->byteCount() != tableBytes) {
      return {TexDistributionIndexRecord(), hxc::makeError("the distribution index's file map is damaged")};
    }
  }
  // filesHold() looks only at hasFiles and the stamps, so a record that claims files but has a
  // null table would pass it; it is turned down here instead.
  if (record.hasFiles && !record.files) {
    return {TexDistributionIndexRecord(), hxc::makeError("the distribution index has no file map")};
  }
  return {std::move(record), nullptr};
}

} // namespace zd
