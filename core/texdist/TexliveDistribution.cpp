// zd::TexliveDistribution: tool paths, kpsewhich search paths and the R lookup.
#include "core/texdist/TexliveDistribution.h"

#include "common/core/CharacterSet.h"
#include "common/platform/UserDefaults.h"
#include "common/system/FileUtilities.h"
#include "common/system/ProcessEnvironment.h"
#include "core/texdist/TexDistributionIndex.h"
#include "core/texdist/TexliveDistributionManager.h"

namespace zd {

namespace {

// The tools looked for in the base folder (ps2pdf comes from the Ghostscript folder, R from
// the R lookup).
constexpr char const* kTexliveBaseFolderTools[] = {"latex",    "pdflatex", "bibtex", "bibtex8", "biber",  "dvipdfm",
                                                   "dvipdfmx", "dvips",    "xelatex", "makeindex", "xindy", "platex",
                                                   "tex",      "luatex",   "pdftex", "xetex",   "ptex",   "lualatex",
                                                   "texexec"};

// Each subtree of a search folder contributes at most this many entries, less one.
constexpr int kTexliveSubfolderWalkBudget = 50;

// Gives the key under which setupTexPaths files the tool, so each name here must also stand in
// kTexliveBaseFolderTools. toolPath answers 7 and 21 itself before it asks here, and turns nullptr
// into an empty path.
char const* texliveToolNameForNumber(int64_t tool) {
  switch (tool) {
  case 0: return "latex";
  case 1: return "pdflatex";
  case 2: return "bibtex";
  case 3: return "dvipdfm";
  case 4: return "xelatex";
  case 5: return "makeindex";
  case 6: return "dvips";
  case 8: return "platex";
  case 9: return "biber";
  case 10: return "dvipdfmx";
  case 11: return "lualatex";
  case 12: return "bibtex8";
  case 14: return "texexec";
  case 15: return "xindy";
  default: return nullptr;
  }
}

} // namespace

// Both folders must be stored first, because the setup steps read them from the members. Blocking
// work happens here, so callers should not hold a lock that other threads need.
void TexliveDistribution::safeInit(hxc::String const& baseDirectory, hxc::String const& ghostscriptDirectory) {
  _baseDirectory = baseDirectory;
  _ghostscriptDirectory = ghostscriptDirectory;
  setupTexPaths();
  setupGhostscriptPaths();
  setupR();
}

hxc::String TexliveDistribution::tool(char const* name) const {
  // find leaves the map unchanged, where operator[] would insert. An unknown name and a tool
  // recorded as missing both come back empty, so callers need one test only.
  auto const found = _tools.find(hxc::String(name));
  return found == _tools.end() ? hxc::String() : found->second;
}

hxc::String TexliveDistribution::toolPath(int64_t tool) const {
  if (tool == 7) {
    return this->tool("ps2pdf");
  }
  if (tool == 21) {
    return _r;
  }
  char const* const name = texliveToolNameForNumber(tool);
  return name ? this->tool(name) : hxc::String();
}

void TexliveDistribution::setupTexPaths() {
  for (char const* name : kTexliveBaseFolderTools) {
    hxc::String const path = _baseDirectory.stringByAppendingPathComponent(hxc::String(name));
    // Missing tools get an entry too, with an empty path. The test is for existence, not for
    // permission to run.
    _tools[hxc::String(name)] = hxc::fileExistsAtPath(path) ? path : hxc::String();
  }
  _kpsewhich = _baseDirectory.stringByAppendingPathComponent(hxc::String("kpsewhich"));
  // addPathsFromKpseStringToArray only appends, so the lists must be emptied before they are
  // filled again.
  _bibtexSearchPaths.clear();
  _texSearchPaths.clear();
  _bstSearchPaths.clear();
  // Without kpsewhich the search strings and lists end up empty, while the tool paths recorded
  // above still stand.
  if (!hxc::fileExistsAtPath(_kpsewhich)) {
    _texinputs = _bibinputs = _bstinputs = hxc::String();
    return;
  }
  _texinputs = kpsewhichShowPath(hxc::String("tex"));
  _bibinputs = kpsewhichShowPath(hxc::String("bib"));
  _bstinputs = kpsewhichShowPath(hxc::String("bst"));
  addPathsFromKpseStringToArray(_bibinputs, _bibtexSearchPaths);
  addPathsFromKpseStringToArray(_texinputs, _texSearchPaths);
  addPathsFromKpseStringToArray(_bstinputs, _bstSearchPaths);
}

std::vector<std::string> TexliveDistribution::treeFolders() const {
  if (_kpsewhich.length() == 0) {
    return {};
  }
  return TexDistributionIndex::forKpsewhich(_kpsewhich.getStdString())->folders();
}

hxc::String TexliveDistribution::kpsewhichShowPath(hxc::String const& name) const {
  // kpsewhich's answers are kept once per machine state by the program's index.
  TexDistributionAnswer const answer =
      TexDistributionIndex::forKpsewhich(_kpsewhich.getStdString())->answer(name.getStdString());
  if (answer.status != 0) {
    return hxc::String();
  }
  // The answer's closing newline would otherwise become part of the last folder's name when the
  // string is split at colons.
  return hxc::String(answer.output).stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}

// With "!!/home/u/texmf//:.:/usr/share/texmf//" the first element loses its marks and closing
// slashes and is added as "/home/u/texmf", "." is skipped, and the third is dropped as a system
// tree. Folders already in the list are not looked for, so duplicates stay.
void TexliveDistribution::addPathsFromKpseStringToArray(hxc::String const& kpseString, std::vector<hxc::String>& list) {
  for (hxc::String element : kpseString.splitOnSeparator(hxc::String(":"))) {
    if (element.length() == 0 || element == hxc::String(".")) {
      continue;
    }
    // kpathsea writes "!!" before a tree that is to be searched through its file name database
    // only; the marks are not part of the folder's name.
    while (element.hasPrefix(hxc::String("!"))) {
      element = element.substringFromIndex(1);
    }
    if (element.length() == 0) {
      continue;
    }
    element = element.stringBySimplifyingPath();
    // The length test keeps the root folder "/" from being cut down to nothing.
    while (element.length() > 1 && element.hasSuffix(hxc::String("/"))) {
      element = element.substringToIndex(element.length() - 1); // "tree//" names the folder "tree"
    }
    // The name may stand anywhere in the path, so "/usr/local/texlive/texmf-local" is kept
    // although it begins with "/usr/".
    bool const local = element.findSubstring(hxc::String("texmf-local")) >= 0;
    if (!local && (element.hasPrefix(hxc::String("/usr/")) || element.hasPrefix(hxc::String("/opt/")) ||
                   element.hasPrefix(hxc::String("/sw/")))) {
      continue;
    }
    // The folder itself goes in before the walk and does not count against the budget. The walk's
    // result is discarded, so a folder that cannot be read is still listed.
    list.push_back(element);
    int budget = kTexliveSubfolderWalkBudget;
    (void)hxc::iterateOverFolder(element, [&](hxc::String const& relative, bool isFolder) {
      // The first entry sees 50 and the 49th sees 2; the 50th sees 1 and ends the walk. Plain
      // files and hidden entries use up the budget as well, so fewer than 49 folders may be added.
      int const value = budget--;
      if (value < 2) {
        return hxc::IterationStop;
      }
      if (relative.lastPathComponent().hasPrefix(hxc::String("."))) {
        return hxc::IterationSkip;
      }
      if (isFolder) {
        list.push_back(element.stringByAppendingPathComponent(relative));
      }
      return hxc::IterationContinue;
    });
  }
}

void TexliveDistribution::setupGhostscriptPaths() {
  // An empty Ghostscript folder gives an empty path without any joining, so a ps2pdf in the
  // working directory is not picked up by its bare name.
  hxc::String const path = _ghostscriptDirectory.length() == 0
                               ? hxc::String()
                               : _ghostscriptDirectory.stringByAppendingPathComponent(hxc::String("ps2pdf"));
  _tools[hxc::String("ps2pdf")] = path.length() > 0 && hxc::fileExistsAtPath(path) ? path : hxc::String();
}

std::vector<hxc::String> TexliveDistribution::absolutePathElements(hxc::String const& path) {
  std::vector<hxc::String> elements;
  for (hxc::String const& element : path.splitOnSeparator(hxc::String(":"))) {
    // An empty PATH element stands for the working directory, and a relative one depends on it.
    // "/usr/bin::bin:/opt/x" therefore gives "/usr/bin" and "/opt/x".
    if (element.pathIsAbsolute()) {
      elements.push_back(element);
    }
  }
  return elements;
}

hxc::String TexliveDistribution::loginShellPath(double timeout) {
  SystemTask task;
  task.safeInit();
  // The shell starts with the enhanced PATH, so a profile that extends PATH adds to those folders
  // instead of starting from nothing.
  task.environment = enhancedEnvironmentDictionary();
  task.executablePath = hxc::String("/bin/bash");
  // The profile's own output goes nowhere; only PATH is printed, after a marker line, so that a
  // profile that writes to its terminal cannot pass for a folder.
  task.arguments = {hxc::String("-c"),
                    hxc::String("for f in \"$HOME/.bash_profile\" \"$HOME/.profile\"; do "
                                "if [ -r \"$f\" ]; then . \"$f\"; break; fi; done >/dev/null 2>&1 </dev/null; "
                                "printf '\\n--PATH--\\n%s' \"$PATH\"")};
  task.timeout = timeout;
  task.terminationGrace = 0.5;
  if (task.execute() || task.exitStatus != 0 || task.timedOut()) {
    return hxc::String();
  }
  hxc::String const marker("\n--PATH--\n");
  int64_t const at = task.output.findSubstring(marker);
  // A profile that calls exit ends the shell before printf runs, so even a zero exit status does
  // not prove that the marker is there.
  if (at < 0) {
    return hxc::String();
  }
  // The marker is 10 characters long with its two newlines. If it is found at 0, the PATH text
  // starts at 10. The cast is sound because negative positions have already returned.
  return task.output.substringFromIndex(static_cast<unsigned long>(at) + marker.length())
      .stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}

// Asks which first and starts the slower login shell only when that gives no absolute path. _r
// stays empty when both fail.
void TexliveDistribution::setupR() {
  _r = hxc::String();
  SystemTask which;
  which.safeInit();
  which.executablePath = hxc::String("/usr/bin/which");
  which.arguments = {hxc::String("R")};
  which.environment = enhancedEnvironmentDictionary();
  // execute returns an error when the program could not be run, so it must come first; exitStatus
  // means something only after a run without one.
  if (!which.execute() && which.exitStatus == 0) {
    hxc::String const found = which.output.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    if (found.pathIsAbsolute()) {
      _r = found;
      return;
    }
  }
  // The first folder in PATH order that holds an R wins, as in a shell. An empty answer from the
  // login shell gives no folders and the loop does nothing.
  for (hxc::String const& folder : absolutePathElements(loginShellPath())) {
    hxc::String const candidate = folder.stringByAppendingPathComponent(hxc::String("R"));
    if (hxc::fileExistsAtPath(candidate)) {
      _r = candidate;
      return;
    }
  }
}

Environment TexliveDistribution::enhancedEnvironmentDictionary() {
  hxc::String const texbin =
      hxc::UserDefaults::standard().stringForKey(TexliveDistributionManager::texBaseDirectoryUserDefaultsKey());
  // The work is in a separate function that takes its values as arguments, so the manager can pass
  // the folder from its own defaults.
  return enhancedEnvironmentDictionaryWithTexbin(texbin, hxc::processEnvironment());
}

Environment TexliveDistribution::enhancedEnvironmentDictionaryWithTexbin(hxc::String const& texbin,
                                                                         Environment environment) {
  // Earlier folders win a lookup. With texbin "/opt/tl/bin" and an old PATH of "/home/u/bin::bin"
  // the result is "/usr/local/bin:/usr/bin:/bin:/opt/tl/bin:/home/u/bin". Repeated folders are not
  // removed.
  hxc::String path("/usr/local/bin:/usr/bin:/bin");
  if (texbin.pathIsAbsolute()) {
    path = path + hxc::String(":") + texbin;
  }
  auto const old = environment.find(hxc::String("PATH"));
  if (old != environment.end()) {
    for (hxc::String const& element : absolutePathElements(old->second)) {
      path = path + hxc::String(":") + element;
    }
  }
  environment[hxc::String("PATH")] = path;
  return environment;
}

} // namespace zd
