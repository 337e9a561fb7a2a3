// Shared by the PGF interpreter's tests: an interpreter over a real box creator with an open
// page, the internal-error lines kept, a fixed ship-out position, and readers of the pictures
// the box creator received.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/Streams.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/nodes/PageNode.h"
#include "tex/nodes/PictureNode.h"
#include "tex/nodes/TexStateInspector.h"
#include "tex/pgf/PGFInterpreter.h"
#include "tex/pgf/PGFPicture.h"

namespace hxt::test {

// The engine's ship-out position, in scaled points from the page's top-left corner.
class FixedPosition : public TexStateInspector {
public:
  double getCurrentX() override { return x; }
  double getCurrentY() override { return y; }

  double x = 0;
  double y = 0;
};

// Points hxc::cout at a string buffer for the life of the object.
class CoutCapture {
public:
  CoutCapture() : _previous(hxc::cout.rdbuf(_text.rdbuf())) {}
  ~CoutCapture() { hxc::cout.rdbuf(_previous); }
  CoutCapture(CoutCapture const&) = delete;
  CoutCapture& operator=(CoutCapture const&) = delete;

  std::string text() {
    hxc::cout.flush();
    return _text.str();
  }

private:
  std::ostringstream _text;
  std::streambuf* _previous;
};

// An engine's view of the interpreter: a box creator reset for a run with one page open, and
// the interpreter initialised over it.
class InterpreterRig {
public:
  static constexpr char const* kPrefix = "ZendriTeX internalError: ";
  // Cleared, words run without a ship-out position: pictures do not know where they lie on the
  // page, and pattern tiles are laid from the filled area's corner.
  bool positionKnown = true;

  InterpreterRig() {
    creator->init([this](hxc::String const& line) { log.push_back(line.getStdString()); });
    creator->resetForRun(1);
    creator->startPage();
    EXPECT_TRUE(interpreter.init(creator));
    interpreter.reset();
  }

  // One special's text, with the ship-out position unless positionKnown was cleared.
  void run(std::string const& text) {
    interpreter.processString(hxc::String(text), positionKnown ? &position : nullptr);
  }

  // The internal errors since the last call, without their prefix.
  std::vector<std::string> takeLog() {
    std::vector<std::string> lines;
    for (auto const& line : log) {
      lines.push_back(line.rfind(kPrefix, 0) == 0 ? line.substr(std::string(kPrefix).size()) : line);
    }
    log.clear();
    return lines;
  }

  // The pictures the box creator placed on the page, in order.
  std::vector<std::shared_ptr<PGFPicture>> placedPictures() const {
    std::vector<std::shared_ptr<PGFPicture>> pictures;
    for (auto const& node : creator->pageStack().back()->nodes()) {
      if (auto picture = std::dynamic_pointer_cast<PictureNode>(node)) {
        pictures.push_back(picture->picture());
      }
    }
    return pictures;
  }

  // The only picture placed; fails the test when there is not exactly one.
  std::shared_ptr<PGFPicture> onlyPicture() const {
    auto const pictures = placedPictures();
    EXPECT_EQ(pictures.size(), 1u);
    return pictures.empty() ? std::make_shared<PGFPicture>() : pictures.front();
  }

  std::shared_ptr<BoxCreator> creator = std::make_shared<BoxCreator>();
  PGFInterpreter interpreter;
  FixedPosition position;
  std::vector<std::string> log;
};

inline std::vector<int> kindsOf(PGFPicture const& picture) {
  std::vector<int> kinds;
  for (auto const& command : picture.commands()) {
    kinds.push_back(static_cast<int>(command.kind));
  }
  return kinds;
}

inline std::vector<std::string> operandTexts(PGFInterpreter const& interpreter) {
  std::vector<std::string> texts;
  for (auto const& object : interpreter.operandStack()) {
    texts.push_back(object.kind == PGFStackObject::ArrayMarker ? "[" : object.text.getStdString());
  }
  return texts;
}

} // namespace hxt::test
