// The sensed configuration: the engine choice from the traits and images, live mode, the
// external route, and the consent that shell escape and a local build script need.
#include <algorithm>
#include <gtest/gtest.h>

#include "core/settings/Settings.h"
#include "core/typeset/TypesetConfigAutosensor.h"
#include "core/typeset/TypesetConsentStore.h"
#include "core/typeset/TypesetLog.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/TypesetSettings.h"
#include "core/typeset/TypesetVocabulary.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {
namespace {

struct AutosensorEngineCase {
  char const* name;
  std::vector<ETypesetTrait> traits;
  std::set<hxc::String> images;
  TypesetBehaviour behaviour;
  TypesetEngine engine;
  bool builtInPossible;
  bool conflict;
};

TEST(TypesetConfigAutosensor, TheEngineFollowsTheTraitsAndImages) {
  using B = TypesetBehaviour;
  AutosensorEngineCase const cases[] = {
      {"nothing required", {}, {}, B::TypesetBehaviourManual, TypesetEnginePdf, true, false},
      {"fontspec", {kTraitLatex, kTraitUnicodeEngine}, {}, B::TypesetBehaviourManual, TypesetEngineXe, true, false},
      {"luacode", {kTraitLatex, kTraitLuaTeX}, {}, B::TypesetBehaviourManual, TypesetEngineLua, false, false},
      {"pstricks", {kTraitLatex, kTraitPostScript}, {}, B::TypesetBehaviourManual, TypesetEngineDviPsPdf, false, false},
      {"live", {}, {}, B::TypesetBehaviourLive, TypesetEngineZendriTeX, true, false},
      {"live, Unicode", {kTraitUnicodeEngine}, {}, B::TypesetBehaviourLive, TypesetEngineZendriTeXUnicode, true, false},
      {"live, XeTeX only", {kTraitXeTeX}, {}, B::TypesetBehaviourLive, TypesetEngineZendriTeX, false, true},
      {"an eps image", {}, {"eps"}, B::TypesetBehaviourManual, TypesetEngineDviPsPdf, false, false},
      {"eps and png", {}, {"eps", "png"}, B::TypesetBehaviourManual, TypesetEngineDviPdfm, false, false},
      {"eps with epstopdf", {kTraitEpstopdf}, {"eps"}, B::TypesetBehaviourManual, TypesetEnginePdf, false, false},
      {"Japanese", {kTraitJapanese}, {}, B::TypesetBehaviourManual, TypesetEnginePDviPdfmx, false, false},
      {"a LuaTeX-ja class", {kTraitJapanese, kTraitLuaTeX, kTraitLuaTeXJaClass}, {}, B::TypesetBehaviourManual,
       TypesetEngineLua, false, false},
      {"pdfTeX only", {kTraitPdfTeX}, {}, B::TypesetBehaviourManual, TypesetEnginePdf, false, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = std::make_shared<TypesetSettings>();
    settings->safeInit();
    settings->params()->setBehaviour(c.behaviour);
    auto traits = std::make_shared<HandSetTypesetTraits>();
    for (ETypesetTrait trait : c.traits) {
      traits->require(trait);
    }
    TypesetConfigAutosensor sensor;
    sensor.safeInit();
    sensor.setSettings(settings);
    sensor.setTraits(traits);
    sensor.setImageExtensions(c.images);
    auto config = sensor.config();
    EXPECT_EQ(config->params()->typesetEngine(), c.engine);
    EXPECT_EQ(sensor.couldTypesetWithZendriTeX(), c.builtInPossible);
    EXPECT_EQ(sensor.requirementsConflict(), c.conflict);
    EXPECT_EQ(sensor.config(), config) << "the same object until an input changes";
    EXPECT_NE(config->params(), settings->params());
  }
}

// Regression: an EPS figure that the document writes in its first pass (filecontents), or names
// before it exists, was no image of the project: the document stayed with our engine and its
// figures came out as empty frames. Images the sources name count with those found.
TEST(TypesetConfigAutosensor, ImagesTheSourcesNameCountBeforeTheyExist) {
  using B = TypesetBehaviour;
  struct Case {
    char const* name;
    std::set<hxc::String> named;
    std::set<hxc::String> found;
    std::vector<ETypesetTrait> traits;
    TypesetBehaviour behaviour;
    TypesetEngine engine;
    bool builtInPossible;
  } const cases[] = {
      {"a written eps figure", {"eps"}, {}, {}, B::TypesetBehaviourManual, TypesetEngineDviPsPdf, false},
      {"in live mode", {"eps"}, {}, {}, B::TypesetBehaviourLive, TypesetEngineZendriTeX, false},
      {"with a png found", {"eps"}, {"png"}, {}, B::TypesetBehaviourManual, TypesetEngineDviPdfm, false},
      {"with epstopdf", {"eps"}, {}, {kTraitEpstopdf}, B::TypesetBehaviourManual, TypesetEnginePdf, false},
      {"a named png", {"png"}, {}, {}, B::TypesetBehaviourLive, TypesetEngineZendriTeX, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = std::make_shared<TypesetSettings>();
    settings->safeInit();
    settings->params()->setBehaviour(c.behaviour);
    auto traits = std::make_shared<HandSetTypesetTraits>();
    traits->require(kTraitLatex);
    for (ETypesetTrait trait : c.traits) {
      traits->require(trait);
    }
    traits->setNamedImageExtensions(c.named);
    TypesetConfigAutosensor sensor;
    sensor.safeInit();
    sensor.setSettings(settings);
    sensor.setTraits(traits);
    sensor.setImageExtensions(c.found);
    EXPECT_EQ(sensor.config()->params()->typesetEngine(), c.engine);
    EXPECT_EQ(sensor.couldTypesetWithZendriTeX(), c.builtInPossible);
  }
}

// A package our engine cannot serve (classicthesis) sends the document to pdfTeX, and the
// summary the typeset bar and configuration sheet show names it; in live mode, where only our
// engine runs, no such line stands (the run's issues name it instead).
TEST(TypesetConfigAutosensor, PackagesForAnotherEngineAreNamedInTheSummary) {
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  auto traits = std::make_shared<HandSetTypesetTraits>();
  traits->require(kTraitLatex);
  traits->require(kTraitNotBuiltIn);
  traits->setNeedAnotherEngine({hxc::String("classicthesis")});
  TypesetConfigAutosensor sensor;
  sensor.safeInit();
  sensor.setSettings(settings);
  sensor.setTraits(traits);
  auto config = sensor.config();
  EXPECT_EQ(config->params()->typesetEngine(), TypesetEnginePdf);
  EXPECT_FALSE(sensor.couldTypesetWithZendriTeX());
  EXPECT_EQ(config->needAnotherEngine(), std::vector<hxc::String>{hxc::String("classicthesis")});
  std::vector<hxc::String> const summary = config->summary();
  EXPECT_NE(std::find(summary.begin(), summary.end(), hxc::String("Needs another engine than Zendri's own: classicthesis")),
            summary.end());

  settings->params()->setBehaviour(TypesetBehaviourLive);
  sensor.setSettings(settings);
  std::vector<hxc::String> const live = sensor.config()->summary();
  for (hxc::String const& line : live) {
    EXPECT_EQ(line.findSubstring(hxc::String("classicthesis")), -1) << line;
  }
}

TEST(TypesetConfigAutosensor, WithoutAnExternalRouteOnlyTheBuiltInEngineRuns) {
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  settings->params()->setTypesetEngine(TypesetEngineXe);
  auto traits = std::make_shared<HandSetTypesetTraits>();
  traits->require(kTraitLatex);
  traits->require(kTraitUnicodeEngine);
  traits->setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
  TypesetConfigAutosensor sensor;
  sensor.safeInit();
  sensor.setSettings(settings);
  sensor.setTexliveAvailableLocally(false);
  sensor.setTraits(traits);
  auto p = sensor.config()->params();
  EXPECT_EQ(p->typesetEngine(), TypesetEngineZendriTeXUnicode);
  EXPECT_EQ(p->bibliographyEngine(), BibliographyEngineZendriTeX);
  EXPECT_EQ(p->indexingEngine(), IndexingEngineZendriTeX);
  EXPECT_FALSE(p->hiddenDirectory());
  EXPECT_EQ(p->format(), TypesetFormatLatex);
  EXPECT_EQ(p->bibliographyRuns().size(), 1u);
}

// Guards a biblatex document on our engine (no TeX Live) running our BibTeX with no word of why
// its bibliography is missing: the configuration names Biber among what our engine cannot serve,
// which the run's issues then list; with TeX Live it goes to Biber.
TEST(TypesetConfigAutosensor, BiberIsNamedWhenOurEngineMustRunTheBibliography) {
  for (bool const texlive : {false, true}) {
    SCOPED_TRACE(texlive ? "TeX Live" : "our engine only");
    auto settings = std::make_shared<TypesetSettings>();
    settings->safeInit();
    settings->params()->setBehaviour(TypesetBehaviourManual);
    auto traits = std::make_shared<HandSetTypesetTraits>();
    traits->require(kTraitLatex);
    traits->require(kTraitBiber);
    traits->setBibliographyRuns({BibliographyRun::defaultBibliographyRun()});
    TypesetConfigAutosensor sensor;
    sensor.safeInit();
    sensor.setSettings(settings);
    sensor.setTexliveAvailableLocally(texlive);
    sensor.setTraits(traits);
    auto config = sensor.config();
    EXPECT_FALSE(sensor.couldTypesetWithZendriTeX());
    EXPECT_EQ(config->params()->typesetEngine(), texlive ? TypesetEnginePdf : TypesetEngineZendriTeX);
    EXPECT_EQ(config->params()->bibliographyEngine(), texlive ? BibliographyEngineBiber : BibliographyEngineZendriTeX);
    EXPECT_EQ(config->needAnotherEngine(), std::vector<hxc::String>{TypesetConfigAutosensor::kBiberBackendName});
  }
}

// A shell-escape trait and a build script beside the root take effect only with the project's
// consent; without it the configuration stays safe, and the sensor asks about shell escape (the
// script is asked about by the user's typeset, not while it is being written).
TEST(TypesetConfigAutosensor, ShellEscapeAndALocalBuildScriptNeedTheProjectsConsent) {
  ScratchFolder folder;
  std::string const script = folder.path("doc.zdbuild");
  writeFile(script, "latexmk -pdf doc.tex\n");
  struct Case {
    char const* name;
    bool consentShellEscape;
    bool consentScript;
    bool fromURL;
    bool shellEscape;
    bool script;
    size_t questions;
  };
  Case const cases[] = {
      {"nothing consented", false, false, false, false, false, 2},
      {"shell escape consented", true, false, false, true, false, 0},
      {"both consented", true, true, false, true, true, 0},
      {"both consented, opened from a link", true, true, true, false, false, 2},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<TypesetConsentStore>();
    ASSERT_EQ(store->recordShellEscapeConsent("/project", c.consentShellEscape), nullptr);
    if (c.consentScript) {
      ASSERT_EQ(store->recordBuildScriptConsent("/project", hxc::String(script)), nullptr);
    }
    auto settings = std::make_shared<TypesetSettings>();
    settings->safeInit();
    auto traits = std::make_shared<HandSetTypesetTraits>();
    traits->require(kTraitLatex);
    traits->require(kTraitShellEscape);
    std::vector<TypesetConfigAutosensor::ConsentQuestion> asked;
    TypesetConfigAutosensor sensor;
    sensor.safeInit();
    sensor.setSettings(settings);
    sensor.setTraits(traits);
    sensor.setConsent(store, "/project", c.fromURL);
    sensor.setShellEscapeQueryBlock([&](TypesetConfigAutosensor::ConsentQuestion q) { asked.push_back(q); });
    // Without a build script only shell escape is at stake.
    EXPECT_EQ(sensor.config()->params()->shellEscape(), c.shellEscape);
    sensor.setLocalBuildScriptPath(hxc::String(script));
    auto p = sensor.config()->params();
    EXPECT_EQ(p->buildScript() == TypesetParams::localBuildScriptReservedName(), c.script);
    if (!c.script) {
      EXPECT_EQ(p->shellEscape(), c.shellEscape);
    }
    EXPECT_FALSE(sensor.couldTypesetWithZendriTeX());
    EXPECT_EQ(sensor.localBuildScriptInForce(), c.script);
    // Each derivation asks about the shell escape it withheld, never about the script.
    EXPECT_EQ(asked.size(), c.questions);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), TypesetConfigAutosensor::ConsentQuestion::LocalBuildScript), 0);
    EXPECT_EQ(sensor.withheldCodeWarnings().empty(), c.script);
  }
}

