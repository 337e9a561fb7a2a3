// hxt-bundles: builds the bundle data of the own engine from the installed Debian TeX tree, one
// bundle per Debian TeX package, standing in for the bundle server: the bundle list, the
// built-in tree of the bundle "base" (which comes with the application) and, for every other
// bundle, its index and content blobs in the server's blob store, from which a bundle server
// answers requests.
//
// Output folder:
//   resources/BundleList.txt, resources/packinindex.db, resources/packinblob.db
//   resources/reverselookup.db  which optional bundle holds a file, by file name (SQLite,
//                               table "dictionary" (key, value)); the first bundle named wins
//   server/Blobs/<hash>     every index and content blob of the optional bundles
//   server/<package>.db     each optional bundle's index (also filed in server/Blobs)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "common/system/BlobDB.h"
#include "common/system/FSBlobDB.h"
#include "common/system/FileUtilities.h"
#include "tex/files/PackTreeBuilder.h"

namespace {

void printUsage(std::ostream& stream) {
  stream << "usage: hxt-bundles [--base PACKAGE] TEXMF-ROOT OUTPUT-FOLDER PACKAGE...\n"
            "Packs the files that each Debian package installed below TEXMF-ROOT into one bundle.\n"
            "  --base PACKAGE   the package packed as the bundle \"base\", the built-in tree\n"
            "                   (default: the first PACKAGE)\n"
            "  OUTPUT-FOLDER    receives resources/ (BundleList.txt and the built-in tree) and\n"
            "                   server/ (the optional bundles' indices and blobs)\n";
}

// Debian package names: lower-case letters, digits and + - . only, so the name can go into a
// command line unquoted.
bool isPackageName(std::string const& name) {
  if (name.empty() || name.size() > 100) {
    return false;
  }
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
      return false;
    }
  }
  return true;
}

bool runCommand(std::string const& command, std::string& output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return false;
  }
  char buffer[4096];
  std::size_t count = 0;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, count);
  }
  return pclose(pipe) == 0;
}

std::vector<std::string> lines(std::string const& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    result.push_back(line);
  }
  return result;
}

struct Bundle {
  std::string package;
  std::string identifier;
  std::string description;
  std::string indexHash;
  uint64_t size = 0;
  std::vector<std::string> dependencies;
};

std::string packageField(std::string const& package, char const* field) {
  std::string output;
  if (!runCommand("dpkg-query -W -f='${" + std::string(field) + "}' " + package + " 2>/dev/null", output)) {
    return "";
  }
  return output;
}

// The package names of a Depends field, versions and alternatives dropped.
std::vector<std::string> dependencyNames(std::string const& depends) {
  std::vector<std::string> names;
  std::string name;
  bool inName = true;
  for (char c : depends + ",") {
    if (c == ',' || c == '|') {
      if (!name.empty()) {
        names.push_back(name);
      }
      name.clear();
      inName = true;
    } else if (c == ' ' || c == '(' || c == ':') {
      inName = inName && name.empty();
    } else if (inName) {
      name += c;
    }
  }
  return names;
}

} // namespace

