// Fuzz target text-diff: the text diff engine the collaboration client makes commits with, over
// two texts (the input cut at its first NUL byte): the diff must spell both texts back, with and
// without the line-by-line pass, and still does after each clean-up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collab/DiffEngine.h"
#include "fuzz/FuzzSupport.h"

namespace {

void textDiffFuzzCheck(zdc::DiffList const& diffs, std::u32string const& one, std::u32string const& two) {
  if (zdc::DiffEngine::text1(diffs) != one || zdc::DiffEngine::text2(diffs) != two) {
    std::abort(); // the diff does not spell the texts it was made of
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  auto const texts = zendri::fuzz::parts(data, size, std::string_view("\0", 1), 2);
  std::string_view const second = texts.size() > 1 ? texts[1] : std::string_view();
  std::u32string const one = zdc::DiffEngine::codepoints(
      zendri::fuzz::text(reinterpret_cast<uint8_t const*>(texts[0].data()), texts[0].size()));
  std::u32string const two = zdc::DiffEngine::codepoints(
      zendri::fuzz::text(reinterpret_cast<uint8_t const*>(second.data()), second.size()));
  zdc::DiffEngine engine;
  engine.timeout = 0.5f;
  for (bool const lines : {true, false}) {
    zdc::DiffList diffs = engine.diff(one, two, lines);
    textDiffFuzzCheck(diffs, one, two);
    zdc::DiffEngine::cleanupSemantic(diffs);
    textDiffFuzzCheck(diffs, one, two);
    zdc::DiffEngine::cleanupSemanticLossless(diffs);
    textDiffFuzzCheck(diffs, one, two);
    zdc::DiffEngine::cleanupMerge(diffs);
    textDiffFuzzCheck(diffs, one, two);
  }
  return 0;
}
