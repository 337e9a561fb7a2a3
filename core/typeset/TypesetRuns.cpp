// Bibliography and indexer runs.
#include "core/typeset/TypesetRuns.h"

#include <algorithm>

#include "common/core/CharacterSet.h"
#include "common/core/JSONSerialisable.h"
#include "core/typeset/TypesetJob.h"

namespace zd {

// A copy of the dictionary with the member turned from JSON null into the empty string, or
// the dictionary itself when the member is not null.
static std::shared_ptr<hxc::JSONObject> typesetRunsNullAsEmpty(std::shared_ptr<hxc::JSONObject> const& json,
                                                               hxc::String const& key) {
  // The cast is unchecked: callers must have passed typesetRunsIsDictionary() first.
  auto dictionary = std::static_pointer_cast<hxc::JSONDictionary>(json);
  auto it = dictionary->members.find(key);
  // A missing key is not treated as null: the dictionary goes back unchanged, and the reader that
  // follows decides what a missing member means.
  if (it == dictionary->members.end() || !it->second || it->second->type() != hxc::JSONObject::Type::Null) {
    return json;
  }
  // The caller's JSON must not change, so the member is replaced in a copy of the map; the other
  // values stay shared between both dictionaries.
  auto copy = std::make_shared<hxc::JSONDictionary>(dictionary->members);
  copy->members[key] = std::make_shared<hxc::JSONString>(hxc::String());
  return copy;
}

static bool typesetRunsIsDictionary(std::shared_ptr<hxc::JSONObject> const& json) {
  return json && json->type() == hxc::JSONObject::Type::Dictionary;
}

std::shared_ptr<BibliographyRun> BibliographyRun::defaultBibliographyRun() {
  return std::make_shared<BibliographyRun>();
}

std::shared_ptr<BibliographyRun> BibliographyRun::namedMultibibRun(hxc::String const& name) {
  auto run = std::make_shared<BibliographyRun>();
  run->_bibliographyName = name;
  return run;
}

std::shared_ptr<hxc::JSONObject> BibliographyRun::autogenJSONRepresentation() const {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["bibliography_name"] = std::make_shared<hxc::JSONString>(_bibliographyName);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> BibliographyRun::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  if (!typesetRunsIsDictionary(json)) {
    return hxc::makeError("BibliographyRun::initWithJSONRepresentation: Could not init off non-dic");
  }
  // The tolerance for null lives only here. Calling the autogen reader directly skips the
  // substitution.
  return autogenInitWithJSONRepresentation(typesetRunsNullAsEmpty(json, "bibliography_name"));
}

std::shared_ptr<hxc::BaseError<>> BibliographyRun::autogenInitWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  if (!typesetRunsIsDictionary(json)) {
    return hxc::makeError("BibliographyRun::autogenInitWithJSONRepresentation: required dictionary");
  }
  std::shared_ptr<hxc::BaseError<>> error;
  _bibliographyName = hxc::JSONSerialisable::stringForKey(json, "bibliography_name", error);
  if (error) {
    return hxc::makeError("BibliographyRun::autogenInitWithJSONRepresentation: failed to deserialise bibliographyName",
                          error);
  }
  return nullptr;
}

// Takes the extensions without a dot, in the order log, input, output; swapping the last two would
// make the indexer's input its output.
static std::shared_ptr<IndexerRun> typesetRunsMakeIndexerRun(char const* label, char const* log, char const* in,
                                                             char const* out, hxc::String const& stylesheet,
                                                             hxc::String const& subIndex) {
  auto run = std::make_shared<IndexerRun>();
  run->safeInit(label, log, in, out, stylesheet, subIndex);
  return run;
}

hxc::String IndexerRun::LocalStylesheetIdentifier() {
  // A marker compared by usesLocalStylesheet(), not the name of a file to open. Since it is also
  // stored as "stylesheet" in the JSON form, changing it would stop saved runs from being
  // recognised.
  return hxc::String("USE_LOCAL_STYLESHEET.DHTML");
}

