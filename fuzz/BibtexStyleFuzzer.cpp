// Fuzz target bibtex-style: a BibTeX style read and run by the engine's BibTeX over a small fixed
// database (names, cross references, macros, a preamble) with every entry cited: the reader of
// style commands and function definitions, the execution machine and the built-ins.
//
// A style can loop for ever where bibtex loops for ever too (a while$ whose condition stays
// true and makes no string), which a fuzzer would only report as a hang: each while$ of the input
// runs its body at most once here (the condition, then the body when it holds), with the same
// stack effect, so loop bodies are still read and run.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/BibtexFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"

namespace {

constexpr char kStyleFuzzDatabase[] =
    "@preamble{\"\\newcommand{\\x}{x}\"}\n"
    "@string{jan = \"January\"}\n"
    "@article{knuth, author = {Donald E. Knuth and {\\'E}mile van der Berg, Jr. and others},\n"
    "  title = {The {\\TeX}book: {A} Guide}, journal = {J}, year = 1984, month = jan, pages = {1--10}}\n"
    "@inproceedings{part, crossref = {whole}, author = {de la Cruz, Ana}, title = {Part}, pages = 3}\n"
    "@proceedings{whole, editor = {E. Ditor}, title = {Whole}, year = {1990}, note = \"caf\\'e \" # jan}\n"
    "@misc{other, key = {k}, howpublished = {\\url{x}}}\n";

// The input with each while$ (its name is read without regard to case) made to run its body at
// most once: the condition runs through if$, then the body through if$ when it gave a positive
// integer.
std::string styleFuzzBoundedLoops(std::string_view input) {
  constexpr std::string_view kWhile = "while$";
  constexpr std::string_view kOnce = "swap$ #1 swap$ 'skip$ if$ swap$ 'skip$ if$";
  std::string lower(input);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = lower.find(kWhile); at != std::string::npos; at = lower.find(kWhile, from)) {
    out.append(input.substr(from, at - from));
    out.append(kOnce);
    from = at + kWhile.size();
  }
  out.append(input.substr(from));
  return out;
}

std::shared_ptr<hxt::Bibtex> styleFuzzProcessor() {
  static std::shared_ptr<hxt::Bibtex> const processor = [] {
    zendri::fuzz::scratchFile("d.bib", kStyleFuzzDatabase);
    zendri::fuzz::scratchFile("j.aux", "\\citation{*}\n\\bibdata{d}\n\\bibstyle{s}\n");
    return zendri::fuzz::bibtexOverScratchFolder();
  }();
  return processor;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  auto const processor = styleFuzzProcessor();
  zendri::fuzz::scratchFile("s.bst", styleFuzzBoundedLoops(std::string_view(reinterpret_cast<char const*>(data), size)));
  auto job = std::make_shared<hxt::BibtexJob>();
  if (!job->safeInit(hxc::String((zendri::fuzz::scratchFolder() / "j").string()), false, true)) {
    (void)processor->execute(job);
  }
  return 0;
}
