// Typeset parameters and settings: consistency rules, notification counts and the JSON forms,
// the older flat form of the settings included; bibliography and indexer runs.
#include <gtest/gtest.h>

#include <map>

#include "common/core/JSONObject.h"
#include "core/typeset/TypesetConfig.h"
#include "core/typeset/TypesetSettings.h"

namespace zd {
namespace {

// Exercises the typeset parameters, the settings that wrap them, the bibliography and indexer runs
// they hold, and the config that summarises them, through getters, error messages and counts of
// posted changes. Parameters sit at the bottom: they correct conflicting values in their setters
// and post to their own observable, and the settings relay those posts to theirs. A counter is
// attached once the starting state is in place, so the counts cover what follows and not the
// set-up. Loading is checked on valid, damaged and older JSON, including what an object holds
// after a load has failed.
std::shared_ptr<TypesetParams> paramsTestFresh() {
  auto params = std::make_shared<TypesetParams>();
  params->safeInit();
  return params;
}

// Counts the posts of one observable. The block captures this, so a counter must stay where it was
// declared once it is watching; copying or moving it would leave the block adding to the old one.
struct ParamsTestCounter {
  int count = 0;
  std::shared_ptr<hxc::Deferred> token;
  void watch(std::shared_ptr<hxc::BaseObservable<>> const& observable) {
    // The token is kept in the counter for as long as the count matters. A second call to watch
    // would replace it, so each observable gets a counter of its own.
    token = observable->addObserverBlock([this] { ++count; });
  }
};

// The cast is unchecked, so the text must be a JSON object. Tests that need an array, such as
// "[1]", call the parser directly and pass the result on uncast.
std::shared_ptr<hxc::JSONDictionary> paramsTestParse(char const* text) {
  return std::static_pointer_cast<hxc::JSONDictionary>(hxc::parseJSONObjectFromString(text));
}

TEST(TypesetParams, SettersPostOnlyRealChangesAndKeepTheRules) {
  auto params = paramsTestFresh();
  ParamsTestCounter counter;
  counter.watch(params->observable());
  params->setTypesetEngine(TypesetEnginePdf);
  params->setTypesetEngine(TypesetEnginePdf);
  EXPECT_EQ(counter.count, 1);
  // The run is kept in a variable so that the same object can be passed twice. The repeat posts
  // nothing, while an equal but newly made run posts below: run lists are compared by object here,
  // not by content.
  auto run = BibliographyRun::defaultBibliographyRun();
  params->setBibliographyRuns({run});
  params->setBibliographyRuns({run});
  EXPECT_EQ(counter.count, 2);
  params->setBibliographyRuns({BibliographyRun::defaultBibliographyRun()}); // equal content, new object
  EXPECT_EQ(counter.count, 3);

  // The cloud offers no built-in engine.
  params->setLocation(TypesetLocationCloud);
  // The engine was pdfLaTeX before this call. A refused engine therefore does not leave the
  // earlier choice standing but ends as None, and a later valid choice is still accepted.
  params->setTypesetEngine(TypesetEngineZendriTeXUnicode);
  EXPECT_EQ(params->typesetEngine(), TypesetEngineNone);
  params->setTypesetEngine(TypesetEnginePdf);
  EXPECT_EQ(params->typesetEngine(), TypesetEnginePdf);
}

TEST(TypesetParams, LiveBehaviourNormalisesEverythingInOnePost) {
  auto params = paramsTestFresh();
  // Each value set here except the hidden directory is one that live typesetting must undo, so an
  // expectation below cannot pass merely because the field still had its default.
  params->groupChanges([&] {
    params->setLocation(TypesetLocationCloud);
    params->setTypesetEngine(TypesetEngineXe);
    params->setFormat(TypesetFormatContext);
    params->setBibliographyEngine(BibliographyEngineBiber);
    params->setIndexingEngine(IndexingEngineMakeindex);
    params->setBuildScript("make");
    params->setShellEscape(true);
    params->setContainsWovenR(true);
    params->setHiddenDirectory(true);
  });
  ParamsTestCounter counter;
  counter.watch(params->observable());
  // One setter call has to correct eight other fields. The count of 1 shows that these corrections
  // are gathered into a single post, so an observer is not called with half-corrected parameters.
  params->setBehaviour(TypesetBehaviourLive);
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(params->typesetEngine(), TypesetEngineZendriTeX);
  EXPECT_EQ(params->format(), TypesetFormatAutoSense);
  EXPECT_EQ(params->location(), TypesetLocationLocal);
  EXPECT_EQ(params->bibliographyEngine(), BibliographyEngineZendriTeX);
  EXPECT_EQ(params->indexingEngine(), IndexingEngineZendriTeX);
  EXPECT_EQ(params->buildScript(), hxc::String());
  EXPECT_FALSE(params->shellEscape() || params->containsWovenR());
  // Guards a project's "Hide intermediate files" being lost by a spell of live typesetting.
  EXPECT_TRUE(params->hiddenDirectory());

  // Under live the format falls back to auto-sense, so the value ends where it began, yet the
  // count goes from 1 to 2. A post therefore does not prove that a getter now returns something
  // else.
  params->setFormat(TypesetFormatContext);
  EXPECT_EQ(params->format(), TypesetFormatAutoSense);
  EXPECT_EQ(counter.count, 2);
}

TEST(TypesetParams, GroupsPostOnceAtTheOutermostEnd) {
  auto params = paramsTestFresh();
  ParamsTestCounter counter;
  counter.watch(params->observable());
  params->groupChanges([&] {
    params->setShellEscape(true);
    // The inner group ends here while the outer one is still open. The count must still be 0 on
    // the next line, since only the end of the outermost group posts.
    params->groupChanges([&] { params->setWovenRFlavour(WovenRFlavourKnitr); });
    EXPECT_EQ(counter.count, 0);
    params->setBuildScript("x");
  });
  EXPECT_EQ(counter.count, 1);
  // A group posts even when nothing changed inside it: the empty block takes the count from 1 to
  // 2. Callers who want silence must not open a group at all.
  params->groupChanges([] {});
  EXPECT_EQ(counter.count, 2);
}

TEST(TypesetParams, IndexerRunEditsUseContentEquality) {
  auto params = paramsTestFresh();
  ParamsTestCounter counter;
  counter.watch(params->observable());
  params->addIndexerRun(IndexerRun::acronyms());
  // An equal run is already in the list, so this add is dropped without a post and the count stays
  // at 1. This differs from the bibliography setter, where an equal new object counts as a change.
  params->addIndexerRun(IndexerRun::acronyms());
  EXPECT_EQ(counter.count, 1);
  params->addIndexerRun(IndexerRun::glossariesBasedIndex());
  params->addIndexerRun(IndexerRun::makeindexBasedIndexForSubindex(""));
  EXPECT_EQ(params->indexerRuns().size(), 3u);
  // The run passed in is built on the spot, so removal has to find its match by content. Three
  // runs become two, and the glossaries-based index keeps position 1, which the stylesheet check
  // confirms.
  params->removeIndexerRun(IndexerRun::makeindexBasedIndexForSubindex(""));
  ASSERT_EQ(params->indexerRuns().size(), 2u);
  EXPECT_EQ(params->indexerRuns()[1]->stylesheet(), IndexerRun::LocalStylesheetIdentifier());
  EXPECT_FALSE(params->usesSplitIndices());
  // Adding a run with the sub-index name "names" is what turns splitting on; the two runs left
  // before it did not count as split.
  params->addIndexerRun(IndexerRun::makeindexBasedIndexForSubindex("names"));
  EXPECT_TRUE(params->usesSplitIndices());
  EXPECT_EQ(params->effectiveBuildScript(), hxc::String());
  params->setBuildScript(TypesetParams::localBuildScriptReservedName());
  EXPECT_EQ(params->effectiveBuildScript(), hxc::String("Local Build Script"));
}

TEST(TypesetParams, JSONRoundTripAndCopies) {
  auto params = paramsTestFresh();
  // The values differ from one another in kind (enumerations, a flag, lists of runs), so the text
  // comparison below covers the nested run forms as well as plain fields.
  params->groupChanges([&] {
    params->setFormat(TypesetFormatLatex);
    params->setTypesetEngine(TypesetEngineLua);
    params->setShellEscape(true);
    params->setBibliographyEngine(BibliographyEngineBiber);
    params->setBibliographyRuns({BibliographyRun::namedMultibibRun("law")});
    params->setIndexerRuns({IndexerRun::nomenclature()});
    params->setIndexOrdering(IndexOrderingLetter);
    params->setBehaviour(TypesetBehaviourAutomatic);
  });
  auto json = params->jsonRepresentation();
  auto dictionary = std::static_pointer_cast<hxc::JSONDictionary>(json);
  // Pins the number of keys written. Adding or dropping a stored field changes this figure, and
  // the loader's required keys have to be considered with it.
  EXPECT_EQ(dictionary->members.size(), 16u);

  auto copy = std::make_shared<TypesetParams>();
  ASSERT_EQ(copy->init(params), nullptr);
  // Comparing the serialised text covers every stored field at once, without naming them one by
  // one.
  EXPECT_EQ(hxc::jsonObjectToString(copy->jsonRepresentation()).first, hxc::jsonObjectToString(json).first);
  ASSERT_EQ(copy->bibliographyRuns().size(), 1u);
  EXPECT_EQ(copy->bibliographyRuns()[0]->bibliographyName(), hxc::String("law"));

  // Both objects hold shell escape as true, and each is then set to false once. If the copy shared
  // the observable of its source, each counter would reach 2 instead of 1.
  ParamsTestCounter original, copied;
  original.watch(params->observable());
  copied.watch(copy->observable());
  copy->setShellEscape(false);
  params->setShellEscape(false);
  EXPECT_EQ(original.count, 1);
  EXPECT_EQ(copied.count, 1);

  // A null source is reported as an error object rather than by a crash, also on parameters that
  // were initialised before.
  EXPECT_EQ(copy->init(nullptr)->message, hxc::String("Cannot replicate nil typeset params."));
}

// Separates three kinds of bad input: a missing key, a null or wrongly typed value, and a value
// outside the known range. They do not all fail.
TEST(TypesetParams, LoadingTable) {
  auto params = paramsTestFresh();
  auto base = std::static_pointer_cast<hxc::JSONDictionary>(params->jsonRepresentation());
  struct Case {
    char const* key;
    std::shared_ptr<hxc::JSONObject> value; // null: the key is removed
    char const* expectedMessage;            // "": loads
  };
  auto null = std::make_shared<hxc::JSONNull>();
  // Null is accepted for the build script but not for a list of runs, and a missing key is an
  // error with a text of its own. The number 1 does not pass for a boolean, whereas the engine
  // number 9 and an unknown key both load.
  Case const cases[] = {
      {"build_script", null, ""},
      {"bibliography_runs", null,
       "TypesetParams::autogenInitWithJSONRepresentation: did not find array for bibliographyRuns"},
      {"indexer_runs", nullptr,
       "TypesetParams::autogenInitWithJSONRepresentation: did not find field when deserialising indexerRuns"},
      {"index_ordering", nullptr,
       "TypesetParams::autogenInitWithJSONRepresentation: failed to deserialise indexOrdering: JSON data does not "
       "contain key 'index_ordering'."},
      {"typeset_engine", std::make_shared<hxc::JSONNumber>(9), ""},
      {"shell_escape", std::make_shared<hxc::JSONNumber>(1),
       "TypesetParams::autogenInitWithJSONRepresentation: failed to deserialise shellEscape"},
      {"extra_key", std::make_shared<hxc::JSONString>("ignored"), ""},
  };
  for (auto const& c : cases) {
    // Each case edits a dictionary made anew from the valid base members, so a failure can be put
    // down to the one key the case names.
    auto dictionary = std::make_shared<hxc::JSONDictionary>(base->members);
    if (c.value) {
      dictionary->members[c.key] = c.value;
    } else {
      dictionary->members.erase(c.key);
    }
    auto loaded = std::make_shared<TypesetParams>();
    auto error = loaded->initWithJSONRepresentation(dictionary);
    if (std::string(c.expectedMessage).empty()) {
      EXPECT_EQ(error, nullptr) << c.key;
    } else {
      ASSERT_NE(error, nullptr) << c.key;
      // Only the beginning is compared, so a message may carry further detail from the nested
      // reader after the part given in the table.
      EXPECT_TRUE(error->message.hasPrefix(c.expectedMessage)) << error->message.getStdString();
    }
  }
  auto loaded = std::make_shared<TypesetParams>();
  auto dictionary = std::make_shared<hxc::JSONDictionary>(base->members);
  // An engine number that matches no known engine loads without an error and reads back as None,
  // so a file with such a value still opens.
  dictionary->members["typeset_engine"] = std::make_shared<hxc::JSONNumber>(9);
  dictionary->members["index_ordering"] = std::make_shared<hxc::JSONNumber>(0);
  dictionary->members["extra_key"] = std::make_shared<hxc::JSONString>("gone");
  ASSERT_EQ(loaded->initWithJSONRepresentation(dictionary), nullptr);
  EXPECT_EQ(loaded->typesetEngine(), TypesetEngineNone);
  EXPECT_EQ(loaded->indexOrdering(), IndexOrderingWord);
  // Unknown keys are ignored on loading and not carried along, so loading and saving again drops
  // "extra_key".
  EXPECT_EQ(std::static_pointer_cast<hxc::JSONDictionary>(loaded->jsonRepresentation())->members.count("extra_key"), 0u);
  EXPECT_EQ(loaded->initWithJSONRepresentation(std::make_shared<hxc::JSONArray>())->message,
            hxc::String("Cannot init typeset params off non-dic JSON object."));
}

TEST(TypesetRuns, JSONFormsAndPaths) {
  auto run = std::make_shared<BibliographyRun>();
  // A null name and an empty name both mean the default bibliography, but the key itself must be
  // present: the empty dictionary below fails.
  ASSERT_EQ(run->initWithJSONRepresentation(paramsTestParse(R"({"bibliography_name": null})")), nullptr);
  EXPECT_TRUE(*run == *BibliographyRun::defaultBibliographyRun());
  EXPECT_TRUE(*BibliographyRun::namedMultibibRun("") == *BibliographyRun::defaultBibliographyRun());
  auto error = run->initWithJSONRepresentation(paramsTestParse("{}"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, hxc::String("BibliographyRun::autogenInitWithJSONRepresentation: failed to deserialise "
                                        "bibliographyName: JSON data does not contain key 'bibliography_name'."));
  EXPECT_EQ(run->initWithJSONRepresentation(hxc::parseJSONObjectFromString("[1]"))->message,
            hxc::String("BibliographyRun::initWithJSONRepresentation: Could not init off non-dic"));

  auto indexer = std::make_shared<IndexerRun>();
  // A null sub-index identifier loads as the empty one, which makes this run equal to the main
  // makeindex run.
  ASSERT_EQ(indexer->initWithJSONRepresentation(paramsTestParse(
                R"({"label":"index","log_extension":"ilg","infile_extension":"idx","outfile_extension":"ind",)"
                R"("sub_index_identifier":null,"stylesheet":""})")),
            nullptr);
  EXPECT_TRUE(*indexer == *IndexerRun::makeindexBasedIndexForSubindex(""));
  EXPECT_FALSE(*indexer == *IndexerRun::glossariesBasedIndex());
  // The stylesheet may be empty, as above, but not null.
  error = indexer->initWithJSONRepresentation(paramsTestParse(
      R"({"label":"a","log_extension":"b","infile_extension":"c","outfile_extension":"d","sub_index_identifier":"e","stylesheet":null})"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.hasPrefix("IndexerRun::autogenInitWithJSONRepresentation: failed to deserialise stylesheet"));
  // The identifier from the failed load has stayed in the object. Loading assigns field by field
  // and does not roll back, so a run whose load returned an error must not be used as if it were
  // unchanged.
  EXPECT_EQ(indexer->subIndexIdentifier(), hxc::String("e"));

  auto back = std::make_shared<IndexerRun>();
  ASSERT_EQ(back->initWithJSONRepresentation(IndexerRun::symbols()->jsonRepresentation()), nullptr);
  // The pointers are dereferenced because comparing the shared pointers themselves would compare
  // addresses, and two separately made runs would differ.
  EXPECT_TRUE(*back == *IndexerRun::symbols());
}

// The files an indexer run reads, by what the passes wrote. The index package's main index
// ("\indexentry {apple}{1}", with a blank) was taken for splitidx's combined file, and every
// list that is not an idx file (a glossary, an index of the index package) was looked for under
// split names as soon as any index was split.
TEST(TypesetRuns, TheBaseNameOfAnIndexersFiles) {
  // A named run that reads an adx file. Its expected base below is "job" although it has a
  // sub-index name and splitting is on.
  auto indexPackage = std::make_shared<IndexerRun>();
  indexPackage->safeInit("index", "adx.ilg", "adx", "and", "", "aut");
  struct Case {
    char const* name;
    std::shared_ptr<IndexerRun> run;
    bool split;
    std::map<std::string, std::string> files; // what the passes wrote
    char const* base;
  };
  // With splitting on, the main index is told apart by content: "\indexentry[aa]{a}{1}" has a
  // bracketed index name and gives "job-job", while an entry without brackets gives "job". A named
  // index goes by which files exist: "aa" when aa.idx was written, otherwise "job-aa".
  Case const cases[] = {
      {"makeidx", IndexerRun::makeindexBasedIndexForSubindex(""), false, {{"job.idx", "\\indexentry{a}{1}"}}, "job"},
      {"splitidx's combined file", IndexerRun::makeindexBasedIndexForSubindex(""), true,
       {{"job.idx", "\\indexentry[aa]{a}{1}"}}, "job-job"},
      {"imakeidx's main index beside a named one", IndexerRun::makeindexBasedIndexForSubindex(""), true,
       {{"job.idx", "\\indexentry{a}{1}"}, {"aa.idx", "\\indexentry{b}{1}"}}, "job"},
      {"the index package's main index", IndexerRun::makeindexBasedIndexForSubindex(""), true,
       {{"job.idx", "\\indexentry {apple}{1}"}, {"job.adx", "\\indexentry {Knuth}{1}"}}, "job"},
      {"the index package's named index", indexPackage, true, {{"job.adx", "\\indexentry {Knuth}{1}"}}, "job"},
      {"imakeidx's named index", IndexerRun::makeindexBasedIndexForSubindex("aa"), true,
       {{"aa.idx", "\\indexentry{b}{1}"}}, "aa"},
      {"splitidx's named index", IndexerRun::makeindexBasedIndexForSubindex("aa"), true, {}, "job-aa"},
      {"a glossary beside split indexes", IndexerRun::glossaries(), true, {{"job.glo", "\\glossaryentry{x}{1}"}}, "job"},
  };
  for (auto const& c : cases) {
    // The two callbacks stand in for the disk, one telling whether a file exists and the other
    // returning its text, so no real files are needed. A name absent from the map reads as an
    // empty string.
    hxc::String const base = c.run->indexBaseName(
        "job", c.split, [&](hxc::String const& name) { return c.files.count(name.getStdString()) > 0; },
        [&](hxc::String const& name) {
          auto it = c.files.find(name.getStdString());
          return it == c.files.end() ? hxc::String() : hxc::String(it->second);
        });
    EXPECT_EQ(base, hxc::String(c.base)) << c.name;
  }
  // The name "default" stands for the main index here, so it must give the same run as an empty
  // sub-index name.
  EXPECT_TRUE(*IndexerRun::ownFilesIndexForSubindex("default", "idx", "ind") == *IndexerRun::makeindexBasedIndexForSubindex(""));
}

TEST(TypesetSettings, RelayAndGroupsNotifyAsPromised) {
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  ParamsTestCounter settingsCounter, paramsCounter;
  settingsCounter.watch(settings->observable());
  paramsCounter.watch(settings->params()->observable());
  // The change is made on the parameters, yet the settings' observers hear of it too, once.
  settings->params()->setTypesetEngine(TypesetEnginePdf);
  EXPECT_EQ(settingsCounter.count, 1);
  // Auto-sense is already on after initialising, so this call changes nothing and the count stays
  // at 1.
  settings->setAutosenseRequirementsOn(true);
  EXPECT_EQ(settingsCounter.count, 1);
  settings->setAutosenseRequirementsOn(false);
  EXPECT_EQ(settingsCounter.count, 2);
  // The group is opened on the settings while the three changes are made on the parameters. The
  // settings' count goes from 2 to 3, not to 5.
  settings->groupChanges([&] {
    settings->params()->setShellEscape(true);
    settings->params()->setFormat(TypesetFormatLatex);
    settings->params()->setContainsWovenR(true);
  });
  EXPECT_EQ(settingsCounter.count, 3);
  // One grouping counter: the parameters post once for the settings' group too.
  EXPECT_EQ(paramsCounter.count, 2);
  // The setter would post by itself, but inside a group it is held back and merged with the
  // group's end: one post, from 3 to 4.
  settings->groupChanges([&] { settings->setAutosenseRequirementsOn(true); });
  EXPECT_EQ(settingsCounter.count, 4);
}

TEST(TypesetSettings, JSONRoundTripAndTheOlderFlatForm) {
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  settings->params()->setTypesetEngine(TypesetEngineXe);
  settings->setAutosenseRequirementsOn(false);
  auto json = settings->jsonRepresentation();
  auto loaded = std::make_shared<TypesetSettings>();
  ParamsTestCounter stale;
  loaded->safeInit();
  // Watches the object before it is loaded again. The expected 0 below shows that an observer
  // added before a load hears neither the load nor later changes, so observers have to be added
  // again afterwards.
  stale.watch(loaded->observable());
  ASSERT_EQ(loaded->initWithJSONRepresentation(json), nullptr);
  EXPECT_EQ(loaded->params()->typesetEngine(), TypesetEngineXe);
  EXPECT_FALSE(loaded->autosenseRequirementsOn());
  ParamsTestCounter fresh;
  fresh.watch(loaded->observable());
  // Changing the loaded parameters reaches the new observer, which shows that the relay was set up
  // again for the parameters the load brought in.
  loaded->params()->setShellEscape(true);
  EXPECT_EQ(fresh.count, 1);
  EXPECT_EQ(stale.count, 0);

  // The flat form: the parameters' keys in the settings dictionary, and "typeset_behaviour".
  auto flat = std::make_shared<hxc::JSONDictionary>(
      std::static_pointer_cast<hxc::JSONDictionary>(settings->params()->jsonRepresentation())->members);
  // The number 2 reads back as live behaviour. The parameters were saved with the Xe engine, so
  // the built-in engine expected below shows that the flat form is corrected to the live rules
  // while loading.
  flat->members["typeset_behaviour"] = std::make_shared<hxc::JSONNumber>(2);
  auto old = std::make_shared<TypesetSettings>();
  ASSERT_EQ(old->initWithJSONRepresentation(flat), nullptr);
  // The flat dictionary has no auto-sense key, and settings loaded from it come out with
  // auto-sense off.
  EXPECT_FALSE(old->autosenseRequirementsOn());
  EXPECT_EQ(old->params()->behaviour(), TypesetBehaviourLive);
  EXPECT_EQ(old->params()->typesetEngine(), TypesetEngineZendriTeX);
  ParamsTestCounter relayed;
  relayed.watch(old->observable());
  old->params()->setShellEscape(true); // normalised back to false under live, still one change
  EXPECT_GE(relayed.count, 1);

  flat->members.erase("typeset_behaviour");
  auto noBehaviour = std::make_shared<TypesetSettings>();
  auto error = noBehaviour->initWithJSONRepresentation(flat);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, hxc::String("JSON data does not contain key 'typeset_behaviour'."));
  // The load failed for want of the behaviour key, yet the Xe engine from the dictionary is
  // already in place. Here too an error does not mean that the object was left as it was.
  EXPECT_EQ(noBehaviour->params()->typesetEngine(), TypesetEngineXe);

  auto withParamsOnly = std::make_shared<hxc::JSONDictionary>();
  // With a "params" key present the dictionary is read as the newer form. The missing auto-sense
  // key is then an error and does not lead back to the flat reading.
  withParamsOnly->members["params"] = settings->params()->jsonRepresentation();
  error = std::make_shared<TypesetSettings>()->initWithJSONRepresentation(withParamsOnly);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.hasPrefix(
      "TypesetSettings::autogenInitWithJSONRepresentation: failed to deserialise autosenseRequirementsOn"));

  auto arrayParams = std::make_shared<hxc::JSONDictionary>();
  arrayParams->members["autosense_requirements_on"] = std::make_shared<hxc::JSONBoolean>(true);
  arrayParams->members["params"] = std::make_shared<hxc::JSONArray>();
  error = std::make_shared<TypesetSettings>()->initWithJSONRepresentation(arrayParams);
  ASSERT_NE(error, nullptr);
  // The inner error is kept and put behind the name of the field that failed, so the message tells
  // both where and why.
  EXPECT_EQ(error->message, hxc::String("TypesetSettings::autogenInitWithJSONRepresentation: failed to deserialise "
                                        "params: Cannot init typeset params off non-dic JSON object."));
}

TEST(TypesetSettings, LoadedAgainstTheRulesTheSwitchNormalisesThroughSetters) {
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  auto json = std::static_pointer_cast<hxc::JSONDictionary>(settings->jsonRepresentation());
  // This is the same object that the settings dictionary holds, not a separate one, so the edits
  // below change what is loaded from json.
  auto params = std::static_pointer_cast<hxc::JSONDictionary>(json->members["params"]);
  params->members["behaviour"] = std::make_shared<hxc::JSONNumber>(2);
  params->members["typeset_engine"] = std::make_shared<hxc::JSONNumber>(4);
  ASSERT_EQ(settings->initWithJSONRepresentation(json), nullptr);
  // Loading the newer form keeps the conflicting pair of live behaviour and the Xe engine as
  // stored. The rules take effect only with a later change, unlike the flat form, which is
  // corrected at once.
  EXPECT_EQ(settings->params()->typesetEngine(), TypesetEngineXe);
  ParamsTestCounter counter;
  counter.watch(settings->observable());
  settings->setAutosenseRequirementsOn(false);
  EXPECT_EQ(settings->params()->typesetEngine(), TypesetEngineZendriTeX);
  // Turning the switch off posts once when there is nothing to correct, as the relay test shows.
  // Here the correction of the parameters adds a second post, so an observer can be called more
  // than once for a single switch.
  EXPECT_EQ(counter.count, 2);
}

TEST(TypesetConfig, CopiesItsParametersAndSummarises) {
  auto params = paramsTestFresh();
  params->groupChanges([&] {
    params->setFormat(TypesetFormatLatex);
    params->setTypesetEngine(TypesetEnginePdf);
    params->setBibliographyRuns({BibliographyRun::defaultBibliographyRun(), BibliographyRun::namedMultibibRun("law")});
    params->setIndexerRuns({IndexerRun::acronyms(), IndexerRun::makeindexBasedIndexForSubindex("")});
    params->setShellEscape(true);
    params->setHiddenDirectory(true);
  });
  auto config = std::make_shared<TypesetConfig>();
  ASSERT_EQ(config->init(params, true, false), nullptr);
  // The config must hold an object of its own, so that later edits to the caller's parameters do
  // not alter a run already configured.
  EXPECT_NE(config->params(), params);
  EXPECT_FALSE(config->smartTypesetOn());
  auto lines = config->summary();
  // Both the texts and their order are fixed. The default bibliography gets no line of its own
  // while "law" does, runs keep their list order, and the acronyms line ends in a stylesheet mark
  // that the plain index lacks.
  std::vector<hxc::String> expected = {
      "Typeset locally with pdfLaTeX",
      "Compile bibliographies with Auto-Sense",
      "Multibib Bibliography: law",
      "Indices (Ordering: Word)\n",
      "  acronyms Auto-Sense (acn \u2192 acr) [.ist]",
      "  index Auto-Sense (idx \u2192 ind)",
      "Allow external tools (--shell-escape)",
      "Store intermediate files in .zendritmp",
  };
  EXPECT_EQ(lines, expected);
  params->setBuildScript("make");
  // The edit above went to the caller's parameters, so the config has to be initialised again to
  // take it up. A build script then replaces the whole summary: nine settings' worth of lines
  // shrink to one, with "make" shown as "make.zdbuild".
  ASSERT_EQ(config->init(params, true, true), nullptr);
  EXPECT_EQ(config->summary(), std::vector<hxc::String>{"Typeset with make.zdbuild"});
}

} // namespace
} // namespace zd
