// hxt::PGFPicture: recording, replay, the balance check and the binary form.
#include "tex/pgf/PGFPicture.h"

#include "common/core/Reader.h"
#include "common/core/Writer.h"
#include "tex/nodes/NodeFieldIO.h"

namespace hxt {

void PGFPicture::addCommand(PGFPictureCommand const& command) { _commands.push_back(command); }

void PGFPicture::executeOnOutput(PGFPictureOutput& output) const {
  for (auto const& command : _commands) {
    command.execute(output);
  }
}

// Each kind of opening command raises its own counter and the matching closing command lowers it,
// so the picture balances only if all three end at zero. Two saves and one restore leave states at
// 1 and the result is true; an empty picture gives false. The counters are kept apart so that a
// surplus in one pair cannot cancel a shortage in another.
bool PGFPicture::pictureInconsistent() const {
  // Signed 64-bit counters: a picture cannot hold enough commands to overflow them.
  std::int64_t pictures = 0;
  std::int64_t states = 0;
  std::int64_t groups = 0;
  for (auto const& command : _commands) {
    switch (command.kind) {
    case PGFPictureCommandKind::BeginPicture:
      ++pictures;
      break;
    case PGFPictureCommandKind::EndPicture:
      --pictures;
      break;
    case PGFPictureCommandKind::SaveState:
      ++states;
      break;
    case PGFPictureCommandKind::RestoreState:
      --states;
      break;
    case PGFPictureCommandKind::BeginTransparency:
      ++groups;
      break;
    case PGFPictureCommandKind::EndTransparency:
      --groups;
      break;
    // An embedded node needs no count here: PGFPictureCommand::execute issues its save and its
    // restore together.
    default:
      break;
    }
  }
  return pictures != 0 || states != 0 || groups != 0;
}

std::shared_ptr<hxc::BaseError<>> PGFPicture::serialiseTo(hxc::Writer& writer) const {
  // The count goes first because the commands carry no end mark; initWithReader relies on it to
  // know when to stop.
  if (auto error = nodeio::writePlain(static_cast<std::uint64_t>(_commands.size()), writer,
                                      "PGFPicture::serialiseTo: failed to serialise command stack size")) {
    return error;
  }
  for (auto const& command : _commands) {
    if (auto error = nodeio::writeChained(command, writer,
                                          "PGFPicture::serialiseTo: failed to serialise command")) {
      return error;
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> PGFPicture::initWithReader(hxc::Reader& reader) {
  // Emptied before the count is read, so a failure there leaves an empty picture, not the earlier
  // commands.
  _commands.clear();
  std::uint64_t count = 0;
  if (auto error = nodeio::readPlain(count, reader,
                                     "PGFPicture::initWithReader: failed to read command values size")) {
    return error;
  }
  // Nothing is reserved from the count: a count larger than the input fails when bytes run out.
  for (std::uint64_t index = 0; index < count; ++index) {
    // A fresh command for each round, so nothing carries over from the one before.
    PGFPictureCommand command;
    if (auto error = nodeio::readChained(command, reader,
                                         "PGFPicture::initWithReader: failed to read command")) {
      return error;
    }
    _commands.push_back(std::move(command));
  }
  return nullptr;
}

} // namespace hxt
