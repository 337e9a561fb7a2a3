// hxc::StatusMessage: a one-line status shown to the user with a coloured indicator.
//
// Ownership: held by a shared pointer (null means no message); immutable after safeInit, so
// it may be read on any thread.
#pragma once

#include <cstdint>

#include "common/core/String.h"

namespace hxc {

class StatusMessage {
public:
  // How the status view shows the message: grey, green, amber, red.
  enum class Severity : int32_t { Neutral = 0, Good = 1, Warning = 2, Error = 3 };

  // Stores the severity and the text; cannot fail.
  void safeInit(Severity severity, String text);

  [[nodiscard]] Severity severity() const { return _severity; }
  [[nodiscard]] String const& text() const { return _message; }

private:
  Severity _severity = Severity::Neutral;
  String _message;
};

} // namespace hxc
