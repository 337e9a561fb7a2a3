/*
 * Builds one shared record per document kind (a maker, a set of extensions, an include type) and
 * answers questions about an extension by walking these records in a fixed order. A lookup
 * lowercases the extension, stops at the first record that holds it, and returns a new model from
 * its maker or its include type; no match gives null or kDocumentIncludeFileTypeNone. Each record
 * is a function-local static, built at its first call rather than at program start. The per-kind
 * overrides that follow supply the record, the LaTeX typeset in place of the text, the outline
 * picture and the parser.
 */
#include "core/documents/DocumentModelKinds.h"

#include <mutex>

#include "core/analysis/DocumentModelExtensions.h"
#include "core/documents/MarkdownLatex.h"
#include "core/parser/BibtexParser.h"
#include "core/parser/LatexParser.h"
#include "core/parser/MarkdownParser.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ScopeTraits.h"
#include "core/settings/Artwork.h"

namespace zd {

namespace {

// The lambda captures nothing, so one maker can be copied into several records, and each call
// gives a fresh object. The object is only constructed: safeInit is left to whoever calls the
// maker.
template <typename Kind>
std::function<std::shared_ptr<DocumentModel>()> documentModelMaker() {
  return [] { return std::static_pointer_cast<DocumentModel>(std::make_shared<Kind>()); };
}

// The arguments come by value so that temporaries move into the record, while a shared set such as
// ZDDocumentModelRExtensions() is copied once. Either way the record owns its set.
DocumentModelRecord makeDocumentModelRecord(std::function<std::shared_ptr<DocumentModel>()> make,
                                            std::set<hxc::String> extensions, DocumentIncludeFileType type) {
  DocumentModelRecord record;
  record.make = std::move(make);
  record.extensions = std::move(extensions);
  record.includeType = type;
  return record;
}

} // namespace

// Lookups lowercase their argument first, so "r" is the entry they hit; "R" still shows up in
// allHandledExtensions().
std::set<hxc::String> const& ZDDocumentModelRExtensions() {
  static std::set<hxc::String> const extensions{"R", "r"};
  return extensions;
}

DocumentModelRecord const& kDocumentModelRecordLatex() {
  static DocumentModelRecord const record = makeDocumentModelRecord(
      documentModelMaker<DocumentModelLatex>(), ZDDocumentModelLatexExtensions(), kDocumentIncludeFileTypeTex);
  return record;
}

// The one record here whose include type is not kDocumentIncludeFileTypeTex.
DocumentModelRecord const& kDocumentModelRecordBibtex() {
  static DocumentModelRecord const record = makeDocumentModelRecord(
      documentModelMaker<DocumentModelBibtex>(), ZDDocumentModelBibtexExtensions(), kDocumentIncludeFileTypeBibtex);
  return record;
}

DocumentModelRecord const& kDocumentModelRecordPlainText() {
  static DocumentModelRecord const record = makeDocumentModelRecord(
      documentModelMaker<DocumentModelPlainText>(), ZDDocumentModelPlainTextExtensions(), kDocumentIncludeFileTypeTex);
  return record;
}

DocumentModelRecord const& kDocumentModelRecordMarkdown() {
  static DocumentModelRecord const record = makeDocumentModelRecord(
      documentModelMaker<DocumentModelMarkdown>(), ZDDocumentModelMarkdownExtensions(), kDocumentIncludeFileTypeTex);
  return record;
}

DocumentModelRecord const& kDocumentModelRecordR() {
  static DocumentModelRecord const record = makeDocumentModelRecord(
      documentModelMaker<DocumentModelR>(), ZDDocumentModelRExtensions(), kDocumentIncludeFileTypeTex);
  return record;
}

DocumentModelRecord const& kDocumentModelRecordRWovenLatex() {
  static DocumentModelRecord const record =
      makeDocumentModelRecord(documentModelMaker<DocumentModelRWovenLatex>(), ZDDocumentModelRWovenLatexExtensions(),
                              kDocumentIncludeFileTypeTex);
  return record;
}

// The empty set means no extension lookup can select this record; it is reached only by naming it.
DocumentModelRecord const& kDocumentModelRecordUneditable() {
  static DocumentModelRecord const record =
      makeDocumentModelRecord(documentModelMaker<DocumentModel>(), {}, kDocumentIncludeFileTypeTex);
  return record;
}

// Order matters: if two records listed the same extension, the earlier one would win in both
// lookups. The vector holds copies, so its elements have other addresses than the records returned
// by record(); do not compare the two by pointer.
std::vector<DocumentModelRecord> const& kAllDocumentModelRecords() {
  static std::vector<DocumentModelRecord> const records{
      kDocumentModelRecordLatex(),    kDocumentModelRecordBibtex(), kDocumentModelRecordPlainText(),
      kDocumentModelRecordMarkdown(), kDocumentModelRecordR(),      kDocumentModelRecordRWovenLatex(),
      kDocumentModelRecordUneditable()};
  return records;
}

// The entries are all lowercase, so lowercase an extension before looking it up here.
std::set<hxc::String> const& kLatexOnlyExtensions() {
  static std::set<hxc::String> const extensions{"tikz", "tex", "latex", "ltx", "dtx"};
  return extensions;
}

// ---- Choosing a kind by extension ----

std::shared_ptr<DocumentModel> DocumentModel::uninitialisedInstanceForExtension(hxc::String const& extension) {
  hxc::String lowered = extension.lowercase();
  // One leading dot is dropped, so ".TeX" becomes ".tex" and then "tex", the same key as a bare
  // "TeX".
  if (lowered.hasPrefix(".")) {
    lowered = lowered.substringFromIndex(1);
  }
  for (DocumentModelRecord const& record : kAllDocumentModelRecords()) {
    if (record.extensions.count(lowered) != 0) {
      // The caller gets a constructed model that still has to be given its safeInit.
      return record.make();
    }
  }
  return nullptr;
}

// The union is computed once and returned by value, so a caller may change its copy. An extension
// listed by several records appears once.
std::set<hxc::String> DocumentModel::allHandledExtensions() {
  static std::set<hxc::String> const all = [] {
    std::set<hxc::String> extensions;
    for (DocumentModelRecord const& record : kAllDocumentModelRecords()) {
      extensions.insert(record.extensions.begin(), record.extensions.end());
    }
    return extensions;
  }();
  return all;
}

// Takes the extension without its dot, since only the case is normalised here. An empty extension
// is answered before the search, whatever the records contain.
DocumentIncludeFileType DocumentModel::guessIncludeTypeFromExtension(hxc::String const& extension) {
  if (extension.length() == 0) {
    return kDocumentIncludeFileTypeNone;
  }
  hxc::String const lowered = extension.lowercase();
  for (DocumentModelRecord const& record : kAllDocumentModelRecords()) {
    if (record.extensions.count(lowered) != 0) {
      return record.includeType;
    }
  }
  return kDocumentIncludeFileTypeNone;
}

// ---- The kinds ----

DocumentModelRecord const* DocumentModelLatex::record() const { return &kDocumentModelRecordLatex(); }

// "Rnw" is lowered to "rnw" and gives true; "ltx" and "tikz" give false although
// kLatexOnlyExtensions() lists them.
bool DocumentModelLatex::userEditedLatexRootFileSource(hxc::String const& extension) {
  hxc::String const lowered = extension.lowercase();
  return lowered == "tex" || lowered == "rnw" || lowered == "texw";
}

// A path without an extension counts as a source the user edits. Otherwise the list is narrower
// than the extensions of LaTeX: "tikz" is added to the root sources, while "ltx" or "dtx" give
// false. The woven kind overrides this with a plain true.
bool DocumentModelLatex::shouldContributeOutlineData() const {
  hxc::String const extension = modelPath().pathExtension().lowercase();
  if (extension.length() == 0) {
    return true;
  }
  return userEditedLatexRootFileSource(extension) || extension == "tikz";
}

DocumentModelRecord const* DocumentModelRWovenLatex::record() const { return &kDocumentModelRecordRWovenLatex(); }

DocumentModelRecord const* DocumentModelBibtex::record() const { return &kDocumentModelRecordBibtex(); }

DocumentModelRecord const* DocumentModelMarkdown::record() const { return &kDocumentModelRecordMarkdown(); }

hxc::String DocumentModelMarkdown::latexTranslation() { return mkd2latex(contents()); }

DocumentModelRecord const* DocumentModelPlainText::record() const { return &kDocumentModelRecordPlainText(); }

// The text goes in escaped, so that its special characters are not read as LaTeX commands. Three
// preamble lines come first, so the text starts on the fourth line of the result.
hxc::String DocumentModelPlainText::latexTranslation() {
  return hxc::String("\\documentclass{article}\n\\usepackage[utf8]{inputenc}\n\\begin{document}\n") +
         latexEscapedContents() + hxc::String("\n\\end{document}");
}

DocumentModelRecord const* DocumentModelR::record() const { return &kDocumentModelRecordR(); }

hxc::String DocumentModelR::latexTranslation() {
  return hxc::String("\\documentclass{article}\\begin{document}You can't typeset R!\\end{document}");
}

DocumentModelRecord const* DocumentModelUneditable::record() const { return &kDocumentModelRecordUneditable(); }

// ---- Outline pictures

std::shared_ptr<Image> DocumentModelLatex::outlineIconImage() const { return Artwork::imageNamed("structureMarkerTex"); }

std::shared_ptr<Image> DocumentModelBibtex::outlineIconImage() const {
  return Artwork::imageNamed("structureMarkerBibtex");
}

std::shared_ptr<Image> DocumentModelMarkdown::outlineIconImage() const {
  return Artwork::imageNamed("structureMarkerMarkdown");
}

std::shared_ptr<Image> DocumentModelPlainText::outlineIconImage() const {
  return Artwork::imageNamed("structureMarkerMarkdown");
}

std::shared_ptr<Image> DocumentModelR::outlineIconImage() const { return Artwork::imageNamed("structureMarkerRnw"); }

// ---- Parsers

std::shared_ptr<Parser> DocumentModelLatex::createParser(std::shared_ptr<DocumentModel> const& model) {
  // The parser is bound to the model passed in, which need not be this object: this object only
  // decides the class of parser and its flag.
  auto parser = std::make_shared<LatexParser>();
  parser->safeInit(model, false);
  return parser;
}

// Differs from the LaTeX kind only in the second argument, which turns on the handling of R
// chunks.
std::shared_ptr<Parser> DocumentModelRWovenLatex::createParser(std::shared_ptr<DocumentModel> const& model) {
  auto parser = std::make_shared<LatexParser>();
  parser->safeInit(model, true);
  return parser;
}

// The LaTeX step runs first, so the woven R requirement is applied on top of whatever it leaves in
// the results. Null results, or results without scope traits, skip the requirement.
void DocumentModelRWovenLatex::mutateParseResults(std::shared_ptr<ParseResults> const& results) {
  DocumentModelLatex::mutateParseResults(results);
  if (results && results->scopeTraits()) {
    results->scopeTraits()->forceScopeToRequire(ZDScopeTraitWovenR);
  }
}

std::shared_ptr<Parser> DocumentModelBibtex::createParser(std::shared_ptr<DocumentModel> const& model) {
  auto parser = std::make_shared<BibtexParser>();
  parser->safeInit(model);
  return parser;
}

std::shared_ptr<Parser> DocumentModelMarkdown::createParser(std::shared_ptr<DocumentModel> const& model) {
  auto parser = std::make_shared<MarkdownParser>();
  parser->safeInit(model);
  return parser;
}

std::shared_ptr<Parser> DocumentModelPlainText::createParser(std::shared_ptr<DocumentModel> const& model) {
  auto parser = std::make_shared<PlainTextParser>();
  parser->safeInit(model);
  return parser;
}

} // namespace zd
