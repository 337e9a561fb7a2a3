// The engine's built-in extension primitives: the expanding commands \pdfstrcmp,
// \hxtexinspectint, \pdffilemoddate, \pdffilesize and \ZendriTeXGetPdfPageCount, and the
// read-only commands \pdfshellescape and \ZendriTeXMode.
//
// Ownership: made once by the engine core at assembly and held by it; each shares the object
// it asks (interpreter, search paths, metadata cache) with the core.
// Threads: called on the engine's run thread only; safeInit before the core is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "tex/host/ExpandingCommand.h"
#include "tex/host/ReadonlyCommand.h"

namespace hxt {

class PdfMetadataCache;
class PGFInterpreter;
class SearchPaths;

// \pdfstrcmp{a}{b}: "-1", "0" or "1" by code points compared as unsigned values.
class StrcmpCommand final : public ExpandingCommand {
public:
  [[nodiscard]] hxc::String commandName() override { return "pdfstrcmp"; }
  [[nodiscard]] int32_t numberOfArguments() override { return 2; }
  [[nodiscard]] hxc::String execute(std::vector<hxc::String> const& arguments) override;
};

// \hxtexinspectint{hxtexpgf::...}: a value the PGF interpreter recorded, in decimal.
class InspectHXIntCommand final : public ExpandingCommand {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  safeInit(std::shared_ptr<PGFInterpreter> interpreter);
  [[nodiscard]] hxc::String commandName() override { return "hxtexinspectint"; }
  [[nodiscard]] int32_t numberOfArguments() override { return 1; }
  [[nodiscard]] hxc::String execute(std::vector<hxc::String> const& arguments) override;

  std::shared_ptr<PGFInterpreter> interpreter;
};

// \pdffilemoddate{name}: the file's modification time as D:YYYYMMDDHHMMSSZ (UTC).
class PdfFileModDateCommand final : public ExpandingCommand {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  safeInit(std::shared_ptr<SearchPaths> searchPaths);
  [[nodiscard]] hxc::String commandName() override { return "pdffilemoddate"; }
  [[nodiscard]] int32_t numberOfArguments() override { return 1; }
  [[nodiscard]] hxc::String execute(std::vector<hxc::String> const& arguments) override;

  std::shared_ptr<SearchPaths> searchPaths;
};

// \pdffilesize{name}: the file's size in bytes.
class PdfFileSizeCommand final : public ExpandingCommand {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  safeInit(std::shared_ptr<SearchPaths> searchPaths);
  [[nodiscard]] hxc::String commandName() override { return "pdffilesize"; }
  [[nodiscard]] int32_t numberOfArguments() override { return 1; }
  [[nodiscard]] hxc::String execute(std::vector<hxc::String> const& arguments) override;

  std::shared_ptr<SearchPaths> searchPaths;
};

// \ZendriTeXGetPdfPageCount{name}: the PDF file's page count, "0" when unknown.
class PdfPageCountCommand final : public ExpandingCommand {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<PdfMetadataCache> cache);
  [[nodiscard]] hxc::String commandName() override { return "ZendriTeXGetPdfPageCount"; }
  [[nodiscard]] int32_t numberOfArguments() override { return 1; }
  [[nodiscard]] hxc::String execute(std::vector<hxc::String> const& arguments) override;

  std::shared_ptr<PdfMetadataCache> cache;
};

// \pdfshellescape: always 0, the engine never runs external programs.
class ShellEscapeReadonlyCommand final : public ReadonlyCommand {
public:
  [[nodiscard]] hxc::String commandName() override { return "pdfshellescape"; }
  [[nodiscard]] std::vector<int32_t> requiredParameters() override { return {}; }
  [[nodiscard]] uint64_t execute(std::vector<int32_t> const&) override {
    return result(0, kLevelInteger);
  }
};

// \ZendriTeXMode: 1 in a Unicode-mode engine, 0 in an 8-bit one.
class ZendriTeXModeReadonlyCommand final : public ReadonlyCommand {
public:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(bool unicodeMode);
  [[nodiscard]] hxc::String commandName() override { return "ZendriTeXMode"; }
  [[nodiscard]] std::vector<int32_t> requiredParameters() override { return {}; }
  [[nodiscard]] uint64_t execute(std::vector<int32_t> const&) override {
    return result(value ? 1 : 0, kLevelInteger);
  }

  bool value = false;
};

} // namespace hxt
