// What tftopl says about a TFM file, read from its property list: design size, parameters,
// boundary character, per-character dimensions, charlists and recipes, and the lig/kern table
// with its labels, so that any character's program can be walked as TeX walks it.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "tests/tex/fonts/FontPeerSupport.h"
#include "tex/fonts/LigKernInstruction.h"

namespace hxt::test {

// Turns a parsed property list into plain tables that tests can compare with a font's own answers.
// fromPropertyList is the way in: it walks the top-level items once and hands each FONTDIMEN,
// LIGTABLE and CHARACTER list to its own reader, which fills members of the font being built.
// Dimensions stay unscaled, so a caller scales them to a size itself. program works afterwards on
// steps and labels alone, both filled from LIGTABLE.
struct TftoplCharacter {
  bool exists = false;
  long long width = 0, height = 0, depth = 0, italic = 0; // fix_words
  // Stays -1 when the character has no NEXTLARGER entry; 0 is a real code.
  long long nextLarger = -1;
  bool extensible = false;
  ExtensibleRecipe recipe;
};

// The list writes STOP and SKIP after the instruction they belong to, so both are set on a step
// already stored.
struct TftoplStep {
  LigKernInstruction instruction;
  bool stop = false;
  long long skip = 0;
};

struct TftoplFont {
  // One past the largest character code, so the boundary's label cannot collide with a character's
  // in the labels map.
  static constexpr int kBoundaryLabel = 256;

  long long designSize = 0; // fix_word
  std::map<int, long long> parameters; // by number from 1; fix_words
  long long boundaryChar = -1;
  std::array<TftoplCharacter, 256> characters;
  std::vector<TftoplStep> steps;
  std::map<int, size_t> labels; // character code or kBoundaryLabel -> step index

  // The program from a label, closed by a none instruction when a step stops it; empty
  // without the label.
  std::vector<LigKernInstruction> program(int label) const {
    std::vector<LigKernInstruction> result;
    auto const found = labels.find(label);
    if (found == labels.end()) {
      return result;
    }
    // A skip counts the steps passed over: 0 goes on to the next step, and 2 at step 5 goes on at
    // step 8. Running past the end finishes the walk without the closing none instruction.
    for (size_t i = found->second; i < steps.size(); i += size_t(steps[i].skip) + 1) {
      result.push_back(steps[i].instruction);
      if (steps[i].stop) {
        result.emplace_back();
        break;
      }
    }
    return result;
  }

  static TftoplFont fromPropertyList(PLNode const& root) {
    TftoplFont font;
    for (PLNode const& item : root.items) {
      std::string const& name = item.name();
      if (name == "DESIGNSIZE") {
        font.designSize = plIntegerAt(item, 1);
      } else if (name == "BOUNDARYCHAR") {
        font.boundaryChar = plIntegerAt(item, 1);
      } else if (name == "FONTDIMEN") {
        font.readParameters(item);
      } else if (name == "LIGTABLE") {
        font.readLigTable(item);
      } else if (name == "CHARACTER") {
        font.readCharacter(item);
      }
    }
    return font;
  }

private:
  // Numbers 8 to 13 have two names each, such as NUM1 and DEFAULTRULETHICKNESS for 8, because math
  // symbol and math extension fonts name the same slots differently. A name outside the table
  // throws from at().
  void readParameters(PLNode const& list) {
    static std::map<std::string, int> const numbers = {
        {"SLANT", 1}, {"SPACE", 2}, {"STRETCH", 3}, {"SHRINK", 4}, {"XHEIGHT", 5}, {"QUAD", 6},
        {"EXTRASPACE", 7}, {"NUM1", 8}, {"NUM2", 9}, {"NUM3", 10}, {"DENOM1", 11}, {"DENOM2", 12},
        {"SUP1", 13}, {"SUP2", 14}, {"SUP3", 15}, {"SUB1", 16}, {"SUB2", 17}, {"SUPDROP", 18},
        {"SUBDROP", 19}, {"DELIM1", 20}, {"DELIM2", 21}, {"AXISHEIGHT", 22},
        {"DEFAULTRULETHICKNESS", 8}, {"BIGOPSPACING1", 9}, {"BIGOPSPACING2", 10},
        {"BIGOPSPACING3", 11}, {"BIGOPSPACING4", 12}, {"BIGOPSPACING5", 13}};
    for (size_t i = 1; i < list.items.size(); ++i) {
      PLNode const& p = list.items[i];
      if (!p.isList) {
        continue;
      }
      if (p.name() == "PARAMETER") {
        // A number in a property list takes two items, a kind letter and its digits, so the second
        // number starts at item 3.
        parameters[int(plIntegerAt(p, 1))] = plIntegerAt(p, 3);
      } else {
        parameters[numbers.at(p.name())] = plIntegerAt(p, 1);
      }
    }
  }

