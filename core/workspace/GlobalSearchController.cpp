/*
 * Takes a search from request to displayed results and carries replacements back to the documents.
 * startSearch snapshots the documents and queues startSearchOperationForInput, which runs one
 * scanner per document, over code points or over UTF-8 bytes. Both scanners return the next match
 * from a code-point position, so a single loop advances the position, fills one outcome and sends
 * copies of it to the display. Replacements pass one by one through the delegate, each waiting for
 * the previous answer. The controller must be owned by a shared_ptr and have run safeInit before a
 * search starts.
 */
#include "core/workspace/GlobalSearchController.h"

#include <optional>
#include <string>
#include <utility>

#include "common/core/CharacterCompareOptions.h"
#include "common/core/Regex.h"
#include "common/core/StringFormat.h"
#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"

namespace zd {

namespace {

constexpr char32_t kGlobalSearchLineFeed = U'\n';
constexpr char32_t kGlobalSearchCarriageReturn = U'\r';

// One match: the whole range, the texts of the groups (group 1 first) and, when the scanner
// counted it, the 1-based line of its start (else 0).
struct GlobalSearchMatch {
  hxc::Range range;
  std::vector<hxc::String> groups;
  int64_t line = 0;
};

// The 1-based line of positions that only move forward, counted as hxc::String::lineForIndex
// counts (LF, CR and CR LF each one break) without going back to the start for every match.
class GlobalSearchLineCounter {
public:
  explicit GlobalSearchLineCounter(hxc::String const& text) : _text(text), _length(text.length()) {}

  int64_t lineOfIndex(uint64_t index) {
    // A step backwards cannot use the running count, so it is answered by a separate count and
    // leaves the counter's own state as it was.
    if (index < _position) {
      return _text.lineForIndex(static_cast<unsigned long>(index)) + 1;
    }
    index = std::min(index, _length);
    if (index > _position) {
      _text.iterateOverCodepoints(hxc::Range(static_cast<int64_t>(_position), index - _position),
                                  [this](uint64_t offset, char32_t c) {
                                    uint64_t const at = _position + offset;
                                    if (c == kGlobalSearchLineFeed) {
                                      ++_breaks;
                                    } else if (c == kGlobalSearchCarriageReturn && at + 1 < _length &&
                                               _text.at(at + 1) != kGlobalSearchLineFeed) {
                                      ++_breaks;
                                    }
                                    return true;
                                  });
      _position = index;
    }
    return _breaks + 1;
  }

private:
  hxc::String const& _text;
  uint64_t const _length;
  // _breaks is the number of line breaks before _position; the two must advance together.
  uint64_t _position = 0;
  int64_t _breaks = 0;
};

bool globalSearchIsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

// Regular-expression matches over the UTF-8 bytes of one text, with a byte cursor that follows
// the search position, so that a document with many matches is walked once.
class GlobalSearchRegexScanner {
public:
  GlobalSearchRegexScanner(hxc::Regex const& regex, hxc::String const& text)
      : _regex(regex), _bytes(text.getStdString()) {}

