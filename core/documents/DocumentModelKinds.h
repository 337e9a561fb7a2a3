// The model kinds, one per file format, chosen by extension through the model records
// (DocumentModel.h): LaTeX, R-woven LaTeX, BibTeX, Markdown, plain text, R and read-only files.
// They hold no data of their own; each answers a few of the base's questions differently: its
// record, its contents type, the highlighter's starting mode, whether it is treated as LaTeX and
// which LaTeX is typeset in its place. Made like the base (std::make_shared, then safeInit).
#pragma once

#include <set>

#include "core/documents/DocumentModel.h"

namespace zd {

class DocumentModelLatex : public DocumentModel {
public:
  [[nodiscard]] bool dependantOnOtherFiles() const override { return true; }
  [[nodiscard]] DocumentModelRecord const* record() const override;
  [[nodiscard]] int32_t contentsType() const override { return 0; }
  [[nodiscard]] bool shouldParse() const override { return true; }
  // Only the sources a user edits and typesets as a root file, and TikZ pictures.
  [[nodiscard]] bool shouldContributeOutlineData() const override;
  [[nodiscard]] bool shouldContributeTypesetData() const override { return true; }
  [[nodiscard]] bool treatAsLatex() const override { return true; }
  [[nodiscard]] DocumentHighlighterEngine basisHighlight() const override { return 1; }
  // The LaTeX picture (woven R sources show it too).
  [[nodiscard]] std::shared_ptr<Image> outlineIconImage() const override;
  // A LaTeX parser over the model.
  [[nodiscard]] std::shared_ptr<Parser> createParser(std::shared_ptr<DocumentModel> const& model) override;

  // "tex", "rnw" or "texw", in any case; false for the empty extension.
  [[nodiscard]] static bool userEditedLatexRootFileSource(hxc::String const& extension);
};

class DocumentModelRWovenLatex : public DocumentModelLatex {
public:
  [[nodiscard]] DocumentModelRecord const* record() const override;
  [[nodiscard]] bool shouldContributeOutlineData() const override { return true; }
  // The knitr flag: R code chunks inside LaTeX.
  [[nodiscard]] uint8_t highlighterContext() const override { return 1; }
  // A LaTeX parser that reads R chunks whole.
  [[nodiscard]] std::shared_ptr<Parser> createParser(std::shared_ptr<DocumentModel> const& model) override;
  // The results always say the source is woven R.
  void mutateParseResults(std::shared_ptr<ParseResults> const& results) override;
};

class DocumentModelBibtex : public DocumentModel {
public:
  [[nodiscard]] DocumentModelRecord const* record() const override;
  [[nodiscard]] int32_t contentsType() const override { return 3; }
  [[nodiscard]] DocumentHighlighterEngine basisHighlight() const override { return 2; }
  [[nodiscard]] std::shared_ptr<Image> outlineIconImage() const override;
  [[nodiscard]] std::shared_ptr<Parser> createParser(std::shared_ptr<DocumentModel> const& model) override;
};

class DocumentModelMarkdown : public DocumentModel {
public:
  [[nodiscard]] bool shouldUseSpecialityConfiguration() const override { return true; }
  [[nodiscard]] DocumentModelRecord const* record() const override;
  [[nodiscard]] int32_t contentsType() const override { return 1; }
  // The whole text translated by mkd2latex.
  [[nodiscard]] hxc::String latexTranslation() override;
  [[nodiscard]] DocumentHighlighterEngine basisHighlight() const override { return 3; }
  [[nodiscard]] std::shared_ptr<Image> outlineIconImage() const override;
  [[nodiscard]] std::shared_ptr<Parser> createParser(std::shared_ptr<DocumentModel> const& model) override;
};

class DocumentModelPlainText : public DocumentModel {
public:
  [[nodiscard]] bool shouldUseSpecialityConfiguration() const override { return true; }
  [[nodiscard]] DocumentModelRecord const* record() const override;
  // The escaped text in an article.
  [[nodiscard]] hxc::String latexTranslation() override;
  [[nodiscard]] bool shouldParse() const override { return true; }
  // The Markdown picture.
  [[nodiscard]] std::shared_ptr<Image> outlineIconImage() const override;
  [[nodiscard]] std::shared_ptr<Parser> createParser(std::shared_ptr<DocumentModel> const& model) override;
};

class DocumentModelR : public DocumentModel {
public:
  [[nodiscard]] DocumentModelRecord const* record() const override;
  // A fixed one-line document: R scripts are not typeset.
  [[nodiscard]] hxc::String latexTranslation() override;
  [[nodiscard]] DocumentHighlighterEngine basisHighlight() const override { return 5; }
  [[nodiscard]] std::shared_ptr<Image> outlineIconImage() const override;
};

class DocumentModelUneditable : public DocumentModel {
public:
  [[nodiscard]] DocumentModelRecord const* record() const override;
  [[nodiscard]] bool shouldParse() const override { return false; }
};

// "tikz", "tex", "latex", "ltx", "dtx": the extensions only LaTeX files carry.
[[nodiscard]] std::set<hxc::String> const& kLatexOnlyExtensions();

} // namespace zd
