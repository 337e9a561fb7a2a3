// Fuzz target latex-log: the TeX log parser over a transcript's bytes (decoded as the typeset log
// decodes them, byte lengths kept), with snapshots asked for at some offsets and a second pass that
// resumes from a saved state, as the logs of live runs are read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/typeset/LatexLogParser.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::vector<uint8_t> lengths;
  hxc::String const text =
      zd::LatexLogParser::decodeLogBytes(reinterpret_cast<char const*>(data), size, &lengths);
  zd::LatexLogParser parser;
  parser.logText = text;
  parser.codepointByteLengths = lengths;
  parser.projectDirectory = hxc::String("/project");
  parser.state = std::make_shared<zd::LatexLogParserState>();
  parser.state->safeInit();
  // Snapshots asked for at a few byte offsets, as live runs ask for them.
  for (uint64_t offset : {1u, 40u, 300u}) {
    parser.snapshotRequests[offset] = offset;
  }
  parser.parse();
  for (auto const& [key, state] : parser.savedStates) {
    zd::LatexLogParser again;
    again.logText = text;
    again.codepointByteLengths = lengths;
    again.state = state->copy();
    again.parse();
    break;
  }
  return 0;
}
