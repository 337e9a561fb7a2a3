// zd::ParserCommandArgumentTemplate and zd::ParserCommandArgument: the shape of one argument
// after a command name, and one argument as the LaTeX parser read it.
//
// The argument templates are a closed set of shared objects, each built once on first use and
// then read from any thread without locks, so a shape can be told by comparing pointers. An
// argument belongs to the command scope of one parse (made on the reparse queue, read by the
// command families' hooks when the results are built).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/core/String.h"

namespace zd {

class ParserScope;

class ParserCommandArgumentTemplate : public std::enable_shared_from_this<ParserCommandArgumentTemplate> {
public:
  // How the argument is delimited.
  enum Type : int64_t {
    TypeSquare = 0,        // a bracketed group
    TypeCurly = 1,         // a braced group
    TypeCurlyOrSimple = 2, // a braced group, or else the single token (or unbraced file name) that follows
  };

  void safeInit(int64_t type, bool optional);
  [[nodiscard]] int64_t type() const { return _type; }
  // An optional argument that is not there is recorded as absent; a mandatory one that is not
  // there fails the whole command.
  [[nodiscard]] bool optional() const { return _optional; }

  [[nodiscard]] static std::shared_ptr<ParserCommandArgumentTemplate> const& squareArgument();
  [[nodiscard]] static std::shared_ptr<ParserCommandArgumentTemplate> const& curlyArgument();
  [[nodiscard]] static std::shared_ptr<ParserCommandArgumentTemplate> const& curlyOrSimpleArgument();
  [[nodiscard]] static std::shared_ptr<ParserCommandArgumentTemplate> const& optionalSquareArgument();
  // A braced group that may be absent: the index package's \newindex takes four braced
  // arguments where splitidx's and imakeidx's take one, and one family reads both.
  [[nodiscard]] static std::shared_ptr<ParserCommandArgumentTemplate> const& optionalCurlyArgument();

private:
  int64_t _type = TypeSquare;
  bool _optional = false;
};

// One argument of a parsed command. Held by value in its command, and its text is taken when it
// is read: the hooks run on the reparse queue over the parse's snapshot of the text, which the
// model's current text (edited since, on another queue) need not match. The scopes read inside
// the delimiters are kept as a list rather than under a group scope of their own: they become
// the command's children, and a scope with a registered location per argument of every command
// would only be pruned again.
class ParserCommandArgument {
public:
  ParserCommandArgument() = default;
  // An absent argument of the template.
  explicit ParserCommandArgument(std::shared_ptr<ParserCommandArgumentTemplate> argumentTemplate)
      : _template(std::move(argumentTemplate)) {}
  // A present argument: its text without the delimiters, and the scopes read inside them.
  ParserCommandArgument(std::shared_ptr<ParserCommandArgumentTemplate> argumentTemplate, hxc::String text,
                        std::vector<std::shared_ptr<ParserScope>> contents)
      : _template(std::move(argumentTemplate)), _present(true), _text(std::move(text)), _contents(std::move(contents)) {}

  [[nodiscard]] std::shared_ptr<ParserCommandArgumentTemplate> const& argumentTemplate() const { return _template; }
  [[nodiscard]] bool optional() const { return _template && _template->optional(); }
  // False for an optional argument that was left out (its text is then empty).
  [[nodiscard]] bool argumentPresent() const { return _present; }
  // The text between the delimiters, nothing trimmed; a braceless argument's token as written.
  [[nodiscard]] hxc::String const& argumentAsString() const { return _text; }
  // "a=1,b=2": the text split at "," and each part at "=" (empty pieces left out, so "x==y" is
  // x to y); a part of exactly two pieces is one entry, a later equal key replacing the earlier
  // value; nothing is trimmed. Empty for an absent argument.
  [[nodiscard]] std::map<hxc::String, hxc::String> argumentAsKeyValueDictionary() const;
  [[nodiscard]] std::vector<std::shared_ptr<ParserScope>> const& contents() const { return _contents; }

private:
  std::shared_ptr<ParserCommandArgumentTemplate> _template;
  bool _present = false;
  hxc::String _text;
  std::vector<std::shared_ptr<ParserScope>> _contents;
};

} // namespace zd
