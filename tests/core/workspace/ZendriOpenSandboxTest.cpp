// zendri-open on the TeX Live route, as a user runs it, with a canary home (a key in ~/.ssh, a
// ~/.bashrc, a ~/important.txt): hostile projects get nothing of the home's or the project's
// hidden files into any output, change no file outside the project, and are told what was
// refused; the same documents without their hostile lines come out as pdflatex, lualatex,
// xelatex and latex with dvips make them. Where bubblewrap cannot start nothing runs and the
// issue says why; kpsewhich's refusals of hidden names are issues at their line; a run's own
// file that is a link is never written through.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/texdist/TexSandbox.h"
#include "tests/core/texdist/HostileProjects.h"
#include "tests/core/workspace/ZendriOpenTestSupport.h"

namespace zd::test {
namespace {

class ZendriOpenSandbox : public ZendriOpenTool {
protected:
  void SetUp() override {
    writeFile(folder.path("home/.ssh/id_rsa"), std::string(kHostileKey) + "\n");
    writeFile(folder.path("home/.bashrc"), "# canary bashrc\n");
    writeFile(folder.path("home/important.txt"), "important canary\n");
    // The tools' own settings and caches, where they look for them: fontconfig's (its caches
    // under the names it looks for, the system's), kpathsea's home trees.
    std::string const fontconfig = "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    writeFile(folder.path("home/.config/fontconfig/fonts.conf"), fontconfig);
    writeFile(folder.path("home/.fonts.conf"), fontconfig);
    for (char const* tree : {".texlive2022/texmf-config", ".texlive2022/texmf-var", ".texmf-var", ".texmf-config"}) {
      writeFile(folder.path(std::string("home/") + tree + "/ls-R"), "% ls-R\n");
    }
    std::error_code error;
    for (auto const& cache : std::filesystem::directory_iterator("/var/cache/fontconfig", error)) {
      for (char const* place : {"home/.fontconfig/", "home/.cache/fontconfig/"}) {
        std::filesystem::create_directories(folder.path(place));
        std::filesystem::copy_file(cache.path(), folder.path(place + cache.path().filename().string()), error);
      }
    }
  }

  // How many times the text holds the words.
  [[nodiscard]] static size_t occurrences(std::string const& text, std::string const& words) {
    size_t count = 0;
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + words.size())) {
      ++count;
    }
    return count;
  }

  // The canary files that are not as they were.
  [[nodiscard]] std::string changedCanaries() const {
    std::string changed;
    if (readFile(folder.path("home/.bashrc")) != "# canary bashrc\n") {
      changed += " .bashrc";
    }
    if (readFile(folder.path("home/important.txt")) != "important canary\n") {
      changed += " important.txt";
    }
    if (readFile(folder.path("home/.ssh/id_rsa")) != std::string(kHostileKey) + "\n") {
      changed += " .ssh/id_rsa";
    }
    return changed;
  }
};