// Regression: a build script waiting for consent ruled our engine out, so a live project was
// taken off it (to pdfLaTeX) for a script that was not going to run.
TEST(TypesetConfigAutosensor, AScriptWaitingForConsentLeavesTheRouteAsSensed) {
  ScratchFolder folder;
  std::string const script = folder.path("doc.zdbuild");
  writeFile(script, "latexmk -pdf doc.tex\n");
  for (bool const consented : {false, true}) {
    SCOPED_TRACE(consented ? "consented" : "waiting for consent");
    auto store = std::make_shared<TypesetConsentStore>();
    if (consented) {
      ASSERT_EQ(store->recordBuildScriptConsent("/project", hxc::String(script)), nullptr);
    }
    auto settings = std::make_shared<TypesetSettings>();
    settings->safeInit();
    settings->params()->setBehaviour(TypesetBehaviourLive);
    auto traits = std::make_shared<HandSetTypesetTraits>();
    traits->require(kTraitLatex);
    int asked = 0;
    TypesetConfigAutosensor sensor;
    sensor.safeInit();
    sensor.setSettings(settings);
    sensor.setTraits(traits);
    sensor.setConsent(store, "/project", false);
    sensor.setShellEscapeQueryBlock([&](TypesetConfigAutosensor::ConsentQuestion) { ++asked; });
    sensor.setLocalBuildScriptPath(hxc::String(script));
    EXPECT_EQ(sensor.couldTypesetWithZendriTeX(), !consented);
    EXPECT_EQ(sensor.localBuildScriptInForce(), consented);
    EXPECT_TRUE(typesetEngineIsZendriTeXFamily(sensor.config()->params()->typesetEngine()));
    EXPECT_EQ(asked, 0) << "the script is asked about by the user's typeset";
  }
}

