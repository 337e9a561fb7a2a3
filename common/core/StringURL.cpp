// The URL members of hxc::String and its other conversions ("URL strings and other
// conversions" in String.h): percent-encoding, query strings, file sizes, UTF-8 bytes as
// Data and readers, and writing the text to a file.
//
// The members follow the String threading rules and share nothing; writeToPath touches only
// its own temporary file until the final rename.
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/Data.h"
#include "common/core/String.h"

namespace hxc {

namespace {

// The RFC 3986 unreserved characters, kept as they are by percent-encoding.
bool isUnreserved(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
         c == U'-' || c == U'_' || c == U'.' || c == U'~';
}

// UTF-8 bytes of a code point; a surrogate or a value beyond U+10FFFF, which UTF-8 cannot
// carry, is sent as U+FFFD so that the receiver always gets valid UTF-8.
int encodeUTF8(char32_t c, std::array<unsigned char, 4>& bytes) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    c = 0xFFFD;
  }
  if (c < 0x80) {
    bytes[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

std::string valueText(String const& value) {
  return value.urlEncodedString(true).getStdString();
}

std::string valueText(int64_t value) {
  return String(static_cast<long long>(value)).getStdString();
}

std::string valueText(double value) {
  return String(value).getStdString();
}

std::string valueText(bool value) {
  return value ? "true" : "false";
}

// Key "=" value items joined by "&", in the map's (hxc::String) order; keys as they are.
template <typename Value> String combine(std::map<String, Value> const& parameters) {
  std::string query;
  for (auto const& [key, value] : parameters) {
    if (!query.empty()) {
      query += '&';
    }
    query += key.getStdString();
    query += '=';
    query += valueText(value);
  }
  return String(query);
}

template <typename Value>
String appendQuery(String const& receiver, std::map<String, Value> const& parameters) {
  if (parameters.empty()) {
    return receiver;
  }
  // '?' is ASCII, and UTF-8 never uses an ASCII byte inside a longer sequence.
  String result = receiver;
  result.appendCharacter(receiver.getStdString().find('?') == std::string::npos ? U'?' : U'&');
  result.appendString(combine(parameters));
  return result;
}

// Writes all bytes to fd, resuming after interruptions and short writes.
bool writeAll(int fd, char const* bytes, size_t count) {
  while (count > 0) {
    ssize_t const written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

// Creates a fresh file beside target (same folder, so the rename cannot cross file systems)
// with the given permission bits; -1 when none can be made.
int createSibling(std::string const& target, mode_t mode, std::string& siblingPath) {
  size_t const slash = target.rfind('/');
  std::string const folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string const name = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    siblingPath =
        folder + "." + name + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int const fd = ::open(siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

// Replaces the file at path by the bytes, or leaves it as it was: the bytes go to a
// temporary file in the same folder, which is renamed over the target only once it is
// complete. A symbolic link is followed, so the link stays and its target is replaced; an
// existing file keeps its permission bits.
bool writeFileAtomically(std::string path, std::string const& bytes) {
  // A NUL would cut the path short and aim the write at another file.
  if (path.empty() || path.find('\0') != std::string::npos) {
    return false;
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
  }
  bool const existed = ::stat(path.c_str(), &status) == 0;
  if (existed && !S_ISREG(status.st_mode)) {
    return false;
  }
  std::string temporary;
  // A new file gets 0666 narrowed by the umask, as a plain create would.
  int const fd = createSibling(path, 0666, temporary);
  if (fd < 0) {
    return false;
  }
  bool ok = !existed || ::fchmod(fd, status.st_mode & 07777) == 0;
  ok = ok && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
    return true;
  }
  ::unlink(temporary.c_str());
  return false;
}

} // namespace

String String::urlEncodedString(bool spaceAsPlus) const {
  static char const kHexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(length());
  iterateOverCodepoints(Range(0, length()), [&](uint64_t, char32_t c) {
    if (c == U' ' && spaceAsPlus) {
      encoded += '+';
    } else if (isUnreserved(c)) {
      encoded += static_cast<char>(c);
    } else {
      std::array<unsigned char, 4> bytes{};
      int const count = encodeUTF8(c, bytes);
      for (int i = 0; i < count; ++i) {
        encoded += '%';
        encoded += kHexDigits[bytes[i] >> 4];
        encoded += kHexDigits[bytes[i] & 0x0F];
      }
    }
    return true;
  });
  return String(encoded);
}

String String::stringByCombiningURLParams(std::map<String, String> const& parameters) {
  return combine(parameters);
}

String String::stringByCombiningURLParams(std::map<String, int64_t> const& parameters) {
  return combine(parameters);
}

String String::stringByCombiningURLParams(std::map<String, double> const& parameters) {
  return combine(parameters);
}

String String::stringByCombiningURLParams(std::map<String, bool> const& parameters) {
  return combine(parameters);
}

String String::stringByAppendingURLParams(std::map<String, String> const& parameters) const {
  return appendQuery(*this, parameters);
}

String String::stringByAppendingURLParams(std::map<String, int64_t> const& parameters) const {
  return appendQuery(*this, parameters);
}

String String::stringByAppendingURLParams(std::map<String, double> const& parameters) const {
  return appendQuery(*this, parameters);
}

String String::stringByAppendingURLParams(std::map<String, bool> const& parameters) const {
  return appendQuery(*this, parameters);
}

String String::stringFromFileSize(int64_t byteCount) {
  constexpr int64_t kKilo = 1024;
  if (byteCount < kKilo) {
    String text(static_cast<long long>(byteCount));
    text.appendString(String(" bytes"));
    return text;
  }
  double quotient = static_cast<double>(byteCount) / static_cast<double>(kKilo);
  char const* unit = " KB";
  if (byteCount >= kKilo * kKilo * kKilo) {
    quotient = static_cast<double>(byteCount) / static_cast<double>(kKilo * kKilo * kKilo);
    unit = " GB";
  } else if (byteCount >= kKilo * kKilo) {
    quotient = static_cast<double>(byteCount) / static_cast<double>(kKilo * kKilo);
    unit = " MB";
  }
  // to_chars ignores the locale: the decimal point is always '.'.
  std::array<char, 64> digits{};
  auto const result = std::to_chars(digits.data(), digits.data() + digits.size(), quotient,
                                    std::chars_format::fixed, 1);
  std::string text(digits.data(), result.ptr);
  text += unit;
  return String(text);
}

std::shared_ptr<Data> String::utf8Data() const {
  if (length() == 0) {
    return std::make_shared<Data>();
  }
  std::shared_ptr<UTF8StringStorage> const utf8 = getU8Storage();
  return std::make_shared<Data>(utf8->ptr(), utf8->storageSize());
}

std::shared_ptr<DataReader> String::utf8Reader() const {
  auto reader = std::make_shared<DataReader>();
  (void)reader->initWithData(utf8Data());
  return reader;
}

bool String::writeToPath(String const& path) const {
  return writeFileAtomically(path.getStdString(), getStdString());
}

} // namespace hxc
