// The typesetting vocabulary: conversions, display texts, offered choices and tool names.
#include "core/typeset/TypesetVocabulary.h"

#include <mutex>

#include "core/settings/LocalisationManager.h"

namespace zd {

// Built in this order by the one static initialiser of this file.
hxc::String const ZDTEXInputsEnvName("TEXINPUTS");
hxc::String const ZDBIBInputsEnvName("BIBINPUTS");
hxc::String const ZDBSTInputsEnvName("BSTINPUTS");
hxc::String const TexToolCommand::kPdflatex("pdflatex");
hxc::String const TexToolCommand::kMakeindex("makeindex");
hxc::String const TexToolCommand::kXindy("xindy");
hxc::String const TexToolCommand::kXelatex("xelatex");
hxc::String const TexToolCommand::kLatex("latex");
hxc::String const TexToolCommand::kDviPdf("dvipdfm");
hxc::String const TexToolCommand::kDviPdfmx("dvipdfmx");
hxc::String const TexToolCommand::kDviPs("dvips");
hxc::String const TexToolCommand::kPs2Pdf("ps2pdf");
hxc::String const TexToolCommand::kBibtex("bibtex");
hxc::String const TexToolCommand::kBibtex8("bibtex8");
hxc::String const TexToolCommand::kBiber("biber");
hxc::String const TexToolCommand::kPlatex("platex");
hxc::String const TexToolCommand::kLualatex("lualatex");
hxc::String const TexToolCommand::kTexexec("texexec");
hxc::String const TexToolCommand::kR("R");
// TexTool has no value for this program, so executableName never returns it; code that needs it
// uses the constant directly.
hxc::String const TexToolCommand::kKpsewhich("kpsewhich");

// Returns a copy of one of the constants above. Those are built during static initialisation, so a
// static initialiser in another source file must not call this: its constant might not be built
// yet. The switch has no default, which lets a compiler warn when a new TexTool value is left out.
hxc::String TexToolCommand::executableName(TexTool tool) {
  switch (tool) {
  case TexToolLatex: return kLatex;
  case TexToolPdflatex: return kPdflatex;
  case TexToolBibtex: return kBibtex;
  case TexToolDviPdf: return kDviPdf;
  case TexToolXelatex: return kXelatex;
  case TexToolMakeindex: return kMakeindex;
  case TexToolDviPs: return kDviPs;
  case TexToolPs2Pdf: return kPs2Pdf;
  case TexToolPlatex: return kPlatex;
  case TexToolBiber: return kBiber;
  case TexToolDviPdfmx: return kDviPdfmx;
  case TexToolLualatex: return kLualatex;
  case TexToolBibtex8: return kBibtex8;
  case TexToolTexexec: return kTexexec;
  case TexToolXindy: return kXindy;
  case TexToolR: return kR;
  // The three built-in tools have no constant in the class; their names exist only as these
  // literals.
  case TexToolZendriTeX: return hxc::String("zendritex");
  case TexToolZendriTeXBib: return hxc::String("zendritexbib");
  case TexToolZendriTeXIndexer: return hxc::String("zendritexindexer");
  }
  // Reached for numbers in the gaps of the enumeration, such as 13 or 16 to 20, and for anything
  // above 53 or below 0.
  return kBibtex;
}

// The enumeration has a fixed 64-bit underlying type, so the cast itself accepts any number; the
// range test is what keeps unknown values out. 0 takes the fallback branch and still comes out as
// 0, while 4 and -1 become auto-sense.
TypesetFormat TypesetFormatFromInteger(int64_t value) {
  return value >= 1 && value <= 3 ? static_cast<TypesetFormat>(value) : TypesetFormatAutoSense;
}

// The upper bound is written as a number, so a new engine needs it raised here, or its stored
// value would be read back as TypesetEngineNone.
TypesetEngine TypesetEngineFromInteger(int64_t value) {
  return value >= 1 && value <= 8 ? static_cast<TypesetEngine>(value) : TypesetEngineNone;
}

// Only an exact 1 selects the cloud; a damaged value such as 2 keeps the run local.
TypesetLocation TypesetLocationFromInteger(int64_t value) {
  return value == 1 ? TypesetLocationCloud : TypesetLocationLocal;
}

// An unknown value falls back to manual, so it cannot switch on automatic or live runs.
TypesetBehaviour TypesetBehaviourFromInteger(int64_t value) {
  return value == 1 || value == 2 ? static_cast<TypesetBehaviour>(value) : TypesetBehaviourManual;
}

BibliographyEngine BibliographyEngineFromInteger(int64_t value) {
  return value >= 1 && value <= 4 ? static_cast<BibliographyEngine>(value) : BibliographyEngineAutoSense;
}

IndexingEngine IndexingEngineFromInteger(int64_t value) {
  return value >= 1 && value <= 3 ? static_cast<IndexingEngine>(value) : IndexingEngineAutoSense;
}

// This enumeration starts at 1, so 0 is not one of its values. An unset 0 therefore becomes word
// ordering, as do 1 and 4.
IndexOrdering IndexOrderingFromInteger(int64_t value) {
  return value == 2 || value == 3 ? static_cast<IndexOrdering>(value) : IndexOrderingWord;
}

WovenRFlavour WovenRFlavourFromInteger(int64_t value) {
  return value == 1 || value == 2 ? static_cast<WovenRFlavour>(value) : WovenRFlavourAutoSense;
}

TypesetIssueLevel TypesetIssueLevelFromInteger(int64_t value) {
  return value == 1 || value == 2 ? static_cast<TypesetIssueLevel>(value) : TypesetIssueLevelErrors;
}

// The default branch serves plain TeX as well as unknown numbers, so a raw 7 reads "Plain TeX"
// rather than auto-sense. Pass stored values through TypesetFormatFromInteger first.
hxc::String TypesetFormatDescription(TypesetFormat format) {
  switch (format) {
  case TypesetFormatAutoSense: return GLM()->autoSense();
  case TypesetFormatLatex: return hxc::String("LaTeX");
  case TypesetFormatContext: return hxc::String("ConTeXt");
  default: return hxc::String("Plain TeX");
  }
}

hxc::String TypesetLocationName(TypesetLocation location) {
  return location == TypesetLocationCloud ? GLM()->cloud() : GLM()->local();
}

hxc::String BibliographyEngineName(BibliographyEngine engine) {
  switch (engine) {
  case BibliographyEngineZendriTeX: return hxc::String("ZendriTeX Bib");
  case BibliographyEngineBibtex: return hxc::String("BibTeX");
  case BibliographyEngineBiber: return hxc::String("Biber");
  case BibliographyEngineBibtex8: return hxc::String("BibTeX8");
  default: return GLM()->autoSense();
  }
}

hxc::String IndexingEngineName(IndexingEngine engine) {
  switch (engine) {
  case IndexingEngineZendriTeX: return hxc::String("ZendriTeX Indexer");
  case IndexingEngineMakeindex: return hxc::String("Makeindex");
  case IndexingEngineXindy: return hxc::String("Xindy");
  default: return GLM()->autoSense();
  }
}

// German ordering is the default branch here, whereas IndexOrderingFromInteger falls back to word
// ordering. A raw 0 would show the German text, but once converted it shows the word text.
hxc::String IndexOrderingDescription(IndexOrdering ordering) {
  switch (ordering) {
  case IndexOrderingWord: return GLM()->wordOrdering();
  case IndexOrderingLetter: return GLM()->letterOrdering();
  default: return GLM()->germanOrdering();
  }
}

hxc::String WovenRFlavourDescription(WovenRFlavour flavour) {
  switch (flavour) {
  case WovenRFlavourSweave: return hxc::String("Sweave");
  case WovenRFlavourKnitr: return hxc::String("Knitr");
  default: return GLM()->autoSense();
  }
}

// The localised texts count from 1 and the enumeration from 0, so warnings (1) take text 2 and
// errors (0) take text 1 through the default.
hxc::String TypesetIssueLevelDescription(TypesetIssueLevel level) {
  switch (level) {
  case TypesetIssueLevelWarnings: return GLM()->typesetIssueLevel2();
  case TypesetIssueLevelAll: return GLM()->typesetIssueLevel3();
  default: return GLM()->typesetIssueLevel1();
  }
}

// TypesetJobStatusNone and the unassigned number 5 both end in the default text.
hxc::String TypesetJobStatusDescription(TypesetJobStatus status) {
  switch (status) {
  case TypesetJobStatusStarted: return GLM()->typesetStarted();
  case TypesetJobStatusFailedToStart: return GLM()->typesetFailedToStart();
  case TypesetJobStatusAlreadyInProgress: return GLM()->typesetAlreadyInProgress();
  case TypesetJobStatusCancelled: return GLM()->typesetCancelled();
  case TypesetJobStatusCompleted: return GLM()->typesetCompleted();
  case TypesetJobStatusCrashed: return GLM()->typesetCrashed();
  default: return GLM()->typesetInUnknownState();
  }
}

// Keeps the table lookups below within bounds: both tables have seven entries, for 0 to 6. Live is
// left out of the test because it is also the fallback, so 0, 7 and -1 all give 0.
static ETypesetKind typesetVocabularyKnownKind(ETypesetKind kind) {
  return kind >= TypesetKindCaching && kind <= TypesetKindCloud ? kind : TypesetKindLive;
}

hxc::String TypesetKindTitle(ETypesetKind kind) {
  // Indexed by the numeric value of the kind, so the order must match ETypesetKind: 3 gives
  // "PAUSED". A new kind needs an entry here and in the tooltips, and a wider range in
  // typesetVocabularyKnownKind.
  static char const* const titles[] = {"LIVE", "CACHING", "UPDATE", "PAUSED", "AUTO", "MANUAL", "CLOUD"};
  return hxc::String(titles[typesetVocabularyKnownKind(kind)]);
}

hxc::String TypesetKindTooltip(ETypesetKind kind) {
  static char const* const tooltips[] = {
      "Live typeset renders the PDF as you type in realtime",
      "Data is being cached for the live or realtime typeset",
      "The bundle manager is downloading bundles",
      "The live typeset is no longer updating at user request",
      "Typeset is triggered automatically when typing is paused",
      "Typeset must be triggered manually using Ctrl+T or the Typeset button on the toolbar",
      "Typeset will be performed in the cloud on our free and confidential typeset servers",
  };
  return hxc::String(tooltips[typesetVocabularyKnownKind(kind)]);
}

TypesetKindColourRole TypesetKindColour(ETypesetKind kind) {
  switch (typesetVocabularyKnownKind(kind)) {
  case TypesetKindCaching: return TypesetKindColourRole::HeavyForeground;
  case TypesetKindUpdate: return TypesetKindColourRole::WarningAmber;
  case TypesetKindAuto: return TypesetKindColourRole::StandardHighlight;
  case TypesetKindPaused:
  case TypesetKindManual:
  case TypesetKindCloud: return TypesetKindColourRole::MediumForeground;
  // Unknown kinds have already been turned into live, so only live arrives here.
  default: return TypesetKindColourRole::Green;
  }
}

std::vector<TypesetLocation> AvailableTypesettingLocations() {
  static std::once_flag once;
  static std::vector<TypesetLocation> const* locations = nullptr;
  // The list is built once even when several threads call together; if the allocation throws, the
  // next call tries again. It is never deleted, so it stays valid while other statics are
  // destroyed at exit. Callers get their own copy.
  std::call_once(once, [] {
    locations = new std::vector<TypesetLocation>{TypesetLocationLocal, TypesetLocationCloud};
  });
  return *locations;
}

// The location is ignored: local and cloud offer the same four formats.
std::vector<TypesetFormat> AvailableFormatsForLocation(TypesetLocation) {
  return {TypesetFormatAutoSense, TypesetFormatContext, TypesetFormatLatex, TypesetFormatPlainTex};
}

// Only the location matters; format and behaviour are ignored. The cloud list lacks the two
// ZendriTeX engines, leaving six of eight. The order is for display, not numeric: engine 8 comes
// second in the local list. TypesetEngineNone is not offered.
std::vector<TypesetEngine> AvailableTypesettingEngines(TypesetLocation location, TypesetFormat, TypesetBehaviour) {
  if (location == TypesetLocationCloud) {
    return {TypesetEnginePdf, TypesetEngineDviPdfm, TypesetEngineXe, TypesetEngineDviPsPdf, TypesetEnginePDviPdfmx,
            TypesetEngineLua};
  }
  return {TypesetEngineZendriTeX, TypesetEngineZendriTeXUnicode, TypesetEnginePdf, TypesetEngineDviPdfm,
          TypesetEngineXe,        TypesetEngineDviPsPdf,         TypesetEnginePDviPdfmx, TypesetEngineLua};
}

// The location is ignored. The ZendriTeX processor is offered for live typesetting alone.
std::vector<BibliographyEngine> AvailableBibliographyEngines(TypesetLocation, TypesetBehaviour behaviour) {
  if (behaviour == TypesetBehaviourLive) {
    return {BibliographyEngineAutoSense, BibliographyEngineBibtex, BibliographyEngineBiber, BibliographyEngineBibtex8,
            BibliographyEngineZendriTeX};
  }
  return {BibliographyEngineAutoSense, BibliographyEngineBibtex, BibliographyEngineBiber, BibliographyEngineBibtex8};
}

std::vector<IndexingEngine> AvailableIndexingEngines(TypesetBehaviour behaviour) {
  // Live typesetting has a single choice, without even auto-sense.
  if (behaviour == TypesetBehaviourLive) {
    return {IndexingEngineZendriTeX};
  }
  return {IndexingEngineAutoSense, IndexingEngineMakeindex, IndexingEngineZendriTeX, IndexingEngineXindy};
}

std::vector<IndexOrdering> IndexOrderingChoices() {
  return {IndexOrderingWord, IndexOrderingLetter, IndexOrderingGerman};
}

std::vector<TypesetIssueLevel> TypesetIssueLevelChoices() {
  return {TypesetIssueLevelErrors, TypesetIssueLevelWarnings, TypesetIssueLevelAll};
}

bool typesetEngineIsZendriTeXFamily(TypesetEngine engine) {
  return engine == TypesetEngineZendriTeX || engine == TypesetEngineZendriTeXUnicode;
}

hxc::String shortFormatAndEngineDescription(TypesetFormat format, TypesetEngine engine) {
  // ConTeXt is tested first because its text does not depend on the engine.
  if (format == TypesetFormatContext) {
    return hxc::String("ConTeXt");
  }
  // Auto-sense and unknown formats give an empty string, whatever the engine.
  if (format != TypesetFormatLatex && format != TypesetFormatPlainTex) {
    return hxc::String();
  }
  char const* prefix = "";
  char const* name = format == TypesetFormatLatex ? "LaTeX" : "TeX";
  char const* suffix = "";
  switch (engine) {
  case TypesetEngineZendriTeX:
  // Replaces the format name, so LaTeX and plain TeX both read "ZendriTeX" with either of these
  // engines.
  case TypesetEngineZendriTeXUnicode: name = "ZendriTeX"; break;
  case TypesetEnginePdf: prefix = "pdf"; break;
  case TypesetEngineDviPdfm: suffix = "\u2192dvipdfm"; break;
  case TypesetEngineXe: prefix = "Xe"; break;
  // The escape is a right arrow between the steps of the run: plain TeX with this engine gives
  // "TeX→dvips→ps2pdf", while LaTeX with the pdf engine gives "pdfLaTeX".
  case TypesetEngineDviPsPdf: suffix = "\u2192dvips\u2192ps2pdf"; break;
  case TypesetEnginePDviPdfmx:
    prefix = "p";
    suffix = "\u2192dvipdfmx";
    break;
  case TypesetEngineLua: prefix = "Lua"; break;
  // With no engine, or an unknown one, the bare format name remains: "LaTeX" or "TeX".
  default: break;
  }
  return hxc::String(prefix) + hxc::String(name) + hxc::String(suffix);
}

hxc::String longFormatAndEngineDescription(TypesetFormat format, TypesetEngine engine) {
  hxc::String text = shortFormatAndEngineDescription(format, engine);
  // The short text is the same for engines 1 and 8, so the mode is what tells them apart: LaTeX
  // with engine 8 gives "ZendriTeX (Unicode Mode)". Other engines return the short text unchanged.
  if (engine == TypesetEngineZendriTeX) {
    return text + hxc::String(" (Legacy Mode)");
  }
  if (engine == TypesetEngineZendriTeXUnicode) {
    return text + hxc::String(" (Unicode Mode)");
  }
  return text;
}

} // namespace zd
