// The Debian TeX's side of the format comparisons: pdftex making its plain format (INITEX with
// e-TeX over the distribution's plain.tex, ended by \dump) and running a job from a format, as
// `pdftex -fmt=...` does. Transcripts are normalised with LogComparison.h.
#pragma once

#include <filesystem>
#include <string>

#include "tests/engine/LogComparison.h"

namespace hxt::test {

// Makes "<folder>/plain.fmt" and answers the INITEX run's transcript (empty without pdftex).
inline std::string pdftexMakePlainFormat(std::filesystem::path const& folder) {
  std::string const command =
      "cd '" + folder.string() +
      "' && max_print_line=2048 pdftex -ini -etex -interaction=nonstopmode -jobname=plain "
      "'\\input plain \\dump' </dev/null >/dev/null 2>&1";
  (void)std::system(command.c_str());
  return readWholeFile(folder / "plain.log");
}

// Runs `pdftex -fmt=<format> -interaction=nonstopmode <name>.tex` in the folder (which holds the
// input) and answers its transcript.
inline std::string pdftexLogFromFormat(std::filesystem::path const& folder, std::string const& name,
                                       std::filesystem::path const& format) {
  std::string const command = "cd '" + folder.string() + "' && max_print_line=2048 pdftex -fmt='" +
                              format.string() + "' -interaction=nonstopmode '" + name +
                              ".tex' </dev/null >/dev/null 2>&1";
  (void)std::system(command.c_str());
  return readWholeFile(folder / (name + ".log"));
}

} // namespace hxt::test
