// hxt::BoxCreatorLogSink: where the box creator's internal errors go, one line of the run's TeX
// log each. The engine implements it.
//
// Called on the engine's run thread only, from inside box creator operations; an implementation
// must not call back into the box creator.
#pragma once

namespace hxc {
class String;
} // namespace hxc

namespace hxt {

class BoxCreatorLogSink {
public:
  virtual ~BoxCreatorLogSink() = default;

  // Writes the line (it has no line end) into the TeX log.
  virtual void writeTexLogLine(hxc::String const& line) = 0;
};

} // namespace hxt
