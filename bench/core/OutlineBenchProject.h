// The project the outline benchmarks open: a folder of 300 files whose root document inputs 50
// chapters of six labelled sections each; the other 249 files are images.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace zd::bench {

// Writes the project into `folder`. With `figuresAndBibliography`, every section ends with a
// figure that includes one of the images, and the root document ends with a bibliography.
inline void writeOutlineBenchProject(std::string const& folder, bool figuresAndBibliography) {
  std::filesystem::create_directories(folder + "/chapters");
  std::filesystem::create_directories(folder + "/figures");
  std::string root = "\\documentclass{book}\n\\usepackage{graphicx}\n\\begin{document}\n";
  for (int chapter = 0; chapter < 50; ++chapter) {
    std::string const name = "chapters/ch" + std::to_string(chapter);
    root += "\\input{" + name + "}\n";
    std::ofstream out(folder + "/" + name + ".tex");
    out << "\\chapter{Chapter " << chapter << "}\\label{ch:" << chapter << "}\n";
    for (int section = 0; section < 6; ++section) {
      out << "\\section{Section " << section << "}\\label{sec:" << chapter << ":" << section << "}\n";
      for (int paragraph = 0; paragraph < 8; ++paragraph) {
        out << "Some running text with a citation~\\cite{key" << paragraph << "} and maths $x^2+y^2$.\n\n";
      }
      if (figuresAndBibliography) {
        out << "\\begin{figure}\\includegraphics{figures/f" << section << "}\\caption{A figure}\\end{figure}\n";
      }
    }
  }
  root += figuresAndBibliography ? "\\bibliography{refs}\n\\end{document}\n" : "\\end{document}\n";
  std::ofstream(folder + "/main.tex") << root;
  for (int other = 0; other < 249; ++other) {
    std::ofstream(folder + "/figures/f" + std::to_string(other) + ".png") << "png";
  }
}

} // namespace zd::bench
