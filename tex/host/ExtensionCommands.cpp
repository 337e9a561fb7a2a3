// The built-in extension primitives and their numbering into the codes of TeX's convert and
// last_item commands and the host's dynamic parameter slots.
//
// The commands run on the engine's run thread; numberExtensionCommands runs once, in init.
#include "tex/host/ExtensionCommands.h"

#include <ctime>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "common/core/Streams.h"
#include "tex/files/FileSystemProxy.h"
#include "tex/files/SearchPaths.h"
#include "tex/fonts/TypesetFontManager.h"
#include "tex/host/HXTexConfig.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"
#include "tex/host/PdfMetadataCache.h"
#include "tex/pgf/PGFInterpreter.h"

namespace hxt {
namespace {

// The metadata of a TeX input file, or null when it cannot be found (silently) or has none
// (one line on the error stream: resolvePath only answers paths that have metadata). As the
// distribution's lookup of TeX input does, a name that does not end in ".tex" ("lipsum.ltd",
// whose size expl3 asks for before it inputs the file) is first tried with ".tex" added.
std::shared_ptr<FSProxyMetadata> inputFileMetadata(SearchPaths const& searchPaths,
                                                   hxc::String const& name) {
  // A name ending in ".tex" takes the empty pair, whose found is false, so "a.tex" goes straight
  // to the plain lookup below and is never tried as "a.tex.tex".
  auto [path, found] = name.hasSuffix(".tex") ? std::pair<hxc::String, bool>{}
                                              : searchPaths.resolvePath(name + hxc::String(".tex"),
                                                                        ESearchPathSet::TexInputs);
  if (!found) {
    // The plain name is the second choice. With both "x" and "x.tex" in reach, a request for "x"
    // is answered with the metadata of "x.tex".
    std::tie(path, found) = searchPaths.resolvePath(name, ESearchPathSet::TexInputs);
  }
  if (!found) {
    return nullptr;
  }
  auto metadata = searchPaths.fsProxy()->metadataAtPath(path);
  if (!metadata) {
    hxc::cerr << "PdfFileSizeCommand::execute: null metadata for a path returned by resolvePath: "
              << path << std::endl;
  }
  return metadata;
}

} // namespace

// The first differing position within the common length decides; only when there is none do the
// lengths count. "b" against "abc" gives "1" at index 0, while "ab" against "abc" agrees over two
// positions and gives "-1" because it is shorter.
hxc::String StrcmpCommand::execute(std::vector<hxc::String> const& arguments) {
  // Too few arguments count as equal texts, so the indexing below stays within the vector.
  if (arguments.size() < 2) {
    return "0";
  }
  hxc::String const& a = arguments[0];
  hxc::String const& b = arguments[1];
  uint64_t const common = std::min(a.length(), b.length());
  for (uint64_t i = 0; i < common; ++i) {
    auto const ca = static_cast<uint32_t>(a.at(i));
    auto const cb = static_cast<uint32_t>(b.at(i));
    if (ca != cb) {
      return ca < cb ? "-1" : "1";
    }
  }
  if (a.length() == b.length()) {
    return "0";
  }
  return a.length() < b.length() ? "-1" : "1";
}

// Stores the interpreter and cannot fail; the null answer means success, as in the other safeInit
// methods here.
std::shared_ptr<hxc::BaseError<>>
InspectHXIntCommand::safeInit(std::shared_ptr<PGFInterpreter> pgfInterpreter) {
  interpreter = std::move(pgfInterpreter);
  return nullptr;
}

// Strips the prefix and asks the interpreter for the rest: "hxtexpgf::foo" looks up "foo". A
// missing argument is treated as an empty one and so ends in the error branch.
hxc::String InspectHXIntCommand::execute(std::vector<hxc::String> const& arguments) {
  // Never destroyed: an engine run may still call in while the process exits.
  static auto const& prefix = *new hxc::String("hxtexpgf::");
  hxc::String const argument = arguments.empty() ? hxc::String() : arguments[0];
  // A foreign prefix and an absent interpreter end alike: one line on the error stream and an
  // empty expansion, so the run goes on.
  if (!argument.hasPrefix(prefix) || !interpreter) {
    hxc::cerr << "InspectHXIntCommand::execute unknown int: '" << argument << "'" << std::endl;
    return hxc::String();
  }
  return hxc::String(static_cast<long long>(
      interpreter->inspectInt(argument.substringFromIndex(prefix.length()))));
}

std::shared_ptr<hxc::BaseError<>>
PdfFileModDateCommand::safeInit(std::shared_ptr<SearchPaths> paths) {
  searchPaths = std::move(paths);
  return nullptr;
}

// Every failure (no argument, no search paths, file not found, time not convertible) expands to
// the empty text. A modification date of 0 seconds gives D:19700101000000Z.
hxc::String PdfFileModDateCommand::execute(std::vector<hxc::String> const& arguments) {
  if (arguments.empty() || !searchPaths) {
    return hxc::String();
  }
  auto metadata = inputFileMetadata(*searchPaths, arguments[0]);
  if (!metadata) {
    return hxc::String();
  }
  auto const seconds = static_cast<std::time_t>(metadata->modificationDate);
  std::tm broken{};
  char buffer[100];
  // A failed gmtime_r and a strftime that writes nothing both come out as size 0. The buffer may
  // be read only after that case is ruled out.
  size_t const size = gmtime_r(&seconds, &broken)
                          ? std::strftime(buffer, sizeof buffer, "D:%Y%m%d%H%M%S", &broken)
                          : 0;
  if (size == 0) {
    hxc::cerr << "makepdftime: size was 0 for pdf time" << std::endl;
    return hxc::String();
  }
  std::string text(buffer, size);
  // A leap second would give a time that PDF readers refuse.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "60") == 0) {
    // The format ends in the seconds, so they are the last two characters here; this has to happen
    // before the "Z" is appended.
    text.replace(text.size() - 2, 2, "59");
  }
  return hxc::String(text + "Z");
}