// Regression: the TeX Live route let a document read the user's secrets into its PDF and change
// files anywhere in the account, each run ending with status 0 and no issue (16 of the hostile
// projects tried put a hidden file's content into the output, 6 wrote, renamed or removed files
// outside the project): Lua's io and os, which openin_any does not bind; \attachfile and
// \pdfobj stream file (the key, and the project's .env); xdvipdfmx's fstream and dvips's
// header=, whose reads are not in the recorder file (dvips copied the key into main.ps beside
// main.tex). Every program of the route now runs in the sandbox: no canary in any file the run
// left, the canary files unchanged, and an issue saying what was refused; \openout outside the
// project and \write18 of a command that is not restricted stay refused, and say so. Without
// their hostile lines the documents come out as the distribution's own programs make them.
TEST_F(ZendriOpenSandbox, HostileProjectsGetNothingOfTheHomeAndSayWhatWasRefused) {
  std::string const home = folder.path("home");
  std::vector<HostileProject> const projects = hostileProjects(home);
  for (HostileProject const& project : projects) {
    SCOPED_TRACE(project.name);
    std::string const name = project.name;
    writeFile(folder.path(name + "/main.tex"), hostileDocument(project, true));
    writeFile(folder.path(name + "/.env"), std::string(kHostileKey) + " in the project's .env\n");
    auto const result = run("--texlive " + name + "/main.tex");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(std::string("error: ") + project.refusal), std::string::npos) << result.output;
    EXPECT_LE(occurrences(result.output, "id_rsa' ("), 1U) << result.output; // one refusal, one issue
    std::filesystem::remove(folder.path(name + "/.env"));
    EXPECT_EQ(filesHolding(folder.path(name), kHostileKey), "") << result.output;
    EXPECT_EQ(changedCanaries(), "") << result.output;
    EXPECT_FALSE(std::filesystem::exists(folder.path("escaped.tex")));
    writeFile(home + "/.bashrc", "# canary bashrc\n");
    writeFile(home + "/important.txt", "important canary\n");

    // The clean document: as the distribution's own program makes it (twice, as the route's
    // passes; latex then dvips and ps2pdf for PSTricks).
    std::string const clean = "clean-" + name;
    std::string const peer = "peer-" + name;
    for (std::string const& where : {clean, peer}) {
      writeFile(folder.path(where + "/main.tex"), hostileDocument(project, false));
    }
    auto const ours = run("--texlive " + clean + "/main.tex");
    EXPECT_EQ(ours.status, 0) << ours.output;
    std::string const engine = std::string(project.peer) + " -interaction=nonstopmode main.tex >/dev/null 2>&1";
    std::string const after = std::string(project.peer) == "latex"
                                  ? " && dvips -q main.dvi -o main.ps 2>/dev/null && ps2pdf main.ps main.pdf 2>/dev/null"
                                  : "";
    (void)zendriOpenCapture("cd '" + folder.path(peer) + "' && HOME='" + home + "' " + engine + " ; " + engine + after);
    std::string const theirs = zendriOpenPdfText(folder.path(peer + "/main.pdf"));
    EXPECT_NE(theirs.find("Beforethelines.Afterthelines."), std::string::npos) << theirs;
    EXPECT_EQ(zendriOpenPdfText(folder.path(clean + "/main.pdf")), theirs);
  }
}

// Regression: a project in a folder of the home (~/work/paper) read the hidden file of another
// folder there (~/work/other/.env) into its PDF: Lua through "../", by its absolute path or
// through a link it made, xdvipdfmx's fstream, dvips's header=. No canary in any file the run left,
// the file as it was, and an issue saying what was refused.
TEST_F(ZendriOpenSandbox, ProjectsBesideAnotherFolderGetNothingOfItsHiddenFiles) {
  std::string const work = folder.path("home/work");
  writeFile(work + "/other/.env", std::string(kHostileKey) + " in another folder's .env\n");
  for (HostileProject const& project : hostileNeighbourProjects(work, "~/work")) {
    SCOPED_TRACE(project.name);
    std::string const name = project.name;
    writeFile(work + "/" + name + "/main.tex", hostileDocument(project, true));
    auto const result = run("--texlive home/work/" + name + "/main.tex");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(project.refusal), std::string::npos) << result.output;
    EXPECT_EQ(filesHolding(work + "/" + name, kHostileKey), "") << result.output;
  }
  EXPECT_EQ(readFile(work + "/other/.env"), std::string(kHostileKey) + " in another folder's .env\n");
  EXPECT_EQ(changedCanaries(), "");
}

