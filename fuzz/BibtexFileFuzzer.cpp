// Fuzz target bibtex-file: a BibTeX database read by both of its readers: the editor's (entries,
// fields and their ranges, strict and tolerant) and the engine's BibTeX, which reads it for a
// job citing every entry under a small style that formats the names, purifies the titles and
// sorts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/parser/BibtexFileReader.h"
#include "fuzz/BibtexFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "tex/bibtex/Bibtex.h"
#include "tex/bibtex/BibtexJob.h"

namespace {

// crossref is a field of every style already: naming it in ENTRY is an error that skips the
// rest of the style, READ and all.
constexpr char kBibFuzzStyle[] =
    "ENTRY { author editor title year } {} { label }\n"
    "FUNCTION {names} { author empty$ { editor } { author } if$ }\n"
    "FUNCTION {presort} { names #1 \"{vv~}{ll}{, jj}{, f.}\" format.name$ purify$\n"
    "  \" \" * title purify$ * #1 entry.max$ substring$ 'sort.key$ := }\n"
    "FUNCTION {show} { cite$ write$ newline$\n"
    "  names num.names$ int.to.str$ write$ newline$\n"
    "  title \"t\" change.case$ write$ newline$ year text.length$ int.to.str$ write$ newline$ }\n"
    "READ\n"
    "ITERATE {presort}\n"
    "SORT\n"
    "ITERATE {show}\n";

std::shared_ptr<hxt::Bibtex> bibFuzzProcessor() {
  static std::shared_ptr<hxt::Bibtex> const processor = [] {
    zendri::fuzz::scratchFile("s.bst", kBibFuzzStyle);
    zendri::fuzz::scratchFile("j.aux", "\\citation{*}\n\\bibdata{f}\n\\bibstyle{s}\n");
    return zendri::fuzz::bibtexOverScratchFolder();
  }();
  return processor;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  hxc::String const text = zendri::fuzz::text(data, size);
  for (auto const mode : {zdb::Parser::ModeTolerant, zdb::Parser::ModeStrict}) {
    std::vector<zdb::ParserReturn<zdb::ParserEntry>> entries;
    zdb::Parser parser(text, hxc::Range(0, text.length()), mode);
    (void)parser.bibtexEntries(entries);
  }
  auto const processor = bibFuzzProcessor();
  zendri::fuzz::scratchFile("f.bib", std::string_view(reinterpret_cast<char const*>(data), size));
  auto job = std::make_shared<hxt::BibtexJob>();
  if (!job->safeInit(hxc::String((zendri::fuzz::scratchFolder() / "j").string()), false, true)) {
    (void)processor->execute(job);
  }
  return 0;
}
