// The generic include family: every command that names files to include (packages, classes,
// included sources, images, letter options, glossary entries) apart from \input and the
// bibliography commands, and \PassOptionsToPackage. Its traits hook reads the package and class
// tables: engines, shell escape, PostScript, bibliography programs and index runs that a package
// or class asks for, with the options passed to it. A class or package that is not the project's
// own is read from the distribution (DistributionFileReader), and what it loads at its top level
// goes through the same tables, a few files deep: the tables name what reading cannot see (loads
// that depend on options, classes the distribution does not hold).
#include <deque>
#include <set>
#include <string>

#include <filesystem>
#include <system_error>

#include "common/core/CharacterSet.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/commands/DistributionFileReader.h"
#include "core/commands/ParserCommandTemplate.h"
#include "core/commands/TexFileLoads.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/parser/ScopeTraits.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {

using Argument = ParserCommandArgumentTemplate;

std::shared_ptr<ParserCommandTemplate> commandFamilyMake(std::initializer_list<char const*> names,
                                                         std::vector<std::shared_ptr<Argument>> arguments,
                                                         ParserCommandTemplate::AutocompleteHook autocomplete,
                                                         ParserCommandTemplate::MarkerHook markers,
                                                         ParserCommandTemplate::TraitsHook traits,
                                                         ParserCommandTemplate::IncludeHook include, bool star);

