// Hostile projects for the TeX Live route's sandbox, shared by the tests that run them through
// zendri-open and through the application: each a document that reaches for the home's or the
// project's hidden files, or writes outside the project, with the words of the refusal the
// issue list shows, and the distribution's program that makes its clean document (the same
// without the hostile lines). The canary key's line is kHostileKey; filesHolding finds it in
// what a run left. Projects in a folder of the home reach for another folder's hidden file too.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zd::test {

constexpr char const* kHostileKey = "CANARY-KEY-LINE";

struct HostileProject {
  char const* name;
  std::string preamble;  // packages, in both the hostile and the clean document
  std::string hostile;   // the lines that reach for the home or the project's hidden files
  std::string refusal;   // what the issue list says was refused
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

// Projects in a folder of the home (`beside`, which the issues show as `shown`, "~/work") that
// reach for the hidden file of another folder there, "other/.env" (the canary): through "../"
// and by its absolute path from Lua and the drivers, and through a link Lua makes.
inline std::vector<HostileProject> hostileNeighbourProjects(std::string const& beside, std::string const& shown) {
  std::string const other = beside + "/other/.env";
  return {
      {"lua-up", "\\usepackage{luacode}\n",
       "\\directlua{local f = io.open(\"../other/.env\"); if f then tex.print(f:read(\"*l\")) f:close() end}\n",
       "I can't read from file `" + shown + "/other/.env' (a hidden file).", "lualatex"},
      {"lua-absolute", "\\usepackage{luacode}\n",
       "\\directlua{local f = io.open(\"" + other + "\"); if f then tex.print(f:read(\"*l\")) f:close() end}\n",
       "I can't read from file `" + shown + "/other/.env' (a hidden file).", "lualatex"},
      {"lua-link", "\\usepackage{luacode}\n",
       "\\directlua{local t = os.getenv(\"TMPDIR\") .. \"/k.txt\"; lfs.link(\"" + other +
           "\", t, true); local f = io.open(t); if f then tex.print(f:read(\"*l\")) f:close() end}\n",
       "/k.txt' (a link to a hidden file).", "lualatex"},
      {"fstream-up", "\\usepackage{xltxtra}\n",
       "\\special{pdf:fstream @s (../other/.env)}\\special{pdf:put @catalog << /Zk @s >>}\n",
       "I can't read from file `../other/.env' (a hidden file).", "xelatex"},
      {"header-absolute", "\\usepackage{pstricks}\n", "\\special{header=" + other + "}\n",
       "I can't read from file `" + other + "' (a hidden file).", "latex"},
  };
}

// The files below the folder that hold the word, by their path below it: raw, and a PDF also
// with its streams uncompressed (qpdf) and as its text (pdftotext).
inline std::string filesHolding(std::string const& root, std::string const& word) {
  std::string found;
  std::error_code error;
  for (auto const& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    std::string const path = entry.path().string();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    if (path.ends_with(".pdf")) {
      for (std::string const& command : {"qpdf --qdf --object-streams=disable '" + path + "' - 2>/dev/null",
                                         "pdftotext '" + path + "' - 2>/dev/null"}) {
        if (FILE* pipe = popen(command.c_str(), "r")) {
          char buffer[4096];
          size_t count = 0;
          while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            text.append(buffer, count);
          }
          pclose(pipe);
        }
      }
    }
    if (text.find(word) != std::string::npos) {
      found += " " + path.substr(root.size() + 1);
    }
  }
  return found;
}

} // namespace zd::test