// The file-name-to-bundle lookup, written whole into a temporary file and renamed over the
// destination. False, with the reason, when it cannot be written.
bool writeReverseLookup(std::map<std::string, std::string> const& bundleOfName, std::string const& path,
                        std::string& problem) {
  std::string const temporary = path + ".partial";
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  sqlite3* database = nullptr;
  bool ok = sqlite3_open(temporary.c_str(), &database) == SQLITE_OK &&
            sqlite3_exec(database, "CREATE TABLE dictionary (key TEXT PRIMARY KEY, value TEXT); BEGIN;", nullptr,
                         nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(database, "INSERT INTO dictionary (key, value) VALUES (?, ?)", -1, &insert,
                                nullptr) == SQLITE_OK;
  for (auto it = bundleOfName.begin(); ok && it != bundleOfName.end(); ++it) {
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, it->first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, it->second.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE;
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(database, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    problem = database ? sqlite3_errmsg(database) : "cannot open " + temporary;
  }
  sqlite3_close(database);
  if (ok) {
    std::filesystem::rename(temporary, path, ignored);
    ok = !ignored;
    if (!ok) {
      problem = ignored.message();
    }
  }
  if (!ok) {
    std::filesystem::remove(temporary, ignored);
  }
  return ok;
}

int main(int argc, char** argv) {
  std::string basePackage;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc) {
      basePackage = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      printUsage(std::cout);
      return 0;
    } else if (argv[i][0] == '-') {
      printUsage(std::cerr);
      return 2;
    } else {
      positional.emplace_back(argv[i]);
    }
  }
  if (positional.size() < 3) {
    printUsage(std::cerr);
    return 2;
  }
  std::string const texmf = positional[0];
  hxc::String const output(positional[1]);
  std::vector<std::string> const packages(positional.begin() + 2, positional.end());
  if (basePackage.empty()) {
    basePackage = packages[0];
  }
  for (auto const& package : packages) {
    if (!isPackageName(package)) {
      std::cerr << "hxt-bundles: not a package name: " << package << "\n";
      return 2;
    }
  }
  // Without it the list would have no bundle "base" and the application no built-in tree.
  if (std::find(packages.begin(), packages.end(), basePackage) == packages.end()) {
    std::cerr << "hxt-bundles: the base package is not among the packages: " << basePackage << "\n";
    return 2;
  }

  hxc::String const resources = output.stringByAppendingPathComponent("resources");
  hxc::String const server = output.stringByAppendingPathComponent("server");
  for (auto const& folder : {resources, server}) {
    if (auto error = hxc::ensureFolderExists(folder)) {
      std::cerr << "hxt-bundles: " << error << "\n";
      return 1;
    }
  }
  auto serverStore = std::make_shared<hxc::FSBlobDB>();
  if (auto error = serverStore->init(server.stringByAppendingPathComponent("Blobs"))) {
    std::cerr << "hxt-bundles: " << error << "\n";
    return 1;
  }

  std::string const prefix = texmf.back() == '/' ? texmf : texmf + "/";
  std::map<std::string, Bundle> bundles; // by package
  std::map<std::string, std::string> bundleOfName; // file name to optional bundle
  for (auto const& package : packages) {
    std::string listing;
    if (!runCommand("dpkg -L " + package + " 2>/dev/null", listing)) {
      std::cerr << "hxt-bundles: package not installed: " << package << "\n";
      return 1;
    }
    hxt::PackTreeBuilder builder;
    if (auto error = builder.safeInit(hxc::String(texmf))) {
      std::cerr << "hxt-bundles: " << error << "\n";
      return 1;
    }
    uint64_t skipped = 0;
    for (auto const& path : lines(listing)) {
      // Only the files the package lists: a listed folder holds the files of other packages too.
      std::error_code ignored;
      if (path.rfind(prefix, 0) != 0 || !std::filesystem::is_regular_file(path, ignored)) {
        continue;
      }
      if (builder.addItem(hxc::String(path.substr(prefix.size())))) {
        ++skipped;
      } else if (package != basePackage) {
        bundleOfName.emplace(std::filesystem::path(path).filename().string(), package);
      }
    }
    Bundle bundle;
    bundle.package = package;
    bundle.identifier = package == basePackage ? "base" : package;
    hxt::PackTreeBuilder::Summary summary;
    std::shared_ptr<hxc::BaseError<>> error;
    if (package == basePackage) {
      error = builder.buildBuiltIn(resources, summary);
    } else {
      hxc::String const indexPath = server.stringByAppendingPathComponent(hxc::String(package + ".db"));
      (void)hxc::deletePath(indexPath);
      error = builder.build(indexPath, *serverStore, summary);
      if (!error) {
        std::set<hxc::String> stored;
        serverStore->insertBlobs({hxc::readFromPath(indexPath)}, stored);
      }
    }
    if (error) {
      std::cerr << "hxt-bundles: " << package << ": " << error << "\n";
      return 1;
    }
    bundle.indexHash = summary.indexHash;
    bundle.size = summary.byteCount;
    std::string const description = lines(packageField(package, "Description")).empty()
                                        ? package
                                        : lines(packageField(package, "Description"))[0];
    bundle.description = description.empty() ? package : description;
    for (auto const& name : dependencyNames(packageField(package, "Depends"))) {
      bundle.dependencies.push_back(name);
    }
    std::cout << package << ": " << summary.fileCount << " files (" << summary.byteCount << " bytes), "
              << skipped + builder.skippedFiles().size() << " skipped, index " << summary.indexHash << "\n";
    bundles[package] = bundle;
  }

  // Dependencies among the packed packages only, under their bundle identifiers.
  std::string hashes;
  std::string records;
  for (auto const& [package, bundle] : bundles) {
    std::string depends;
    for (auto const& name : bundle.dependencies) {
      auto found = bundles.find(name);
      if (found != bundles.end() && found->first != package) {
        depends += (depends.empty() ? "" : " ") + found->second.identifier;
      }
    }
    hashes += bundle.indexHash;
    records += bundle.identifier + "\n" + bundle.package + "\n" + bundle.description + "\n" + bundle.indexHash + "\n" +
               (bundle.identifier == "base" ? "0" : "1") + "\n" + std::to_string(bundle.size) + "\n" + depends + "\n";
  }
  auto const listHash = hxc::BlobDB::hashBlob(std::make_shared<hxc::Data>(hashes.data(), hashes.size()));
  hxc::String const listPath = resources.stringByAppendingPathComponent("BundleList.txt");
  if (auto error = hxc::writeStringAtomicallyToPath(hxc::String(listHash + "\n" + records), listPath)) {
    std::cerr << "hxt-bundles: " << error << "\n";
    return 1;
  }
  std::cout << "bundle list " << listPath << " (" << bundles.size() << " bundles)\n";
  std::string problem;
  std::string const lookupPath = resources.stringByAppendingPathComponent("reverselookup.db").getStdString();
  if (!writeReverseLookup(bundleOfName, lookupPath, problem)) {
    std::cerr << "hxt-bundles: cannot write " << lookupPath << ": " << problem << "\n";
    return 1;
  }
  std::cout << "reverse lookup " << lookupPath << " (" << bundleOfName.size() << " file names)\n";
  return 0;
}
