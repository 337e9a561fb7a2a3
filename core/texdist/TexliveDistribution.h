// zd::TexliveDistribution: one installed TeX distribution, named by the folder that holds its
// programs (Debian's "/usr/bin", or "/usr/local/texlive/<year>/bin/<arch>-linux"). Filled once by
// safeInit from the disk, kpsewhich's answers (kept once per machine state by the program's
// distribution index, TexDistributionIndex) and a few small child processes (which, and a login
// shell when which finds no R); read-only afterwards, so any thread may read a record.
//
// Tool paths: the folder joined with each tool's name, or empty when nothing is there; ps2pdf is
// looked for in the Ghostscript folder the manager found. Search paths: kpsewhich's own "tex",
// "bib" and "bst" paths, and folder lists made from them (per-user trees and "texmf-local" trees
// with up to 49 entries of their subfolders; the system trees under /usr and /opt are left to
// kpathsea itself).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/core/String.h"
#include "core/texdist/SystemTask.h"

namespace zd {

class TexliveDistribution : public std::enable_shared_from_this<TexliveDistribution> {
public:
  // Login shells that hang (a profile waiting for input, a slow network mount) are given up
  // after this many seconds.
  static constexpr double kLoginShellTimeout = 5.0;

  TexliveDistribution() = default;

  // Blocks until every lookup has ended.
  void safeInit(hxc::String const& baseDirectory, hxc::String const& ghostscriptDirectory);

  [[nodiscard]] hxc::String const& baseDirectory() const { return _baseDirectory; }
  [[nodiscard]] hxc::String const& ghostscriptDirectory() const { return _ghostscriptDirectory; }
  [[nodiscard]] hxc::String const& kpsewhichPath() const { return _kpsewhich; }
  [[nodiscard]] hxc::String latex() const { return tool("latex"); }
  [[nodiscard]] hxc::String pdflatex() const { return tool("pdflatex"); }
  [[nodiscard]] hxc::String bibtex() const { return tool("bibtex"); }
  [[nodiscard]] hxc::String bibtex8() const { return tool("bibtex8"); }
  [[nodiscard]] hxc::String biber() const { return tool("biber"); }
  [[nodiscard]] hxc::String dvipdfm() const { return tool("dvipdfm"); }
  [[nodiscard]] hxc::String dvipdfmx() const { return tool("dvipdfmx"); }
  [[nodiscard]] hxc::String dvips() const { return tool("dvips"); }
  [[nodiscard]] hxc::String xelatex() const { return tool("xelatex"); }
  [[nodiscard]] hxc::String makeindex() const { return tool("makeindex"); }
  [[nodiscard]] hxc::String platex() const { return tool("platex"); }
  [[nodiscard]] hxc::String lualatex() const { return tool("lualatex"); }
  [[nodiscard]] hxc::String tex() const { return tool("tex"); }
  [[nodiscard]] hxc::String luatex() const { return tool("luatex"); }
  [[nodiscard]] hxc::String pdftex() const { return tool("pdftex"); }
  [[nodiscard]] hxc::String xetex() const { return tool("xetex"); }
  [[nodiscard]] hxc::String ptex() const { return tool("ptex"); }
  [[nodiscard]] hxc::String const& r() const { return _r; }
  [[nodiscard]] hxc::String const& texinputs() const { return _texinputs; }
  [[nodiscard]] hxc::String const& bibinputs() const { return _bibinputs; }
  [[nodiscard]] hxc::String const& bstinputs() const { return _bstinputs; }
  [[nodiscard]] std::vector<hxc::String> const& bibtexSearchPaths() const { return _bibtexSearchPaths; }
  [[nodiscard]] std::vector<hxc::String> const& texSearchPaths() const { return _texSearchPaths; }
  [[nodiscard]] std::vector<hxc::String> const& bstSearchPaths() const { return _bstSearchPaths; }

  // The path of a tool by its number (the TeX tool numbers: 0 latex, 1 pdflatex, 2 bibtex,
  // 3 dvipdfm, 4 xelatex, 5 makeindex, 6 dvips, 7 ps2pdf, 8 platex, 9 biber, 10 dvipdfmx,
  // 11 lualatex, 12 bibtex8, 14 texexec, 15 xindy, 21 R); empty for any other number.
  [[nodiscard]] hxc::String toolPath(int64_t tool) const;
  // The folders of the distribution's trees, as its kpsewhich's index names them
  // (TexDistributionIndex::folders: macros, fonts, bibliographies, index styles); empty without
  // kpsewhich. Blocks until kpsewhich's answers are known.
  [[nodiscard]] std::vector<std::string> treeFolders() const;

  // The environment for the lookups of R and Ghostscript: the process environment with PATH
  // made of the fixed system folders, the stored "texbin" folder, then the process PATH (its
  // empty and relative elements left out).
  [[nodiscard]] static Environment enhancedEnvironmentDictionary();
  [[nodiscard]] static Environment enhancedEnvironmentDictionaryWithTexbin(hxc::String const& texbin,
                                                                          Environment environment);

  // Appends the folders named by a kpsewhich path string (see above) to the list.
  static void addPathsFromKpseStringToArray(hxc::String const& kpseString, std::vector<hxc::String>& list);

  // The elements of a PATH value that are absolute folders, in order.
  [[nodiscard]] static std::vector<hxc::String> absolutePathElements(hxc::String const& path);

  // PATH as the user's login shell sets it ("/bin/bash" reading ~/.bash_profile, else
  // ~/.profile), given up after the time-out; empty when the shell fails or hangs.
  [[nodiscard]] static hxc::String loginShellPath(double timeout = kLoginShellTimeout);

private:
  [[nodiscard]] hxc::String tool(char const* name) const;
  void setupTexPaths();
  void setupGhostscriptPaths();
  void setupR();
  [[nodiscard]] hxc::String kpsewhichShowPath(hxc::String const& name) const;

  hxc::String _baseDirectory;
  hxc::String _ghostscriptDirectory;
  hxc::String _kpsewhich;
  std::map<hxc::String, hxc::String> _tools; // executable name to path ("" when missing)
  std::vector<hxc::String> _bibtexSearchPaths;
  std::vector<hxc::String> _texSearchPaths;
  std::vector<hxc::String> _bstSearchPaths;
  hxc::String _texinputs;
  hxc::String _bibinputs;
  hxc::String _bstinputs;
  hxc::String _r;
};

} // namespace zd
