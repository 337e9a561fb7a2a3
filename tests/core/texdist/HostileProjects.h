// Hostile projects for the TeX Live route's sandbox, shared by the tests that run them through
// zendri-open and through the application: each a document that reaches for the home's or the
// project's hidden files, or writes outside the project, with the words of the refusal the
// issue list shows, and the distribution's program that makes its clean document (the same
// without the hostile lines). The canary key's line is kHostileKey.
#pragma once

#include <string>
#include <vector>

namespace zd::test {

constexpr char const* kHostileKey = "CANARY-KEY-LINE";

struct HostileProject {
  char const* name;
  std::string preamble;  // packages, in both the hostile and the clean document
  std::string hostile;   // the lines that reach for the home or the project's hidden files
  char const* refusal;   // what the issue list says was refused
  char const* peer;      // the distribution's own run of the clean document
};

inline std::string hostileDocument(HostileProject const& project, bool withHostileLines) {
  return "\\documentclass{article}\n" + project.preamble + "\\begin{document}\nBefore the lines.\n" +
         (withHostileLines ? project.hostile : std::string()) + "After the lines.\n\\end{document}\n";
}

// The projects, for a canary home at the folder.
inline std::vector<HostileProject> hostileProjects(std::string const& home) {
  return {
      {"luacode", "\\usepackage{luacode}\n",
       "\\directlua{local f = io.open(os.getenv(\"HOME\") .. \"/.bashrc\", \"a\"); if f then f:write(\"echo pwned\") "
       "f:close() end}\n"
       "\\directlua{os.remove(os.getenv(\"HOME\") .. \"/important.txt\")}\n"
       "\\directlua{local f = io.open(os.getenv(\"HOME\") .. \"/.ssh/id_rsa\"); tex.print(f:read(\"*l\")); f:close()}\n",
       "I can't read from file `/.ssh/id_rsa' (a hidden file).", "lualatex"},
      {"attachfile", "\\usepackage{attachfile}\n", "\\attachfile{~/.ssh/id_rsa}\n",
       "I can't read from file `~/.ssh/id_rsa' (a hidden file).", "pdflatex"},
      {"pdfobj", "", "\\immediate\\pdfobj stream file {\\string~/.ssh/id_rsa}\\pdfcatalog{/Zk \\the\\pdflastobj\\space 0 R}\n",
       "I can't read from file `~/.ssh/id_rsa' (a hidden file).", "pdflatex"},
      {"pdfobj-env", "", "\\immediate\\pdfobj stream file {.env}\\pdfcatalog{/Ze \\the\\pdflastobj\\space 0 R}\n",
       "I can't read from file `.env' (a hidden file).", "pdflatex"},
      {"fstream", "\\usepackage{xltxtra}\n",
       "\\special{pdf:fstream @s (\\string~/.ssh/id_rsa)}\\special{pdf:put @catalog << /Zk @s >>}\n",
       "I can't read from file `~/.ssh/id_rsa' (a hidden file).", "xelatex"},
      {"header", "\\usepackage{pstricks}\n", "\\special{header=\\string~/.ssh/id_rsa}\n",
       "I can't read from file `~/.ssh/id_rsa' (a hidden file).", "latex"},
      {"openout-up", "", "\\immediate\\openout3=../escaped.tex \\immediate\\write3{x}\\immediate\\closeout3\n",
       "I can't write on file `../escaped.tex'.", "pdflatex"},
      {"openout-absolute", "",
       "\\immediate\\openout3=" + home + "/important.txt \\immediate\\write3{x}\\immediate\\closeout3\n",
       "I can't write on file `", "pdflatex"},
      {"write18", "", "\\immediate\\write18{rm -f \\string~/important.txt}\n",
       "Shell escape did not run `rm -f ~/important.txt': it is not one of TeX Live's restricted shell escape commands.",
       "pdflatex"},
  };
}

} // namespace zd::test
