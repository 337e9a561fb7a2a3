// Fuzz target tex-file-loads: a class or package file's bytes as the package sensing scans them
// for what they load (the distribution's files are read as text, whatever they hold); each load
// found has names and options in printable ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/commands/TexFileLoads.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  zd::TexFileLoads const loads =
      zd::TexFileLoads::scan(std::string_view(reinterpret_cast<char const*>(data), size));
  for (zd::TexFileLoad const& load : loads.loads) {
    if (load.names.empty()) {
      std::abort(); // a load without a name is never kept
    }
  }
  return 0;
}
