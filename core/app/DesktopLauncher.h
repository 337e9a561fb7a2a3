// zd::DesktopLauncher: hands files and links to the desktop's own programs, xdg-email (a new
// message with an attachment) and xdg-open (a link in the browser or mail program).
//
// The program is looked up in the folders of PATH and started with its arguments as given,
// never through a shell, so no file name or link can become a command. The launcher waits a
// little for the program to answer (xdg-email and xdg-open normally hand over and end at once);
// one still running after the wait is taken as launched and left to finish on its own.
//
// Stateless; any thread (a call blocks its thread for the wait at most).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace zd {

class DesktopLauncher {
public:
  // xdg-utils' exit status when a tool the program needs (the mail program) is missing.
  static constexpr int32_t kStatusToolMissing = 3;

  // The executable of that name in the first folder of PATH holding one; empty when none does.
  [[nodiscard]] static hxc::String executableInPath(hxc::String const& name);

  // Starts the program (looked up in PATH) with the arguments. The error when it is not found or
  // cannot start; otherwise its exit status when it ended within the wait, nothing when it runs on.
  [[nodiscard]] static std::pair<std::optional<int32_t>, std::shared_ptr<hxc::BaseError<>>> run(
      hxc::String const& program, std::vector<hxc::String> const& arguments,
      std::chrono::milliseconds wait = std::chrono::milliseconds(10000));

  // Whether a link may go to the desktop: http, https or mailto with something after the scheme.
  [[nodiscard]] static bool isOpenableLink(hxc::String const& url);
  // Opens the link through xdg-open; links of other schemes are refused.
  [[nodiscard]] static std::shared_ptr<hxc::BaseError<>> openLink(hxc::String const& url);
};

} // namespace zd