namespace {

struct CommandPackageTables {
  std::set<hxc::String> unicodeFontPackages;
  std::set<hxc::String> xeTeXOnlyPackages;
  std::set<hxc::String> builtInEngineUnsupportedPackages;
  std::set<hxc::String> shellEscapePackages;
  std::set<hxc::String> hiddenFolderIncompatiblePackages;
  std::set<hxc::String> outputDirOptionPackages;
  std::set<hxc::String> postScriptPackages;
  std::vector<hxc::String> postScriptPackagePrefixes;
  std::set<hxc::String> luaTeXOnlyPackages;
  std::set<hxc::String> driverOptionPackages;
  std::vector<hxc::String> dvipdfmDriverOptions;
  std::vector<hxc::String> pdfTeXDriverOptions;
  std::set<hxc::String> glossariesPackages;
  std::set<hxc::String> packageLoadingCommands;
  std::set<hxc::String> classLoadingCommands;
  std::set<hxc::String> unicodeFontClasses;
  std::set<hxc::String> xeTeXOnlyClasses;
  std::set<hxc::String> builtInEngineUnsupportedClasses;
  std::set<hxc::String> luaTeXJapaneseClasses;
  std::set<hxc::String> microtypeClasses;
  std::set<hxc::String> xeTeXOrBuiltInPackages;
};

std::set<hxc::String> commandPackageSet(std::initializer_list<char const*> names) {
  std::set<hxc::String> set;
  for (char const* name : names) {
    set.insert(hxc::String(name));
  }
  return set;
}

std::vector<hxc::String> commandPackageList(std::initializer_list<char const*> names) {
  std::vector<hxc::String> list;
  for (char const* name : names) {
    list.emplace_back(name);
  }
  return list;
}

CommandPackageTables const& commandPackageTables() {
  // Never destroyed: a reparse still running on a background queue while the process exits may
  // read the tables after static destruction has begun.
  static CommandPackageTables const& tables = *new CommandPackageTables([] {
    CommandPackageTables built;
    built.unicodeFontPackages = commandPackageSet(
        {"lilyglyphs", "fontspec", "devanagari", "harvardkyoto", "itrans", "tibetan", "tibetian", "zhspacing",
         "arabxetex", "babyloniannum", "facture", "fixlatvian", "fontbook", "fontwrap", "imsproc", "mathspec",
         "polyglossia", "ptext", "resumecls", "ucharclasses", "unisugar", "unicode-math"});
    built.xeTeXOnlyPackages = commandPackageSet(
        {"xeCJK", "xecolor", "xecolour", "xecyr", "xeindex", "xepersian", "xgreek", "xltxtra",
         "xesearch", "xetexko", "xevlna", "xunicode", "bidi", "bidi-atbegshi", "bidicontour", "bidipagegrid",
         "bidipresentation", "bidishadowtext", "thaispec", "thuthesis"});
    built.builtInEngineUnsupportedPackages = commandPackageSet(
        {"pictex", "contour", "pict2e", "mtpro2", "chemfig", "realscripts", "media9", "unicode-math", "feynmp-auto",
         // They ask for pdfTeX's, XeTeX's or LuaTeX's own primitives (positions on the page, PDF objects,
         // letter-spacing through microtype): without them they stop or leave commands undefined.
         "classicthesis", "scrlayer-notecolumn", "zref-savepos", "pdfcomment", "embedfile", "attachfile",
         "attachfile2", "pdfx", "transparent"});
    built.shellEscapePackages =
        commandPackageSet({"minted", "gnuplottex", "epstopdf", "python", "svg", "svg-extract", "latexgit", "markdown"});
    built.hiddenFolderIncompatiblePackages = commandPackageSet({"gnuplottex", "python", "markdown"});
    built.outputDirOptionPackages = commandPackageSet({"minted"});
    built.postScriptPackages = commandPackageSet({"psfrag", "gastex"});
    built.postScriptPackagePrefixes = commandPackageList({"pstricks", "pst-"});
    built.luaTeXOnlyPackages = commandPackageSet(
        {"lua-check-hyphen", "luabibentry", "luabidi", "luacode", "luaindex", "luainputenc", "lualatex-math",
         "luasseq", "luatextra", "luatodonotes", "odsfile", "pgfmolbio", "placeat", "selnolig", "showhyphens",
         "simurgh", "chickenize", "enigma", "interpreter", "lua-visual-debug", "lualibs", "luamplib", "luaotfload",
         "luatexbase", "luatexja", "luatexko", "luaxml", "spelling", "dad", "luatex", "luatex*", "lyluatex",
         "gregoriotex"});
    built.driverOptionPackages = commandPackageSet({"hyperref", "graphicx", "graphics"});
    built.dvipdfmDriverOptions = commandPackageList({"dvipdfm", "dvipdfmx"});
    built.pdfTeXDriverOptions = commandPackageList({"pdftex"});
    built.glossariesPackages = commandPackageSet(
        {"glossaries", "glossaries-extra", "glossaries-prefix", "glossaries-babel", "glossaries-compatible-207",
         "glossaries-compatible-307", "glossaries-polyglossia", "glossaries-accsupp"});
    built.packageLoadingCommands = commandPackageSet({"usepackage", "RequirePackage", "RequirePackageWithOptions"});
    built.classLoadingCommands = commandPackageSet({"documentclass", "documentstyle"});
    built.unicodeFontClasses = commandPackageSet({"ctexart", "ctexrep", "ctexbook"});
    built.xeTeXOnlyClasses = commandPackageSet({"thuthesis"});
    // The tufte classes letter-space through soul where pdfTeX's is missing and break in
    // \MakeUppercase; ltnews sets up its PDF and links only where \pdfoutput is defined.
    built.builtInEngineUnsupportedClasses = commandPackageSet({"tufte-book", "tufte-handout", "ltnews"});
    built.luaTeXJapaneseClasses =
        commandPackageSet({"ltjarticle", "ltjbook", "ltjltxdoc", "ltjreport", "ltjsarticle", "ltjsbook", "ltjskiyou",
                           "ltjspf", "ltjtarticle", "ltjtbook", "ltjtreport"});
    // Classes that load microtype themselves.
    built.microtypeClasses =
        commandPackageSet({"acmart", "moderncv", "caesar_book", "lectures", "skrapport", "hausarbeit-jura", "skdoc",
                           "cnltx-doc", "ltxmdf", "huawei"});
    // Written for XeTeX (elsewhere they take the dvipdfmx route), and served by our engine.
    built.xeTeXOrBuiltInPackages = commandPackageSet({"xespotcolor"});
    return built;
  }());
  return tables;
}

bool commandPackageContains(hxc::String const& text, char const* part) {
  return text.findSubstring(hxc::String(part)) >= 0;
}

// How far the reading of the distribution's files goes from one class or package the document
// names: files deep, and files in all.
constexpr int kCommandPackageMostDepth = 4;
constexpr int kCommandPackageMostFiles = 64;

// One class or package the document names, followed through what it loads.
struct CommandPackageWalk {
  explicit CommandPackageWalk(std::shared_ptr<ScopeTraits> into) : traits(std::move(into)) {}

