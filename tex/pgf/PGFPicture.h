// hxt::PGFPicture: a PGF picture as the list of drawing commands the interpreter recorded,
// replayed in order on any picture output (screen, PDF, the frozen text-selection record).
//
// Held by shared pointer by the interpreter, the picture node and snapshots. Built on the
// engine's run thread and not changed once the interpreter closes it; replaying only reads it,
// so one picture may be replayed by several drawing threads at once. No locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "tex/pgf/PGFPictureCommand.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class PGFPictureOutput;

// Binary form: the command count (u64), then each command.
class PGFPicture {
public:
  PGFPicture() = default;

  // Appends a copy.
  void addCommand(PGFPictureCommand const& command);
  [[nodiscard]] std::vector<PGFPictureCommand> const& commands() const { return _commands; }

  // Replays every command in order.
  void executeOnOutput(PGFPictureOutput& output) const;
  // Whether begin/end picture, save/restore state or begin/end transparency commands fail to
  // balance in number (their order does not count). The box creator refuses such a picture and
  // node contexts do not draw one.
  [[nodiscard]] bool pictureInconsistent() const;

  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const;
  // Replaces the commands with those read; each is read into a default-made command, and on
  // failure the commands read whole before it stay.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader);

private:
  std::vector<PGFPictureCommand> _commands;
};

} // namespace hxt
