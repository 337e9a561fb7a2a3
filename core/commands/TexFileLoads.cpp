// The top-level loads of a class or package file, read from its text: a single pass over the
// bytes that follows comments, braces, conditionals and the letters of control words (with "@",
// and "_" and ":" in LaTeX3 code), and reads the arguments of the loading commands.
#include "core/commands/TexFileLoads.h"

#include <algorithm>
#include <map>
#include <string>

namespace zd {

namespace {

class TexFileScanner {
public:
  TexFileScanner(std::string_view text, std::vector<std::string> const& options) : _text(text), _given(options) {}

  TexFileLoads run() {
    while (_at < _text.size() && !_ended) {
      char const c = _text[_at];
      if (c == '%') {
        _skipComment();
      } else if (c == '\\') {
        _controlSequence();
      } else if (c == '{') {
        ++_at;
        _groups.push_back(Group{!_readThroughNextGroup, _conditionals.size()});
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
    size_t conditionalsAtStart = 0;
  };
  // One open conditional: whether the branch being read loads whatever the document does. Only
  // a switch the file itself declares (\newif) and sets outside its options is known: its value
  // chooses a branch. Every other conditional (the engine's, \ifx, \ifnum ...) is passed over
  // in both branches.
  struct Conditional {
    bool known = false;
    bool value = false;
    bool inElse = false;
    [[nodiscard]] bool live() const { return known && value != inElse; }
  };

  [[nodiscard]] bool _topLevel() const {
    if (_opaqueGroups != 0) {
      return false;
    }
    for (Conditional const& conditional : _conditionals) {
      if (!conditional.live()) {
        return false;
      }
    }
    return true;
  }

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
    _conditionals.resize(std::min(_conditionals.size(), group.conditionalsAtStart));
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

  // Whether the word sets a switch the file declared (\NAMEtrue, \NAMEfalse); it is then set.
  bool _setSwitch(std::string_view word) {
    for (std::string_view const suffix : {std::string_view("true"), std::string_view("false")}) {
      if (word.size() > suffix.size() && word.substr(word.size() - suffix.size()) == suffix) {
        if (auto const found = _switches.find(std::string(word.substr(0, word.size() - suffix.size())));
            found != _switches.end()) {
          found->second = suffix == "true";
          return true;
        }
      }
    }
    return false;
  }

  // \DeclareOption{name}{code} (the starred form, for every other option, is passed over): the
  // code is kept for \ProcessOptions, and nothing in it counts as a load.
  void _declareOption() {
    std::string name;
    std::string code;
    if (_next() == '*' || _next() != '{' || !_readDelimited('{', '}', name) || _next() != '{' ||
        !_readDelimited('{', '}', code)) {
      return;
    }
    _declaredOptions.emplace_back(_trimmed(name), code);
  }

  // \ProcessOptions: the switches the code of each given option sets, in the order the options
  // were declared. \ExecuteOptions{list} does the same for the options it names.
  void _processOptions(bool execute) {
    std::vector<std::string> names = _given;
    if (execute) {
      std::string list;
      if (_next() != '{' || !_readDelimited('{', '}', list)) {
        return;
      }
      names.clear();
      for (hxc::String const& name : _names(list)) {
        names.push_back(name.getStdString());
      }
    } else if (_next() == '*') {
      ++_at;
    }
    for (auto const& [name, code] : _declaredOptions) {
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        continue;
      }
      for (size_t at = 0; at < code.size(); ++at) {
        if (code[at] != '\\') {
          continue;
        }
        size_t end = at + 1;
        while (end < code.size() && _isLetter(code[end])) {
          ++end;
        }
        (void)_setSwitch(std::string_view(code).substr(at + 1, end - at - 1));
        at = end - 1;
      }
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
      if (_declaringSwitch && word.substr(0, 2) == "if" && word.size() > 2) {
        _switches[std::string(word.substr(2))] = false; // \newif makes a switch that is false
      }
      _declaringSwitch = false;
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
    _declaringSwitch = word == "newif";
    if (word == "newif" || word == "def" || word == "gdef" || word == "edef" || word == "xdef" ||
        word == "newcommand" || word == "renewcommand" || word == "providecommand" || word == "DeclareRobustCommand") {
      _namesToPass = 1;
      return;
    }
    if (word == "let" || word == "glet") {
      _namesToPass = 2;
      return;
    }
    size_t const floor = _groups.empty() ? 0 : _groups.back().conditionalsAtStart;
    if (word == "fi" || word == "fi:") {
      if (_conditionals.size() > floor) {
        _conditionals.pop_back();
      }
      return;
    }
    if (word == "else") {
      if (_conditionals.size() > floor) {
        _conditionals.back().inElse = true;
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
        Conditional conditional;
        if (word == "iftrue" || word == "iffalse") {
          conditional.known = true;
          conditional.value = word == "iftrue";
        } else if (auto const found = _switches.find(std::string(word.substr(2))); found != _switches.end()) {
          conditional.known = true;
          conditional.value = found->second;
        }
        _conditionals.push_back(conditional);
      }
      return;
    }
    if (!_topLevel()) {
      return;
    }
    // \NAMEtrue or \NAMEfalse of a switch the file declared, read where it always runs.
    if (_setSwitch(word)) {
      return;
    }
    if (word == "DeclareOption") {
      _declareOption();
      return;
    }
    if (word == "ProcessOptions" || word == "ExecuteOptions") {
      _processOptions(word == "ExecuteOptions");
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
  bool _declaringSwitch = false;
  std::vector<Conditional> _conditionals;
  std::map<std::string, bool> _switches; // the file's own \newif switches and their values
  std::vector<std::string> const _given; // the options the file is loaded with
  std::vector<std::pair<std::string, std::string>> _declaredOptions; // name, code
  int _opaqueGroups = 0;
  std::vector<Group> _groups;
  TexFileLoads _result;
};

} // namespace

TexFileLoads TexFileLoads::scan(std::string_view text, std::vector<std::string> const& options) {
  return TexFileScanner(text, options).run();
}

} // namespace zd
