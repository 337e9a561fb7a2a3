// The differential harness's half that does not involve our engine: running the Debian TeX
// (pdftex in initialisation mode with e-TeX) over an input and bringing two transcripts into a
// form where only what the engine decides is compared.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace hxt::test {

// The whole content of a file; empty when it cannot be read.
inline std::string readWholeFile(std::filesystem::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool pdftexIsInstalled() {
  return std::system("command -v pdftex >/dev/null 2>&1") == 0;
}

// Runs `pdftex -ini -etex -interaction=nonstopmode <name>.tex` in `folder` (which holds the
// input) and answers its transcript. Our transcript breaks lines after 2048 characters, not 79;
// pdftex takes the same length from its configuration variable max_print_line, so that long
// lines compare as they are.
inline std::string pdftexLog(std::filesystem::path const& folder, std::string const& name) {
  std::string const command =
      "cd '" + folder.string() +
      "' && max_print_line=2048 pdftex -ini -etex -interaction=nonstopmode '" + name +
      ".tex' </dev/null >/dev/null 2>&1";
  (void)std::system(command.c_str());
  return readWholeFile(folder / (name + ".log"));
}

// Brings a transcript into the compared form. What differs between two engines that behave
// the same is dropped or rewritten:
// - everything up to and including the "**" line (the banner with the program's name, version
//   and date, the mode line and pdftex's lines about \write18 and %&-parsing);
// - the folder a file was found in: "(./name" and "(<folder>/name" both become "(name";
// - pdftex's closing line about its DVI output ("No pages of output." or "Output written on"),
//   which our engine, writing no DVI, does not have.
// - the help of "Illegal unit of measure" lists pdftex's extra units nd and nc, which TeX does
//   not have; they are taken out of the list.
// - pdftex's report of a file opened by \openout ("\openout3 = `name.tex'." and an empty
//   line), an addition of its own to TeX's transcript; an input that opens files makes the
//   text after the opening start a new line (an error, \show or a \write), so that dropping
//   the two lines leaves the rest as TeX would write it.
// Our engine has no terminal but keeps the column one would be at, so traces written to the
// log alone (\tracingonline=0) break the transcript's lines where pdftex's do.
inline std::string normalisedLog(std::string const& log, std::string const& folder) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  bool pastBanner = false;
  while (std::getline(in, line)) {
    if (!pastBanner) {
      pastBanner = line.rfind("**", 0) == 0;
      continue;
    }
    lines.push_back(line);
  }
  if (!pastBanner) {
    return "<no \"**\" line in the transcript>\n" + log;
  }
  while (!lines.empty() && (lines.back().empty() || lines.back() == "No pages of output." ||
                            lines.back().rfind("Output written on ", 0) == 0)) {
    lines.pop_back();
  }
  std::vector<std::string> kept;
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string const& l = lines[k];
    if (l.rfind("\\openout", 0) == 0 && l.find(" = `") != std::string::npos && l.size() >= 2 &&
        l.compare(l.size() - 2, 2, "'.") == 0) {
      if (k + 1 < lines.size() && lines[k + 1].empty()) {
        ++k;
      }
      continue;
    }
    kept.push_back(l);
  }
  lines = std::move(kept);
  std::string result;
  for (std::string& l : lines) {
    for (std::string const& prefix : {std::string("(./"), "(" + folder + "/"}) {
      for (size_t at = l.find(prefix); at != std::string::npos; at = l.find(prefix, at + 1)) {
        l.replace(at, prefix.size(), "(");
      }
    }
    std::string const pdftexUnits = "cm, mm, dd, cc, nd, nc, bp, or sp;";
    if (size_t at = l.find(pdftexUnits); at != std::string::npos) {
      l.replace(at, pdftexUnits.size(), "cm, mm, dd, cc, bp, or sp;");
    }
    result += l;
    result += '\n';
  }
  return result;
}

} // namespace hxt::test