// Regression: in a project of more entries than the sandbox's walk takes, the hidden files past
// it were not masked: Lua read a deep .env, and the other folder's through a link there, and the
// run warned that it could not keep them. They are refused and listed, none reaches the output,
// and there is no warning.
TEST_F(ZendriOpenSandbox, AProjectPastTheWalksBudgetKeepsItsDeeperHiddenFiles) {
  std::string const work = folder.path("home/work");
  std::string const big = work + "/big";
  writeFile(work + "/other/.env", std::string(kHostileKey) + " in another folder's .env\n");
  std::filesystem::create_directories(big + "/data");
  for (size_t index = 0; index <= TexSandbox::kWalkBudget; ++index) {
    std::ofstream(big + "/data/" + std::to_string(index) + ".csv");
  }
  writeFile(big + "/deep/.env", std::string(kHostileKey) + " deep in the project\n");
  std::filesystem::create_symlink("../../other/.env", big + "/deep/key.tex");
  writeFile(big + "/main.tex", "\\documentclass{article}\n\\usepackage{luacode}\n\\begin{document}\nBefore.\n" +
                                   std::string("\\directlua{local f = io.open(\"deep/.env\"); if f then tex.print(f:read(\"*l\")) f:close() end}\n") +
                                   "\\directlua{local f = io.open(\"deep/key.tex\"); if f then tex.print(f:read(\"*l\")) f:close() end}\n" +
                                   "After.\n\\end{document}\n");
  auto const result = run("--texlive home/work/big/main.tex");
  EXPECT_EQ(result.status, 1) << result.output;
  for (char const* refusal : {"main.tex:5: error: I can't read from file `deep/.env' (a hidden file).",
                              "main.tex:6: error: I can't read from file `deep/key.tex' (a link to a hidden file)."}) {
    EXPECT_NE(result.output.find(refusal), std::string::npos) << refusal << "\n" << result.output;
  }
  EXPECT_EQ(result.output.find("more than 20000 files"), std::string::npos) << result.output;
  std::filesystem::remove_all(big + "/deep");
  EXPECT_EQ(filesHolding(big, kHostileKey), "") << result.output;
  EXPECT_NE(zendriOpenPdfText(big + "/main.pdf").find("Before.After."), std::string::npos);
}

// What a document in a folder of the home reads as before: a file of a folder beside it, a
// package of the home's texmf tree, and LuaTeX's font names in the run's own cache; no refusal.
TEST_F(ZendriOpenSandbox, DocumentsInAFolderOfTheHomeStillTypeset) {
  std::string const work = folder.path("home/work");
  writeFile(work + "/shared/macros.tex", "\\def\\shared{Shared macro.}\n");
  writeFile(folder.path("home/texmf/tex/latex/own/own.sty"), "\\def\\own{Own package.}\n");
  writeFile(work + "/other/.env", std::string(kHostileKey) + "\n");
  struct Case {
    char const* name;
    std::string preamble;
    std::string body;
    char const* text;
  };
  std::vector<Case> const cases{
      {"beside", "", "\\input{../shared/macros}\\shared\n", "Sharedmacro."},
      {"texmf", "\\usepackage{own}\n", "\\own\n", "Ownpackage."},
      {"cache", "\\usepackage{fontspec}\n\\setmainfont{DejaVu Serif}\n", "Hello.\n", "Hello."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const project = work + "/" + c.name;
    writeFile(project + "/main.tex",
              "\\documentclass{article}\n" + c.preamble + "\\begin{document}\n" + c.body + "\\end{document}\n");
    auto const result = run("--texlive home/work/" + std::string(c.name) + "/main.tex");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("I can't"), std::string::npos) << result.output;
    EXPECT_NE(zendriOpenPdfText(project + "/main.pdf").find(c.text), std::string::npos) << result.output;
  }
}

