// Helpers of the output display's tests: running the peers (pdflatex, pdftotext, pdfinfo,
// synctex), writing small PDF files by hand, typesetting with our own engine in-process, and
// poppler's own per-character boxes (poppler-glib loaded by name).
#pragma once

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Geometry.h"
#include "tex/host/FileAccessSet.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"
#include "tools/TexToolSetup.h"

namespace zd::displaytest {

struct CommandRun {
  int status = -1;
  std::string output;
};

inline std::string quoted(std::string const& text) {
  std::string result = "'";
  for (char const c : text) {
    result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return result + "'";
}

// Runs a shell command, its standard output collected (standard error dropped).
inline CommandRun runCommand(std::string const& command) {
  CommandRun run;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  std::array<char, 4096> buffer{};
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    run.output.append(buffer.data(), got);
  }
  int const status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline void writeText(std::filesystem::path const& path, std::string const& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs pdflatex (with SyncTeX) over the file in its folder; true when the PDF was written.
inline bool runPdflatex(std::filesystem::path const& texFile) {
  std::string const folder = texFile.parent_path().string();
  CommandRun const run = runCommand("cd " + quoted(folder) + " && pdflatex -interaction=nonstopmode -synctex=1 " +
                                    quoted(texFile.filename().string()) + " >/dev/null");
  std::filesystem::path pdf = texFile;
  pdf.replace_extension(".pdf");
  return std::filesystem::exists(pdf);
}

// A PDF file of the given objects (numbered from 1; object 1 is the catalog), with a correct
// cross-reference table.
inline std::string makePDF(std::vector<std::string> const& objects) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t const xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t const offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

inline std::string pdfStream(std::string const& dictionary, std::string const& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Our engine's typesetting of a LaTeX file, in-process over the built format.
struct EngineOutput {
  std::shared_ptr<hxt::NodeDocument> document;
  std::shared_ptr<hxt::FileAccessSet> fileAccessSet;
  std::string problem;
};

inline EngineOutput typesetWithEngine(std::filesystem::path const& texFile) {
  EngineOutput output;
  std::filesystem::path const folder = texFile.parent_path();
  auto setup = std::make_shared<hxt::tool::TexToolSetup>();
  std::shared_ptr<hxc::Data> const format = hxt::tool::TexToolSetup::readFormat("latex.dgst", folder, &output.problem);
  if (!format) {
    return output;
  }
  if (auto const error = setup->setUp(folder, false, format)) {
    output.problem = error->message.getStdString();
    return output;
  }
  auto job = std::make_shared<hxt::TexJob>();
  if (auto const error = job->init(hxc::String(texFile.string()), 0, 1, {}, nullptr)) {
    output.problem = error->message.getStdString();
    return output;
  }
  setup->core->_enterExtendedMode = true;
  std::shared_ptr<hxt::TexResult> const result = setup->core->execute(job);
  output.document = result->createDocument();
  output.fileAccessSet = result->fileAccessSet ? result->fileAccessSet : setup->fileAccessSet;
  if (!output.document) {
    output.problem = "no document";
  }
  return output;
}

// poppler's characters of a page: the text poppler-glib gives and one box per character (top-left
// origin, y downwards, unrotated page), loaded by name so that the tests need no header.
struct PopplerCharacter {
  char32_t character = 0;
  hxc::Rect box; // y downwards from the page's top
};

inline std::vector<PopplerCharacter> popplerCharacters(std::string const& pdfPath, int pageIndex) {
  std::vector<PopplerCharacter> characters;
  void* library = dlopen("libpoppler-glib.so.8", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return characters;
  }
  using NewFromFile = void* (*)(char const*, char const*, void**);
  using GetPage = void* (*)(void*, int);
  using GetText = char* (*)(void*);
  struct Rectangle {
    double x1, y1, x2, y2;
  };
  using GetLayout = int (*)(void*, Rectangle**, unsigned*);
  using Free = void (*)(void*);
  auto newFromFile = reinterpret_cast<NewFromFile>(dlsym(library, "poppler_document_new_from_file"));
  auto getPage = reinterpret_cast<GetPage>(dlsym(library, "poppler_document_get_page"));
  auto getText = reinterpret_cast<GetText>(dlsym(library, "poppler_page_get_text"));
  auto getLayout = reinterpret_cast<GetLayout>(dlsym(library, "poppler_page_get_text_layout"));
  auto gFree = reinterpret_cast<Free>(dlsym(library, "g_free"));
  auto unref = reinterpret_cast<Free>(dlsym(library, "g_object_unref"));
  if (!newFromFile || !getPage || !getText || !getLayout || !gFree || !unref) {
    return characters;
  }
  std::string const uri = "file://" + std::filesystem::absolute(pdfPath).string();
  void* document = newFromFile(uri.c_str(), nullptr, nullptr);
  if (document == nullptr) {
    return characters;
  }
  void* page = getPage(document, pageIndex);
  if (page != nullptr) {
    char* text = getText(page);
    Rectangle* rects = nullptr;
    unsigned count = 0;
    getLayout(page, &rects, &count);
    hxc::String const decoded(text != nullptr ? text : "");
    for (uint64_t i = 0; i < decoded.length() && i < count; ++i) {
      Rectangle const& r = rects[i];
      characters.push_back({decoded.at(i), hxc::Rect(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1)});
    }
    gFree(rects);
    gFree(text);
    unref(page);
  }
  unref(document);
  return characters;
}

} // namespace zd::displaytest
