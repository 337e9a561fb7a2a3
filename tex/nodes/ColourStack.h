// hxt::ColourStack: the drawing colours that the colour specials push and pop (the last one is
// the colour new rules, characters and words take) and the page background colour.
//
// A plain value owned by the box creator; used on the engine's run thread only, no lock.
//
// Binary form (part of the box creator's engine snapshot): the background-set flag (one byte),
// the background colour (hxc::Colour form), the number of colours (u64), then each colour from
// the bottom of the stack up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Colour.h"
#include "common/core/Serialise.h"
#include "common/core/String.h"

namespace hxc {
class Reader;
class Writer;
} // namespace hxc

namespace hxt {

class ColourStack : public hxc::BinarySerialisable {
public:
  // Empties the stack and clears the background flag (the stored background colour stays).
  void reset();

  void pushColour(hxc::Colour const& colour);
  // Removes the top colour. An empty stack is left alone with the line
  // "ColourStack::popColour: colourstack size is 0" on hxc::cerr: a document may pop more than
  // it pushed, which must not stop the run.
  void popColour();
  // The top colour; opaque black, with the same line on hxc::cerr as popColour's, when the
  // stack is empty.
  [[nodiscard]] hxc::Colour currentColour() const;
  // A number for the stack's colours as they are now: every change gives a number no stack of
  // the process had before, and a copy keeps it with the colours it copies. So equal stamps mean
  // equal colours, and a caller may keep what it worked out from currentColour while the stamp
  // stays. Background changes leave it as it is.
  [[nodiscard]] uint64_t stamp() const { return _stamp; }
  // Bottom first; for inspection.
  [[nodiscard]] std::vector<hxc::Colour> const& colours() const { return _colours; }

  // Stores the colour and sets the flag.
  void setBackground(hxc::Colour const& colour);
  // Clears the flag; the colour stays stored.
  void clearBackground();
  [[nodiscard]] bool backgroundClear() const { return !_backgroundSet; }
  [[nodiscard]] hxc::Colour const& backgroundColour() const { return _backgroundColour; }

  // Errors, each naming its field: "ColourStack::serialiseTo: unable to write backgroundSet
  // flag", "... unable to write background colour" (over the colour's error), "... unable to
  // write colour stack size", "... unable to write colour stack entry" (over the colour's error).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> serialiseTo(hxc::Writer& writer) const override;
  // Reads the form above. All or nothing: on failure the stack keeps its earlier state. The
  // count is not trusted: colours are appended as they arrive, so a damaged count fails when
  // the input runs out. Errors as for writing, with "ColourStack::initWithReader: unable to
  // read ...".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithReader(hxc::Reader& reader) override;

  [[nodiscard]] bool operator==(ColourStack const& other) const;

  // The colour of a name of the process-wide named-colour table ("black", "white", "gray" and
  // the dvips names), looked up in lower case: true with colour filled in when found, false
  // with colour untouched otherwise. The table is built on the first call in the process,
  // under a one-time guard, and only read afterwards, so any thread may call this.
  [[nodiscard]] static bool interpretNamedColourConstant(hxc::String const& name, hxc::Colour& colour);

private:
  // A fresh stamp for the colours as they now are.
  void _changed();

  std::vector<hxc::Colour> _colours;
  hxc::Colour _backgroundColour;
  bool _backgroundSet = false;
  // 0: the empty stack as constructed (no change has ever taken that number).
  uint64_t _stamp = 0;
};

// Enters the 65 dvips colour names (lower case), each the opaque colour of its CMYK values.
void addDviPsNames(std::map<hxc::String, hxc::Colour>& table);

} // namespace hxt
