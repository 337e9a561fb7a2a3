// The document models' extension sets.
#include "core/analysis/DocumentModelExtensions.h"

namespace zd {

// The set is a function-local static, so the first caller builds it and a concurrent first caller
// waits for that. The reference handed out stays valid until static destruction at exit.
std::set<hxc::String> const& ZDDocumentModelMarkdownExtensions() {
  static std::set<hxc::String> const set{"md", "markdown", "mdown", "zdmarkdown"};
  return set;
}

// Wider than document sources: "log", "cfg" and "bst" count as this model too, so "main.log" lands
// here, while "zdlog" belongs to the plain-text set.
std::set<hxc::String> const& ZDDocumentModelLatexExtensions() {
  static std::set<hxc::String> const set{
      "tex", "tikz", "latex", "ltx", "dtx", "ins",     "ldf",       "fd",      "log", "bst",
      "lco", "def",  "sty",   "cls", "cfg", "snippet", "zdsnippet", "zdbuild", "texw"};
  return set;
}

// Kept apart from the LaTeX set, which holds neither entry.
std::set<hxc::String> const& ZDDocumentModelRWovenLatexExtensions() {
  static std::set<hxc::String> const set{"rnw", "rtex"};
  return set;
}

std::set<hxc::String> const& ZDDocumentModelPlainTextExtensions() {
  static std::set<hxc::String> const set{"txt", "text", "zdlog"};
  return set;
}

std::set<hxc::String> const& ZDDocumentModelBibtexExtensions() {
  static std::set<hxc::String> const set{"bib", "bibtex"};
  return set;
}

// No entry occurs in a document set above, so the order in which a caller tries the sets does not
// change the answer.
std::set<hxc::String> const& imageExtensions() {
  static std::set<hxc::String> const set{"bmp",  "png", "tif", "tiff", "gif",
                                         "jpeg", "jpg", "pdf", "eps"};
  return set;
}

} // namespace zd
