// The words of typesetting: document formats, engines, where and when runs happen, the
// bibliography and index processors, woven-R handling, issue levels, job statuses, the kinds of
// the typeset badge and the tools a step runs; with the conversions from stored integers, the
// display texts, the choices offered to the user and the tools' executable names.
//
// Free functions and constants; no state beyond constants built once. Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "common/core/String.h"

namespace zd {

enum TypesetFormat : int64_t {
  TypesetFormatAutoSense = 0,
  TypesetFormatLatex = 1,
  TypesetFormatPlainTex = 2,
  TypesetFormatContext = 3,
};

enum TypesetEngine : int64_t {
  TypesetEngineNone = 0,
  TypesetEngineZendriTeX = 1,        // the built-in engine, 8-bit (legacy) mode
  TypesetEnginePdf = 2,              // pdfTeX family
  TypesetEngineDviPdfm = 3,          // DVI, then dvipdfm
  TypesetEngineXe = 4,               // XeTeX
  TypesetEngineDviPsPdf = 5,         // DVI, then dvips, then ps2pdf
  TypesetEnginePDviPdfmx = 6,        // pTeX, then dvipdfmx
  TypesetEngineLua = 7,              // LuaTeX
  TypesetEngineZendriTeXUnicode = 8, // the built-in engine, Unicode mode
};

enum TypesetLocation : int64_t { TypesetLocationLocal = 0, TypesetLocationCloud = 1 };

enum TypesetBehaviour : int64_t {
  TypesetBehaviourManual = 0,
  TypesetBehaviourAutomatic = 1,
  TypesetBehaviourLive = 2,
};

enum BibliographyEngine : int64_t {
  BibliographyEngineAutoSense = 0,
  BibliographyEngineZendriTeX = 1,
  BibliographyEngineBibtex = 2,
  BibliographyEngineBiber = 3,
  BibliographyEngineBibtex8 = 4,
};

enum IndexingEngine : int64_t {
  IndexingEngineAutoSense = 0,
  IndexingEngineZendriTeX = 1,
  IndexingEngineMakeindex = 2,
  IndexingEngineXindy = 3,
};

enum IndexOrdering : int64_t { IndexOrderingWord = 1, IndexOrderingLetter = 2, IndexOrderingGerman = 3 };

enum WovenRFlavour : int64_t { WovenRFlavourAutoSense = 0, WovenRFlavourSweave = 1, WovenRFlavourKnitr = 2 };

enum TypesetIssueLevel : int64_t { TypesetIssueLevelErrors = 0, TypesetIssueLevelWarnings = 1, TypesetIssueLevelAll = 2 };

enum TypesetJobStatus : int64_t {
  TypesetJobStatusNone = 0,
  TypesetJobStatusStarted = 1,
  TypesetJobStatusFailedToStart = 2,
  TypesetJobStatusAlreadyInProgress = 3,
  TypesetJobStatusCancelled = 4,
  TypesetJobStatusCompleted = 6,
  TypesetJobStatusCrashed = 7,
};

// The kind shown on the typeset badge of the project window.
enum ETypesetKind : int32_t {
  TypesetKindLive = 0,
  TypesetKindCaching = 1,
  TypesetKindUpdate = 2,
  TypesetKindPaused = 3,
  TypesetKindAuto = 4,
  TypesetKindManual = 5,
  TypesetKindCloud = 6,
};

// The program one typesetting step runs.
enum TexTool : int64_t {
  TexToolLatex = 0,
  TexToolPdflatex = 1,
  TexToolBibtex = 2,
  TexToolDviPdf = 3,
  TexToolXelatex = 4,
  TexToolMakeindex = 5,
  TexToolDviPs = 6,
  TexToolPs2Pdf = 7,
  TexToolPlatex = 8,
  TexToolBiber = 9,
  TexToolDviPdfmx = 10,
  TexToolLualatex = 11,
  TexToolBibtex8 = 12,
  TexToolTexexec = 14,
  TexToolXindy = 15,
  TexToolR = 21,
  TexToolZendriTeX = 51,
  TexToolZendriTeXBib = 52,
  TexToolZendriTeXIndexer = 53,
};

// The colour of the typeset badge's text, as the role of the appearance that supplies it; the
// interface turns the role into the colour of the current appearance.
enum class TypesetKindColourRole : int32_t {
  Green = 0,
  HeavyForeground = 1,
  WarningAmber = 2,
  MediumForeground = 3,
  StandardHighlight = 4,
};

// The environment variables through which external TeX runs get the project's search paths.
extern hxc::String const ZDTEXInputsEnvName; // "TEXINPUTS"
extern hxc::String const ZDBIBInputsEnvName; // "BIBINPUTS"
extern hxc::String const ZDBSTInputsEnvName; // "BSTINPUTS"

class TexToolCommand {
public:
  static hxc::String const kPdflatex;
  static hxc::String const kMakeindex;
  static hxc::String const kXindy;
  static hxc::String const kXelatex;
  static hxc::String const kLatex;
  static hxc::String const kDviPdf; // "dvipdfm"
  static hxc::String const kDviPdfmx;
  static hxc::String const kDviPs;
  static hxc::String const kPs2Pdf;
  static hxc::String const kBibtex;
  static hxc::String const kBibtex8;
  static hxc::String const kBiber;
  static hxc::String const kPlatex;
  static hxc::String const kLualatex;
  static hxc::String const kTexexec;
  static hxc::String const kR;
  static hxc::String const kKpsewhich;

