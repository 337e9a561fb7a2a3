/*
 * Opens one hunspell dictionary and checks words or whole texts against it. A dictionary must be
 * opened by init first; until that succeeds, the checking methods return empty or false results.
 * Scanning cuts a text into words, and each word is converted to the dictionary's encoding before
 * hunspell judges it; suggestions come back through the reverse conversion. The encoding found
 * while opening is shared state that steers both conversions, so it has to match the dictionary
 * that is loaded.
 */
#include "platform/appkit/SpellChecker.h"

#include <hunspell.hxx>
#include <iconv.h>

#include <QChar>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace zd {

namespace {

// Both halves of the pair must exist as regular files. The error_code overloads turn a missing or
// unreadable folder into false instead of an exception.
bool spellCheckerHasDictionary(std::filesystem::path const& folder, std::string const& name) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder / (name + ".aff"), error) &&
         std::filesystem::is_regular_file(folder / (name + ".dic"), error);
}

// A letter of a word: letters and combining marks (astral letters come as surrogate pairs).
bool spellCheckerIsWordUnit(QString const& text, qsizetype i) {
  // Both halves of a surrogate pair get the same answer, so a scan that moves one unit at a time
  // never cuts a pair in two. The low half asks again at i - 1, which takes the high-half branch,
  // so the recursion is one level deep. An unpaired surrogate is no letter and ends a word.
  QChar const c = text.at(i);
  if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
    char32_t const code = QChar::surrogateToUcs4(c, text.at(i + 1));
    return QChar::isLetter(code) || QChar::isMark(code);
  }
  if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) {
    return spellCheckerIsWordUnit(text, i - 1);
  }
  return c.isLetter() || c.isMark();
}

bool spellCheckerIsApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }

} // namespace

// Constructor and destructor are defined here because the header only forward-declares Hunspell,
// and unique_ptr needs the complete type to delete it.
SpellChecker::SpellChecker() = default;
SpellChecker::~SpellChecker() = default;

// Tries the exact locale, then another dictionary of its language, then en_US. The old dictionary
// is dropped first, so a failed call leaves the checker empty even if it had one before.
std::shared_ptr<hxc::BaseError<>> SpellChecker::init(std::string const& dictionaryFolder, std::string const& localeName) {
  _hunspell.reset();
  _dictionaryName.clear();
  std::filesystem::path const folder(dictionaryFolder);
  // "de_DE.UTF-8@euro" → "de_DE"; "de-DE" → "de_DE".
  std::string locale = localeName.substr(0, localeName.find_first_of(".@"));
  std::replace(locale.begin(), locale.end(), '-', '_');
  std::string chosen;
  if (!locale.empty() && spellCheckerHasDictionary(folder, locale)) {
    chosen = locale;
  }
  // For "de_CH" with only de_AT and de_DE installed, the language is "de" and the sorted
  // candidates give de_AT. The underscore in the prefix test keeps a longer language code that
  // merely starts with "de" from matching. A plain "de" pair would sort before both.
  if (chosen.empty() && !locale.empty()) {
    // Another dictionary of the language ("de" → "de_DE"), the first by name for a stable choice.
    std::string const language = locale.substr(0, locale.find('_'));
    std::vector<std::string> candidates;
    std::error_code error;
    // With the error_code, a folder that cannot be opened gives an empty loop, and the search goes
    // on to the en_US fallback.
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
      std::string const stem = entry.path().stem().string();
      if (entry.path().extension() == ".dic" && (stem == language || stem.rfind(language + "_", 0) == 0) &&
          spellCheckerHasDictionary(folder, stem)) {
        candidates.push_back(stem);
      }
    }
    std::sort(candidates.begin(), candidates.end());
    if (!candidates.empty()) {
      chosen = candidates.front();
    }
  }
  if (chosen.empty() && spellCheckerHasDictionary(folder, "en_US")) {
    chosen = "en_US";
  }
  if (chosen.empty()) {
    return hxc::makeError(hxc::String(("No spelling dictionary for \"" + localeName + "\" in " + dictionaryFolder).c_str()));
  }
  std::string const aff = (folder / (chosen + ".aff")).string();
  std::string const dic = (folder / (chosen + ".dic")).string();
  _hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
  _dictionaryName = chosen;
  _encoding = _hunspell->get_dict_encoding();
  // The upper-case copy serves only the comparison; _encoding keeps the dictionary's own spelling
  // for iconv_open. An empty encoding name counts as UTF-8, so iconv is then not used at all.
  std::string upper = _encoding;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  _utf8 = upper.empty() || upper == "UTF-8" || upper == "UTF8";
  return nullptr;
}

