// Fuzz target latex-parser: the LaTeX parser (and the R-woven one) over a document's text, with
// its parse results (outline, labels, citations, markers, traits) and word count. The first
// byte's two low bits also choose the variant and the tolerance.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/documents/DocumentModelKinds.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParseResults.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  bool const rWoven = (data[0] & 1) != 0;
  bool const tolerant = (data[0] & 2) != 0;
  std::shared_ptr<zd::DocumentModel> model;
  if (rWoven) {
    model = std::make_shared<zd::DocumentModelRWovenLatex>();
  } else {
    model = std::make_shared<zd::DocumentModelLatex>();
  }
  model->safeInit();
  model->setContents(zendri::fuzz::text(data, size));
  auto parser = std::make_shared<zd::LatexParser>();
  parser->safeInit(model, rWoven);
  parser->setTolerant(tolerant);
  (void)parser->parseResult();
  (void)parser->completeParse();
  auto results = std::make_shared<zd::ParseResults>();
  results->safeInit();
  parser->actOnParseResults(results);
  (void)parser->wordCount();
  return 0;
}