  // The executable of the tool; "bibtex" for a value that names no tool.
  [[nodiscard]] static hxc::String executableName(TexTool tool);
};

// Conversions from stored integers: a value outside the enumeration becomes a defined one.
[[nodiscard]] TypesetFormat TypesetFormatFromInteger(int64_t value);           // 1..3 stay, else 0
[[nodiscard]] TypesetEngine TypesetEngineFromInteger(int64_t value);           // 1..8 stay, else 0
[[nodiscard]] TypesetLocation TypesetLocationFromInteger(int64_t value);       // 1 stays, else 0
[[nodiscard]] TypesetBehaviour TypesetBehaviourFromInteger(int64_t value);     // 1, 2 stay, else 0
[[nodiscard]] BibliographyEngine BibliographyEngineFromInteger(int64_t value); // 1..4 stay, else 0
[[nodiscard]] IndexingEngine IndexingEngineFromInteger(int64_t value);         // 1..3 stay, else 0
[[nodiscard]] IndexOrdering IndexOrderingFromInteger(int64_t value);           // 2, 3 stay, else 1
[[nodiscard]] WovenRFlavour WovenRFlavourFromInteger(int64_t value);           // 1, 2 stay, else 0
[[nodiscard]] TypesetIssueLevel TypesetIssueLevelFromInteger(int64_t value);   // 1, 2 stay, else 0

// Display texts.
[[nodiscard]] hxc::String TypesetFormatDescription(TypesetFormat format);
[[nodiscard]] hxc::String TypesetLocationName(TypesetLocation location);
[[nodiscard]] hxc::String BibliographyEngineName(BibliographyEngine engine);
[[nodiscard]] hxc::String IndexingEngineName(IndexingEngine engine);
[[nodiscard]] hxc::String IndexOrderingDescription(IndexOrdering ordering);
[[nodiscard]] hxc::String WovenRFlavourDescription(WovenRFlavour flavour);
[[nodiscard]] hxc::String TypesetIssueLevelDescription(TypesetIssueLevel level);
[[nodiscard]] hxc::String TypesetJobStatusDescription(TypesetJobStatus status);
// Values outside 1..6 are treated as 0 (live).
[[nodiscard]] hxc::String TypesetKindTitle(ETypesetKind kind);
[[nodiscard]] hxc::String TypesetKindTooltip(ETypesetKind kind);
[[nodiscard]] TypesetKindColourRole TypesetKindColour(ETypesetKind kind);

// Choices offered, in the order the configuration sheet and the preferences show them.
[[nodiscard]] std::vector<TypesetLocation> AvailableTypesettingLocations();
[[nodiscard]] std::vector<TypesetFormat> AvailableFormatsForLocation(TypesetLocation location);
[[nodiscard]] std::vector<TypesetEngine> AvailableTypesettingEngines(TypesetLocation location, TypesetFormat format,
                                                                     TypesetBehaviour behaviour);
[[nodiscard]] std::vector<BibliographyEngine> AvailableBibliographyEngines(TypesetLocation location,
                                                                           TypesetBehaviour behaviour);
[[nodiscard]] std::vector<IndexingEngine> AvailableIndexingEngines(TypesetBehaviour behaviour);
[[nodiscard]] std::vector<IndexOrdering> IndexOrderingChoices();
[[nodiscard]] std::vector<TypesetIssueLevel> TypesetIssueLevelChoices();

// True exactly for engines 1 and 8.
[[nodiscard]] bool typesetEngineIsZendriTeXFamily(TypesetEngine engine);
// Prefix, name and suffix joined, e.g. "pLaTeX→dvipdfmx", "XeTeX", "ZendriTeX", "ConTeXt".
[[nodiscard]] hxc::String shortFormatAndEngineDescription(TypesetFormat format, TypesetEngine engine);
// The short description with " (Legacy Mode)" for engine 1 and " (Unicode Mode)" for engine 8.
[[nodiscard]] hxc::String longFormatAndEngineDescription(TypesetFormat format, TypesetEngine engine);

} // namespace zd
