// hxt::VFFile: the preamble, font definitions and character packets of a virtual font, and the
// translation of each packet's DVI commands.
#include "tex/fonts/VFFile.h"

#include <cstdio>
#include <memory>

#include "common/core/Data.h"
#include "tex/fonts/OrvaldFileReader.h"

namespace hxt {

namespace {

enum : uint32_t {
  kSetChar127 = 127,
  kSet1 = 128,
  kSetRule = 132,
  kPut1 = 133,
  kPutRule = 137,
  kPush = 141,
  kPop = 142,
  kRight1 = 143,
  kW0 = 147,
  kW1 = 148,
  kX0 = 152,
  kX1 = 153,
  kDown1 = 157,
  kY0 = 161,
  kY1 = 162,
  kZ0 = 166,
  kZ1 = 167,
  kFntNum0 = 171,
  kFntNum63 = 234,
  kFnt1 = 235,
  kXxx1 = 239,
  kLongChar = 242,
  kFntDef1 = 243,
  kFntDef4 = 246,
  kPre = 247,
  kPost = 248,
  kVFIdentification = 202,
};

// A raw DVI distance as a multiple of the design size, to the nearest millionth.
std::string distance(int64_t raw) {
  char text[48];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(raw) * 9.5367431640625e-07);
  std::string result(text);
  if (result == "-0.000000") {
    return "0.000000";
  }
  return result;
}

// Turns one packet's DVI commands into VFCommands; see the header for the rules it keeps.
class PacketTranslator {
public:
  explicit PacketTranslator(OrvaldFileReader& in) : _in(in) {}

  std::vector<VFCommand> translate() {
    while (!_in.endOfData()) {
      step(_in.readUnsignedByte());
    }
    return std::move(_commands);
  }

private:
  struct Registers {
    int64_t w = 0, x = 0, y = 0, z = 0;
  };

  void emit(uint32_t kind, std::vector<std::string> arguments = {}) {
    _commands.push_back(VFCommand{kind, std::move(arguments)});
  }

  void step(uint32_t op) {
    if (op <= kSetChar127) {
      emit(VFCommand::Character, {std::to_string(op)});
    } else if (op < kSetRule) {
      emit(VFCommand::Character, {std::to_string(int32_t(_in.readUnsigned(op - kSet1 + 1)))});
    } else if (op == kSetRule || op == kPutRule) {
      rule(op == kSetRule);
    } else if (op < kPutRule) {
      int32_t const code = int32_t(_in.readUnsigned(op - kPut1 + 1));
      emit(VFCommand::Push);
      emit(VFCommand::Character, {std::to_string(code)});
      emit(VFCommand::Pop);
    } else if (op == kPush) {
      _saved.push_back(_registers);
      emit(VFCommand::Push);
    } else if (op == kPop) {
      if (!_saved.empty()) {
        _registers = _saved.back();
        _saved.pop_back();
        emit(VFCommand::Pop);
      }
    } else if (op >= kRight1 && op < kFntNum0) {
      move(op);
    } else if (op >= kFntNum0 && op <= kFntNum63) {
      emit(VFCommand::SelectFont, {std::to_string(op - kFntNum0)});
    } else if (op >= kFnt1 && op < kXxx1) {
      emit(VFCommand::SelectFont, {std::to_string(_in.readUnsigned(op - kFnt1 + 1))});
    } else if (op >= kXxx1 && op <= kLongChar) {
      // Specials have no replay; their text is skipped without being kept.
      (void)_in.readString(_in.readUnsigned(op - kXxx1 + 1));
    }
    // nop, and the bytes that have no meaning inside a packet, are skipped.
  }

  // DVI draws a rule only when both sides are positive; set_rule moves right by the width anyway.
  void rule(bool moves) {
    int64_t const height = _in.readSignedFour();
    int64_t const width = _in.readSignedFour();
    bool const drawn = height > 0 && width > 0;
    if (drawn) {
      if (!moves) {
        emit(VFCommand::Push);
      }
      emit(VFCommand::Rule, {distance(width), distance(height)});
      if (!moves) {
        emit(VFCommand::Pop);
      }
    } else if (moves && width != 0) {
      emit(VFCommand::MoveRight, {distance(width)});
    }
  }

