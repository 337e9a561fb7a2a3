#include "core/parser/BibtexParser.h"

#include <map>

#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/parser/BibtexFileReader.h"
#include "core/parser/ParserScopes.h"

namespace zd {

void BibtexParser::safeInit(std::shared_ptr<DocumentModel> const& model) {
  Parser::safeInit(model);
  _parsePending = true;
  _rootScope.reset();
}

std::shared_ptr<ParserScope> BibtexParser::parseResult() {
  if (_parsePending) {
    _parsePending = false;
    doParse();
  }
  return _rootScope;
}

bool BibtexParser::completeParse() {
  (void)parseResult();
  return true;
}

void BibtexParser::doParse() {
  std::shared_ptr<DocumentModel> const found = model();
  hxc::String const text = found ? found->contents() : hxc::String();
  zdb::Parser reader(text, hxc::Range(0, text.length()),
                     tolerant() ? zdb::Parser::ModeTolerant : zdb::Parser::ModeStrict);
  std::vector<zdb::ParserReturn<zdb::ParserEntry>> entries;
  if (!reader.bibtexEntries(entries)) {
    return;
  }
  auto root = std::make_shared<ParserScope>();
  root->safeInit(rootLocation());
  std::vector<std::shared_ptr<ParserScope>> entryScopes;
  entryScopes.reserve(entries.size());
  for (auto const& entry : entries) {
    auto const entryLocation = locationFromRange(entry.range);
    auto keyScope = std::make_shared<ParserScope>();
    keyScope->safeInit(locationFromRange(entry.value.key.range));
    auto typeScope = std::make_shared<ParserScope>();
    typeScope->safeInit(locationFromRange(entry.value.type.range));
    std::map<hxc::String, hxc::String> fields;
    std::vector<std::shared_ptr<ParserScope>> children{keyScope, typeScope};
    for (auto const& field : entry.value.fields) {
      fields[field.key.value] = field.value.value;
      auto valueScope = std::make_shared<ParserScope>();
      valueScope->safeInit(locationFromRange(field.value.range));
      children.push_back(valueScope);
    }
    auto scope = std::make_shared<ParserBibitemScope>();
    scope->safeInit(entryLocation, entry.value.key.value, entry.value.type.value, fields);
    scope->setSubscopes(children);
    entryScopes.push_back(scope);
  }
  root->setSubscopes(entryScopes);
  _rootScope = root;
}

} // namespace zd