  // The search is given only the bytes from the cursor on, so its spans are relative to the cursor
  // and are turned back into code-point positions of the whole text. A position past the end gives
  // no match; one exactly at the end still searches zero bytes, where an empty match is possible.
  std::optional<GlobalSearchMatch> matchFrom(uint64_t position) {
    if (position < _codepoint) {
      _codepoint = 0;
      _byte = 0;
    }
    while (_codepoint < position && _byte < _bytes.size()) {
      _byte = nextCharacter(_byte);
      ++_codepoint;
    }
    if (_codepoint < position) {
      return std::nullopt;
    }
    if (!_regex.search(_bytes.data() + _byte, _bytes.size() - _byte, _spans) || _spans.empty() ||
        _spans.front().begin == hxc::Regex::ByteSpan::kUnset) {
      return std::nullopt;
    }
    auto const [begin, end] = widened(_spans.front());
    GlobalSearchMatch match;
    // Only the characters between cursor and match are counted. With the cursor at character 10
    // and "né=" following, a match on "=" begins 3 bytes but 2 characters further on, so start is
    // 12.
    uint64_t const start = _codepoint + countCharacters(_byte, begin);
    match.range = hxc::Range(static_cast<int64_t>(start), countCharacters(begin, end));
    match.line = lineOfByte(begin);
    for (size_t i = 1; i < _spans.size(); ++i) {
      if (_spans[i].begin == hxc::Regex::ByteSpan::kUnset) {
        // An unset group still takes its place as an empty text, so that group i stays at groups[i
        // - 1], where replacementTextForGroups looks for it.
        match.groups.emplace_back();
        continue;
      }
      auto const [groupBegin, groupEnd] = widened(_spans[i]);
      match.groups.emplace_back(_bytes.substr(groupBegin, groupEnd - groupBegin));
    }
    return match;
  }

private:
  [[nodiscard]] size_t nextCharacter(size_t byte) const {
    ++byte;
    while (byte < _bytes.size() && globalSearchIsContinuationByte(_bytes[byte])) {
      ++byte;
    }
    return byte;
  }

  // Line breaks are single bytes in UTF-8, so lines are counted over the bytes as
  // hxc::String::lineForIndex counts them over code points: LF, CR LF and a lone CR.
  int64_t lineOfByte(size_t byte) {
    // _lineBreaks covers the bytes before _linesCountedTo, so matches in ascending order cost one
    // pass over the text; an earlier byte starts the count again.
    if (byte < _linesCountedTo) {
      _linesCountedTo = 0;
      _lineBreaks = 0;
    }
    for (size_t i = _linesCountedTo; i < byte; ++i) {
      char const c = _bytes[i];
      if (c == '\n' || (c == '\r' && i + 1 < _bytes.size() && _bytes[i + 1] != '\n')) {
        ++_lineBreaks;
      }
    }
    _linesCountedTo = byte;
    return _lineBreaks + 1;
  }

  [[nodiscard]] uint64_t countCharacters(size_t from, size_t to) const {
    uint64_t count = 0;
    for (size_t i = from; i < to; ++i) {
      count += globalSearchIsContinuationByte(_bytes[i]) ? 0 : 1;
    }
    return count;
  }

  // Absolute byte offsets of a span, widened to whole characters: the expression matches bytes,
  // and a match that begins or ends inside a character takes the whole character.
  [[nodiscard]] std::pair<size_t, size_t> widened(hxc::Regex::ByteSpan const& span) const {
    // Example: "é" is the bytes C3 A9. A span covering only A9 has its begin moved back to C3, and
    // one covering only C3 has its end moved past A9. Reading _bytes[begin] when begin equals the
    // size is allowed for a std::string and gives a null byte, which ends the loop.
    size_t begin = _byte + span.begin;
    size_t end = _byte + span.end;
    while (begin > 0 && globalSearchIsContinuationByte(_bytes[begin])) {
      --begin;
    }
    while (end < _bytes.size() && globalSearchIsContinuationByte(_bytes[end])) {
      ++end;
    }
    return {begin, std::max(begin, end)};
  }

  hxc::Regex const& _regex;
  std::string const _bytes;
  // _byte is the offset of the character numbered _codepoint; changing one without the other would
  // shift the positions computed from them.
  uint64_t _codepoint = 0;
  size_t _byte = 0;
  std::vector<hxc::Regex::ByteSpan> _spans;
  size_t _linesCountedTo = 0;
  int64_t _lineBreaks = 0;
};

// Plain-text matches over the code points of one text, comparing as
// hxc::CharacterCompareOptions::areEquivalent does with the options of a plain search (the text's
// code point first), but deciding pairs of ASCII code points inline, since only case ever pairs
// those.
class GlobalSearchPlainScanner {
public:
  // Both read in place, one byte or one UTF-32 unit per code point (a document's text is not
  // copied).
  GlobalSearchPlainScanner(hxc::String const& text, hxc::String const& needle, hxc::CharacterCompareOptions options)
      : _textString(text), _needleString(needle), _options(options) {
    _text = _textString.randomAccessArray();
    _length = _text.length();
    _needle = _needleString.randomAccessArray();
    _needleLength = _needle.length();
  }

