// The generic include family: every command that names files to include (packages, classes,
// included sources, images, letter options, glossary entries) apart from \input and the
// bibliography commands. Its traits hook reads the package and class tables: engines, shell
// escape, PostScript, bibliography programs and index runs that a package or class asks for.
#include <set>

#include "common/core/CharacterSet.h"
#include "core/commands/ParserCommandTemplate.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ScopeTraits.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {

std::shared_ptr<ParserCommandTemplate> commandFamilyMake(std::initializer_list<char const*> names,
                                                         std::vector<ParserCommandArgumentKind> arguments,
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
    built.packageLoadingCommands = commandPackageSet({"usepackage", "RequirePackage"});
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

void commandPackageTraits(hxc::String const& name, hxc::String const& options, std::shared_ptr<ScopeTraits> const& traits) {
  auto const& tables = commandPackageTables();
  hxc::String const lowerOptions = options.lowercase();
  if (tables.unicodeFontPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitUnicodeEngine);
  }
  if (tables.xeTeXOnlyPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitXeTeX);
    traits->addNeedsAnotherEngine(name);
  }
  if (tables.xeTeXOrBuiltInPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitUnicodeEngine);
  }
  if (tables.builtInEngineUnsupportedPackages.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitNotBuiltInEngine);
    traits->addNeedsAnotherEngine(name);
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
    traits->addNeedsAnotherEngine(name);
  }
  if (name == hxc::String("microtype") || name == hxc::String("microtype-show")) {
    traits->forceScopeToRequire(ZDScopeTraitMicrotype);
    traits->addNeedsAnotherEngine(name);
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

void commandPackageClassTraits(std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
  auto const& tables = commandPackageTables();
  if (tables.classLoadingCommands.count(command->command()) == 0) {
    return;
  }
  traits->forceScopeToRequire(ZDScopeTraitLatexFormat);
  hxc::String const name = command->argumentAsString(1).stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
  if (tables.unicodeFontClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitUnicodeEngine);
  }
  if (tables.xeTeXOnlyClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitXeTeX);
  }
  if (tables.builtInEngineUnsupportedClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitNotBuiltInEngine);
    traits->addNeedsAnotherEngine(name);
  }
  if (tables.microtypeClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitMicrotype);
    traits->addNeedsAnotherEngine(name + " (microtype)");
  }
  if (tables.luaTeXJapaneseClasses.count(name) != 0) {
    traits->forceScopeToRequire(ZDScopeTraitLuaTeX);
    traits->forceScopeToRequire(ZDScopeTraitLuaTeXJa);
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
        std::move(names), {ParserCommandArgumentKind::OptionalSquare, ParserCommandArgumentKind::CurlyOrSimple},
        nullptr, nullptr,
        [](std::shared_ptr<ParserCommand> const& command, std::shared_ptr<ScopeTraits> const& traits) {
          if (commandPackageTables().packageLoadingCommands.count(command->command()) != 0) {
            hxc::String const options = command->argumentPresent(0) ? command->argumentAsString(0) : hxc::String();
            for (auto const& name : command->argumentAsString(1).commaSeparatedComponents()) {
              commandPackageTraits(name, options, traits);
            }
          }
          commandPackageClassTraits(command, traits);
        },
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

} // namespace zd
