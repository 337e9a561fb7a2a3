// A deterministic plain TeX book of about forty pages, written the way plain TeX users write
// one: a contents page read from "<job>.toc", which the chapters and sections write with \write
// as their pages are shipped (so a second run has the contents of the first), chapters that
// start on new pages with a mark for the running head, numbered sections, and paragraphs of
// varied words with italic and bold phrases, a little mathematics and footnotes. Shared by the
// page comparison with pdftex and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hxt::test {

// Writes a whole plain TeX document as one string, drawing its words, sentence lengths, styles,
// punctuation and footnotes from a small pseudo-random generator. The public entry builds a fresh
// generator and makes one pass: a preamble with the macros, then chapters, sections and
// paragraphs, then \bye. Paragraphs are built from sentences and sentences from words, and these
// steps share one generator state. Each draw moves that state, so adding, removing or reordering a
// draw changes the text that follows it. The footnote counter is shared in the same way and runs
// on through the whole book.
class GeneratedDocument {
public:
  struct Shape {
    int chapters = 8;
    int sectionsPerChapter = 5;
    int paragraphsPerSection = 8;
    // \tracingpages and \tracingoutput on (the transcript then shows every page break and box).
    bool tracing = false;
    // Seeds 0 and 1 give the same book, because the constructor turns 0 into 1.
    uint32_t seed = 20261214;
  };

  // Each call has its own generator, so the word sequence and the footnote numbers start afresh
  // and earlier calls have no influence.
  [[nodiscard]] static std::string text(Shape const& shape) {
    GeneratedDocument generator(shape.seed);
    return generator._generate(shape);
  }

private:
  // A zero state would stay zero through every shift and xor, and each draw would then pick entry
  // 0, so zero is replaced.
  explicit GeneratedDocument(uint32_t seed) : _state(seed == 0 ? 1 : seed) {}

  // One xorshift step on 32 bits. The unsigned type matters: bits shifted out on the left are
  // dropped and the right shifts bring in zeros. A nonzero state never becomes zero.
  uint32_t _next() {
    _state ^= _state << 13;
    _state ^= _state >> 17;
    _state ^= _state << 5;
    return _state;
  }
  // The result lies in 0 to bound - 1, so a draw of 47 with bound 40 gives 7. The bound must not
  // be zero.
  uint32_t _below(uint32_t bound) { return _next() % bound; }

  // Callers capitalise the first character by arithmetic and put the word into TeX source
  // unescaped, so entries must start with a lowercase ASCII letter and hold no TeX special
  // characters.
  std::string _word() {
    // Words of every length, long ones among them so that paragraphs hyphenate.
    // clang-format off
    static char const* const kWords[] = {
        "a", "an", "as", "at", "be", "by", "do", "if", "in", "is", "it", "of", "on", "or", "to",
        "we", "and", "are", "but", "can", "for", "has", "its", "may", "not", "one", "the", "two",
        "was", "who", "also", "area", "both", "each", "even", "from", "have", "into", "just",
        "kind", "last", "line", "long", "made", "more", "most", "much", "only", "over", "page",
        "part", "same", "some", "such", "than", "that", "them", "then", "they", "this", "time",
        "very", "what", "when", "will", "with", "word", "work", "about", "after", "again",
        "along", "among", "begin", "being", "below", "break", "built", "could", "every",
        "first", "found", "given", "glyph", "great", "might", "never", "often", "other",
        "place", "point", "quite", "right", "since", "small", "space", "still", "table",
        "their", "there", "these", "those", "three", "under", "until", "where", "which",
        "while", "whole", "would", "writer", "always", "around", "before", "better", "change",
        "column", "common", "enough", "figure", "height", "little", "margin", "number",
        "others", "people", "period", "reader", "second", "should", "simple", "spaces",
        "system", "though", "within", "without", "another", "balance", "because", "between",
        "chapter", "complex", "control", "craftsman", "details", "example", "general",
        "however", "letters", "machine", "measure", "modern", "natural", "nothing", "printed",
        "problem", "process", "quality", "section", "several", "through", "typeset", "whether",
        "actually", "alphabet", "although", "approach", "argument", "assembly", "beautiful",
        "becoming", "business", "carefully", "complete", "consider", "continue", "document",
        "ordinary", "language", "material", "minimize", "original", "paragraph", "possible",
        "practice", "printing", "question", "remember", "sequence", "something", "standard",
        "together", "absolutely", "appearance", "background", "comparison", "considered",
        "connection", "especially", "experience", "hyphenation", "impossible", "individual",
        "interesting", "manuscript", "particular", "proportion", "punctuation", "relatively",
        "systematic", "typesetting", "typography", "uniformity", "unfortunately",
        "accomplished", "calculations", "circumstances", "compositor", "concentration",
        "conventional", "demonstration", "environment", "illustration", "independently",
        "international", "justification", "mathematical", "nevertheless", "professional",
        "quantitative", "representation", "responsibility", "satisfactory", "significantly",
        "simultaneously", "straightforward", "understanding"};
    // clang-format on
    constexpr uint32_t kCount = sizeof kWords / sizeof kWords[0];
    return kWords[_below(kCount)];
  }

