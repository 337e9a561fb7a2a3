// The top-level loads of a class or package file, read from its text: a single pass over the
// bytes that follows comments, braces, conditionals and the letters of control words (with "@",
// and "_" and ":" in LaTeX3 code), and reads the arguments of the loading commands.
#include "core/commands/TexFileLoads.h"

#include <string>

namespace zd {

namespace {

class TexFileScanner {
public:
  explicit TexFileScanner(std::string_view text) : _text(text) {}

  TexFileLoads run() {
    while (_at < _text.size() && !_ended) {
      char const c = _text[_at];
      if (c == '%') {
        _skipComment();
      } else if (c == '\\') {
        _controlSequence();
      } else if (c == '{') {
        ++_at;
        _groups.push_back(Group{!_readThroughNextGroup, _conditionals});
        _opaqueGroups += _readThroughNextGroup ? 0 : 1;
        _readThroughNextGroup = false;
      } else if (c == '}') {
        ++_at;
        _closeGroup();
      } else {
        if (_readThroughNextGroup && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
          _readThroughNextGroup = false; // the hook's argument was not a group
        }
        ++_at;
      }
    }
    return std::move(_result);
  }

private:
  struct Group {
    bool opaque = true;
    int conditionalsAtStart = 0;
  };

  [[nodiscard]] bool _topLevel() const { return _opaqueGroups == 0 && _conditionals == 0; }

  [[nodiscard]] bool _isLetter(char c) const {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@' || (_explSyntax && (c == '_' || c == ':'));
  }

  void _skipComment() {
    while (_at < _text.size() && _text[_at] != '\n' && _text[_at] != '\r') {
      ++_at;
    }
  }

  void _skipSpacesAndComments() {
    while (_at < _text.size()) {
      char const c = _text[_at];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || (_explSyntax && c == '~')) {
        ++_at;
      } else if (c == '%') {
        _skipComment();
      } else {
        return;
      }
    }
  }

  [[nodiscard]] char _next() {
    _skipSpacesAndComments();
    return _at < _text.size() ? _text[_at] : '\0';
  }

  void _closeGroup() {
    if (_groups.empty()) {
      return; // a stray brace: nothing was opened that it could close
    }
    Group const group = _groups.back();
    _groups.pop_back();
    _opaqueGroups -= group.opaque ? 1 : 0;
    // A conditional does not outlive the group it was opened in (the body of a definition).
    _conditionals = group.conditionalsAtStart;
  }

  // The text up to the delimiter that closes `open` (braces inside kept balanced, comments
  // dropped); the position ends after it. False when the text ends first.
  bool _readDelimited(char open, char close, std::string& out) {
    if (_at >= _text.size() || _text[_at] != open) {
      return false;
    }
    size_t at = _at + 1;
    int depth = 0;
    std::string read;
    while (at < _text.size()) {
      char const c = _text[at];
      if (c == '%') {
        // A comment takes its line end and the next line's leading spaces with it, as in TeX.
        while (at < _text.size() && _text[at] != '\n' && _text[at] != '\r') {
          ++at;
        }
        while (at < _text.size() && (_text[at] == '\n' || _text[at] == '\r')) {
          ++at;
        }
        while (at < _text.size() && (_text[at] == ' ' || _text[at] == '\t')) {
          ++at;
        }
        continue;
      }
      if (c == '\\' && at + 1 < _text.size()) {
        read.push_back(c);
        read.push_back(_text[at + 1]);
        at += 2;
        continue;
      }
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (depth == 0) {
          if (close != '}') {
            return false; // a bracket left open in a group that ends
          }
          _at = at + 1;
          out = read;
          return true;
        }
        --depth;
      } else if (c == close && depth == 0) {
        _at = at + 1;
        out = read;
        return true;
      }
      read.push_back(c);
      ++at;
    }
    return false;
  }

