// A deterministic index-entry file of a given number of entries, shaped like a book's: repeated
// top-level words with sub-entries to the third level, arabic and roman pages, bold and italic
// pages, explicit page ranges and cross-references. Shared by the comparison with makeindex and
// the benchmark.
//
// Its entries keep to what both our processor and makeindex write the same way: keys of
// letters only (no two keys differ in spacing alone; with mixed case, words are written
// capitalised or in capitals now and then, so that keys differ in case alone), at most one
// explicit range per entry under an encapsulator of its own and on pages of its own, and
// cross-references on keys of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace hxt::test {

class GeneratedIndex {
public:
  // The lines of `count` entries (an explicit range counts as one entry and writes two lines);
  // with mixed case, some words capitalised or in capitals.
  [[nodiscard]] static std::string entries(std::size_t count, uint32_t seed = 20261214,
                                           bool mixedCase = false) {
    GeneratedIndex generator(seed, mixedCase);
    return generator._generate(count);
  }

private:
  GeneratedIndex(uint32_t seed, bool mixedCase) : _state(seed == 0 ? 1 : seed), _mixedCase(mixedCase) {}

  // The word as it stands, or (with mixed case) one time in six capitalised and one in twelve
  // in capitals.
  std::string _cased(std::string word) {
    if (!_mixedCase) {
      return word;
    }
    uint32_t const choice = _next() % 12;
    for (std::size_t i = 0; i < word.size() && choice < 3; ++i) {
      if (choice == 0 || i == 0) {
        word[i] = static_cast<char>(word[i] - 'a' + 'A');
      }
    }
    return word;
  }

  uint32_t _next() {
    _state ^= _state << 13;
    _state ^= _state >> 17;
    _state ^= _state << 5;
    return _state;
  }

  // Base-16 digits as syllables: distinct numbers give distinct words.
  static std::string _word(uint32_t number, char const* const* syllables) {
    std::string word;
    do {
      word = syllables[number % 16] + word;
      number /= 16;
    } while (number > 0);
    return word;
  }

  static std::string _roman(uint32_t value) {
    static char const* const kNumerals[] = {"x", "ix", "v", "iv", "i"};
    static uint32_t const kValues[] = {10, 9, 5, 4, 1};
    std::string text;
    for (int i = 0; i < 5; ++i) {
      while (value >= kValues[i]) {
        text += kNumerals[i];
        value -= kValues[i];
      }
    }
    return text;
  }

  std::string _generate(std::size_t count) {
    static char const* const kTop[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo",
                                       "ze", "ba", "de", "fi", "go", "hu", "ja", "pe"};
    static char const* const kSub[] = {"al", "be", "ci", "do", "eu", "fa", "gi", "ho",
                                       "io", "ju", "ke", "la", "mu", "no", "op", "qu"};
    static char const* const kReference[] = {"xa", "xe", "xi", "xo", "xu", "ya", "ye", "yi",
                                             "yo", "yu", "wa", "we", "wi", "wo", "wu", "za"};
    uint32_t const topWords = static_cast<uint32_t>(count / 6 + 16);
    std::string text;
    std::set<std::string> ranged;
    uint32_t references = 0;
    for (std::size_t n = 0; n < count; ++n) {
      std::string title = _cased("w" + _word(_next() % topWords, kTop));
      uint32_t const depth = _next() % 10;
      if (depth >= 6) {
        title += "!" + _cased(_word(_next() % 24, kSub));
      }
      if (depth >= 9) {
        title += "!" + _cased(_word(_next() % 8, kSub));
      }
      uint32_t const page = 1 + _next() % 300;
      std::string const pageText = _next() % 20 == 0 ? _roman(1 + page % 30) : std::to_string(page);
      uint32_t const kind = _next() % 100;
      if (kind < 3 && ranged.insert(title).second) {
        // Past the other pages, so that no other page of the entry falls inside the range.
        uint32_t const start = 301 + _next() % 100;
        text += "\\indexentry{" + title + "|(emph}{" + std::to_string(start) + "}\n";
        text += "\\indexentry{" + title + "|)}{" + std::to_string(start + 2 + _next() % 6) + "}\n";
      } else if (kind < 5) {
        std::string const target = "w" + _word(_next() % topWords, kTop);
        text += "\\indexentry{" + _word(references++, kReference) + "|see{" + target + "}}{" +
                pageText + "}\n";
      } else if (kind < 15) {
        text += "\\indexentry{" + title + "|textbf}{" + pageText + "}\n";
      } else if (kind < 20) {
        text += "\\indexentry{" + title + "|textit}{" + pageText + "}\n";
      } else {
        text += "\\indexentry{" + title + "}{" + pageText + "}\n";
      }
    }
    return text;
  }

  uint32_t _state;
  bool _mixedCase;
};

} // namespace hxt::test