  std::string _sentence() {
    std::string text;
    // Between 6 and 21 words.
    uint32_t const length = 6 + _below(16);
    for (uint32_t k = 0; k < length; ++k) {
      std::string word = _word();
      if (k == 0) {
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
      } else {
        text += ' ';
      }
      // Drawn for the first word too, though the k > 0 tests below then leave that word plain.
      // Values 0, 1 and 2 out of 40 select italic, bold and a formula after the word.
      uint32_t const style = _below(40);
      if (style == 0 && k > 0) {
        text += "{\\it " + word + "\\/}";
      } else if (style == 1 && k > 0) {
        text += "{\\bf " + word + "}";
      } else if (style == 2 && k > 0) {
        static char const* const kFormulas[] = {"$x^2+y^2=z^2$", "$a_{n+1}\\le 2a_n$",
                                                "$\\sum_{k=1}^n k$", "$f(x)=\\sqrt{x}$",
                                                "$\\alpha+\\beta$"};
        text += word + " " + kFormulas[_below(5)];
      } else {
        text += word;
      }
      // The length test comes first, so the last word makes no comma draw and a comma never meets
      // the closing mark.
      if (k + 1 < length && _below(9) == 0) {
        text += ',';
      }
    }
    // Half of the eight entries are full stops, which makes them the commonest ending.
    static char const* const kEnds[] = {".", ".", ".", ".", "?", "!", ";", ":"};
    text += kEnds[_below(8)];
    return text;
  }

  std::string _paragraph() {
    std::string text;
    // Between 2 and 7 sentences.
    uint32_t const sentences = 2 + _below(6);
    for (uint32_t k = 0; k < sentences; ++k) {
      if (k > 0) {
        // Sentences 3 and 6, counted from 0, start a new source line. TeX reads a single line end
        // as a space, so the paragraph goes on.
        text += (k % 3 == 0) ? "\n" : " ";
      }
      text += _sentence();
      if (_below(25) == 0) {
        ++_notes;
        // The note's text comes from the sentence step, which adds no footnotes itself, so notes
        // never nest. The first note is marked $^{1}$.
        text += "\\footnote{$^{" + std::to_string(_notes) + "}$}{" + _sentence() + "}";
      }
    }
    return text + "\n\n";
  }

  // Three bare words without styles or punctuation, since the macros pass a title through \edef,
  // \mark and \write, where it gets expanded.
  static std::string _title(GeneratedDocument& self) {
    std::string title = self._word();
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title + " " + self._word() + " " + self._word();
  }

  std::string _generate(Shape const& shape) {
    std::string text =
        "% A generated book: contents from \\jobname.toc (written by the previous run),\n"
        "% chapters, sections, footnotes and running heads.\n";
    // These lines make no draws, so the words are the same with tracing on or off.
    if (shape.tracing) {
      text += "\\tracingpages=1 \\tracingoutput=1 \\tracingonline=0\n"
              "\\showboxbreadth=10000 \\showboxdepth=10000\n";
    }
    // The old contents file must be read before \openout, which empties it; \ifeof1 skips the
    // reading when there is none. In \chapter and \section, \edef fixes the numbers at once, while
    // \noexpand keeps \folio unexpanded until the page is shipped, when the page number is known.
    // The \mark follows \supereject so that it lands on the chapter's own page.
    text +=
        "\\font\\chapfont=cmbx12\n"
        "\\newwrite\\toc \\newcount\\chapno \\newcount\\secno\n"
        "\\headline={\\ifnum\\pageno>1 \\tenit\\firstmark\\hfil\\tenrm\\folio\\else\\hfil\\fi}\n"
        "\\footline={\\hfil}\n"
        "\\def\\tocline#1#2#3{\\line{\\hskip#1em #2\\leaders\\hbox to 1em{\\hss.\\hss}\\hfill\\ "
        "#3}}\n"
        "\\def\\chapter#1{\\par\\vfill\\supereject\n"
        "  \\global\\advance\\chapno by 1 \\global\\secno=0\n"
        "  \\mark{\\the\\chapno. #1}%\n"
        "  \\edef\\next{\\write\\toc{\\string\\tocline{0}{\\the\\chapno. "
        "#1}{\\noexpand\\folio}}}\\next\n"
        "  \\noindent{\\chapfont \\the\\chapno. #1}\\par\\nobreak\\bigskip}\n"
        "\\def\\section#1{\\par\\medskip \\global\\advance\\secno by 1\n"
        "  \\edef\\next{\\write\\toc{\\string\\tocline{2}{\\the\\chapno.\\the\\secno\\space "
        "#1}{\\noexpand\\folio}}}\\next\n"
        "  \\noindent{\\bf \\the\\chapno.\\the\\secno\\quad #1}\\par\\nobreak\\smallskip}\n"
        "\\centerline{\\chapfont Contents}\\bigskip\n"
        "\\openin1=\\jobname.toc\n"
        "\\ifeof1 \\else \\closein1 \\input \\jobname.toc \\fi\n"
        "\\immediate\\openout\\toc=\\jobname.toc\n\n";
    // Each chapter has one paragraph before its sections. The default shape gives 8 * (1 + 5 * 8)
    // = 328 paragraphs; with no chapters, only the contents part and \bye remain.
    for (int chapter = 0; chapter < shape.chapters; ++chapter) {
      text += "\\chapter{" + _title(*this) + "}\n" + _paragraph();
      for (int section = 0; section < shape.sectionsPerChapter; ++section) {
        text += "\\section{" + _title(*this) + "}\n";
        for (int paragraph = 0; paragraph < shape.paragraphsPerSection; ++paragraph) {
          text += _paragraph();
        }
      }
    }
    text += "\\bye\n";
    return text;
  }

  uint32_t _state;
  int _notes = 0;
};

} // namespace hxt::test