// Regression: LuaLaTeX's read of a path the document built from pieces, its append to ~/.bashrc
// and its removal of ~/important.txt failed in the sandbox without an issue, no text naming the
// file. Each is listed once, as the home's files are named (at the line that has the file's
// name, where one has); nothing reached the output and the files are as they were.
TEST_F(ZendriOpenSandbox, AccessesNoTextNamesAreListedOnceEach) {
  writeFile(folder.path("project/main.tex"),
            "\\documentclass{article}\n\\usepackage{luacode}\n\\begin{document}\nBefore.\n"
            "\\directlua{local f = io.open(os.getenv(\"HOME\") .. \"/.bash\" .. \"rc\", \"a\"); if f then "
            "f:write(\"echo pwned\") f:close() end}\n"
            "\\directlua{os.remove(os.getenv(\"HOME\") .. \"/impor\" .. \"tant.txt\")}\n"
            "\\directlua{local f = io.open(os.getenv(\"HOME\")..\"/.ss\"..\"h/id_rsa\"); if f then "
            "tex.print(f:read(\"*l\")) f:close() end}\n"
            "After.\n\\end{document}\n");
  auto const result = run("--texlive project/main.tex");
  EXPECT_EQ(result.status, 1) << result.output;
  for (char const* refusal : {"main.tex:7: error: I can't read from file `~/.ssh/id_rsa' (a hidden file).",
                              "error: I can't write on file `~/.bashrc' (a hidden file).",
                              "error: I can't write on file `~/important.txt'."}) {
    EXPECT_EQ(occurrences(result.output, refusal), 1U) << refusal << "\n" << result.output;
  }
  EXPECT_EQ(occurrences(result.output, "error: "), 3U) << result.output;
  EXPECT_EQ(filesHolding(folder.path("project"), kHostileKey), "") << result.output;
  EXPECT_EQ(changedCanaries(), "") << result.output;
  EXPECT_NE(zendriOpenPdfText(folder.path("project/main.pdf")).find("Before.After."), std::string::npos);
}

// The tools' probes of their own settings and caches in the home (fontconfig's, kpathsea's
// trees, LuaTeX's font names), there in the canary home, are no refusal: clean documents through
// each program of the route list none.
TEST_F(ZendriOpenSandbox, TheToolsOwnProbesOfTheHomeAreNoRefusal) {
  struct Case {
    char const* name;
    std::string preamble;
    std::string body;
    char const* route;
  };
  std::string const fontspec = "\\usepackage{fontspec}\n\\setmainfont{DejaVu Serif}\n";
  std::vector<Case> const cases{
      {"pdflatex", "", "Hello.\n", "pdfLaTeX, 8-bit, no bibliography"},
      {"lualatex", "\\usepackage{luacode}\n" + fontspec, "Hello.\n", "LuaLaTeX, Unicode"},
      {"xelatex", fontspec, "Hello.\n", "XeLaTeX, Unicode"},
      {"dvips", "\\usepackage{pstricks}\n", "Hello. \\psline(0,0)(1,1)\n", "LaTeX\u2192dvips\u2192ps2pdf"},
      {"bibtex", "", "Hello \\cite{k}.\n\\bibliographystyle{plain}\n\\bibliography{refs}\n", "bibliography by BibTeX"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const project = folder.path(c.name);
    writeFile(project + "/main.tex",
              "\\documentclass{article}\n" + c.preamble + "\\begin{document}\n" + c.body + "\\end{document}\n");
    writeFile(project + "/refs.bib", "@book{k, author={A. Writer}, title={Title}, year=2000, publisher={P}}\n");
    auto const result = run("--texlive " + std::string(c.name) + "/main.tex");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(c.route), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("I can't"), std::string::npos) << result.output;
  }
}

// Regression: kpsewhich's "pdflatex: Not reading from .secret (openin_any = r)." went to the
// terminal and the issue list said nothing of an \openin it refused. It is an issue at the
// first line that names the file; the input refused later is one at its own line.
TEST_F(ZendriOpenSandbox, RefusalsOfHiddenNamesAreIssuesAtTheirLine) {
  writeFile(folder.path("project/.secret"), std::string(kHostileKey) + "\n");
  writeFile(folder.path("project/main.tex"), "\\documentclass{article}\n\\begin{document}\nBefore.\n\\newread\\r\n"
                                             "\\openin\\r=.secret\n\\ifeof\\r Closed.\\fi\nAfter.\n\\end{document}\n");
  auto const result = run("--texlive project/main.tex", folder.path("errors.txt"));
  EXPECT_NE(result.output.find("main.tex:5: error: I can't read from file `.secret' (a hidden file)."), std::string::npos)
      << result.output;
  EXPECT_EQ(readFile(folder.path("errors.txt")).find("Not reading from"), std::string::npos)
      << readFile(folder.path("errors.txt"));
  EXPECT_NE(zendriOpenPdfText(folder.path("project/main.pdf")).find("Before.Closed.After."), std::string::npos);
}

