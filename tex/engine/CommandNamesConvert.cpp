// The names of the host's expandable (convert) commands for print_cmd_chr, asked of the command
// objects the engine numbered at assembly.
//
// Runs on the run thread.
#include "tex/host/ExpandingCommand.h"
#include "tex/host/HXTexCore.h"

namespace hxt {

bool HXTexCore::convertCommandName(int32_t code, hxc::String& name) {
  std::shared_ptr<ExpandingCommand> const command = expandingCommandForCode(code);
  if (!command) {
    return false;
  }
  name = command->commandName();
  return true;
}

} // namespace hxt