std::shared_ptr<IndexerRun> IndexerRun::glossaries() {
  return typesetRunsMakeIndexerRun("glossaries", "glg", "glo", "gls", LocalStylesheetIdentifier(), "");
}
std::shared_ptr<IndexerRun> IndexerRun::nomenclature() {
  // Names a fixed style file instead of the marker, so leavesAnInputWithoutEntriesEmpty() is false
  // for this list.
  return typesetRunsMakeIndexerRun("nomenclature", "nlg", "nlo", "nls", "nomencl.ist", "");
}
std::shared_ptr<IndexerRun> IndexerRun::notation() {
  return typesetRunsMakeIndexerRun("notation", "nlg", "ntn", "not", LocalStylesheetIdentifier(), "");
}
std::shared_ptr<IndexerRun> IndexerRun::numbers() {
  // The extensions equal those of nomenclature(); the label and the stylesheet tell the two runs
  // apart in operator==.
  return typesetRunsMakeIndexerRun("numbers", "nlg", "nlo", "nls", LocalStylesheetIdentifier(), "");
}
std::shared_ptr<IndexerRun> IndexerRun::symbols() {
  return typesetRunsMakeIndexerRun("symbols", "slg", "slo", "sls", LocalStylesheetIdentifier(), "");
}
std::shared_ptr<IndexerRun> IndexerRun::acronyms() {
  return typesetRunsMakeIndexerRun("acronyms", "alg", "acn", "acr", LocalStylesheetIdentifier(), "");
}
std::shared_ptr<IndexerRun> IndexerRun::glossariesBasedIndex() {
  return typesetRunsMakeIndexerRun("index", "ilg", "idx", "ind", LocalStylesheetIdentifier(), "");
}
std::shared_ptr<IndexerRun> IndexerRun::abbreviations() {
  return typesetRunsMakeIndexerRun("abbreviations", "glg-abr", "glo-abr", "gls-abr", LocalStylesheetIdentifier(), "");
}
std::shared_ptr<IndexerRun> IndexerRun::makeindexBasedIndexForSubindex(hxc::String const& subIndex) {
  // Reads and writes the same extensions as glossariesBasedIndex(), but the empty stylesheet keeps
  // it out of the rule for glossary files without entries.
  return typesetRunsMakeIndexerRun("index", "ilg", "idx", "ind", "", subIndex);
}

std::shared_ptr<IndexerRun> IndexerRun::ownFilesIndexForSubindex(hxc::String const& subIndex,
                                                                 hxc::String const& infileExtension,
                                                                 hxc::String const& outfileExtension) {
  // The pair idx and ind is the main index, so the tag is dropped and the run compares equal to
  // makeindexBasedIndexForSubindex(""). Keeping the tag would make indexBaseName() look for a
  // split file.
  if (infileExtension == hxc::String("idx") && outfileExtension == hxc::String("ind")) {
    return makeindexBasedIndexForSubindex(hxc::String());
  }
  auto run = std::make_shared<IndexerRun>();
  // The input extension is part of the log's: "adx" gives "adx.ilg", so several such indexes of
  // one job do not overwrite each other's transcript.
  run->safeInit("index", infileExtension + ".ilg", infileExtension, outfileExtension, hxc::String(), subIndex);
  return run;
}

void IndexerRun::safeInit(hxc::String const& label, hxc::String const& logExtension,
                          hxc::String const& infileExtension, hxc::String const& outfileExtension,
                          hxc::String const& stylesheet, hxc::String const& subIndexIdentifier) {
  _label = label;
  _logExtension = logExtension;
  _infileExtension = infileExtension;
  _outfileExtension = outfileExtension;
  _stylesheet = stylesheet;
  _subIndexIdentifier = subIndexIdentifier;
}

bool IndexerRun::usesLocalStylesheet() const {
  return _stylesheet == LocalStylesheetIdentifier();
}

