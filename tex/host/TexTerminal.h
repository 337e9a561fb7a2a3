// hxt::TexTerminal: the terminal of a run that has one (the hxt-tex tool at an interactive
// terminal): what TeX shows on the terminal is written to it, and the error dialogue, the "*"
// prompt and the file-name prompts read their lines from it. A run without a terminal (the
// application's) has none, and every request for a terminal line ends that run as TeX does at
// the end of its terminal input.
//
// Threads: used by the run thread of the core it is given to only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace hxt {

class TexTerminal {
public:
  virtual ~TexTerminal() = default;
  // Bytes shown on the terminal (UTF-8 in the Unicode engine, the engine's bytes otherwise).
  virtual void write(char const* bytes, std::size_t count) = 0;
  // Shows what was written so far (before a prompt waits for a line).
  virtual void flush() = 0;
  // The next line typed, without its line end; false at the end of the terminal's input.
  [[nodiscard]] virtual bool readLine(std::string& line) = 0;
};

// The process's standard output and standard input.
class StandardStreamsTerminal final : public TexTerminal {
public:
  void write(char const* bytes, std::size_t count) override;
  void flush() override;
  [[nodiscard]] bool readLine(std::string& line) override;
};

} // namespace hxt