  // The values are TFM ligature codes, 4a + 2b + c: b keeps the current character, c keeps the
  // next one, and a is how many characters to pass over. "/LIG/>>" is 11 = 4*2 + 2 + 1, which
  // keeps both and passes over two.
  void readLigTable(PLNode const& list) {
    static std::map<std::string, int> const ops = {
        {"LIG", 0}, {"LIG/", 1}, {"/LIG", 2}, {"/LIG/", 3},
        {"LIG/>", 5}, {"/LIG>", 6}, {"/LIG/>", 7}, {"/LIG/>>", 11}};
    for (size_t i = 1; i < list.items.size(); ++i) {
      PLNode const& p = list.items[i];
      if (!p.isList) {
        continue;
      }
      std::string const& name = p.name();
      if (name == "LABEL") {
        int const label = p.items.at(1).atom == "BOUNDARYCHAR" ? kBoundaryLabel : int(plIntegerAt(p, 1));
        // A label points at the step stored next, so several labels in a row share one index.
        labels[label] = steps.size();
      } else if (name == "STOP") {
        steps.back().stop = true;
      } else if (name == "SKIP") {
        steps.back().skip = plIntegerAt(p, 1);
      } else if (name == "KRN") {
        steps.push_back({LigKernInstruction(char32_t(plIntegerAt(p, 1)), int64_t(plIntegerAt(p, 3)))});
      } else if (ops.count(name) != 0) {
        int const op = ops.at(name);
        steps.push_back({LigKernInstruction(char32_t(plIntegerAt(p, 1)), (op & 2) == 0, (op & 1) == 0,
                                            char32_t(plIntegerAt(p, 3)), uint64_t(op >> 2))});
      }
    }
  }

  void readCharacter(PLNode const& list) {
    // A code above 255 throws here instead of growing the table.
    TftoplCharacter& c = characters.at(size_t(plIntegerAt(list, 1)));
    c.exists = true;
    // Item 0 is the list's name and items 1 and 2 are the character code, so properties start at
    // 3.
    for (size_t i = 3; i < list.items.size(); ++i) {
      PLNode const& p = list.items[i];
      std::string const& name = p.name();
      if (name == "CHARWD") {
        c.width = plIntegerAt(p, 1);
      } else if (name == "CHARHT") {
        c.height = plIntegerAt(p, 1);
      } else if (name == "CHARDP") {
        c.depth = plIntegerAt(p, 1);
      } else if (name == "CHARIC") {
        c.italic = plIntegerAt(p, 1);
      } else if (name == "NEXTLARGER") {
        c.nextLarger = plIntegerAt(p, 1);
      } else if (name == "VARCHAR") {
        c.extensible = true;
        for (size_t k = 1; k < p.items.size(); ++k) {
          PLNode const& piece = p.items[k];
          uint32_t const code = uint32_t(plIntegerAt(piece, 1));
          // A piece with a name other than TOP, MID or BOT is taken as the repeated one.
          std::string const& part = piece.name();
          (part == "TOP" ? c.recipe.top : part == "MID" ? c.recipe.middle
                                       : part == "BOT" ? c.recipe.bottom : c.recipe.repeated) = code;
        }
      }
    }
  }
};

} // namespace hxt::test