// Built from the job name alone: job "main" with "idx" gives "main.idx" even for a sub-index.
// Names of split files come from indexBaseName().
hxc::String IndexerRun::infileForJob(std::shared_ptr<TypesetJob> const& job) const {
  return job->outputDirectory().stringByAppendingPathComponent(job->jobname()).stringByAppendingPathExtension(
      _infileExtension);
}

hxc::String IndexerRun::outfileForJob(std::shared_ptr<TypesetJob> const& job) const {
  return job->outputDirectory().stringByAppendingPathComponent(job->jobname()).stringByAppendingPathExtension(
      _outfileExtension);
}

hxc::String IndexerRun::indexBaseName(hxc::String const& jobname, bool usesSplitIndices,
                                      std::function<bool(hxc::String const&)> const& exists,
                                      std::function<hxc::String(hxc::String const&)> const& contents) const {
  auto const input = [&](hxc::String const& base) { return base.stringByAppendingPathExtension(_infileExtension); };
  if (_infileExtension != hxc::String("idx")) {
    // Only index files are combined and split by name; every other list has the job's name.
    return jobname;
  }
  if (_subIndexIdentifier.length() > 0) {
    // A sub-index name is a file name only when it stays in the output folder.
    bool const plainName = _subIndexIdentifier.findSubstring("/") < 0 && _subIndexIdentifier != hxc::String(".") &&
                           _subIndexIdentifier != hxc::String("..");
    // The bare name is used only if its file exists and the job-prefixed one does not. With job
    // "main" and sub-index "s", s.idx alone gives "s"; both files, or neither, give "main-s".
    if (plainName && exists(input(_subIndexIdentifier)) && !exists(input(jobname + "-" + _subIndexIdentifier))) {
      return _subIndexIdentifier;
    }
    return jobname + "-" + _subIndexIdentifier;
  }
  if (!usesSplitIndices) {
    return jobname;
  }
  hxc::String const split = jobname + "-" + jobname;
  // For job "main", an existing main-main.idx settles it. With main.idx missing too, the split
  // name is still the answer; only an existing main.idx without a split twin has to be read.
  if (exists(input(split)) || !exists(input(jobname))) {
    return split;
  }
  hxc::String const combined = contents(input(jobname));
  // One unnamed entry is enough to keep the job's name, even when named entries surround it.
  for (auto const& line : combined.lines()) {
    // Entries of the main index itself: imakeidx's unnamed index writes "\indexentry{", the
    // index package "\indexentry {"; a combined file's entries name their index.
    if (line.hasPrefix("\\indexentry") &&
        line.substringFromIndex(11).stringByTrimming(hxc::CharacterSet::whitespaceSet()).hasPrefix("{")) {
      return jobname;
    }
  }
  // An empty file is a main index without entries and keeps the job's name. Text in which no
  // unnamed entry was found gives the split name.
  return combined.length() == 0 ? jobname : split;
}

