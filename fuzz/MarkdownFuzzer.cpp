// Fuzz target markdown: a Markdown text through the translator to a LaTeX document, and through
// the editor's Markdown parser (outline and word count).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/documents/DocumentModelKinds.h"
#include "core/documents/MarkdownLatex.h"
#include "core/parser/MarkdownParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  hxc::String const text = zendri::fuzz::text(data, size);
  (void)zd::mkd2latex(text);
  auto model = std::make_shared<zd::DocumentModelMarkdown>();
  model->safeInit();
  model->setContents(text);
  auto parser = std::make_shared<zd::MarkdownParser>();
  parser->safeInit(model);
  (void)parser->parseResult();
  (void)parser->wordCount();
  return 0;
}
