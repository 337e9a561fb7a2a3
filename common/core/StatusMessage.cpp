// hxc::StatusMessage: a one-line status shown to the user with a coloured indicator.
#include "common/core/StatusMessage.h"

#include <utility>

namespace hxc {

void StatusMessage::safeInit(Severity severity, String text) {
  _severity = severity;
  _message = std::move(text);
}

} // namespace hxc
