// The shared argument templates, and the key-value reading of an argument.
#include "core/parser/ParserCommandArgument.h"

namespace zd {

namespace {

std::shared_ptr<ParserCommandArgumentTemplate> parserCommandArgumentTemplateMake(int64_t type, bool optional) {
  auto made = std::make_shared<ParserCommandArgumentTemplate>();
  made->safeInit(type, optional);
  return made;
}

} // namespace

void ParserCommandArgumentTemplate::safeInit(int64_t type, bool optional) {
  _type = type;
  _optional = optional;
}

// The function-local static is built on the first call, and C++ makes that initialisation
// thread-safe. Later calls return the same pointer, which is what lets a shape be recognised by
// comparing pointers.
std::shared_ptr<ParserCommandArgumentTemplate> const& ParserCommandArgumentTemplate::squareArgument() {
  static std::shared_ptr<ParserCommandArgumentTemplate> const shared = parserCommandArgumentTemplateMake(TypeSquare, false);
  return shared;
}

std::shared_ptr<ParserCommandArgumentTemplate> const& ParserCommandArgumentTemplate::curlyArgument() {
  static std::shared_ptr<ParserCommandArgumentTemplate> const shared = parserCommandArgumentTemplateMake(TypeCurly, false);
  return shared;
}

std::shared_ptr<ParserCommandArgumentTemplate> const& ParserCommandArgumentTemplate::curlyOrSimpleArgument() {
  static std::shared_ptr<ParserCommandArgumentTemplate> const shared =
      parserCommandArgumentTemplateMake(TypeCurlyOrSimple, false);
  return shared;
}

// Same type as squareArgument() but a separate object, so comparing pointers also tells an
// optional group from a mandatory one.
std::shared_ptr<ParserCommandArgumentTemplate> const& ParserCommandArgumentTemplate::optionalSquareArgument() {
  static std::shared_ptr<ParserCommandArgumentTemplate> const shared = parserCommandArgumentTemplateMake(TypeSquare, true);
  return shared;
}

std::shared_ptr<ParserCommandArgumentTemplate> const& ParserCommandArgumentTemplate::optionalCurlyArgument() {
  static std::shared_ptr<ParserCommandArgumentTemplate> const shared = parserCommandArgumentTemplateMake(TypeCurly, true);
  return shared;
}

std::map<hxc::String, hxc::String> ParserCommandArgument::argumentAsKeyValueDictionary() const {
  std::map<hxc::String, hxc::String> entries;
  if (!_present) {
    return entries;
  }
  for (auto const& part : _text.splitOnSeparator(hxc::String(","))) {
    auto const pieces = part.splitOnSeparator(hxc::String("="));
    // A bare word such as "draft" gives one piece and "a=b=c" gives three, so neither becomes an
    // entry. "key=" is left out too, because its empty second piece is not counted. From "width=3,
    // height=2" come the keys "width" and " height", the second with its leading space.
    if (pieces.size() == 2) {
      entries[pieces[0]] = pieces[1];
    }
  }
  return entries;
}

} // namespace zd
