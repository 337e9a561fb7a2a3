// Helpers for the font tests that compare with the TeX distribution's own tools (kpsewhich,
// tftopl, vftovp, gftype): running a command for its whole output, reading a file, and parsing
// the property lists that tftopl and vftovp print.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "tests/common/TestSupport.h"

namespace hxt::test {

using hxc::test::commandOutput;

// True when the program is on the PATH.
inline bool haveProgram(char const* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

using hxc::test::kpsewhich;

inline std::shared_ptr<hxc::Data> readFileData(std::string const& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    return nullptr;
  }
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  return std::make_shared<hxc::Data>(bytes.data(), bytes.size());
}

// One node of a property list: an atom, or a parenthesised list of nodes.
struct PLNode {
  std::string atom;
  std::vector<PLNode> items;
  bool isList = false;

  // For a list, its first atom (the property name).
  std::string const& name() const { return items.empty() ? atom : items.front().atom; }
  // The sublists of a list with that property name.
  std::vector<PLNode const*> children(std::string const& property) const {
    std::vector<PLNode const*> found;
    for (PLNode const& item : items) {
      if (item.isList && item.name() == property) {
        found.push_back(&item);
      }
    }
    return found;
  }
  PLNode const* child(std::string const& property) const {
    auto const found = children(property);
    return found.empty() ? nullptr : found.front();
  }
};

// Parses the whole text as a list of top-level property lists.
inline PLNode parsePropertyList(std::string const& text) {
  PLNode root;
  root.isList = true;
  std::vector<PLNode*> open{&root};
  std::string atom;
  auto flush = [&] {
    if (!atom.empty()) {
      PLNode node;
      node.atom = atom;
      open.back()->items.push_back(node);
      atom.clear();
    }
  };
  for (char c : text) {
    if (c == '(') {
      flush();
      PLNode list;
      list.isList = true;
      open.back()->items.push_back(list);
      open.push_back(&open.back()->items.back());
    } else if (c == ')') {
      flush();
      if (open.size() > 1) {
        open.pop_back();
      }
    } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      flush();
    } else {
      atom.push_back(c);
    }
  }
  return root;
}

// A property list number: "O 101", "D 8", "C A", "H 41" or "R 0.5". Reals are returned in
// units of 2^-20 (a fix_word), rounded as pltotf rounds them.
inline long long plInteger(std::string const& kind, std::string const& value) {
  if (kind == "O") {
    return std::stoll(value, nullptr, 8);
  }
  if (kind == "H") {
    return std::stoll(value, nullptr, 16);
  }
  if (kind == "C") {
    return static_cast<unsigned char>(value.at(0));
  }
  if (kind == "R") {
    return std::llround(std::stod(value) * 1048576.0);
  }
  return std::stoll(value);
}

// The number given by the atoms at index and index + 1 of a list.
inline long long plIntegerAt(PLNode const& list, size_t index) {
  return plInteger(list.items.at(index).atom, list.items.at(index + 1).atom);
}

} // namespace hxt::test
