// Fuzz target vf: a virtual font as the output reads it: the preamble, the font definitions and
// every character's packet translated into its drawing steps.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/core/Data.h"
#include "tex/fonts/VFFile.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  hxc::DataReader reader;
  (void)reader.initWithData(std::make_shared<hxc::Data>(data, size));
  auto file = std::make_shared<hxt::VFFile>();
  if (!file->initWithReader(reader)) {
    return 0;
  }
  for (auto const& [number, details] : file->fonts()) {
    (void)file->fontDetails(number);
  }
  for (auto const& [code, packet] : file->packets()) {
    (void)file->commandsForCharacterIndex(code);
  }
  (void)file->fontDetails(0xffffffffu);
  return 0;
}