  std::optional<hxc::Range> matchFrom(uint64_t position) const {
    // An empty needle would match everywhere, so it gives no match at all; a needle longer than
    // the text is answered without a scan.
    if (_needleLength == 0 || _needleLength > _length) {
      return std::nullopt;
    }
    // The widths of the code points are decided once, outside the loop.
    if (_text.narrow() != nullptr) {
      return _needle.narrow() != nullptr ? matchIn(_text.narrow(), _needle.narrow(), position)
                                         : matchIn(_text.narrow(), _needle.wide(), position);
    }
    return _needle.narrow() != nullptr ? matchIn(_text.wide(), _needle.narrow(), position)
                                       : matchIn(_text.wide(), _needle.wide(), position);
  }

private:
  template <typename Unit, typename NeedleUnit>
  std::optional<hxc::Range> matchIn(Unit const* text, NeedleUnit const* needle, uint64_t position) const {
    // Code points are compared one to one, so a match is exactly as long as the needle. In "xFoo"
    // (length 4) the needle "foo" can be tried at 0 and 1, since 1 + 3 <= 4, and matches at 1 when
    // case is ignored.
    for (uint64_t at = position; at + _needleLength <= _length; ++at) {
      uint64_t k = 0;
      while (k < _needleLength && equivalent(text[at + k], needle[k])) {
        ++k;
      }
      if (k == _needleLength) {
        return hxc::Range(static_cast<int64_t>(at), _needleLength);
      }
    }
    return std::nullopt;
  }

  [[nodiscard]] bool equivalent(char32_t mine, char32_t theirs) const {
    if (mine == theirs) {
      return true;
    }
    if (mine < 0x80 && theirs < 0x80) {
      if (_options.caseSensitive) {
        return false;
      }
      auto const lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; };
      return lower(mine) == lower(theirs);
    }
    return _options.areEquivalent(mine, theirs);
  }

  // The strings are held by value because the arrays below read their code points in place and
  // need them alive.
  hxc::String _textString;
  hxc::String _needleString;
  hxc::CharacterCompareOptions _options;
  hxc::CodepointArray _text;
  uint64_t _length = 0;
  hxc::CodepointArray _needle;
  uint64_t _needleLength = 0;
};

// Calls the completion once: with the delegate's answer, or with false (on the application queue)
// when every copy of the closure is dropped unanswered.
class GlobalSearchReplaceAnswer {
public:
  explicit GlobalSearchReplaceAnswer(std::function<void(bool)> completion) : _completion(std::move(completion)) {}
  GlobalSearchReplaceAnswer(GlobalSearchReplaceAnswer const&) = delete;
  GlobalSearchReplaceAnswer& operator=(GlobalSearchReplaceAnswer const&) = delete;
  ~GlobalSearchReplaceAnswer() {
    if (_completion) {
      hxc::cerr << "GlobalSearchController: a replacement ended without an answer; counted as not replaced\n";
      hxc::cerr.flush();
      // Dispatched instead of called here, since the last closure may be released on another
      // thread. Moving the completion into the new closure lets it outlive this object.
      hxc::QueueManager::applicationQueue()->dispatch([completion = std::move(_completion)] { completion(false); });
    }
  }

  void answer(bool replaced) {
    if (_completion) {
      // Emptied before the call, so a second answer, or one made from inside the completion, finds
      // nothing to call, and the destructor stays silent. Assigning nullptr is needed because a
      // moved-from std::function is in an unspecified state.
      std::function<void(bool)> completion = std::move(_completion);
      _completion = nullptr;
      completion(replaced);
    }
  }

private:
  std::function<void(bool)> _completion;
};

} // namespace