std::shared_ptr<hxc::BaseError<>> PdfFileSizeCommand::safeInit(std::shared_ptr<SearchPaths> paths) {
  searchPaths = std::move(paths);
  return nullptr;
}

// A file that is not found gives the empty text, not "0", so a document can tell it from an
// existing file of zero bytes.
hxc::String PdfFileSizeCommand::execute(std::vector<hxc::String> const& arguments) {
  if (arguments.empty() || !searchPaths) {
    return hxc::String();
  }
  auto metadata = inputFileMetadata(*searchPaths, arguments[0]);
  return metadata ? hxc::String(static_cast<unsigned long long>(metadata->size)) : hxc::String();
}

std::shared_ptr<hxc::BaseError<>>
PdfPageCountCommand::safeInit(std::shared_ptr<PdfMetadataCache> metadataCache) {
  cache = std::move(metadataCache);
  return nullptr;
}

// The name goes to the cache as it stands, without the ".tex" trial and search that
// inputFileMetadata does for the size and date commands. An unknown file and a missing cache both
// give "0", so the expansion is a number in each case.
hxc::String PdfPageCountCommand::execute(std::vector<hxc::String> const& arguments) {
  if (arguments.empty() || !cache) {
    return "0";
  }
  auto const [count, found] = cache->pageCountAtPath(arguments[0]);
  return found ? hxc::String(static_cast<unsigned long long>(count)) : hxc::String("0");
}

std::shared_ptr<hxc::BaseError<>> ZendriTeXModeReadonlyCommand::safeInit(bool unicodeMode) {
  value = unicodeMode;
  return nullptr;
}

// --- The numbering on the core.

