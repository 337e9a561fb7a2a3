// hxt::VFFile, one virtual font read into its font definitions and, per character, the DVI packet
// translated into a list of simple commands (hxt::VFCommand) that the typeset font manager
// replays into a box of nodes.
//
// Filled once by initWithReader, then only read: shared by shared pointer and readable from any
// thread.
//
// The translation keeps DVI's meaning within the command kinds a replay knows:
//  1. push and pop save and restore the position (a replayed push opens a zero-width box) and
//     the registers w, x, y and z (restored here, since the commands carry resolved distances);
//     a pop without its push is dropped.
//  2. put_char and put_rule draw without moving: they become push, the command, pop.
//  3. A rule is drawn only when both its sides are positive; set_rule then still moves right by
//     its width.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hxc {
class Reader;
}

namespace hxt {

// A font a virtual font refers to.
struct VFFontDetails {
  std::string name; // without its area
  double scale = 0; // the font's size as a multiple of the virtual font's size
};

// One replayable step of a packet. Distances are multiples of the virtual font's size written
// with six decimals ("0.500000"); character codes and font numbers are decimal integers.
struct VFCommand {
  enum Kind : uint32_t {
    MoveRight = 1,  // [distance]
    MoveDown = 2,   // [distance]
    Push = 5,       // []
    Pop = 6,        // []
    Character = 7,  // [code]
    Rule = 8,       // [width, height]
    SelectFont = 9, // [font number]
  };

  uint32_t kind = 0;
  std::vector<std::string> arguments;

  bool operator==(VFCommand const&) const = default;
};

class VFFile {
public:
  // False only for a file that is not a virtual font (preamble bytes other than 247 202) or that
  // declares a design size of 0. A file cut short keeps everything read up to its end.
  [[nodiscard]] bool initWithReader(hxc::Reader& reader);

  // The definition of that font number; an empty name and scale 0 when there is none.
  VFFontDetails fontDetails(uint32_t fontNumber) const;
  // The character's translated packet; empty when it has none.
  std::vector<VFCommand> commandsForCharacterIndex(uint32_t code) const;
  // In points.
  double designSize() const { return _designSize; }

  std::map<uint32_t, VFFontDetails> const& fonts() const { return _fonts; }
  std::map<uint32_t, std::vector<VFCommand>> const& packets() const { return _packets; }

private:
  std::map<uint32_t, VFFontDetails> _fonts;
  std::map<uint32_t, std::vector<VFCommand>> _packets;
  double _designSize = 0;
};

} // namespace hxt