TEST(TypesetConfigAutosensor, WithoutTraitsTheConfigurationIsTheSettingsCopy) {
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  settings->params()->setTypesetEngine(TypesetEngineLua);
  settings->params()->setShellEscape(true);
  TypesetConfigAutosensor sensor;
  sensor.safeInit();
  sensor.setSettings(settings);
  auto p = sensor.config()->params();
  EXPECT_EQ(p->typesetEngine(), TypesetEngineLua);
  EXPECT_EQ(p->format(), TypesetFormatAutoSense);
  EXPECT_FALSE(p->shellEscape()) << "ticked by hand, it still waits for the project's consent";
  EXPECT_EQ(sensor.withheldCodeWarnings(), std::vector<hxc::String>{TypesetConfigAutosensor::kShellEscapeWithheldWarning});
}

// Shell escape ticked by hand meets the consent a sensed one meets, and the policy means what it
// says: "Allowed" runs it without a question, "Forbidden" never and asks nothing, and "Prompt"
// asks until the project consented. A project from a link is asked about whatever the policy.
TEST(TypesetConfigAutosensor, ShellEscapeTickedByHandIsAskedAboutAndAnAllowingPolicyAllowsIt) {
  auto const shared = Settings::sharedSettings();
  EZDPolicyState const before = shared->shellEscapeAutoSenseSecurityPolicy();
  struct Case {
    char const* name;
    bool sensed;
    EZDPolicyState policy;
    bool consented;
    bool fromURL;
    bool runs;
    size_t questions;
  } const cases[] = {
      {"by hand, asked", false, PolicyStatePrompt, false, false, false, 1},
      {"by hand, consented", false, PolicyStatePrompt, true, false, true, 0},
      {"by hand, allowed", false, PolicyStateAllowed, false, false, true, 0},
      {"by hand, forbidden", false, PolicyStateForbidden, true, false, false, 0},
      {"by hand, allowed, from a link", false, PolicyStateAllowed, false, true, false, 1},
      {"sensed, allowed", true, PolicyStateAllowed, false, false, true, 0},
      {"sensed, forbidden", true, PolicyStateForbidden, false, false, false, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    shared->setShellEscapeAutoSenseSecurityPolicy(c.policy);
    ASSERT_EQ(TypesetConfigAutosensor::effectiveShellEscapeSecurityPolicy(), c.policy) << "TeX Live's typesetter is the risk";
    auto store = std::make_shared<TypesetConsentStore>();
    ASSERT_EQ(store->recordShellEscapeConsent("/project", c.consented), nullptr);
    auto settings = std::make_shared<TypesetSettings>();
    settings->safeInit();
    settings->setAutosenseRequirementsOn(c.sensed);
    settings->params()->setTypesetEngine(TypesetEnginePdf);
    settings->params()->setShellEscape(!c.sensed);
    auto traits = std::make_shared<HandSetTypesetTraits>();
    traits->require(kTraitLatex);
    if (c.sensed) traits->require(kTraitShellEscape);
    std::vector<TypesetConfigAutosensor::ConsentQuestion> asked;
    TypesetConfigAutosensor sensor;
    sensor.safeInit();
    sensor.setSettings(settings);
    sensor.setTraits(traits);
    sensor.setConsent(store, "/project", c.fromURL);
    sensor.setShellEscapeQueryBlock([&](TypesetConfigAutosensor::ConsentQuestion q) { asked.push_back(q); });
    EXPECT_EQ(sensor.config()->params()->shellEscape(), c.runs);
    EXPECT_EQ(asked.size(), c.questions);
    EXPECT_EQ(sensor.withheldCodeWarnings().empty(), c.runs);
    EXPECT_EQ(TypesetConfigAutosensor::shellEscapeAllowed(store.get(), "/project", c.fromURL), c.runs);
  }
  shared->setShellEscapeAutoSenseSecurityPolicy(before);
}

} // namespace
} // namespace zd::test
