// SpellChecker: the system's spelling dictionary, over hunspell. It opens the dictionary of the
// user's locale from the hunspell folder (/usr/share/hunspell), the language's first dictionary
// when the locale has none of its own, and en_US when the language has none either. Without a
// dictionary it reports every word as spelt correctly, so checking simply does nothing.
//
// Words come in as UTF-16 text (the editor's units) and go to hunspell in the dictionary's own
// encoding; a word the encoding cannot hold is not reported.
//
// Not thread-safe: hunspell keeps state per call. The shared checker is for the main thread.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"

class Hunspell;

namespace zd {

class SpellChecker {
public:
  SpellChecker();
  ~SpellChecker();
  SpellChecker(SpellChecker const&) = delete;
  SpellChecker& operator=(SpellChecker const&) = delete;

  // Opens the dictionary for a locale name ("en_GB", "de_DE.UTF-8") from a folder of .aff/.dic
  // pairs. An error when no dictionary fits; the checker then checks nothing.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::string const& dictionaryFolder, std::string const& localeName);

  // The checker over the user's locale's dictionary (made on first use, main thread).
  [[nodiscard]] static std::shared_ptr<SpellChecker> const& sharedSpellChecker();

  [[nodiscard]] bool available() const { return _hunspell != nullptr; }
  // The dictionary's name ("en_US"), empty without one.
  [[nodiscard]] std::string const& dictionaryName() const { return _dictionaryName; }

  // Whether a word is missing from the dictionary (false without a dictionary).
  [[nodiscard]] bool isMisspelt(QString const& word);
  // The dictionary's suggestions for a word, most likely first (none without a dictionary).
  [[nodiscard]] std::vector<QString> suggestions(QString const& word);
  // The misspelt words of a text, as (UTF-16 index, length) pairs in order. A word is a run of
  // letters and marks, with apostrophes between letters; runs holding digits are not words.
  [[nodiscard]] std::vector<std::pair<int64_t, int64_t>> misspeltWords(QString const& text);

private:
  [[nodiscard]] bool _encode(QString const& word, std::string& out) const;
  [[nodiscard]] bool _decode(std::string const& bytes, QString& out) const;

  std::unique_ptr<Hunspell> _hunspell;
  std::string _dictionaryName;
  std::string _encoding;
  bool _utf8 = true;
};

} // namespace zd
