// hxt::diskPath, hxt::diskWriteName and hxt::diskPathString: the engine's text for names that are not UTF-8 on the disk.
#include "tex/files/DiskNames.h"

#include <sys/stat.h>

#include <optional>

namespace hxt {

namespace {

// Uses lstat, so a link counts as a name on the disk even when its target is missing.
bool diskNameExists(std::string const& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The Latin-1 bytes of a UTF-8 component whose characters all lie below U+0100 and some above
// U+007F; nothing for any other component.
std::optional<std::string> diskNameLatin1Bytes(std::string_view component) {
  std::string bytes;
  bytes.reserve(component.size());
  bool changed = false;
  for (std::size_t at = 0; at < component.size(); ++at) {
    auto const lead = static_cast<unsigned char>(component[at]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
      continue;
    }
    // Only the lead bytes C2 and C3 encode U+0080 to U+00FF; a lead byte at the very end has no
    // second byte to read.
    if ((lead != 0xC2 && lead != 0xC3) || at + 1 >= component.size()) {
      return std::nullopt;
    }
    auto const next = static_cast<unsigned char>(component[at + 1]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    // The lead's low two bits become the top of the byte: C3 83 gives (3 << 6) | 3, which is C3.
    bytes.push_back(static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F)));
    changed = true;
    ++at;
  }
  // A pure ASCII component yields nothing, since its bytes would be the same name again.
  return changed ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
}

} // namespace

std::string diskPath(std::string const& path) {
  bool ascii = true;
  for (char const c : path) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // An empty path counts as ASCII and returns here, so front() below has a character to read.
  if (ascii || diskNameExists(path)) {
    return path;
  }
  std::string found;
  std::size_t start = 0;
  if (path.front() == '/') {
    found = "/";
    start = 1;
  }
  // With a trailing "/", start reaches path.size() and the last component is empty; it is skipped
  // and the slash stays.
  while (start <= path.size()) {
    std::size_t const slash = path.find('/', start);
    std::size_t const end = slash == std::string::npos ? path.size() : slash;
    std::string_view const component(path.data() + start, end - start);
    if (!component.empty()) {
      std::string const asWritten = found + std::string(component);
      // The spelling as written wins when both names exist. Each is tried below the folders
      // already found in their disk form.
      if (diskNameExists(asWritten)) {
        found = asWritten;
      } else if (auto const latin1 = diskNameLatin1Bytes(component); latin1 && diskNameExists(found + *latin1)) {
        found += *latin1;
      } else {
        // One component that names nothing drops the conversions made before it too.
        return path;
      }
    }
    if (slash == std::string::npos) {
      break;
    }
    found.push_back('/');
    start = slash + 1;
  }
  return found;
}

std::string diskWriteName(std::string const& name, EWrittenNameForm form) {
  if (form == EWrittenNameForm::Latin1Bytes) {
    if (auto const latin1 = diskNameLatin1Bytes(name)) {
      return *latin1;
    }
  }
  return name;
}

hxc::String diskPathString(std::string const& bytes) {
  if (bytes.empty()) {
    return hxc::String();
  }
  auto [text, decoded] = hxc::String::stringFromBytesWithEncoding(bytes.data(), bytes.size(), hxc::Encoding::UTF8);
  if (decoded) {
    return text;
  }
  std::u32string characters;
  characters.reserve(bytes.size());
  for (char const c : bytes) {
    // Going through unsigned char keeps C3 as U+00C3; a signed char would widen to FFFFFFC3.
    characters.push_back(static_cast<char32_t>(static_cast<unsigned char>(c)));
  }
  hxc::String latin1;
  latin1.loadStorageFromUTF32(characters.data(), characters.size());
  return latin1;
}

} // namespace hxt