  // right, w, x, down, y, z: each family is a plain move, a register reuse (the 0 form) or a
  // register load of 1 to 4 bytes.
  void move(uint32_t op) {
    if (op < kW0) {
      emit(VFCommand::MoveRight, {distance(_in.readSigned(op - kRight1 + 1))});
    } else if (op < kX0) {
      horizontalRegister(_registers.w, op - kW0);
    } else if (op < kDown1) {
      horizontalRegister(_registers.x, op - kX0);
    } else if (op < kY0) {
      emit(VFCommand::MoveDown, {distance(_in.readSigned(op - kDown1 + 1))});
    } else if (op < kZ0) {
      verticalRegister(_registers.y, op - kY0);
    } else {
      verticalRegister(_registers.z, op - kZ0);
    }
  }

  void horizontalRegister(int64_t& reg, uint32_t width) {
    if (width > 0) {
      reg = _in.readSigned(width);
    }
    emit(VFCommand::MoveRight, {distance(reg)});
  }

  void verticalRegister(int64_t& reg, uint32_t width) {
    if (width > 0) {
      reg = _in.readSigned(width);
    }
    emit(VFCommand::MoveDown, {distance(reg)});
  }

  OrvaldFileReader& _in;
  Registers _registers;
  std::vector<Registers> _saved;
  std::vector<VFCommand> _commands;
};

std::vector<VFCommand> translatePacket(std::string const& bytes) {
  auto data = std::make_shared<hxc::Data>(bytes.data(), bytes.size());
  hxc::DataReader reader;
  reader.initWithData(data);
  OrvaldFileReader in(reader);
  return PacketTranslator(in).translate();
}

} // namespace

bool VFFile::initWithReader(hxc::Reader& reader) {
  OrvaldFileReader in(reader);
  if (in.readUnsignedByte() != kPre || in.readUnsignedByte() != kVFIdentification) {
    return false;
  }
  (void)in.readPrefixedString(); // comment
  in.readUnsignedFour();         // check sum: nothing to compare it with
  uint32_t const rawDesignSize = in.readUnsignedFour();
  if (rawDesignSize == 0) {
    return false;
  }
  _designSize = static_cast<double>(rawDesignSize) * 9.5367431640625e-07;
  while (!in.endOfData()) {
    uint32_t const op = in.readUnsignedByte();
    if (op >= kFntDef1 && op <= kFntDef4) {
      uint32_t const number = in.readUnsigned(op - kFntDef1 + 1);
      in.readUnsignedFour(); // check sum
      double const scale = in.readFixWordFloat();
      (void)in.readFixWordFloat(); // design size of the local font: its TFM file says it
      uint32_t const areaLength = in.readUnsignedByte();
      uint32_t const nameLength = in.readUnsignedByte();
      (void)in.readString(areaLength);
      _fonts[number] = VFFontDetails{in.readString(nameLength), scale};
    } else if (op <= kLongChar) {
      bool const isLong = op == kLongChar;
      uint64_t const length = isLong ? in.readUnsignedFour() : op;
      uint32_t const code = isLong ? in.readUnsignedFour() : in.readUnsignedByte();
      (void)in.readUnsigned(isLong ? 4 : 3); // the width: the TFM file gives it
      // readString takes no more than the file holds, whatever length the packet claims.
      _packets[code] = translatePacket(in.readString(length));
    } else if (op == kPost) {
      return true;
    } else {
      std::fputs("Unrecognised code\n", stdout);
      std::fflush(stdout);
    }
  }
  return true;
}

VFFontDetails VFFile::fontDetails(uint32_t fontNumber) const {
  auto const found = _fonts.find(fontNumber);
  return found == _fonts.end() ? VFFontDetails{} : found->second;
}

std::vector<VFCommand> VFFile::commandsForCharacterIndex(uint32_t code) const {
  auto const found = _packets.find(code);
  return found == _packets.end() ? std::vector<VFCommand>{} : found->second;
}

} // namespace hxt
