// hxt::ExpandingCommand: an extension primitive of the engine that expands like \jobname: it
// reads a fixed number of braced, fully expanded arguments and expands to the text it answers.
//
// Ownership: held by the engine core through shared pointers, registered under commandName.
// Threads: called on the engine's run thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/String.h"

namespace hxt {

class ExpandingCommand {
public:
  virtual ~ExpandingCommand() = default;

  // The primitive's name without the backslash.
  [[nodiscard]] virtual hxc::String commandName() = 0;
  [[nodiscard]] virtual int32_t numberOfArguments() = 0;
  // One string per argument, in order; the answer is inserted as characters of category 12
  // (spaces of category 10).
  [[nodiscard]] virtual hxc::String execute(std::vector<hxc::String> const& arguments) = 0;
};

} // namespace hxt
