// zd::ParserCommandTemplate: the record, its hook runners, the include command names, the
// parser's command table and the string splitters the families share.
#include "core/commands/ParserCommandTemplate.h"

#include <mutex>
#include <utility>

#include "common/core/CharacterSet.h"
#include "core/parser/ParserScopes.h"

namespace zd {

// The hooks come in the order completion, markers, traits, include, which differs from the order
// of the fields. An empty hook is a valid value and marks an effect the family does not have.
// Nothing here takes a lock, so the call has to finish before another thread can see the template.
void ParserCommandTemplate::safeInit(std::set<hxc::String> commands,
                                     std::vector<std::shared_ptr<ParserCommandArgumentTemplate>> arguments,
                                     AutocompleteHook addAutocompleteItemsForTo, MarkerHook addMarkersForTo,
                                     TraitsHook addTraitsForTo, IncludeHook extractInclude, bool toleratingStar) {
  _commands = std::move(commands);
  _arguments = std::move(arguments);
  _autocomplete = std::move(addAutocompleteItemsForTo);
  _markers = std::move(addMarkersForTo);
  _traits = std::move(addTraitsForTo);
  _include = std::move(extractInclude);
  _toleratingStar = toleratingStar;
}

void ParserCommandTemplate::addTraitsForTo(std::shared_ptr<ParserCommand> command,
                                           std::shared_ptr<ScopeTraits> traits) const {
  // Calling an empty std::function throws, so the hook is tested first, and a family without one
  // passes through quietly. The command itself is not tested, so a null one reaches the hook.
  if (_traits && traits) {
    _traits(std::move(command), std::move(traits));
  }
}

void ParserCommandTemplate::addAutocompleteItemsForTo(std::shared_ptr<ParserCommand> command,
                                                      std::shared_ptr<AutocompleteItemContainer> container) const {
  if (_autocomplete && container) {
    _autocomplete(std::move(command), std::move(container));
  }
}

void ParserCommandTemplate::addMarkersForTo(std::shared_ptr<ParserCommand> command,
                                            std::shared_ptr<ParseResults> results) const {
  if (_markers && results) {
    _markers(std::move(command), std::move(results));
  }
}

bool ParserCommandTemplate::extractInclude(std::shared_ptr<ParserCommand> command, std::vector<hxc::String>& paths,
                                           hxc::String* adjustment, EZDDocumentIncludeFileType* type,
                                           bool* appendAdjustment) const {
  if (adjustment == nullptr || type == nullptr || appendAdjustment == nullptr || !_include) {
    return false;
  }
  // The outputs are not preset here. A caller that reads them afterwards should initialise them,
  // because the hook may leave some untouched.
  _include(std::move(command), paths, adjustment, type, appendAdjustment);
  // True means that the hook ran, not that it found a file: the hook returns nothing, so the
  // caller has to look at the paths.
  return true;
}

namespace {

// The include command names per include file type, in type order.
std::vector<std::set<hxc::String>> const& commandTemplateIncludeNamesByType() {
  // The tables below are never destroyed: parses on background queues may still read them while
  // the process runs its exit handlers.
  static auto const* const names = new std::vector<std::set<hxc::String>>([] {
    auto set = [](std::initializer_list<char const*> list) {
      std::set<hxc::String> built;
      for (char const* name : list) {
        built.insert(hxc::String(name));
      }
      return built;
    };
    // The position of a set is its numeric file type, so order matters. The empty set holds place
    // 2; without it the package commands would move from 3 to 2 and each later type would shift as
    // well.
    return std::vector<std::set<hxc::String>>{
        set({"include", "input", "subfile", "subfileinclude"}),
        set({"bibliography", "nobibliography", "addbibresource", "addglobalbib", "addsectionbib"}),
        set({}),
        // Beamer's themes are packages whose file names carry the kind of theme in front
        // (\usetheme{Name} reads beamerthemeName.sty); the parser adds that prefix.
        set({"usepackage", "RequirePackage", "RequirePackageWithOptions", "usetheme", "usecolortheme",
             "usefonttheme", "useinnertheme", "useoutertheme"}),
        set({"documentclass", "documentstyle", "LoadClass", "LoadClassWithOptions"}),
        set({"bibliographystyle"}),
        set({"LoadLetterOption"}),
        set({"loadglsentries"}),
        set({"includegraphics", "includesvg", "includepdf"}),
    };
  }());
  return *names;
}

} // namespace

std::set<hxc::String> const& ParserCommandTemplate::allIncludeCommands() {
  static auto const* const all = new std::set<hxc::String>([] {
    std::set<hxc::String> built;
    for (auto const& names : commandTemplateIncludeNamesByType()) {
      built.insert(names.begin(), names.end());
    }
    return built;
  }());
  return *all;
}

EZDDocumentIncludeFileType ParserCommandTemplate::typeForCommand(hxc::String const& name) {
  auto const& byType = commandTemplateIncludeNamesByType();
  // The index of the matching set is cast straight to the enum: "usetheme" is found at 3 and
  // "LoadClass" at 4. Names are stored without their backslash, so the argument must come without
  // it too.
  for (size_t type = 0; type < byType.size(); ++type) {
    if (byType[type].count(name) != 0) {
      return static_cast<EZDDocumentIncludeFileType>(type);
    }
  }
  return EZDDocumentIncludeFileTypeOther;
}

// ---- splitters

std::vector<hxc::String> graphicsPathComponents(hxc::String const& text) {
  auto const& blanks = hxc::CharacterSet::whitespaceNewlineSet();
  hxc::String const trimmed = text.stringByTrimming(blanks);
  std::vector<hxc::String> components;
  uint64_t position = 0;
  uint64_t const length = trimmed.length();
  while (position < length) {
    uint64_t open = position;
    while (open < length && trimmed.at(open) != U'{') {
      ++open;
    }
    // No further opening brace ends the scan. Text between or after groups is skipped, and folders
    // already collected are kept, as they are when a group lacks its closing brace.
    if (open >= length) {
      break;
    }
    uint64_t close = open + 1;
    while (close < length && trimmed.at(close) != U'}') {
      ++close;
    }
    if (close >= length) {
      break;
    }
    // The second argument is a length, not an end. For "{a/}{ b/ }" the second group has open 4
    // and close 9, so four characters from index 5 are taken and trimmed to "b/".
    hxc::String const inner = trimmed.substring(open + 1, close - open - 1).stringByTrimming(blanks);
    if (inner.length() != 0) {
      components.push_back(inner);
    }
    position = close + 1;
  }
  // When no group gave a folder, the whole trimmed text counts as one, so a plain "figures/"
  // without braces still works.
  if (components.empty() && trimmed.length() != 0) {
    components.push_back(trimmed);
  }
  return components;
}

std::vector<hxc::String> splitBibliographyStyleComponents(hxc::String const& text) {
  std::vector<hxc::String> components;
  // Blanks around a name go but blanks inside it stay: "a, ,b c" gives "a" and "b c".
  for (auto const& part : text.splitOnSeparator(hxc::String(","))) {
    hxc::String const trimmed = part.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    if (trimmed.length() != 0) {
      components.push_back(trimmed);
    }
  }
  return components;
}

std::vector<hxc::String> splitIncludeStyleComponents(hxc::String const& text) {
  auto const& blanks = hxc::CharacterSet::whitespaceNewlineSet();
  hxc::String rest = text;
  // Trimming and peeling alternate, since each can expose work for the other. "{ {a} }" becomes "
  // {a} ", then "a", and a pass that leaves the length unchanged ends the loop.
  for (;;) {
    uint64_t const before = rest.length();
    rest = rest.stringByTrimming(blanks);
    // The length test comes first because an empty string has no first character and its unsigned
    // length minus one would wrap around.
    if (rest.length() >= 2 && rest.at(0) == U'{' && rest.at(rest.length() - 1) == U'}') {
      rest = rest.substring(1, rest.length() - 2);
    }
    if (rest.length() == before) {
      break;
    }
  }
  std::vector<hxc::String> components;
  // Double-quoted names first, in order of appearance.
  for (;;) {
    // Signed positions let -1 stand for a quote not found yet.
    int64_t open = -1;
    int64_t close = -1;
    for (uint64_t index = 0; index < rest.length(); ++index) {
      if (rest.at(index) == U'"') {
        if (open < 0) {
          open = static_cast<int64_t>(index);
        } else {
          close = static_cast<int64_t>(index);
          break;
        }
      }
    }
    // This covers both no quote and a single unpaired one, which stays in the text and becomes
    // part of a word below.
    if (close < 0) {
      break;
    }
    hxc::String const inner =
        rest.substring(static_cast<uint64_t>(open) + 1, static_cast<uint64_t>(close - open - 1)).stringByTrimming(blanks);
    if (inner.length() != 0) {
      components.push_back(inner);
    }
    // Cutting out the pair with its quotes shortens the text by at least two characters, so the
    // loop ends. For x "my file" y the result is "my file", "x", "y".
    rest = rest.substring(0, static_cast<uint64_t>(open)) +
           rest.substring(static_cast<uint64_t>(close) + 1, rest.length() - static_cast<uint64_t>(close) - 1);
  }
  hxc::String word;
  // The index runs one step past the end, where a made-up space stands in for a character, so that
  // the last word is stored by the same branch as the others.
  for (uint64_t index = 0; index <= rest.length(); ++index) {
    bool const end = index == rest.length();
    char32_t const character = end ? U' ' : rest.at(index);
    if (blanks.isMember(character)) {
      // A run of several blanks reaches this with an empty word, which is skipped.
      if (word.length() != 0) {
        components.push_back(word);
      }
      word = hxc::String();
    } else {
      word.appendCharacter(character);
    }
  }
  return components;
}

} // namespace zd