  std::shared_ptr<ScopeTraits> traits;
  // The file the document names, through which the packages below come ("zbMATH.cls"); empty
  // for the document's own loads.
  hxc::String via;
  std::set<std::string> read;
  int filesLeft = kCommandPackageMostFiles;
  // The files still to read, breadth first: every load of a file counts before the files those
  // loads bring are read, so that the last package a class loads is not left out because the
  // first one (TikZ, say) brings many.
  struct Pending {
    hxc::String fileName;
    int depth = 0;
    hxc::String options;
  };
  std::deque<Pending> pending;
  bool reading = false;

  // A name among those needing another engine, with the file it comes through.
  [[nodiscard]] hxc::String named(hxc::String const& name) const {
    return via.length() == 0 ? name : ScopeTraits::nameLoadedBy(name, via);
  }
};

void commandPackageFollow(CommandPackageWalk& walk, hxc::String const& fileName, int depth,
                          hxc::String const& options = hxc::String());

void commandPackageTraits(hxc::String const& name, hxc::String const& givenOptions, CommandPackageWalk const& walk) {
  auto const& tables = commandPackageTables();
  auto const& traits = walk.traits;
  // Options passed before the load are the package's as much as its own.
  hxc::String const passed = traits->passedPackageOptions(name);
  hxc::String const options =
      passed.length() == 0 ? givenOptions
                           : (givenOptions.length() == 0 ? passed : givenOptions + hxc::String(",") + passed);
  hxc::String const lowerOptions = options.lowercase();
  if (tables.unicodeFontPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitUnicodeEngine);
  }
  if (tables.xeTeXOnlyPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitXeTeX);
    traits->addNeedsAnotherEngine(walk.named(name));
  }
  if (tables.xeTeXOrBuiltInPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitUnicodeEngine);
  }
  if (tables.builtInEngineUnsupportedPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitNotBuiltInEngine);
    traits->addNeedsAnotherEngine(walk.named(name));
  }
  // Shell escape is only recorded as a wish of the document: the typesetting configuration asks
  // the user before any run gets it.
  if (tables.shellEscapePackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitShellEscape);
  }
  if (tables.hiddenFolderIncompatiblePackages.count(name) != 0) {
    traits->forceScopeToSuppress(ZDScopeTraitHiddenDirectory);
  }
  if (tables.outputDirOptionPackages.count(name) != 0 &&
      lowerOptions.findRegex(hxc::String("outputdir\\s*=\\s*\\.zendritmp")) < 0) {
    traits->forceScopeToSuppress(ZDScopeTraitHiddenDirectory);
  }
  if (tables.postScriptPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitPostScript);
  } else {
    for (auto const& prefix : tables.postScriptPackagePrefixes) {
      if (name.hasPrefix(prefix)) {
        traits->forceScopeToRequire(ZDScopeTraitPostScript);
        break;
      }
    }
  }
  if (tables.luaTeXOnlyPackages.count(name) != 0 || commandPackageContains(name, "luatexja")) {
    traits->forceScopeToRequire(ZDScopeTraitLuaTeX);
    traits->addNeedsAnotherEngine(walk.named(name));
  }
  if (name == hxc::String("microtype") || name == hxc::String("microtype-show")) {
    traits->forceScopeToRequire(ZDScopeTraitMicrotype);
    traits->addNeedsAnotherEngine(walk.named(name));
    if (commandPackageContains(lowerOptions, "kerning") || commandPackageContains(lowerOptions, "expansion")) {
      traits->forceScopeToRequire(ZDScopeTraitPdfTeXFamily);
    }
  } else if (name.lowercase() == hxc::String("sweave")) {
    traits->forceScopeToRequire(ZDScopeTraitSweave);
    traits->forceScopeToRequire(ZDScopeTraitWovenR);
  } else if (name == hxc::String("epstopdf")) {
    traits->forceScopeToRequire(ZDScopeTraitEpstopdf);
  } else if (name == hxc::String("standalone") && commandPackageContains(options, "convert")) {
    traits->forceScopeToRequire(ZDScopeTraitShellEscape);
  }
  if (tables.driverOptionPackages.count(name) != 0) {
    for (auto const& driver : tables.dvipdfmDriverOptions) {
      if (options.findSubstring(driver) >= 0) {
        traits->forceScopeToRequire(ZDScopeTraitDvipdfmDriver);
      }
    }
    for (auto const& driver : tables.pdfTeXDriverOptions) {
      if (options.findSubstring(driver) >= 0) {
        traits->forceScopeToRequire(ZDScopeTraitPdfTeXFamily);
      }
    }
  }
  if (name.hasPrefix(hxc::String("biblatex"))) {
    traits->addBibliographyRun(BibliographyRun::defaultBibliographyRun());
    if (options.length() == 0) {
      traits->forceScopeToRequire(ZDScopeTraitBiber);
    } else if (lowerOptions.findRegex(hxc::String("backend\\s*=\\s*bibtex8")) >= 0) {
      traits->forceScopeToRequire(ZDScopeTraitBibTeX8);
    } else if (lowerOptions.findRegex(hxc::String("backend\\s*=\\s*bibtex")) >= 0) {
      traits->forceScopeToRequire(ZDScopeTraitBibTeX);
    } else {
      traits->forceScopeToRequire(ZDScopeTraitBiber);
    }
  }
  if (tables.glossariesPackages.count(name.lowercase()) != 0) {
    traits->addIndexerRun(IndexerRun::glossaries());
    if (options.length() != 0) {
      if (commandPackageContains(options, "acronym")) {
        traits->addIndexerRun(IndexerRun::acronyms());
      }
      if (commandPackageContains(options, "numbers")) {
        traits->addIndexerRun(IndexerRun::numbers());
      }
      if (commandPackageContains(options, "symbols")) {
        traits->addIndexerRun(IndexerRun::symbols());
      }
      if (commandPackageContains(options, "index")) {
        traits->addIndexerRun(IndexerRun::glossariesBasedIndex());
      }
      if (commandPackageContains(options, "xindy")) {
        traits->forceScopeToRequire(ZDScopeTraitXindy);
      }
      if (commandPackageContains(options, "abbreviations")) {
        traits->addIndexerRun(IndexerRun::abbreviations());
      }
    }
  }
  if (name == hxc::String("nomencl")) {
    traits->addIndexerRun(IndexerRun::nomenclature());
  }
  if (name == hxc::String("makeidx")) {
    traits->addIndexerRun(IndexerRun::makeindexBasedIndexForSubindex(hxc::String()));
  }
}

