// hxt::StandardStreamsTerminal: a run's terminal over the process's standard streams.
#include "tex/host/TexTerminal.h"

namespace hxt {

void StandardStreamsTerminal::write(char const* bytes, std::size_t count) {
  (void)std::fwrite(bytes, 1, count, stdout);
}

void StandardStreamsTerminal::flush() {
  (void)std::fflush(stdout);
}

bool StandardStreamsTerminal::readLine(std::string& line) {
  line.clear();
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') {
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  // A line ended by CR LF loses both bytes.
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  // True for a blank line, whose newline was read, and for a last line without one; false only
  // when no byte could be read.
  return any;
}

} // namespace hxt