std::shared_ptr<SpellChecker> const& SpellChecker::sharedSpellChecker() {
  // The static is initialised once, on the first call. A failed init is not retried, so a
  // dictionary installed later is not picked up by this checker while the process runs.
  static std::shared_ptr<SpellChecker> const shared = [] {
    auto checker = std::make_shared<SpellChecker>();
    // Without a dictionary the checker stays empty and reports nothing.
    (void)checker->init("/usr/share/hunspell", QLocale::system().name().toStdString());
    return checker;
  }();
  return shared;
}

// Writes out only on success, so callers must not use it after false. A fresh converter is opened
// for each call, so no conversion state carries over from one word to the next.
bool SpellChecker::_encode(QString const& word, std::string& out) const {
  QByteArray const utf8 = word.toUtf8();
  if (_utf8) {
    out.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    return true;
  }
  iconv_t const converter = iconv_open(_encoding.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  // Four output bytes for each input byte, plus four spare: the two-byte "é" gets a 12-byte
  // buffer. iconv moves the pointers and lowers outLeft as it writes, so the used length is the
  // buffer size minus outLeft.
  std::string result(static_cast<size_t>(utf8.size()) * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.constData());
  size_t inLeft = static_cast<size_t>(utf8.size());
  char* outPtr = result.data();
  size_t outLeft = result.size();
  // A character the dictionary's encoding lacks stops the conversion: such a word is not judged.
  size_t const converted = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1) || inLeft != 0) {
    return false;
  }
  result.resize(result.size() - outLeft);
  out = std::move(result);
  return true;
}

// The mirror of _encode: bytes in the dictionary's encoding become UTF-8 and then UTF-16, again
// with out untouched on failure.
bool SpellChecker::_decode(std::string const& bytes, QString& out) const {
  if (_utf8) {
    out = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return true;
  }
  iconv_t const converter = iconv_open("UTF-8", _encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  std::string result(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outPtr = result.data();
  size_t outLeft = result.size();
  size_t const converted = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1) || inLeft != 0) {
    return false;
  }
  out = QString::fromUtf8(result.data(), static_cast<qsizetype>(result.size() - outLeft));
  return true;
}

std::vector<QString> SpellChecker::suggestions(QString const& word) {
  std::vector<QString> result;
  std::string encoded;
  if (!_hunspell || word.isEmpty() || !_encode(word, encoded)) {
    return result;
  }
  for (std::string const& guess : _hunspell->suggest(encoded)) {
    QString decoded;
    // A guess that cannot be decoded is left out, and the others keep hunspell's order.
    if (_decode(guess, decoded) && !decoded.isEmpty()) {
      result.push_back(decoded);
    }
  }
  return result;
}

bool SpellChecker::isMisspelt(QString const& word) {
  if (!_hunspell || word.isEmpty()) {
    return false;
  }
  std::string encoded;
  // A word that cannot be converted counts as correct, since hunspell never gets to see it.
  if (!_encode(word, encoded)) {
    return false;
  }
  return !_hunspell->spell(encoded);
}

std::vector<std::pair<int64_t, int64_t>> SpellChecker::misspeltWords(QString const& text) {
  std::vector<std::pair<int64_t, int64_t>> result;
  if (!_hunspell) {
    return result;
  }
  qsizetype const n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (!spellCheckerIsWordUnit(text, i)) {
      ++i;
      continue;
    }
    qsizetype const start = i;
    // An apostrophe joins the word only when a word unit follows it: "don't" stays whole, while
    // the closing quote in "dogs'" is left out. Two apostrophes in a row end the word.
    while (i < n && (spellCheckerIsWordUnit(text, i) ||
                     (spellCheckerIsApostrophe(text.at(i)) && i + 1 < n && spellCheckerIsWordUnit(text, i + 1)))) {
      ++i;
    }
    // "abc123" or "x2" are names, not words.
    bool const touchesDigit = (start > 0 && text.at(start - 1).isDigit()) || (i < n && text.at(i).isDigit());
    if (!touchesDigit && isMisspelt(text.mid(start, i - start))) {
      result.emplace_back(static_cast<int64_t>(start), static_cast<int64_t>(i - start));
    }
  }
  return result;
}

} // namespace zd