void GlobalSearchController::safeInit(std::shared_ptr<GlobalSearchControllerDelegate> const& delegate,
                                      std::shared_ptr<GlobalSearchDisplay> const& display) {
  _delegate = delegate;
  _display = display;
  _caseSensitive.store(false);
  _generation.store(0);
  _searchQueue = hxc::QueueManager::createQueue();
}

void GlobalSearchController::setConfiguration(GlobalSearchConfiguration configuration) {
  _caseSensitive.store(configuration.caseSensitive);
  _resultLimit.store(configuration.resultLimit);
}

GlobalSearchConfiguration GlobalSearchController::configuration() const {
  GlobalSearchConfiguration configuration;
  configuration.caseSensitive = _caseSensitive.load();
  configuration.resultLimit = _resultLimit.load();
  return configuration;
}

void GlobalSearchController::startSearch(GlobalSearchInput const& input) {
  if (input.searchText.length() == 0) {
    if (std::shared_ptr<GlobalSearchDisplay> display = _display.lock()) {
      display->clearSearchResults();
      display->searchCompleted();
    }
    return;
  }
  _generation.fetch_add(1);
  // The documents are read here, on the application queue that owns them; the search queue only
  // sees these snapshots (and registers its results with the models, which is thread-safe).
  std::vector<GlobalSearchDocumentSnapshot> documents;
  // With the delegate or the display gone the list stays empty, and the queued search ends at its
  // own check of the two.
  std::shared_ptr<GlobalSearchControllerDelegate> delegate = _delegate.lock();
  if (delegate && !_display.expired()) {
    for (auto const& document : delegate->allDocumentCommons()) {
      documents.push_back(GlobalSearchDocumentSnapshot::ofDocument(document));
    }
  }
  std::shared_ptr<GlobalSearchController> self = shared_from_this();
  _searchQueue->dispatch([self, input, documents = std::move(documents)] {
    self->startSearchOperationForInput(self->_generation.load(), input, self->configuration(), documents);
  });
}