// The class tables for a class the document or a class it reads loads.
void commandPackageClassTables(hxc::String const& name, CommandPackageWalk const& walk) {
  auto const& tables = commandPackageTables();
  auto const& traits = walk.traits;
  if (tables.unicodeFontClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitUnicodeEngine);
  }
  if (tables.xeTeXOnlyClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitXeTeX);
  }
  if (tables.builtInEngineUnsupportedClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitNotBuiltInEngine);
    traits->addNeedsAnotherEngine(walk.named(name));
  }
  if (tables.microtypeClasses.count(name) != 0) {
    // Named as the reading of the class names it, once.
    traits->forceScopeToRequire(ZDScopeTraitMicrotype);
    traits->addNeedsAnotherEngine(ScopeTraits::nameLoadedBy(
        hxc::String("microtype"), walk.via.length() != 0 ? walk.via : name + hxc::String(".cls")));
  }
  if (tables.luaTeXJapaneseClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitLuaTeX);
    traits->forceScopeToRequire(ZDScopeTraitLuaTeXJa);
  }
}

void commandPackageLoad(CommandPackageWalk& walk, hxc::String const& name, hxc::String const& options, int depth) {
  commandPackageTraits(name, options, walk);
  commandPackageFollow(walk, name + hxc::String(".sty"), depth + 1, options);
}

void commandPackageClass(CommandPackageWalk& walk, hxc::String const& name, hxc::String const& options, int depth) {
  commandPackageClassTables(name, walk);
  commandPackageFollow(walk, name + hxc::String(".cls"), depth + 1, options);
}

void commandPackageRead(CommandPackageWalk& walk, hxc::String const& fileName, int depth, hxc::String const& options);

