// The LaTeX renderer of the Markdown parser and mkd2latex (MarkdownLatex.h).
#include "core/documents/MarkdownLatex.h"

#include <cstring>

#include "common/core/Data.h"

namespace zd {

namespace md {

namespace {

// The preamble typesets with pdflatex (through inputenc and Helvetica's clone) as well as with
// xelatex and lualatex (through fontspec and Latin Modern Sans, found by file name), so the
// translation never depends on a font a machine may lack.
char const* const kMdLatexPreamble =
    "\\documentclass[12pt]{book}\n"
    "\\usepackage{graphicx}\n"
    "\\usepackage{iftex}\n"
    "\\ifPDFTeX\n"
    "\\usepackage[utf8]{inputenc}\n"
    "\\usepackage[T1]{fontenc}\n"
    "\\usepackage{helvet}\n"
    "\\renewcommand{\\familydefault}{\\sfdefault}\n"
    "\\else\n"
    "\\usepackage{fontspec}\n"
    "\\setmainfont{lmsans10-regular.otf}[BoldFont=lmsans10-bold.otf,ItalicFont=lmsans10-oblique.otf,"
    "BoldItalicFont=lmsans10-boldoblique.otf]\n"
    "\\fi\n"
    "\\usepackage[a4paper,left=.5in,right=.5in,top=.3in,bottom=0.3in]{geometry}\n"
    "\\setlength\\parindent{0pt}\n"
    "\\setlength{\\parskip}{\\baselineskip}\n"
    "\\usepackage{hyperref}\n"
    "\\pagestyle{plain}\n"
    "\\begin{document}\n";

// An entity as it is typed, with its "&" and ";", and the LaTeX that replaces it. Where a
// replacement ends in a command name, an empty group follows, because LaTeX would otherwise
// swallow a space after the name or read the next letters into it: "\ae" before "on" would become
// the command "\aeon".
struct MdLatexEntity {
  char const* name;
  char const* latex;
};

// Sorted by name in byte order, for the bisection.
MdLatexEntity const kMdLatexEntities[] = {
    {"&AElig;", "\\AE{}"},        {"&Aacute;", "\\'A"},          {"&Acirc;", "\\^A"},
    {"&Agrave;", "\\`A"},         {"&Aring;", "\\AA{}"},         {"&Atilde;", "\\~A"},
    {"&Auml;", "\\\"A"},          {"&Ccedil;", "\\c{C}"},        {"&Eacute;", "\\'E"},
    {"&Ecirc;", "\\^E"},          {"&Egrave;", "\\`E"},          {"&Euml;", "\\\"E"},
    {"&Iacute;", "\\'I"},         {"&Icirc;", "\\^I"},           {"&Igrave;", "\\`I"},
    {"&Iuml;", "\\\"I"},          {"&Ntilde;", "\\~N"},          {"&Oacute;", "\\'O"},
    {"&Ocirc;", "\\^O"},          {"&Ograve;", "\\`O"},          {"&Oslash;", "\\O{}"},
    {"&Otilde;", "\\~O"},         {"&Ouml;", "\\\"O"},           {"&Uacute;", "\\'U"},
    {"&Ucirc;", "\\^U"},          {"&Ugrave;", "\\`U"},          {"&Uuml;", "\\\"U"},
    {"&Ygrave;", "\\`Y"},         {"&aacute;", "\\'a"},          {"&acirc;", "\\^a"},
    {"&aelig;", "\\ae{}"},        {"&agrave;", "\\`a"},          {"&amp;", "\\&"},
    {"&apos;", "'"},              {"&aring;", "\\aa{}"},         {"&atilde;", "\\~a"},
    {"&auml;", "\\\"a"},          {"&ccedil;", "\\c{c}"},        {"&cedil;", "\\c{}"},
    {"&copy;", "\\copyright{}"},  {"&eacute;", "\\'e"},          {"&ecirc;", "\\^e"},
    {"&egrave;", "\\`e"},         {"&euml;", "\\\"e"},           {"&gt;", "$>$"},
    {"&iacute;", "\\'\\i{}"},     {"&icirc;", "\\^\\i{}"},       {"&iexcl;", "\\textexclamdown{}"},
    {"&igrave;", "\\`\\i{}"},     {"&iquest;", "\\textquestiondown{}"}, {"&iuml;", "\\\"\\i{}"},
    {"&lt;", "$<$"},              {"&middot;", "\\textperiodcentered{}"}, {"&nbsp;", "~"},
    {"&ntilde;", "\\~n"},         {"&oacute;", "\\'o"},          {"&ocirc;", "\\^o"},
    {"&ograve;", "\\`o"},         {"&ordf;", "\\textordfeminine{}"}, {"&ordm;", "\\textordmasculine{}"},
    {"&oslash;", "\\o{}"},        {"&otilde;", "\\~o"},          {"&ouml;", "\\\"o"},
    {"&para;", "\\P{}"},          {"&pound;", "\\textsterling{}"}, {"&quot;", "\""},
    {"&reg;", "\\textregistered{}"}, {"&sect;", "\\S{}"},        {"&shy;", "\\-"},
    {"&szlig;", "\\ss{}"},        {"&uacute;", "\\'u"},          {"&ucirc;", "\\^u"},
    {"&ugrave;", "\\`u"},         {"&uuml;", "\\\"u"},           {"&yacute;", "\\'y"},
    {"&yuml;", "\\\"y"},
};

// The replacement for one byte, or null for a byte that is copied as it stands. Bytes from 0x80 up
// take the default, so UTF-8 sequences stay whole. Replacements must not be escaped a second time:
// the one for a backslash itself holds a backslash and braces.
char const* mdLatexEscapeFor(uint8_t byte) {
  switch (byte) {
  case '#': return "\\#";
  case '$': return "\\$";
  case '%': return "\\%";
  case '&': return "\\&";
  case '<': return "$<$";
  case '>': return "$>$";
  case '\\': return "\\textbackslash{}";
  case '^': return "\\textasciicircum{}";
  case '_': return "\\_";
  case '{': return "\\{";
  case '|': return "$\\vert$";
  case '}': return "\\}";
  case '~': return "\\textasciitilde{}";
  default: return nullptr;
  }
}

// A link target inside \href: the characters that LaTeX would read are escaped or percent-encoded
// so that the target reaches the PDF unchanged and never ends or opens a group.
void mdLatexUrlEscape(buf* out, uint8_t const* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    uint8_t const byte = bytes[i];
    switch (byte) {
    // Escaped but not encoded, so that a target already holding "%20" keeps its meaning: "a%20b"
    // and "a b" both come out as "a\%20b".
    case '%': bufputs(out, "\\%"); break;
    case '#': bufputs(out, "\\#"); break;
    case '&': bufputs(out, "\\&"); break;
    case ' ': bufputs(out, "\\%20"); break;
    case '\\': bufputs(out, "\\%5C"); break;
    case '{': bufputs(out, "\\%7B"); break;
    case '}': bufputs(out, "\\%7D"); break;
    case '~': bufputs(out, "\\%7E"); break;
    case '^': bufputs(out, "\\%5E"); break;
    case '_': bufputs(out, "\\%5F"); break;
    case '$': bufputs(out, "\\%24"); break;
    default:
      // A control byte becomes its two hex digits: 0x0A gives hex[0] and hex[10], written as
      // "\%0A". The final 0 ends the string for bufputs. Bytes from 0x80 up are copied.
      if (byte < 0x20 || byte == 0x7F) {
        static char const hex[] = "0123456789ABCDEF";
        char encoded[5] = {'\\', '%', hex[byte >> 4], hex[byte & 15], 0};
        bufputs(out, encoded);
      } else {
        bufputc(out, static_cast<char>(byte));
      }
    }
  }
}

// An image path LaTeX can read as a file name and nothing else.
bool mdLatexSafeImagePath(buf const* link) {
  if (link == nullptr || link->size == 0 || link->data[0] == '|' || link->data[0] == '-') {
    return false;
  }
  for (size_t i = 0; i < link->size; ++i) {
    uint8_t const byte = link->data[i];
    // mdLatexImage copies the path unescaped, so a byte with a meaning to TeX refuses the whole
    // path; replacing it would name another file. Spaces are accepted.
    if (byte < 0x20 || byte == 0x7F || std::strchr("\\{}%#&$^~\"|`'", byte) != nullptr) {
      return false;
    }
  }
  buf const scheme{link->data, link->size, 0, 0, 0};
  for (size_t i = 0; i + 2 < scheme.size; ++i) {
    if (scheme.data[i] == ':' && scheme.data[i + 1] == '/' && scheme.data[i + 2] == '/') {
      return false;
    }
  }
  return true;
}

// Starts a block on a new line, except at the head of a buffer. A paragraph already ends in a
// newline, so this second one leaves the empty line that LaTeX reads as a paragraph break: "a\n"
// followed by "b" becomes "a\n\nb\n".
void mdLatexNewlineIfNeeded(buf* out) {
  if (out->size != 0) {
    bufputc(out, '\n');
  }
}

void mdLatexDocumentStart(buf* out, void*) { bufputs(out, kMdLatexPreamble); }

void mdLatexDocumentEnd(buf* out, void*) { bufputs(out, "\n\\end{document}\n"); }

void mdLatexCodeBlock(buf* out, buf* text, void*) {
  mdLatexNewlineIfNeeded(out);
  bufputs(out, "\\begin{verbatim}\n");
  if (text != nullptr) {
    bufput(out, text->data, text->size);
  }
  bufputs(out, "\\end{verbatim}\n");
}

void mdLatexQuote(buf* out, buf* text, void*) {
  mdLatexNewlineIfNeeded(out);
  bufputs(out, "\\begin{quote}\n");
  if (text != nullptr) {
    bufput(out, text->data, text->size);
  }
  bufputs(out, "\\end{quote}\n");
}

void mdLatexHeader(buf* out, buf* text, int level, void*) {
  static char const* const commands[] = {"\\chapter*{",      "\\section*{",   "\\subsection*{",
                                         "\\subsubsection*{", "\\paragraph*{", "\\subparagraph*{"};
  mdLatexNewlineIfNeeded(out);
  // Levels outside 1 to 6 are clamped, so the index stays within the six commands: 0 gives the
  // chapter, 3 gives commands[2], 9 gives commands[5]. The starred forms carry no number and no
  // entry in a table of contents.
  bufputs(out, commands[level < 1 ? 0 : (level > 6 ? 5 : level - 1)]);
  if (text != nullptr) {
    bufput(out, text->data, text->size);
  }
  bufputs(out, "}\n");
}

void mdLatexRule(buf* out, void*) {
  mdLatexNewlineIfNeeded(out);
  // No newline follows the command. The next block's mdLatexNewlineIfNeeded, or the newline that
  // opens mdLatexDocumentEnd, separates it from what comes after; text appended directly would be
  // read as part of the command's name.
  bufputs(out, "\\hrule");
}

void mdLatexList(buf* out, buf* text, int flags, void*) {
  mdLatexNewlineIfNeeded(out);
  // The other list flags make no difference here. A list's first number is not among the
  // arguments, so enumerate counts from its own start.
  bool const ordered = (flags & MKD_LIST_ORDERED) != 0;
  bufputs(out, ordered ? "\\begin{enumerate}\n" : "\\begin{itemize}\n");
  if (text != nullptr) {
    bufput(out, text->data, text->size);
  }
  bufputs(out, ordered ? "\\end{enumerate}\n" : "\\end{itemize}\n");
}

void mdLatexListItem(buf* out, buf* text, int, void*) {
  bufputs(out, "\\item ");
  if (text != nullptr) {
    size_t size = text->size;
    // Trailing newlines are dropped and exactly one is added below, so "a\n\n" becomes "\item
    // a\n". Left in, they would put a paragraph break between the items.
    while (size != 0 && text->data[size - 1] == '\n') {
      --size;
    }
    bufput(out, text->data, size);
  }
  bufputc(out, '\n');
}

void mdLatexParagraph(buf* out, buf* text, void*) {
  mdLatexNewlineIfNeeded(out);
  if (text != nullptr) {
    bufput(out, text->data, text->size);
  }
  bufputc(out, '\n');
}

// Declines before anything is appended: mdParseInline treats a 0 as "ordinary text" and does not
// take back what a callback has already written to the buffer.
int mdLatexAutolink(buf* out, buf* link, mkd_autolink kind, void*) {
  if (link == nullptr || link->size == 0) {
    return 0;
  }
  bufputs(out, "\\href{");
  if (kind == MKDA_IMPLICIT_EMAIL) {
    bufputs(out, "mailto:");
  }
  mdLatexUrlEscape(out, link->data, link->size);
  bufputs(out, "}{");
  if (kind == MKDA_EXPLICIT_EMAIL && link->size > 7) {
    latex_text_escape(out, link->data + 7, link->size - 7);
  } else {
    latex_text_escape(out, link->data, link->size);
  }
  bufputs(out, "}");
  return 1;
}

// The text is source bytes, not rendered output, so it is escaped here. mdCharCodespan passes null
// for a span holding nothing but blanks, which gives an empty group.
int mdLatexCodeSpan(buf* out, buf* text, void*) {
  bufputs(out, "\\texttt{");
  if (text != nullptr) {
    latex_text_escape(out, text->data, text->size);
  }
  bufputs(out, "}");
  return 1;
}

// The text has been through mdParseInline and is LaTeX already; escaping it again would print its
// commands. Empty text declines, which leaves the delimiters to be shown as typed. The other two
// emphasis callbacks work the same way.
int mdLatexDoubleEmphasis(buf* out, buf* text, char, void*) {
  if (text == nullptr || text->size == 0) {
    return 0;
  }
  bufputs(out, "\\textbf{");
  bufput(out, text->data, text->size);
  bufputs(out, "}");
  return 1;
}

int mdLatexEmphasis(buf* out, buf* text, char, void*) {
  if (text == nullptr || text->size == 0) {
    return 0;
  }
  bufputs(out, "\\emph{");
  bufput(out, text->data, text->size);
  bufputs(out, "}");
  return 1;
}

// The title and the alternative text are not used. When the path is refused, mdCharLink puts back
// the "!" it removed, and the construct is then read as ordinary text from its "[" on.
int mdLatexImage(buf* out, buf* link, buf*, buf*, void*) {
  if (!mdLatexSafeImagePath(link)) {
    return 0;
  }
  bufputs(out, "\\includegraphics{");
  bufput(out, link->data, link->size);
  bufputs(out, "}");
  return 1;
}

int mdLatexLineBreak(buf* out, void*) {
  bufputs(out, "\\\\");
  return 1;
}

// The target is raw and gets escaped; the content is rendered LaTeX and is copied. The title is
// dropped. A missing target or content leaves an empty group, so both arguments of the command are
// present in any case.
int mdLatexLink(buf* out, buf* link, buf*, buf* content, void*) {
  bufputs(out, "\\href{");
  if (link != nullptr) {
    mdLatexUrlEscape(out, link->data, link->size);
  }
  bufputs(out, "}{");
  if (content != nullptr) {
    bufput(out, content->data, content->size);
  }
  bufputs(out, "}");
  return 1;
}

// The tag, angle brackets included, is shown as its own source in typewriter type.
int mdLatexHtmlTag(buf* out, buf* tag, void* context) { return mdLatexCodeSpan(out, tag, context); }

int mdLatexTripleEmphasis(buf* out, buf* text, char, void*) {
  if (text == nullptr || text->size == 0) {
    return 0;
  }
  bufputs(out, "\\textbf{\\emph{");
  bufput(out, text->data, text->size);
  bufputs(out, "}}");
  return 1;
}

// Bisects the half-open range from low to high, which ends empty when the name is not in the
// table. The entity is the first argument of the comparison, so a negative result means that it
// sorts before the middle entry. Numeric entities are not listed and take the fallback: "&#233;"
// becomes "\texttt{\&\#233;}".
void mdLatexEntity(buf* out, buf* entity, void*) {
  size_t low = 0;
  size_t high = sizeof(kMdLatexEntities) / sizeof(kMdLatexEntities[0]);
  while (low < high) {
    size_t const middle = low + (high - low) / 2;
    int const compared = bufcmps(entity, kMdLatexEntities[middle].name);
    if (compared == 0) {
      bufputs(out, kMdLatexEntities[middle].latex);
      return;
    }
    if (compared < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  // Unknown: shown as typed, escaped so that its "&" and "#" cannot break the document.
  bufputs(out, "\\texttt{");
  latex_text_escape(out, entity->data, entity->size);
  bufputs(out, "}");
}

void mdLatexNormalText(buf* out, buf* text, void*) {
  if (text != nullptr) {
    latex_text_escape(out, text->data, text->size);
  }
}

// The three table callbacks are not set and stay null, as md_callbacks initialises them.
md_callbacks makeMdLatexCallbacks() {
  md_callbacks callbacks;
  callbacks.document_start = mdLatexDocumentStart;
  callbacks.document_end = mdLatexDocumentEnd;
  callbacks.code_block = mdLatexCodeBlock;
  callbacks.quote = mdLatexQuote;
  // HTML has no counterpart in LaTeX, so a block of it is shown as its source, like code.
  callbacks.html_block = mdLatexCodeBlock;
  callbacks.header = mdLatexHeader;
  callbacks.rule = mdLatexRule;
  callbacks.list = mdLatexList;
  callbacks.list_item = mdLatexListItem;
  callbacks.paragraph = mdLatexParagraph;
  callbacks.autolink = mdLatexAutolink;
  callbacks.code_span = mdLatexCodeSpan;
  callbacks.double_emphasis = mdLatexDoubleEmphasis;
  callbacks.emphasis = mdLatexEmphasis;
  callbacks.image = mdLatexImage;
  callbacks.line_break = mdLatexLineBreak;
  callbacks.link = mdLatexLink;
  callbacks.html_tag = mdLatexHtmlTag;
  callbacks.triple_emphasis = mdLatexTripleEmphasis;
  callbacks.entity = mdLatexEntity;
  callbacks.normal_text = mdLatexNormalText;
  // Compared in mdParseInline with the number of work buffers in use, not with a depth of
  // constructs: an emphasis holds one while its text is parsed, a link three.
  callbacks.max_nesting = 64;
  callbacks.emphasis_chars = "*_";
  callbacks.context = nullptr;
  return callbacks;
}

} // namespace

// Copies the stretches between special bytes in one piece each: "a_b" is appended as "a", "\_" and
// "b". A text ending in ordinary bytes leaves at the break, before the byte past the end would be
// read.
void latex_text_escape(buf* out, uint8_t const* bytes, size_t length) {
  size_t i = 0;
  while (i < length) {
    size_t const run = i;
    while (i < length && mdLatexEscapeFor(bytes[i]) == nullptr) {
      ++i;
    }
    bufput(out, bytes + run, i - run);
    if (i >= length) {
      break;
    }
    bufputs(out, mdLatexEscapeFor(bytes[i]));
    ++i;
  }
}

md_callbacks const& md_latex_callbacks() {
  // A local static is initialised once even when several threads arrive together, and being const
  // it can then be shared by all calls.
  static md_callbacks const callbacks = makeMdLatexCallbacks();
  return callbacks;
}

} // namespace md

hxc::String mkd2latex(hxc::String const& text) {
  std::shared_ptr<hxc::Data> bytes = text.utf8Data();
  size_t const count = bytes ? bytes->size() : 0;
  md::buf* input = md::bufnew(1024);
  md::buf* output = md::bufnew(64);
  // The extra byte makes the request at least one, even for an empty text.
  if (input == nullptr || output == nullptr || !md::bufgrow(input, count + 1)) {
    md::bufrelease(input);
    md::bufrelease(output);
    return hxc::String();
  }
  if (count != 0) {
    std::memcpy(input->data, bytes->ptr(), count);
  }
  // The bytes were copied in without bufput, so the size has to be set by hand before the parser
  // reads the buffer.
  input->size = count;
  md::markdown(output, input, &md::md_latex_callbacks());
  auto [result, ok] = hxc::String::stringFromBytesWithEncoding(output->data, output->size, hxc::Encoding::UTF8);
  md::bufrelease(input);
  md::bufrelease(output);
  // Output that cannot be turned into a string gives an empty one, the same answer as when memory
  // is short.
  return ok ? result : hxc::String();
}

} // namespace zd