void GlobalSearchController::startSearchOperationForInput(int64_t generation, GlobalSearchInput const& input,
                                                          GlobalSearchConfiguration configuration,
                                                          std::vector<GlobalSearchDocumentSnapshot> const& documents) {
  // Locked once for the whole search, so both stay alive until the search and the closures it
  // dispatched are done. If either is already gone, the search ends without a completion call.
  std::shared_ptr<GlobalSearchControllerDelegate> delegate = _delegate.lock();
  std::shared_ptr<GlobalSearchDisplay> display = _display.lock();
  if (!delegate || !display) {
    return;
  }
  auto outcome = std::make_shared<GlobalSearchOutcome>();
  outcome->safeInit();
  outcome->setController(shared_from_this());
  std::shared_ptr<hxc::Queue> const application = hxc::QueueManager::applicationQueue();
  auto const deliverOutcome = [&] {
    // Copied before the dispatch, not inside the closure, because the search may have added more
    // results by the time the closure runs.
    std::shared_ptr<GlobalSearchOutcome> copy = outcome->copy();
    application->dispatch([display, copy] { display->updateSearchResults(copy); });
  };
  auto const deliverCompletion = [&] {
    application->dispatch([display, delegate] {
      display->searchCompleted();
      delegate->searchCompleted();
    });
  };

  hxc::Regex regex;
  if (input.treatAsRegex) {
    if (input.searchText == "^" || input.searchText == "$") {
      hxc::cerr << "GlobalSearchController: aborting the regex search for \"" << input.searchText
                << "\" alone: it matches nothing useful without the multi-line option, which is not offered\n";
      hxc::cerr.flush();
      deliverOutcome();
      deliverCompletion();
      return;
    }
    // The case flag goes in front of the pattern and opens no group, so $1 still refers to the
    // first group of the search text.
    hxc::String const pattern =
        configuration.caseSensitive ? input.searchText : hxc::String("(?i)") + input.searchText;
    if (regex.safeInit(pattern)) {
      hxc::cerr << "Error in regex\n";
      hxc::cerr.flush();
      deliverCompletion();
      return;
    }
  }
  hxc::CharacterCompareOptions options;
  options.caseSensitive = configuration.caseSensitive;
  options.diacriticSensitive = false;
  options.widthSensitive = false;

  int64_t resultCount = 0;
  int64_t nextDelivery = 1;
  bool endedEarly = false;
  for (auto const& document : documents) {
    if (!document.model) {
      continue;
    }
    // A plain search reads one private copy in code points (and counts lines over it); a regular
    // expression reads the UTF-8 bytes (and counts lines over them).
    hxc::String text = document.text;
    uint64_t const length = text.length();
    // Exactly one of the two is filled, and the loop below chooses by whether scanner has a value.
    // Both are new for each document, so cursors and line counts begin at zero.
    std::optional<GlobalSearchRegexScanner> scanner;
    std::optional<GlobalSearchPlainScanner> plain;
    if (input.treatAsRegex) {
      scanner.emplace(regex, text);
    } else {
      text.hint(hxc::String::RandomAccess);
      plain.emplace(text, input.searchText, options);
    }
    GlobalSearchLineCounter lines(text);
    uint64_t position = 0;
    bool stale = false;
    do {
      std::optional<GlobalSearchMatch> match;
      if (scanner) {
        match = scanner->matchFrom(position);
      } else if (std::optional<hxc::Range> const found = plain->matchFrom(position)) {
        match = GlobalSearchMatch{*found, {}};
      }
      if (!match) {
        break;
      }
      uint64_t const matchEnd = static_cast<uint64_t>(match->range.rangeEnd());
      // The position must grow on every round, or an empty match would keep the loop running for
      // ever. From position 4, a match from 4 to 7 moves it to 7, and an empty match at 4 moves it
      // to 5.
      position = matchEnd > position ? matchEnd : position + 1;
      auto result = std::make_shared<GlobalSearchResult>();
      int64_t const line =
          match->line > 0 ? match->line : lines.lineOfIndex(static_cast<uint64_t>(match->range.location));
      result->safeInit(document, match->range, configuration, std::move(match->groups), line);
      // Checked for every match, so a long document does not hold up a newer search waiting on the
      // same queue. The match just built is not added.
      if (_generation.load() != generation) {
        stale = true;
        break;
      }
      // The count is tested before this result is added. With a limit of 500, the 501st match
      // finds resultCount at 500, sets the mark, is still added and ends the loop. Exactly 500
      // matches leave the mark unset, so the mark means that more matches than the limit were
      // found.
      if (resultCount >= configuration.resultLimit) {
        endedEarly = true;
        outcome->setEndedEarly(true);
      }
      outcome->addResult(result);
      ++resultCount;
      // The delivery points double, so 100 results in a single document cause seven copies here
      // (at 1, 2, 4, 8, 16, 32 and 64) and one more at its end. resultCount runs on across
      // documents.
      if (resultCount == nextDelivery) {
        deliverOutcome();
        nextDelivery *= 2;
      }
    } while (!endedEarly && position <= length);
    // A superseded search sends no further outcome, but control still reaches deliverCompletion
    // below.
    if (stale || _generation.load() != generation) {
      break;
    }
    deliverOutcome();
    if (endedEarly) {
      break;
    }
  }
  deliverCompletion();
}

hxc::String GlobalSearchController::replacementTextForGroups(hxc::String const& replacement,
                                                             std::vector<hxc::String> const& groups) {
  // With the groups "ab" and "cd", "$2-$1" becomes "$2-ab" in the first round and "cd-ab" in the
  // second. Without groups the replacement is returned unchanged.
  hxc::String text = replacement;
  for (size_t i = 1; i <= groups.size(); ++i) {
    hxc::String const token = hxc::String("$") + hxc::String(static_cast<unsigned long>(i));
    text = text.stringByReplacingAllOccurences(token, groups[i - 1]);
  }
  return text;
}