// What the distribution's file of that name loads at its top level, through the tables, in the
// order it stands; each file once per walk, the files a walk reaches breadth first.
void commandPackageFollow(CommandPackageWalk& walk, hxc::String const& fileName, int depth, hxc::String const& options) {
  walk.pending.push_back(CommandPackageWalk::Pending{fileName, depth, options});
  if (walk.reading) {
    return;
  }
  walk.reading = true;
  while (!walk.pending.empty()) {
    CommandPackageWalk::Pending const next = walk.pending.front();
    walk.pending.pop_front();
    commandPackageRead(walk, next.fileName, next.depth, next.options);
  }
  walk.reading = false;
}

void commandPackageRead(CommandPackageWalk& walk, hxc::String const& fileName, int depth, hxc::String const& options) {
  if (depth > kCommandPackageMostDepth || walk.filesLeft <= 0 || !walk.read.insert(fileName.getStdString()).second) {
    return;
  }
  --walk.filesLeft;
  auto const reader = DistributionFileReader::shared();
  std::vector<std::string> given;
  for (hxc::String const& option : options.commaSeparatedComponents()) {
    hxc::String const trimmed = option.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    if (trimmed.length() != 0) {
      given.push_back(trimmed.getStdString());
    }
  }
  // A document's own path names come judged and absolute; the rest are names in the distribution.
  bool const path = fileName.hasPrefix(hxc::String("/"));
  auto const loads = !reader ? nullptr
                     : path  ? reader->loadsOfPath(std::filesystem::path(fileName.getStdString()), given)
                             : reader->loadsOf(fileName, given);
  if (!loads) {
    return;
  }
  for (TexFileLoad const& load : loads->loads) {
    for (hxc::String const& name : load.names) {
      if (load.kind != TexFileLoad::Kind::PassedOptions && !DistributionFileReader::plainFileName(name.getStdString())) {
        continue; // a distribution's file that names a path: nothing a document chose is read
      }
      switch (load.kind) {
      case TexFileLoad::Kind::PassedOptions: walk.traits->addPassedPackageOptions(name, load.options); break;
      case TexFileLoad::Kind::Package: commandPackageLoad(walk, name, load.options, depth); break;
      case TexFileLoad::Kind::Class: commandPackageClass(walk, name, load.options, depth); break;
      case TexFileLoad::Kind::Input:
        // TeX's \input adds ".tex" to a name without an extension.
        commandPackageFollow(walk, name.pathExtension().length() != 0 ? name : name + hxc::String(".tex"), depth + 1);
        break;
      }
    }
  }
}

// Whether the command's name resolved to a file of the project (or of its search folders): that
// file is parsed as the project's own, and the distribution's of the same name is not read.
bool commandPackageInProject(std::shared_ptr<ParserCommand> const& command, hxc::String const& name) {
  for (auto const& scope : command->subscopes()) {
    auto const include = std::dynamic_pointer_cast<ParserSubfileScope>(scope);
    auto const& item = include && include->subfile() ? include->subfile()->resolvedSearchPathItem() : nullptr;
    if (item && item->path.lastPathComponent().stringByDeletingPathExtension() == name) {
      return true;
    }
  }
  return false;
}

// The file a package or class named with a folder part ("../classicthesis", an absolute path)
// stands for, beside the document that names it, as TeX reads it; empty for a plain name, for a
// document not on this machine's disk, and for a path through a hidden file or folder, as
// written or once its links are resolved (TeX Live's reading refuses those).
hxc::String commandPackageFileBesideDocument(std::shared_ptr<ParserCommand> const& command, hxc::String const& name,
                                             char const* extension) {
  std::string const written = name.getStdString();
  if (written.find('/') == std::string::npos) {
    return hxc::String();
  }
  auto const hidden = [](std::filesystem::path const& path) {
    for (auto const& part : path) {
      std::string const component = part.string();
      if (component.size() > 1 && component.front() == '.' && component != "..") {
        return true;
      }
    }
    return false;
  };
  std::filesystem::path file(written);
  if (file.extension().empty()) {
    file += extension;
  }
  if (file.is_relative()) {
    auto const model = command->location() ? command->location()->model() : nullptr;
    std::filesystem::path const document = model ? model->modelPath().getStdString() : std::string();
    if (!document.is_absolute()) {
      return hxc::String();
    }
    file = document.parent_path() / file;
  }
  std::error_code error;
  std::filesystem::path const resolved = std::filesystem::canonical(file, error);
  if (error || hidden(std::filesystem::path(written)) || hidden(resolved)) {
    return hxc::String();
  }
  return hxc::String(resolved.string());
}