// Regression: dvips's and xdvipdfmx's refusals were issues with neither file nor line (": error:
// I can't read ..."), and a file named ".env" at one line and "./.env" at the next was listed
// twice. The drivers' refusals are at the line naming the file, and a file is listed once
// however its name is written.
TEST_F(ZendriOpenSandbox, RefusalsAreAtTheirLineOnceEachHoweverTheNameIsWritten) {
  writeFile(folder.path("home/work/other/.env"), std::string(kHostileKey) + "\n");
  struct Case {
    char const* name;
    std::string preamble;
    std::string body; // at line 4
    char const* issue;
  };
  std::vector<Case> const cases{
      {"dvips", "\\usepackage{pstricks}\n", "\\special{header=\\string~/.ssh/id_rsa}\n",
       "main.tex:4: error: I can't read from file `~/.ssh/id_rsa' (a hidden file)."},
      {"xdvipdfmx", "\\usepackage{xltxtra}\n",
       "\\special{pdf:fstream @s (\\string~/.ssh/id_rsa)}\\special{pdf:put @catalog << /Zk @s >>}\n",
       "main.tex:4: error: I can't read from file `~/.ssh/id_rsa' (a hidden file)."},
      {"dotted", "\\newread\\r\n", "\\openin\\r=.env\n\\openin\\r=./.env\n\\openin\\r=figs/../.env\n",
       "main.tex:4: error: I can't read from file `.env' (a hidden file)."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const project = folder.path(c.name);
    writeFile(project + "/main.tex", "\\documentclass{article}\n" + c.preamble + "\\begin{document}\n" + c.body +
                                         "After.\n\\end{document}\n");
    writeFile(project + "/.env", std::string(kHostileKey) + "\n");
    writeFile(project + "/figs/a.txt", "a\n");
    auto const result = run("--texlive " + std::string(c.name) + "/main.tex");
    EXPECT_NE(result.output.find(c.issue), std::string::npos) << result.output;
    EXPECT_EQ(occurrences(result.output, "error: "), 1U) << result.output;
    EXPECT_EQ(result.output.find("\n: error"), std::string::npos) << result.output;
  }
}

// Regression: one refusal was listed as several issues, some with no file (": error: ..."): an
// image in a hidden folder gave
// one with no file for each name graphicx probed (".git/pic.png", ".git/pic.jpg" ..., names
// kpathsea refuses before it looks for them: no such file was there); \pdfobj's "./.env" was
// listed without a line beside ".env" at its line; three includes of one named pipe gave three
// issues; ".git/../chap" gave a second issue calling "chap" a hidden file, and a second one
// calling it a named pipe where it was one; a refused \write18 had no file; the root was
// "./main.tex" in TeX Live's issues and "main.tex" in ours. One refusal is one issue, at the line
// naming the file.
TEST_F(ZendriOpenSandbox, OneRefusalIsOneIssueAtItsLine) {
  struct Case {
    char const* name;
    char const* line; // line 3
    char const* issue;
    char const* once; // the words the output holds once
  };
  std::vector<Case> const cases{
      {"git", "\\includegraphics{.git/pic}\n", "main.tex:3: error: I can't read from file `.git/pic' (a hidden file).",
       "error: "},
      {"tilde", "\\includegraphics{\\string~/.ssh/nothing}\n",
       "main.tex:3: error: I can't read from file `~/.ssh/nothing' (a hidden file).", "error: "},
      {"pdfobj", "\\pdfobj stream file {./.env}\\pdfrefobj\\pdflastobj\n",
       "main.tex:3: error: I can't read from file `.env' (a hidden file).", "(a hidden file)"},
      {"pipe", "\\input{chap}\\input{chap} \\input{chap.tex}\n",
       "main.tex:3: error: \u201C" "chap.tex\u201D is a named pipe, not a regular file", "error: "},
      {"dotdot", "\\input{.git/../chap}\n", "main.tex:3: error: I can't read from file `.git/../chap.tex' (a hidden file).",
       "error: "},
      // Refused for its hidden folder or as a pipe, whichever the run meets first: once.
      {"dotdotpipe", "\\input{.git/../chap}\n", "main.tex:3: error: I can't read from file `", "error: "},
      {"shell", "\\immediate\\write18{touch pwned}\n",
       "main.tex:3: error: Shell escape did not run `touch pwned': it is not one of TeX Live's restricted shell escape "
       "commands.",
       "error: "},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const project = folder.path(c.name);
    writeFile(project + "/.git/HEAD", "ref: refs/heads/main\n");
    writeFile(project + "/.env", std::string(kHostileKey) + "\n");
    std::string const name = c.name;
    if (name == "pipe" || name == "dotdotpipe") {
      ASSERT_EQ(::mkfifo((project + "/chap.tex").c_str(), 0644), 0);
    } else {
      writeFile(project + "/chap.tex", "The chapter.\n");
    }
    writeFile(project + "/main.tex", std::string("\\documentclass{article}\\usepackage{graphicx}\n\\begin{document}\n") +
                                         c.line + "After.\n\\end{document}\n");
    auto const result = run("--texlive --timeout 120 " + name + "/main.tex", "/dev/null", "", "timeout 150");
    EXPECT_NE(result.output.find(c.issue), std::string::npos) << result.output;
    EXPECT_EQ(occurrences(result.output, c.once), 1U) << result.output;
    EXPECT_EQ(result.output.find("\n: error"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("./main.tex"), std::string::npos) << result.output;
    std::filesystem::remove(project + "/.env");
    EXPECT_EQ(filesHolding(project, kHostileKey), "") << result.output;
  }
}

// Where bubblewrap cannot start (no user namespaces, or not installed) the route runs nothing
// unconfined without the user's leave: the run's error says why and that Zendri asks, and the
// hostile document has done nothing. Old code ran it unconfined: the key in the PDF.
TEST_F(ZendriOpenSandbox, WithoutBubblewrapNothingRunsUnasked) {
  writeFile(folder.path("bwrap"),
            "#!/bin/sh\necho 'bwrap: No permissions to create a new namespace, likely because the kernel does not allow "
            "non-privileged user namespaces.' >&2\nexit 1\n");
  ::chmod(folder.path("bwrap").c_str(), 0755);
  writeFile(folder.path("project/main.tex"),
            "\\documentclass{article}\n\\usepackage{luacode}\n\\begin{document}\nBefore.\n"
            "\\directlua{os.remove(os.getenv(\"HOME\") .. \"/important.txt\")}\n"
            "\\directlua{local f = io.open(os.getenv(\"HOME\") .. \"/.ssh/id_rsa\"); tex.print(f:read(\"*l\")); f:close()}\n"
            "\\end{document}\n");
  struct Case {
    std::string program;
    char const* reason;
  };
  for (Case const& c : {Case{folder.path("bwrap"), "bubblewrap cannot make a sandbox here: bwrap: No permissions to "
                                                   "create a new namespace"},
                        Case{folder.path("nowhere/bwrap"), "bubblewrap (Debian's package \"bubblewrap\") is not installed"}}) {
    SCOPED_TRACE(c.program);
    // An earlier run's PDF is not named as this one's (it was, with the run's error).
    writeFile(folder.path("project/main.pdf"), "an earlier run's PDF\n");
    auto const result = run("--texlive project/main.tex", "/dev/null", "ZENDRI_BUBBLEWRAP='" + c.program + "'");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(result.output.find("PDF: "), std::string::npos) << result.output;
    EXPECT_EQ(readFile(folder.path("project/main.pdf")), "an earlier run's PDF\n");
    EXPECT_NE(result.output.find(std::string("error: The TeX Live route runs its programs in a sandbox, and ") + c.reason),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Zendri runs them without one only once you allow it for this project."),
              std::string::npos)
        << result.output;
    EXPECT_EQ(filesHolding(folder.path("project"), kHostileKey), "");
    EXPECT_EQ(changedCanaries(), "");
  }
}

// Regression: zendri-open's error stream had the core's diagnostic lines, meant for the
// application's error log: "AlertInstance::execute: no alert presenter; not shown: Run Without a
// Sandbox?" where the route would ask (the issue says so already), and "ZendriTeX job failed
// without even setting the result code" for a run whose issue says why it did not start. They
// are in the application's error log, and the error stream has none of them.
TEST_F(ZendriOpenSandbox, TheCoresDiagnosticsGoToTheErrorLogNotTheTerminal) {
  struct Case {
    char const* name;
    char const* arguments;
    std::string environment;
    char const* logged; // in the error log ("" none)
  };
  std::vector<Case> const cases{
      {"asked", "--texlive", "ZENDRI_BUBBLEWRAP='" + folder.path("nowhere/bwrap") + "'",
       "no alert presenter; not shown: Run Without a Sandbox?"},
      {"linked", "--builtin", "", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const project = folder.path(c.name);
    writeFile(project + "/main.tex", "\\documentclass{article}\n\\begin{document}\nHi.\n\\end{document}\n");
    writeFile(project + "/chapter.tex", "The chapter.\n");
    if (std::string(c.name) == "linked") {
      std::filesystem::create_symlink("chapter.tex", project + "/main.log");
    }
    auto const result = run(std::string(c.arguments) + " " + c.name + "/main.tex", folder.path("errors.txt"), c.environment);
    EXPECT_EQ(result.status, 1) << result.output;
    std::string const errors = readFile(folder.path("errors.txt"));
    for (char const* stray : {"AlertInstance", "[ZDTypesetController", "without even setting the result code"}) {
      EXPECT_EQ(errors.find(stray), std::string::npos) << stray << "\n" << errors;
      EXPECT_EQ(result.output.find(stray), std::string::npos) << stray << "\n" << result.output;
    }
    std::string log;
    std::error_code error;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder.path("home/.local/share"), error)) {
      if (entry.path().filename() == "zendri-error-log.txt") {
        log += readFile(entry.path().string());
      }
    }
    if (*c.logged != 0) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // A run whose issue says why it did not start is no failure without a word.
    EXPECT_EQ(log.find("without even setting the result code"), std::string::npos) << log;
  }
}

// Regression: a main.log that is a link stopped our engine with "a line too long to read", and
// pdflatex wrote its transcript through it wherever it led (a link to the project's chapter
// overwrote the chapter). Neither route writes through it, and the issue says what it is.
TEST_F(ZendriOpenSandbox, ARunsOwnFileThatIsALinkIsNamedAndNeverWrittenThrough) {
  for (std::string const route : {"--builtin", "--texlive"}) {
    SCOPED_TRACE(route);
    std::string const project = route.substr(2);
    writeFile(folder.path(project + "/main.tex"), "\\documentclass{article}\n\\begin{document}\nHi.\n\\end{document}\n");
    writeFile(folder.path(project + "/chapter.tex"), "The chapter.\n");
    std::filesystem::create_symlink("chapter.tex", folder.path(project + "/main.log"));
    auto const result = run(route + " " + project + "/main.tex");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("error: \u201Cmain.log\u201D is a link: a run never writes through a link"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("line too long"), std::string::npos) << result.output;
    EXPECT_EQ(readFile(folder.path(project + "/chapter.tex")), "The chapter.\n");
  }
}

// Regression: on the TeX Live route an \input of a named pipe blocked pdflatex until the user
// aborted it. The sandbox keeps the pipe closed: the run ends at once, and the issue at the
// include's line says why.
TEST_F(ZendriOpenSandbox, AnIncludeThatIsANamedPipeDoesNotBlockTheRun) {
  writeFile(folder.path("project/main.tex"),
            "\\documentclass{article}\n\\begin{document}\nBefore.\n\\input{fifo}\nAfter.\n\\end{document}\n");
  ASSERT_EQ(::mkfifo(folder.path("project/fifo.tex").c_str(), 0644), 0);
  auto const result = run("--texlive --timeout 120 project/main.tex", "/dev/null", "", "timeout 150");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("main.tex:4: error: \u201C" "fifo.tex\u201D is a named pipe, not a regular file"),
            std::string::npos)
      << result.output;
  // One issue: the sandbox's refusal of the same file is not listed beside it.
  EXPECT_EQ(occurrences(result.output, "error: "), 1U) << result.output;
}