void GlobalSearchController::replaceWithCompletion(std::shared_ptr<GlobalSearchResult> const& result,
                                                   hxc::String const& replacement, Completion completion) {
  std::shared_ptr<GlobalSearchControllerDelegate> delegate = _delegate.lock();
  // A ticked result has been replaced already, and its range no longer stands for the text that
  // was matched. The refusal reaches the completion inside this call.
  if (!result || result->ticked() || !delegate) {
    if (completion) {
      completion(false);
    }
    return;
  }
  hxc::String const text = replacementTextForGroups(replacement, result->groups());
  // The tick is set before the caller's completion runs, so the caller sees the result in its new
  // state.
  auto answer = std::make_shared<GlobalSearchReplaceAnswer>([result, completion](bool replaced) {
    result->setTicked(replaced);
    if (completion) {
      completion(replaced);
    }
  });
  delegate->implementReplace(result, text, [answer](bool replaced) { answer->answer(replaced); });
}

void GlobalSearchController::replaceResultsWithCompletion(std::shared_ptr<GlobalSearchOutcome> const& outcome,
                                                          hxc::String const& replacement, Completion completion) {
  // Gathered into a list first, so that no replacement runs while the outcome is being walked. A
  // null or empty outcome gives an empty list and an immediate completion with true.
  ResultList results;
  if (outcome) {
    outcome->foreach([&results](std::shared_ptr<GlobalSearchResult> const& result, uint64_t, uint64_t) {
      results.push_back(result);
      return true;
    });
  }
  internalReplaceResultsWithSuccessSoFarCompletion(std::move(results), replacement, true, std::move(completion));
}

void GlobalSearchController::internalReplaceResultsWithSuccessSoFarCompletion(ResultList results,
                                                                              hxc::String const& replacement,
                                                                              bool successSoFar,
                                                                              Completion completion) {
  // Each match waits for the answer about the one before. An answer given at once (inside the
  // call) continues this loop instead of nesting a call per match; a later answer continues the
  // chain from the delegate's completion.
  auto remaining = std::make_shared<ResultList>(std::move(results));
  size_t next = 0;
  std::shared_ptr<GlobalSearchController> const self = shared_from_this();
  while (next < remaining->size()) {
    struct Step {
      bool inCall = true;
      bool answered = false;
      bool replaced = false;
    };
    // Shared with the closure, which may run after this function has returned. The flags are plain
    // bools, so an answer must arrive on the thread that runs this loop.
    auto step = std::make_shared<Step>();
    size_t const following = next + 1;
    replaceWithCompletion((*remaining)[next], replacement,
                          [step, self, remaining, following, replacement, successSoFar, completion](bool replaced) {
                            // With results A, B and C where only B is answered later, A's answer
                            // is recorded here and the loop goes on, B makes the loop return, and
                            // B's later answer starts a new call whose list is just C.
                            if (step->inCall) {
                              step->answered = true;
                              step->replaced = replaced;
                              return;
                            }
                            ResultList rest(remaining->begin() + static_cast<std::ptrdiff_t>(following),
                                            remaining->end());
                            // The captured successSoFar already includes the answers before this
                            // step. A failed replacement turns the final answer to false but does
                            // not stop the chain.
                            self->internalReplaceResultsWithSuccessSoFarCompletion(
                                std::move(rest), replacement, successSoFar && replaced, completion);
                          });
    step->inCall = false;
    if (!step->answered) {
      // The closure now owns the rest of the work; calling the completion here as well would
      // report twice.
      return;
    }
    successSoFar = successSoFar && step->replaced;
    next = following;
  }
  if (completion) {
    completion(successSoFar);
  }
}

} // namespace zd