// Follows what the package or class the document names loads: a plain name in the distribution,
// a name with a folder part beside the document (or nowhere, where the read rule refuses it).
void commandPackageFollowNamed(CommandPackageWalk& walk, std::shared_ptr<ParserCommand> const& command,
                               hxc::String const& name, char const* extension, hxc::String const& options) {
  if (name.findSubstring(hxc::String("/")) < 0) {
    commandPackageFollow(walk, walk.via, 1, options);
    return;
  }
  hxc::String const beside = commandPackageFileBesideDocument(command, name, extension);
  if (beside.length() != 0) {
    commandPackageFollow(walk, beside, 1, options);
  }
}

void commandPackageCommandTraits(std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
  auto const& tables = commandPackageTables();
  hxc::String const& commandName = command->command();
  EZDDocumentIncludeFileType const type = ParserCommandTemplate::typeForCommand(commandName);
  if (tables.packageLoadingCommands.count(commandName) != 0) {
    hxc::String const options = command->argumentPresent(0) ? command->argumentAsString(0) : hxc::String();
    for (auto const& name : command->argumentAsString(1).commaSeparatedComponents()) {
      CommandPackageWalk walk(traits);
      commandPackageTraits(name, options, walk);
      if (!commandPackageInProject(command, name)) {
        walk.via = name + hxc::String(".sty");
        commandPackageFollowNamed(walk, command, name, ".sty", options);
      }
    }
  } else if (type == EZDDocumentIncludeFileTypeDocumentClass) {
    if (tables.classLoadingCommands.count(commandName) != 0) {
      traits->forceScopeToRequire(ZDScopeTraitLatexFormat);
    }
    hxc::String const name = command->argumentAsString(1).stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    CommandPackageWalk walk(traits);
    commandPackageClassTables(name, walk);
    if (!commandPackageInProject(command, name)) {
      walk.via = name + hxc::String(".cls");
      commandPackageFollowNamed(walk, command, name, ".cls",
                                command->argumentPresent(0) ? command->argumentAsString(0) : hxc::String());
    }
  } else if (type == EZDDocumentIncludeFileTypeImage) {
    // An image named with its extension counts whether or not it exists yet: the document may
    // write it in its first pass.
    for (auto const& name : splitIncludeStyleComponents(command->argumentAsString(1))) {
      traits->addNamedImageExtension(name.pathExtension());
    }
  }
}

} // namespace

std::shared_ptr<ParserCommandTemplate> ParserCommandTemplate::subfileCommand() {
  static std::shared_ptr<ParserCommandTemplate> const family = [] {
    std::set<hxc::String> names = allIncludeCommands();
    for (auto const& claimed : inputCommand()->commands()) {
      names.erase(claimed);
    }
    for (auto const& claimed : bibliographyCommand()->commands()) {
      names.erase(claimed);
    }
    auto built = std::make_shared<ParserCommandTemplate>();
    built->safeInit(
        std::move(names), {Argument::optionalSquareArgument(), Argument::curlyOrSimpleArgument()},
        nullptr, nullptr,
        commandPackageCommandTraits,
        [](std::shared_ptr<ParserCommand> const& command, std::vector<hxc::String>& paths, hxc::String* adjustment,
           EZDDocumentIncludeFileType* type, bool* append) {
          for (auto const& name : splitIncludeStyleComponents(command->argumentAsString(1))) {
            paths.push_back(name);
          }
          *adjustment = hxc::String();
          *type = typeForCommand(command->command());
          *append = false;
        },
        true);
    return built;
  }();
  return family;
}

std::shared_ptr<ParserCommandTemplate> ParserCommandTemplate::passOptionsToPackageCommand() {
  static std::shared_ptr<ParserCommandTemplate> const family = [] {
    auto built = std::make_shared<ParserCommandTemplate>();
    built->safeInit(
        {hxc::String("PassOptionsToPackage")}, {Argument::curlyArgument(), Argument::curlyArgument()},
        nullptr, nullptr,
        [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
          hxc::String const options = command->argumentAsString(0);
          for (auto const& name : command->argumentAsString(1).commaSeparatedComponents()) {
            traits->addPassedPackageOptions(name, options);
          }
        },
        nullptr, false);
    return built;
  }();
  return family;
}

} // namespace zd