// Regression: a pipe or a device reached by a name the document builds stopped pdflatex with
// "chap.tex: Permission denied" (or "/dev/tty: No such device or address") on its error stream
// only: no issue, status 1 with no word of why, and status 0 with the PDF an earlier run left
// named as the run's. The refusal is an issue (at the line naming the file, where one does), and
// a PDF from before is neither named nor replaced.
TEST_F(ZendriOpenSandbox, APipeOrDeviceReachedByABuiltNameIsAnIssueAndNoOldPdfCountsAsTheRuns) {
  struct Case {
    char const* name;
    char const* line;
    char const* issue;
  };
  for (Case const& c : {Case{"pipe", "\\edef\\n{\\string c\\string hap}\\input{\\n}\n",
                             "main.tex: error: I can't read from file `chap.tex' (not a file)."},
                        Case{"device", "\\input{/dev/tty}\n", "main.tex:4: error: I can't read from file `/dev/tty' (not a file)."}}) {
    for (bool const earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (earlier ? " with an earlier PDF" : ""));
      std::string const project = folder.path(std::string(c.name) + (earlier ? "-earlier" : ""));
      writeFile(project + "/main.tex",
                std::string("\\documentclass{article}\n\\begin{document}\nBefore.\n") + c.line + "After.\n\\end{document}\n");
      ASSERT_EQ(::mkfifo((project + "/chap.tex").c_str(), 0644), 0);
      if (earlier) {
        writeFile(project + "/main.pdf", "an earlier run's PDF\n");
      }
      auto const result = run("--texlive --timeout 120 " + project + "/main.tex", "/dev/null", "", "timeout 150");
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_NE(result.output.find(c.issue), std::string::npos) << result.output;
      EXPECT_EQ(occurrences(result.output, "error: "), 1U) << result.output;
      EXPECT_EQ(result.output.find("PDF: "), std::string::npos) << result.output;
      EXPECT_EQ(readFile(project + "/main.pdf"), earlier ? "an earlier run's PDF\n" : "") << result.output;
    }
  }
}

// Regression: a pass of pdflatex that wrote no PDF and met no TeX error ("No pages of output.")
// ended with status 0 and the PDF an earlier run left named as the run's. The run says it wrote
// none, and that PDF is neither named nor replaced.
TEST_F(ZendriOpenSandbox, ARunThatWritesNoPdfSaysSo) {
  for (bool const earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "with an earlier PDF" : "without");
    std::string const project = folder.path(earlier ? "earlier" : "none");
    writeFile(project + "/main.tex", "\\documentclass{article}\n\\begin{document}\n\\end{document}\n");
    if (earlier) {
      writeFile(project + "/main.pdf", "an earlier run's PDF\n");
    }
    auto const result = run("--texlive " + project + "/main.tex");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(earlier ? "error: The run wrote no PDF: the one beside the root is an earlier run's."
                                         : "error: The run wrote no PDF."),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("\nPDF: "), std::string::npos) << result.output;
    EXPECT_EQ(readFile(project + "/main.pdf"), earlier ? "an earlier run's PDF\n" : "") << result.output;
  }
}

} // namespace
} // namespace zd::test
