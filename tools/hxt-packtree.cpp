// hxt-packtree: builds the packed TeX tree's index database and blob store from chosen parts of
// an installed texmf tree, standing in for the bundle server (and for the databases shipped
// with the application) where neither can be had.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/core/String.h"
#include "tex/files/PackTreeBuilder.h"

namespace {

void printUsage(std::ostream& stream) {
  stream << "usage: hxt-packtree [--bundle] [--items-from FILE] TEXMF-ROOT OUTPUT-FOLDER [ITEM...]\n"
            "Stands in for the bundle server: packs files of an installed TeX tree into the packed\n"
            "TeX tree's databases (a \"files\" index of path and SHA-1 hash, and the blobs).\n"
            "  ITEM             a file or folder relative to TEXMF-ROOT, e.g. tex/latex/base\n"
            "  --items-from F   also read items from F, one a line\n"
            "  (default)        OUTPUT-FOLDER receives the built-in tree: \"packinindex.db\" and\n"
            "                   the SQLite blob store \"packinblob.db\"\n"
            "  --bundle         OUTPUT-FOLDER is a bundles folder: it receives one bundle index\n"
            "                   named by its own SHA-1, and the blobs in its folder \"Blobs\"\n";
}

// Appends to items rather than replacing them, so repeated --items-from options add up in
// command-line order. An empty list file still returns true; main catches the case where no items
// result at all.
bool readItems(char const* path, std::vector<std::string>& items) {
  std::ifstream file(path);
  if (!file) {
    return false;
  }
  std::string line;
  while (std::getline(file, line)) {
    // getline removes only the "\n", so a list with CRLF line ends would otherwise yield names
    // ending in "\r". Doing this before the empty test makes a line holding just "\r" count as
    // blank.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // A "#" starts a comment only in the first column; blanks are not trimmed, so " # note" is
    // taken as an item.
    if (!line.empty() && line[0] != '#') {
      items.push_back(line);
    }
  }
  return true;
}

} // namespace

// Exits with 2 for a usage error or an empty item list, and 1 when reading, collecting or building
// fails.
int main(int argc, char** argv) {
  bool bundle = false;
  std::vector<std::string> positional;
  std::vector<std::string> items;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bundle") == 0) {
      bundle = true;
    } else if (std::strcmp(argv[i], "--items-from") == 0 && i + 1 < argc) {
      // The increment consumes the option's value, so argv[i] in the message below is the file's
      // name. As the last argument, --items-from has no value and falls through to the
      // unknown-option branch.
      if (!readItems(argv[++i], items)) {
        std::cerr << "hxt-packtree: cannot read " << argv[i] << "\n";
        return 1;
      }
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      printUsage(std::cout);
      // A lone "-" is not an option and counts as positional.
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      printUsage(std::cerr);
      return 2;
    } else {
      positional.emplace_back(argv[i]);
    }
  }
  // Guards the begin() + 2 below as well as positional[0] and positional[1].
  if (positional.size() < 2) {
    printUsage(std::cerr);
    return 2;
  }
  // Listed items come before those of the command line, wherever --items-from stood.
  items.insert(items.end(), positional.begin() + 2, positional.end());
  if (items.empty()) {
    std::cerr << "hxt-packtree: no items to pack\n";
    return 2;
  }

  hxt::PackTreeBuilder builder;
  if (auto error = builder.safeInit(hxc::String(positional[0]))) {
    std::cerr << "hxt-packtree: " << error << "\n";
    return 1;
  }
  // The first item that fails ends the run before either build call.
  for (auto const& item : items) {
    if (auto error = builder.addItem(hxc::String(item))) {
      std::cerr << "hxt-packtree: " << error << "\n";
      return 1;
    }
  }
  // Skipped files are only reported; they leave the exit code alone.
  for (auto const& skipped : builder.skippedFiles()) {
    std::cerr << "hxt-packtree: skipped " << skipped << "\n";
  }

  hxt::PackTreeBuilder::Summary summary;
  hxc::String const output(positional[1]);
  auto error = bundle ? builder.buildBundle(output, summary) : builder.buildBuiltIn(output, summary);
  if (error) {
    std::cerr << "hxt-packtree: " << error << "\n";
    return 1;
  }
  std::cout << summary.fileCount << " files (" << summary.byteCount << " bytes), " << summary.blobCount
            << " new blobs, " << builder.skippedFiles().size() << " skipped\n"
            << "index " << summary.indexPath << " (" << summary.indexHash << ")\n";
  return 0;
}
