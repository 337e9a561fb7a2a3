// zd::Symbol, zd::SymbolCategory and zd::SymbolTable: the catalogue behind the symbol palette,
// read once from "symboltable.ini" in the resource folder "symbols": sections ("[Name]") of
// entries "picture = LaTeX text", where the picture is a PNG file below that folder.
//
// The shared table is built once under a once-flag by its first caller; afterwards it is only
// read, from any thread. A symbol's picture is loaded on its first request, once, even when
// several threads ask at the same time.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "common/core/String.h"

namespace zd {

class Image;

class Symbol : public std::enable_shared_from_this<Symbol> {
public:
  void safeInit(hxc::String const& imagePath, hxc::String const& latexEquivalent);

  [[nodiscard]] hxc::String latexEquivalent() const { return _latexEquivalent; }
  [[nodiscard]] hxc::String imagePath() const { return _imagePath; }
  // The picture, read on the first call; an empty image when it is missing or undecodable.
  [[nodiscard]] std::shared_ptr<Image> image();

private:
  hxc::String _imagePath;
  hxc::String _latexEquivalent;
  std::once_flag _imageOnce;
  std::shared_ptr<Image> _image; // set once under _imageOnce
};

class SymbolCategory : public std::enable_shared_from_this<SymbolCategory> {
public:
  void safeInit(hxc::String const& name, std::vector<std::shared_ptr<Symbol>> symbols);
  [[nodiscard]] hxc::String name() const { return _name; }
  [[nodiscard]] std::vector<std::shared_ptr<Symbol>> symbols() const { return _symbols; }

private:
  hxc::String _name;
  std::vector<std::shared_ptr<Symbol>> _symbols;
};

class SymbolTable : public std::enable_shared_from_this<SymbolTable> {
public:
  [[nodiscard]] static std::shared_ptr<SymbolTable> sharedTable();

  // Reads "symboltable.ini" in the folder. A file that cannot be read is logged and leaves the
  // table empty.
  void safeInit(hxc::String const& folder);

  [[nodiscard]] std::vector<std::shared_ptr<SymbolCategory>> categories() const { return _categories; }

private:
  std::vector<std::shared_ptr<SymbolCategory>> _categories;
};

} // namespace zd
