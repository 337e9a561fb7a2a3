// Fuzz target tfm: a TeX font metric file as the engine loads it: the header, parameters and
// character table, every character's metrics and lig/kern program scaled to a few sizes, and the
// check that no ligature program loops.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/core/Data.h"
#include "tex/fonts/TFMFile.h"
#include "tex/fonts/TFMLigatureLoopCheck.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  hxc::DataReader reader;
  (void)reader.initWithData(std::make_shared<hxc::Data>(data, size));
  auto file = std::make_shared<hxt::TFMFile>();
  if (!file->initWithReader(reader)) {
    return 0;
  }
  for (uint64_t n = 0; n <= file->numberOfParameters() + 1; ++n) {
    (void)file->parameterAtIndex(n);
  }
  for (int64_t const size : {int64_t{-1000}, int64_t{0}, int64_t{655360}, file->designSize(), int64_t{1} << 30}) {
    (void)file->effectiveFontSize(size);
    for (uint32_t code = file->firstCharacter(); code <= file->lastCharacter() && code < 65536; ++code) {
      (void)file->getCharacterMetrics(code, size);
    }
  }
  (void)hxt::ligatureProgramsTerminate(*file);
  return 0;
}