  // An unbraced file name after \input: up to a space, a command, a comment or a brace.
  std::string _readBareName() {
    std::string name;
    while (_at < _text.size()) {
      char const c = _text[_at];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\\' || c == '%' || c == '{' || c == '}') {
        break;
      }
      name.push_back(c);
      ++_at;
    }
    return name;
  }

  static std::string _trimmed(std::string const& text) {
    size_t start = 0;
    size_t end = text.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '~'; };
    while (start < end && space(text[start])) {
      ++start;
    }
    while (end > start && space(text[end - 1])) {
      --end;
    }
    return text.substr(start, end - start);
  }

  // A name the document could mean as a file: no command, parameter or byte outside ASCII in it.
  static bool _plainName(std::string const& name) {
    if (name.empty()) {
      return false;
    }
    for (char const c : name) {
      if (c == '\\' || c == '#' || c == '{' || c == '}' || static_cast<unsigned char>(c) < 0x20 ||
          static_cast<unsigned char>(c) >= 0x80) {
        return false;
      }
    }
    return true;
  }

  static hxc::String _asciiText(std::string const& text) {
    std::string ascii;
    for (char const c : text) {
      unsigned char const byte = static_cast<unsigned char>(c);
      ascii.push_back(byte >= 0x80 || byte < 0x20 ? ' ' : c);
    }
    return hxc::String(ascii);
  }

  std::vector<hxc::String> _names(std::string const& list) {
    std::vector<hxc::String> names;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      end = end == std::string::npos ? list.size() : end;
      std::string const name = _trimmed(list.substr(start, end - start));
      if (_plainName(name)) {
        names.emplace_back(name);
      }
      start = end + 1;
    }
    return names;
  }

  void _add(TexFileLoad::Kind kind, std::vector<hxc::String> names, std::string const& options) {
    if (names.empty()) {
      return;
    }
    _result.loads.push_back(TexFileLoad{kind, std::move(names), _asciiText(_trimmed(options))});
  }

  // \RequirePackage[options]{names}[date] and its kin; the position ends after what was read.
  void _load(TexFileLoad::Kind kind) {
    std::string options;
    if (_next() == '[' && !_readDelimited('[', ']', options)) {
      return;
    }
    std::string list;
    if (_next() != '{' || !_readDelimited('{', '}', list)) {
      return;
    }
    std::string date;
    if (_next() == '[') {
      (void)_readDelimited('[', ']', date);
    }
    _add(kind, _names(list), options);
  }

  void _passOptions() {
    std::string options;
    std::string list;
    if (_next() != '{' || !_readDelimited('{', '}', options) || _next() != '{' || !_readDelimited('{', '}', list)) {
      return;
    }
    _add(TexFileLoad::Kind::PassedOptions, _names(list), options);
  }

  void _input() {
    std::string name;
    if (_next() == '{') {
      if (!_readDelimited('{', '}', name)) {
        return;
      }
      name = _trimmed(name);
    } else {
      name = _readBareName();
    }
    if (_plainName(name)) {
      _add(TexFileLoad::Kind::Input, {hxc::String(name)}, std::string());
    }
  }

  // \AddToHook{hook}[label]{code}: the code group is read through.
  void _addToHook() {
    std::string skipped;
    if (_next() == '{' && !_readDelimited('{', '}', skipped)) {
      return;
    }
    if (_next() == '[') {
      (void)_readDelimited('[', ']', skipped);
    }
    _readThroughNextGroup = _next() == '{';
  }

  void _controlSequence() {
    ++_at;
    if (_at >= _text.size()) {
      return;
    }
    if (!_isLetter(_text[_at])) {
      ++_at; // a control symbol: \%, \{, \\ ...
      return;
    }
    size_t const start = _at;
    while (_at < _text.size() && _isLetter(_text[_at])) {
      ++_at;
    }
    _word(_text.substr(start, _at - start));
  }

  void _word(std::string_view word) {
    if (_namesToPass > 0) {
      --_namesToPass; // the name a definition defines, or what \let makes it
      return;
    }
    if (word == "ExplSyntaxOn" || word == "ProvidesExplPackage" || word == "ProvidesExplClass" ||
        word == "ProvidesExplFile") {
      _explSyntax = true;
      return;
    }
    if (word == "ExplSyntaxOff") {
      _explSyntax = false;
      return;
    }
    if (word == "newif" || word == "def" || word == "gdef" || word == "edef" || word == "xdef" ||
        word == "newcommand" || word == "renewcommand" || word == "providecommand" || word == "DeclareRobustCommand") {
      _namesToPass = 1;
      return;
    }
    if (word == "let" || word == "glet") {
      _namesToPass = 2;
      return;
    }
    if (word == "fi" || word == "fi:") {
      int const floor = _groups.empty() ? 0 : _groups.back().conditionalsAtStart;
      if (_conditionals > floor) {
        --_conditionals;
      }
      return;
    }
    if (word.substr(0, 2) == "if") {
      // \ifthenelse{...}, \ifbool{...} and their kin are macros over braced arguments, which no
      // \fi closes; a conditional is followed by what it tests.
      size_t const here = _at;
      bool const braced = _next() == '{';
      _at = here;
      if (!braced) {
        ++_conditionals;
      }
      return;
    }
    if (!_topLevel()) {
      return;
    }
    if (word == "endinput") {
      _ended = true;
    } else if (word == "RequirePackage" || word == "usepackage" || word == "RequirePackageWithOptions") {
      _load(TexFileLoad::Kind::Package);
    } else if (word == "LoadClass" || word == "LoadClassWithOptions") {
      _load(TexFileLoad::Kind::Class);
    } else if (word == "PassOptionsToPackage") {
      _passOptions();
    } else if (word == "input") {
      _input();
    } else if (word == "AtEndOfClass" || word == "AtEndOfPackage" || word == "AtBeginDocument" ||
               word == "AtEndPreamble" || word == "AfterEndPreamble") {
      _readThroughNextGroup = _next() == '{';
    } else if (word == "AddToHook" || word == "AddToHookNext") {
      _addToHook();
    }
  }

  std::string_view const _text;
  size_t _at = 0;
  bool _ended = false;
  bool _explSyntax = false;
  bool _readThroughNextGroup = false;
  int _namesToPass = 0;
  int _conditionals = 0;
  int _opaqueGroups = 0;
  std::vector<Group> _groups;
  TexFileLoads _result;
};

} // namespace

TexFileLoads TexFileLoads::scan(std::string_view text) { return TexFileScanner(text).run(); }

} // namespace zd
