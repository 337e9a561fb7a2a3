// The typesetting vocabulary: stored integers, texts, offered choices and tool names.
#include <gtest/gtest.h>

#include "core/typeset/TypesetVocabulary.h"

namespace zd {
namespace {

TEST(TypesetVocabulary, StoredIntegersAlwaysReadBackAsDefinedValues) {
  // An integer without an engine reads as none. 8 is still an engine, so 9 tests the first number
  // beyond it and -1 the negative side.
  EXPECT_EQ(TypesetEngineFromInteger(9), TypesetEngineNone);
  EXPECT_EQ(TypesetEngineFromInteger(-1), TypesetEngineNone);
  EXPECT_EQ(TypesetEngineFromInteger(8), TypesetEngineZendriTeXUnicode);
  EXPECT_EQ(IndexOrderingFromInteger(0), IndexOrderingWord);
  EXPECT_EQ(IndexOrderingFromInteger(3), IndexOrderingGerman);
  // The fallback is chosen per type and need not be the value stored as zero: an issue level of 5
  // reads as errors.
  EXPECT_EQ(TypesetIssueLevelFromInteger(5), TypesetIssueLevelErrors);
  EXPECT_EQ(TypesetFormatFromInteger(4), TypesetFormatAutoSense);
  EXPECT_EQ(TypesetLocationFromInteger(2), TypesetLocationLocal);
  // Neighbouring numbers pin the point where the mapping changes: 2 is live, while 3 reads as
  // manual. The bibliography engines are tested the same way with 4 and 5.
  EXPECT_EQ(TypesetBehaviourFromInteger(2), TypesetBehaviourLive);
  EXPECT_EQ(TypesetBehaviourFromInteger(3), TypesetBehaviourManual);
  EXPECT_EQ(BibliographyEngineFromInteger(4), BibliographyEngineBibtex8);
  EXPECT_EQ(BibliographyEngineFromInteger(5), BibliographyEngineAutoSense);
  EXPECT_EQ(IndexingEngineFromInteger(3), IndexingEngineXindy);
  EXPECT_EQ(WovenRFlavourFromInteger(7), WovenRFlavourAutoSense);
}

TEST(TypesetVocabulary, FormatAndEngineDescriptions) {
  // One row gives both texts for a format and engine pair. They differ only in the two ZendriTeX
  // rows, where the long text adds the mode.
  struct Case {
    TypesetFormat format;
    TypesetEngine engine;
    char const* shortText;
    char const* longText;
  };
  // The rows cover the ways a text is built. LaTeX with a DVI engine lists the whole chain of
  // tools, plain TeX with Xe becomes "XeTeX", ConTeXt hides its engine, an auto-sensed format
  // gives empty text whatever PDF engine is set, and LaTeX without an engine is just "LaTeX".
  Case const cases[] = {
      {TypesetFormatLatex, TypesetEnginePDviPdfmx, "pLaTeX\u2192dvipdfmx", "pLaTeX\u2192dvipdfmx"},
      {TypesetFormatPlainTex, TypesetEngineXe, "XeTeX", "XeTeX"},
      {TypesetFormatPlainTex, TypesetEngineZendriTeXUnicode, "ZendriTeX", "ZendriTeX (Unicode Mode)"},
      {TypesetFormatLatex, TypesetEngineZendriTeX, "ZendriTeX", "ZendriTeX (Legacy Mode)"},
      {TypesetFormatContext, TypesetEngineLua, "ConTeXt", "ConTeXt"},
      {TypesetFormatAutoSense, TypesetEnginePdf, "", ""},
      {TypesetFormatLatex, TypesetEngineNone, "LaTeX", "LaTeX"},
      {TypesetFormatLatex, TypesetEngineDviPsPdf, "LaTeX\u2192dvips\u2192ps2pdf", "LaTeX\u2192dvips\u2192ps2pdf"},
      {TypesetFormatPlainTex, TypesetEngineLua, "LuaTeX", "LuaTeX"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(shortFormatAndEngineDescription(c.format, c.engine), hxc::String(c.shortText)) << c.shortText;
    EXPECT_EQ(longFormatAndEngineDescription(c.format, c.engine), hxc::String(c.longText)) << c.longText;
  }
}

TEST(TypesetVocabulary, OfferedChoices) {
  using E = std::vector<TypesetEngine>;
  // Comparing whole vectors fixes the order of the choices as well as their presence. Neither
  // ZendriTeX engine is offered in the cloud.
  EXPECT_EQ(AvailableTypesettingEngines(TypesetLocationCloud, TypesetFormatLatex, TypesetBehaviourManual),
            (E{TypesetEnginePdf, TypesetEngineDviPdfm, TypesetEngineXe, TypesetEngineDviPsPdf, TypesetEnginePDviPdfmx,
               TypesetEngineLua}));
  auto local = AvailableTypesettingEngines(TypesetLocationLocal, TypesetFormatLatex, TypesetBehaviourLive);
  // Asserted, not just expected, because the indexing below would read past the end of a shorter
  // list. The local list has two entries more than the cloud's six and begins with the ZendriTeX
  // pair; the other six are not compared.
  ASSERT_EQ(local.size(), 8u);
  EXPECT_EQ(local[0], TypesetEngineZendriTeX);
  EXPECT_EQ(local[1], TypesetEngineZendriTeXUnicode);
  EXPECT_EQ(AvailableIndexingEngines(TypesetBehaviourLive), std::vector<IndexingEngine>{IndexingEngineZendriTeX});
  auto liveBibliography = AvailableBibliographyEngines(TypesetLocationLocal, TypesetBehaviourLive);
  // Live typesetting offers five engines, with ZendriTeX last, against four for manual typesetting
  // below. The assertion also protects back(), which is undefined on an empty vector.
  ASSERT_EQ(liveBibliography.size(), 5u);
  EXPECT_EQ(liveBibliography.back(), BibliographyEngineZendriTeX);
  EXPECT_EQ(AvailableBibliographyEngines(TypesetLocationLocal, TypesetBehaviourManual).size(), 4u);
  EXPECT_EQ(AvailableFormatsForLocation(TypesetLocationCloud),
            (std::vector<TypesetFormat>{TypesetFormatAutoSense, TypesetFormatContext, TypesetFormatLatex,
                                        TypesetFormatPlainTex}));
  EXPECT_EQ(AvailableTypesettingLocations(), (std::vector<TypesetLocation>{TypesetLocationLocal, TypesetLocationCloud}));
}

TEST(TypesetVocabulary, TextsAndToolNames) {
  // 13, 20 and 99 all give "bibtex", so the name alone does not reveal that a tool number was
  // unknown.
  EXPECT_EQ(TexToolCommand::executableName(static_cast<TexTool>(13)), hxc::String("bibtex"));
  EXPECT_EQ(TexToolCommand::executableName(static_cast<TexTool>(20)), hxc::String("bibtex"));
  EXPECT_EQ(TexToolCommand::executableName(static_cast<TexTool>(99)), hxc::String("bibtex"));
  EXPECT_EQ(TexToolCommand::executableName(TexToolZendriTeXBib), hxc::String("zendritexbib"));
  // The executable's name is not always the enumerator's: TexToolDviPdf runs "dvipdfm".
  EXPECT_EQ(TexToolCommand::executableName(TexToolDviPdf), hxc::String("dvipdfm"));
  EXPECT_EQ(TexToolCommand::kKpsewhich, hxc::String("kpsewhich"));
  EXPECT_EQ(ZDBSTInputsEnvName, hxc::String("BSTINPUTS"));
  EXPECT_EQ(TypesetJobStatusDescription(static_cast<TypesetJobStatus>(5)),
            hxc::String("Current typeset for this document is in an unknown state."));
  // A job without a status and one with an unknown number share the same text, so the description
  // cannot tell them apart.
  EXPECT_EQ(TypesetJobStatusDescription(TypesetJobStatusNone), TypesetJobStatusDescription(static_cast<TypesetJobStatus>(5)));
  EXPECT_EQ(TypesetJobStatusDescription(TypesetJobStatusCompleted), hxc::String("Typeset completed."));
  // For an unknown kind the colour and the title must fall back together, here to green and
  // "LIVE", or the two would contradict each other.
  EXPECT_EQ(TypesetKindColour(static_cast<ETypesetKind>(7)), TypesetKindColourRole::Green);
  EXPECT_EQ(TypesetKindTitle(static_cast<ETypesetKind>(7)), hxc::String("LIVE"));
  EXPECT_EQ(TypesetKindTitle(TypesetKindCloud), hxc::String("CLOUD"));
  EXPECT_EQ(TypesetKindColour(TypesetKindUpdate), TypesetKindColourRole::WarningAmber);
  EXPECT_EQ(TypesetFormatDescription(static_cast<TypesetFormat>(9)), hxc::String("Plain TeX"));
  // The descriptions have fallbacks of their own, different from those of the integer readers:
  // IndexOrderingFromInteger(0) gives the word ordering, but a raw 0 is described as German.
  // Convert a stored integer first, then ask for its text.
  EXPECT_EQ(IndexOrderingDescription(static_cast<IndexOrdering>(0)), hxc::String("German Ordering"));
  EXPECT_EQ(TypesetIssueLevelDescription(static_cast<TypesetIssueLevel>(4)), hxc::String("Errors Only (Recommended)"));
  EXPECT_EQ(BibliographyEngineName(BibliographyEngineZendriTeX), hxc::String("ZendriTeX Bib"));
  EXPECT_EQ(IndexingEngineName(IndexingEngineMakeindex), hxc::String("Makeindex"));
  EXPECT_TRUE(typesetEngineIsZendriTeXFamily(TypesetEngineZendriTeXUnicode));
  EXPECT_FALSE(typesetEngineIsZendriTeXFamily(TypesetEngineLua));
}

} // namespace
} // namespace zd
