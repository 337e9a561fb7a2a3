/*
 * Walks a document's characters once and keeps what it found until told to start again. A null
 * root scope means not parsed yet: parseResult runs the pass then, safeInit clears the earlier
 * results and recalculateParse replaces them. Word count and traits come out of that same pass, so
 * they stay at zero and fresh until it has run. For Markdown the pass hangs the headings in a tree
 * under a temporary root; a second step rebuilds the tree with final ranges, since a section's end
 * is known only once later headings are seen.
 */
#include "core/parser/MarkdownParser.h"

#include "common/core/CharacterSet.h"
#include "common/core/Encoding.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ScopeTraits.h"

namespace zd {

namespace {

// The part of the pass both parsers share: traits and words, one character at a time.
struct MarkdownParserWordCounter {
  std::shared_ptr<ScopeTraits> traits;
  uint64_t words = 0;
  bool inWord = false;

  void visit(char32_t character) {
    if (hxc::isJapaneseCharacter(character)) {
      traits->forceScopeToRequire(ZDScopeTraitJapaneseText);
    }
    if (hxc::CharacterSet::combiningCharacterSet().isMember(character)) {
      traits->forceScopeToRequire(ZDScopeTraitCombiningCharacters);
    }
    bool const letter = hxc::CharacterSet::letterCharacterSet().isMember(character);
    // A word is counted where it ends, so a non-letter must follow the last one. In "ab c" the
    // space adds one and the closing newline the other.
    if (inWord && !letter) {
      ++words;
      inWord = false;
    } else if (!inWord && letter) {
      inWord = true;
    }
  }
};

std::shared_ptr<ScopeTraits> markdownParserFreshTraits() {
  auto traits = std::make_shared<ScopeTraits>();
  traits->safeInit();
  return traits;
}

} // namespace

// ---- PlainTextParser

void PlainTextParser::safeInit(std::shared_ptr<DocumentModel> const& model) {
  Parser::safeInit(model);
  _wordCount = 0;
  _scopeTraits = markdownParserFreshTraits();
  _rootScope.reset();
}

std::shared_ptr<ParserScope> PlainTextParser::parseResult() {
  if (!_rootScope) {
    recalculateParse();
  }
  return _rootScope;
}

void PlainTextParser::recalculateParse() {
  MarkdownParserWordCounter counter{markdownParserFreshTraits()};
  std::shared_ptr<DocumentModel> const found = model();
  int64_t const length = found ? found->contentsLength() : 0;
  // One step past the text feeds a made-up newline, which ends a word that runs to the last
  // character. Without a model only that newline is visited, giving no words.
  for (int64_t index = 0; index <= length; ++index) {
    counter.visit(index == length ? U'\n' : found->characterAtIndex(index));
  }
  // Traits handed out earlier stay as they were, because the pass filled a new object.
  _scopeTraits = counter.traits;
  _wordCount = counter.words;
  _rootScope = std::make_shared<ParserScope>();
  _rootScope->safeInit(rootLocation());
}

// ---- MarkdownParser

void MarkdownParser::safeInit(std::shared_ptr<DocumentModel> const& model) {
  Parser::safeInit(model);
  _wordCount = 0;
  _scopeTraits = markdownParserFreshTraits();
  _rootScope.reset();
}

std::shared_ptr<ParserScope> MarkdownParser::parseResult() {
  if (!_rootScope) {
    recalculateParse();
  }
  return _rootScope;
}

void MarkdownParser::recalculateParse() {
  MarkdownParserWordCounter counter{markdownParserFreshTraits()};
  std::shared_ptr<DocumentModel> const found = model();
  int64_t const length = found ? found->contentsLength() : 0;

  enum { LineStart, OrdinaryLine, HeadingLine } state = LineStart;
  int64_t lineStart = 0;
  int64_t titleStart = 0;
  int64_t hashCount = 0;
  bool hashRunOpen = false;
  // Levels of the open sections, outermost first, kept in step with current. The 7 stands for the
  // temporary root and exceeds the heading levels 1 to 6, so it is never popped. The braces make
  // one element of value 7; parentheses would make seven zeros.
  std::vector<int64_t> levels{7};
  auto temporaryRoot = std::make_shared<ParserScope>();
  {
    auto location = std::make_shared<DocumentModelLocation>();
    if (found) {
      location->safeInit(found);
    }
    temporaryRoot->safeInit(location);
  }
  std::shared_ptr<ParserScope> current = temporaryRoot;

  auto const closeHeading = [&](int64_t end) {
    // Hashes alone leave titleStart at the end, and hashes followed by blanks trim to nothing
    // below; neither opens a section.
    if (titleStart >= end) {
      return;
    }
    hxc::String const title =
        found->substringWithRange(hxc::Range(titleStart, static_cast<uint64_t>(end - titleStart)))
            .stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    if (title.length() == 0) {
      return;
    }
    // More hashes mean a lower level: # gives 6, ## gives 5, and six or more give 1.
    int64_t const level = hashCount >= 6 ? 1 : 7 - hashCount;
    // Closes the sections that cannot contain the new one. After # A and ### B the stack is 7, 6,
    // 4; ## C has level 5, so 4 is popped, 6 stays, and C becomes a child of A.
    while (levels.back() <= level && levels.size() > 1) {
      current = current->superscope();
      levels.pop_back();
    }
    auto location = std::make_shared<DocumentModelLocation>();
    // A provisional range: the rebuild keeps its start and works out a new end.
    location->safeInit(found, hxc::Range(lineStart, static_cast<uint64_t>(end - lineStart)));
    auto scope = std::make_shared<ParserStructureScope>();
    scope->safeInit(location, level, title);
    levels.push_back(level);
    current->addSubscope(scope);
    current = scope;
  };

  for (int64_t index = 0; index <= length; ++index) {
    char32_t const character = index == length ? U'\n' : found->characterAtIndex(index);
    counter.visit(character);
    bool const newline = character == U'\n';
    switch (state) {
    // Spaces, tabs and > leave the state alone, so a heading may be indented or quoted, as in "> #
    // A".
    case LineStart:
      if (character == U'#') {
        titleStart = index + 1;
        hashCount = 1;
        hashRunOpen = true;
        state = HeadingLine;
      } else if (!newline && character != U'\t' && character != U' ' && character != U'>') {
        state = OrdinaryLine;
      }
      break;
    case OrdinaryLine:
      if (newline) {
        lineStart = index + 1;
        state = LineStart;
      }
      break;
    case HeadingLine:
      // Only the unbroken first run of hashes sets the level: "## C#" counts two, and the later #
      // stays in the title.
      if (character == U'#' && hashRunOpen) {
        ++hashCount;
        titleStart = index + 1;
      } else if (newline) {
        closeHeading(index);
        lineStart = index + 1;
        state = LineStart;
      } else {
        hashRunOpen = false;
      }
      break;
    }
  }
  _scopeTraits = counter.traits;
  _wordCount = counter.words;
  _rootScope = std::make_shared<ParserScope>();
  _rootScope->safeInit(rootLocation());
  _rootScope->setSubscopes(recursivelyFixStructureScopesEnclosingRange(temporaryRoot->subscopes(),
                                                                       hxc::Range(0, static_cast<uint64_t>(length))));
}

std::vector<std::shared_ptr<ParserScope>> MarkdownParser::recursivelyFixStructureScopesEnclosingRange(
    std::vector<std::shared_ptr<ParserScope>> const& scopes, hxc::Range enclosing) {
  std::shared_ptr<DocumentModel> const found = model();
  int64_t end = enclosing.rangeEnd();
  std::vector<std::shared_ptr<ParserScope>> result;
  // Back to front, because a scope ends where the following one starts. With starts 0, 40 and 70
  // in a range of 100, the ends come out as 100, 70 and 40, and inserting at the front restores
  // the order.
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    auto const old = std::dynamic_pointer_cast<ParserStructureScope>(*it);
    // A dropped scope leaves end alone, so the scope before it reaches across the gap.
    if (!old || !old->location()) {
      continue;
    }
    int64_t const start = old->location()->range().location;
    // A start past the end gives length 0; the bare difference would be negative and become a huge
    // unsigned length.
    hxc::Range const range(start, static_cast<uint64_t>(end > start ? end - start : 0));
    auto location = std::make_shared<DocumentModelLocation>();
    location->safeInit(found, range);
    auto scope = std::make_shared<ParserStructureScope>();
    scope->safeInit(location, old->structureLevel(), old->title());
    // Children are bounded by the parent's new range, so the last child ends with its parent.
    scope->setSubscopes(recursivelyFixStructureScopesEnclosingRange(old->subscopes(), range));
    result.insert(result.begin(), scope);
    end = start;
  }
  return result;
}

} // namespace zd