// Size zero counts as no entries, since all_of is true for an empty range. Any byte other than
// space, tab, CR or LF makes it false, so a comment line alone counts as content.
bool IndexerRun::inputHoldsNoEntries(void const* bytes, size_t size) {
  auto const* at = static_cast<unsigned char const*>(bytes);
  return std::all_of(at, at + size, [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

hxc::String IndexerRun::inputWithoutEntriesNote(hxc::String const& fileName) {
  return hxc::String("Warning: File '") + fileName +
         "' is empty: no entry of its glossary was used (the package option nomain leaves out an unused "
         "main glossary). The indexer is not run on it, and the list is left empty.\n\n";
}

// For job "main" and sub-index "s", the base "s" returns "s", as that index has its own file; the
// base "main-s" returns "main", the combined file its entries must first be split from.
hxc::String IndexerRun::writtenBaseName(hxc::String const& jobname, hxc::String const& baseName) const {
  return _subIndexIdentifier.length() > 0 && baseName == _subIndexIdentifier ? baseName : jobname;
}

std::map<hxc::String, hxc::String> IndexerRun::splitNamedIndexEntries(hxc::String const& text) {
  std::map<hxc::String, hxc::String> parts;
  // After C++ unescaping the regex asks for a literal backslash and bracket directly behind
  // "indexentry". The group needs at least one character, so "[]" names nothing.
  hxc::String const pattern("\\\\indexentry\\[([A-Za-z0-9_-]+)\\]");
  for (hxc::String const& line : text.lines()) {
    std::vector<hxc::Range> const ranges = line.findRangesOfRegex(pattern);
    // The first range is the whole match and the second the name, so fewer than two means the line
    // names no index.
    if (ranges.size() < 2) {
      continue;
    }
    hxc::String const name = line.substringFromRange(ranges[1]);
    // "\indexentry[names]{Euler}{3}" becomes "\indexentry{Euler}{3}" under "names", the form of an
    // unnamed entry.
    hxc::String const entry = line.stringByReplacingRange(ranges[0], hxc::String("\\indexentry"));
    // emplace leaves an existing part alone, so later entries are appended in file order, with the
    // newline put before each one rather than after.
    auto [it, added] = parts.emplace(name, entry);
    if (!added) {
      it->second = it->second + "\n" + entry;
    }
  }
  return parts;
}

// Compares all six fields; a new field has to be added here and in both JSON functions as well.
bool IndexerRun::operator==(IndexerRun const& other) const {
  return _label == other._label && _logExtension == other._logExtension &&
         _infileExtension == other._infileExtension && _outfileExtension == other._outfileExtension &&
         _stylesheet == other._stylesheet && _subIndexIdentifier == other._subIndexIdentifier;
}

std::shared_ptr<hxc::JSONObject> IndexerRun::autogenJSONRepresentation() const {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members["label"] = std::make_shared<hxc::JSONString>(_label);
  dictionary->members["log_extension"] = std::make_shared<hxc::JSONString>(_logExtension);
  dictionary->members["infile_extension"] = std::make_shared<hxc::JSONString>(_infileExtension);
  dictionary->members["outfile_extension"] = std::make_shared<hxc::JSONString>(_outfileExtension);
  dictionary->members["sub_index_identifier"] = std::make_shared<hxc::JSONString>(_subIndexIdentifier);
  dictionary->members["stylesheet"] = std::make_shared<hxc::JSONString>(_stylesheet);
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> IndexerRun::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  if (!typesetRunsIsDictionary(json)) {
    return hxc::makeError("IndexerRun::initWithJSONRepresentation: Could not init off non-dic");
  }
  // Only a null sub-index is turned into empty text; a null in another member goes to the reader
  // as it is.
  return autogenInitWithJSONRepresentation(typesetRunsNullAsEmpty(json, "sub_index_identifier"));
}

std::shared_ptr<hxc::BaseError<>> IndexerRun::autogenInitWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  if (!typesetRunsIsDictionary(json)) {
    return hxc::makeError("IndexerRun::autogenInitWithJSONRepresentation: required dictionary");
  }
  // Ties each JSON key to its field, plus the name used in the error text, so one loop reads them
  // all. The keys must match those written by autogenJSONRepresentation().
  struct Member {
    char const* key;
    char const* name;
    hxc::String* field;
  };
  Member const members[] = {
      {"label", "label", &_label},
      {"log_extension", "logExtension", &_logExtension},
      {"infile_extension", "infileExtension", &_infileExtension},
      {"outfile_extension", "outfileExtension", &_outfileExtension},
      {"sub_index_identifier", "subIndexIdentifier", &_subIndexIdentifier},
      {"stylesheet", "stylesheet", &_stylesheet},
  };
  // Values go straight into the fields in table order, and the first error ends the loop. A
  // failure at "stylesheet" comes after the other five were assigned, so a run whose reading
  // failed may be partly changed.
  for (auto const& member : members) {
    std::shared_ptr<hxc::BaseError<>> error;
    *member.field = hxc::JSONSerialisable::stringForKey(json, member.key, error);
    if (error) {
      return hxc::makeError(
          hxc::String("IndexerRun::autogenInitWithJSONRepresentation: failed to deserialise ") + member.name, error);
    }
  }
  return nullptr;
}

} // namespace zd