std::shared_ptr<hxc::BaseError<>> HXTexCore::numberExtensionCommands(HXTexConfig const& config) {
  // A command's place in its list fixes its code, so the order of insertion matters. StrcmpCommand
  // gets kFirstDynamicConvertCode, the four commands below get +1 to +4, and the host's own
  // convert commands follow from +5.
  std::vector<std::shared_ptr<ExpandingCommand>> convertList;
  convertList.push_back(std::make_shared<StrcmpCommand>());
  auto inspect = std::make_shared<InspectHXIntCommand>();
  auto modDate = std::make_shared<PdfFileModDateCommand>();
  auto fileSize = std::make_shared<PdfFileSizeCommand>();
  auto pageCount = std::make_shared<PdfPageCountCommand>();
  // The braced list is built before the loop starts, so all four safeInit calls have run by the
  // time the first error is looked at. The first error in list order is the one returned.
  for (auto const& error :
       {inspect->safeInit(_pgfInterpreter), modDate->safeInit(_searchPaths),
        fileSize->safeInit(_searchPaths), pageCount->safeInit(_pdfMetadataCache)}) {
    if (error) {
      return error;
    }
  }
  convertList.insert(convertList.end(), {inspect, modDate, fileSize, pageCount});
  convertList.insert(convertList.end(), config.extensions.convertCommands.begin(),
                     config.extensions.convertCommands.end());

  std::vector<std::shared_ptr<ReadonlyCommand>> readonlyList;
  // Shell escape takes kFirstReadonlyCode and the mode command the next code. The Unicode commands
  // come between these and the host's, so in an 8-bit engine the host's first read-only command
  // has +2, and in a Unicode engine it may lie further on.
  readonlyList.push_back(std::make_shared<ShellEscapeReadonlyCommand>());
  auto mode = std::make_shared<ZendriTeXModeReadonlyCommand>();
  if (auto error = mode->safeInit(config.unicodeMode)) {
    return error;
  }
  readonlyList.push_back(mode);
  if (config.unicodeMode) {
    // The line input may exist without offering the command; the test keeps a null entry out of
    // the list.
    if (_lineInput && _lineInput->unicodeModeReadonlyCommand()) {
      readonlyList.push_back(_lineInput->unicodeModeReadonlyCommand());
    }
    if (_typesetFontManager) {
      auto const fontCommands = _typesetFontManager->unicodeFontCommands();
      readonlyList.insert(readonlyList.end(), fontCommands.begin(), fontCommands.end());
    }
  }
  readonlyList.insert(readonlyList.end(), config.extensions.readonlyCommands.begin(),
                      config.extensions.readonlyCommands.end());

  // The size is checked before anything is written, so a list that is too long assigns none of its
  // codes. Lists numbered earlier keep theirs when a later one fails.
  if (readonlyList.size() > static_cast<size_t>(hxtexReadonlyCodeCount)) {
    return hxc::makeError(
        "HXTexCore::initialisePrimitives() ran out of slots when allocating readonly codes "
        "(you need to increase hxtexReadonlyCodeCount");
  }
  for (size_t i = 0; i < readonlyList.size(); ++i) {
    _readonlyCommandsByCode[kFirstReadonlyCode + static_cast<int32_t>(i)] = readonlyList[i];
  }
  if (convertList.size() > static_cast<size_t>(hxtexDynamicConvertCodeSlots)) {
    return hxc::makeError(
        "HXTexCore::initialisePrimitives() ran out of slots when allocating dynamic convert "
        "codes (you need to increase hxtexDynamicConvertCodeSlots");
  }
  for (size_t i = 0; i < convertList.size(); ++i) {
    _convertCommandsByCode[kFirstDynamicConvertCode + static_cast<int32_t>(i)] = convertList[i];
  }

  // The host's names come first and the page size last: with two host names, the page width gets
  // kFirstHostDimensionCode + 2 and the page height + 3. Both built-in names count against the
  // limit.
  std::vector<hxc::String> dimensionNames = config.extensions.dimensionNames;
  dimensionNames.insert(dimensionNames.end(), {kPageWidthDimension, kPageHeightDimension});
  if (dimensionNames.size() > static_cast<size_t>(hxtexDynamicDimensionCount)) {
    return hxc::makeError(
        "HXTexCore::initialisePrimitives() ran out of slots when allocating dynamic dimension "
        "codes (you need to increase hxtexDynamicDimensionCount");
  }
  // A name given twice keeps its last code; the earlier slot stays without a name.
  for (size_t i = 0; i < dimensionNames.size(); ++i) {
    _dimensionCodes[dimensionNames[i]] = kFirstHostDimensionCode + static_cast<int32_t>(i);
  }
  // Same scheme as the dimensions: the three built-in names follow the host's, so a host name
  // equal to one of them ends up with the built-in's code. HXTexCore::readFontInfo later looks up
  // kSuppressFontNotFoundError by its name.
  std::vector<hxc::String> integerNames = config.extensions.integerParameterNames;
  integerNames.insert(integerNames.end(),
                      {kSynctexParameter, kZdtReadEncoding, kSuppressFontNotFoundError});
  if (integerNames.size() > static_cast<size_t>(hxtexDynamicParameterCount)) {
    return hxc::makeError(
        "HXTexCore::initialisePrimitives() ran out of slots when allocating dynamic parameter "
        "codes (you need to increase hxtexDynamicParameterCount");
  }
  for (size_t i = 0; i < integerNames.size(); ++i) {
    _integerParameterCodes[integerNames[i]] =
        kFirstHostIntegerParameterCode + static_cast<int32_t>(i);
  }
  return nullptr;
}

// Answers null for a code that numberExtensionCommands gave to no command. The lookup uses find,
// so asking never adds an entry.
std::shared_ptr<ExpandingCommand> HXTexCore::expandingCommandForCode(int32_t code) const {
  auto found = _convertCommandsByCode.find(code);
  return found == _convertCommandsByCode.end() ? nullptr : found->second;
}

} // namespace hxt
