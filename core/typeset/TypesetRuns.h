// zd::BibliographyRun and zd::IndexerRun: one bibliography to compile, and one index-like list
// (index, glossary, acronyms, nomenclature ...) to hand to an indexer, with their JSON forms
// and the paths of an indexer run's input and output files for a job.
//
// Plain value records, always held by shared pointer; not changed once in a list, so any
// thread may read them.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/String.h"

namespace zd {

class TypesetJob;

class BibliographyRun {
public:
  [[nodiscard]] static std::shared_ptr<BibliographyRun> defaultBibliographyRun();
  [[nodiscard]] static std::shared_ptr<BibliographyRun> namedMultibibRun(hxc::String const& name);

  // Empty for the main bibliography.
  [[nodiscard]] hxc::String bibliographyName() const { return _bibliographyName; }
  bool operator==(BibliographyRun const& other) const { return _bibliographyName == other._bibliographyName; }

  [[nodiscard]] std::shared_ptr<hxc::JSONObject> jsonRepresentation() const { return autogenJSONRepresentation(); }
  [[nodiscard]] std::shared_ptr<hxc::JSONObject> autogenJSONRepresentation() const;
  // A null "bibliography_name" reads as the empty name.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> autogenInitWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json);

private:
  hxc::String _bibliographyName;
};

class IndexerRun {
public:
  [[nodiscard]] static std::shared_ptr<IndexerRun> glossaries();
  [[nodiscard]] static std::shared_ptr<IndexerRun> nomenclature();
  [[nodiscard]] static std::shared_ptr<IndexerRun> notation();
  [[nodiscard]] static std::shared_ptr<IndexerRun> numbers();
  [[nodiscard]] static std::shared_ptr<IndexerRun> symbols();
  [[nodiscard]] static std::shared_ptr<IndexerRun> acronyms();
  [[nodiscard]] static std::shared_ptr<IndexerRun> glossariesBasedIndex();
  [[nodiscard]] static std::shared_ptr<IndexerRun> abbreviations();
  [[nodiscard]] static std::shared_ptr<IndexerRun> makeindexBasedIndexForSubindex(hxc::String const& subIndex);
  // An index of the index package (\newindex{tag}{adx}{and}{title}): the job's file of the input
  // extension, sorted into the job's file of the output extension, with a transcript of its own
  // ("<job>.adx.ilg"). The main index when it is the job's idx and ind.
  [[nodiscard]] static std::shared_ptr<IndexerRun> ownFilesIndexForSubindex(hxc::String const& subIndex,
                                                                            hxc::String const& infileExtension,
                                                                            hxc::String const& outfileExtension);

  // "USE_LOCAL_STYLESHEET.DHTML": use the job's own style file, named after the job, "ist".
  [[nodiscard]] static hxc::String LocalStylesheetIdentifier();

  // Note the order: the stylesheet fifth, the sub-index sixth.
  void safeInit(hxc::String const& label, hxc::String const& logExtension, hxc::String const& infileExtension,
                hxc::String const& outfileExtension, hxc::String const& stylesheet,
                hxc::String const& subIndexIdentifier);

  [[nodiscard]] hxc::String label() const { return _label; }
  [[nodiscard]] hxc::String logExtension() const { return _logExtension; }
  [[nodiscard]] hxc::String infileExtension() const { return _infileExtension; }
  [[nodiscard]] hxc::String outfileExtension() const { return _outfileExtension; }
  [[nodiscard]] hxc::String subIndexIdentifier() const { return _subIndexIdentifier; }
  [[nodiscard]] hxc::String stylesheet() const { return _stylesheet; }
  [[nodiscard]] bool usesLocalStylesheet() const;

  // The job's output directory joined with its job name, with the input (output) extension.
  [[nodiscard]] hxc::String infileForJob(std::shared_ptr<TypesetJob> const& job) const;
  [[nodiscard]] hxc::String outfileForJob(std::shared_ptr<TypesetJob> const& job) const;

  bool operator==(IndexerRun const& other) const;

  // The name, without folder and extension, of the files this run reads and writes in the job's
  // output folder, by what the LaTeX passes wrote there (`exists` and `contents` answer for a
  // file name in that folder):
  // - a named index of imakeidx ("\makeindex[name=s]") writes s.idx and reads s.ind: "s";
  // - splitidx's named index, and the part of a combined index file split off for a name, are
  //   "<job>-s";
  // - the main index is "<job>", unless split indices are in use and the job's index file holds
  //   only named entries (splitidx's combined file), which leaves "<job>-<job>";
  // - a list read from another file than an idx file (a glossary, an index of the index
  //   package) is never split: "<job>".
  [[nodiscard]] hxc::String indexBaseName(hxc::String const& jobname, bool usesSplitIndices,
                                          std::function<bool(hxc::String const&)> const& exists,
                                          std::function<hxc::String(hxc::String const&)> const& contents) const;
  // makeglossaries' rule for a glossary's file that holds no entries (a glossary none of whose
  // entries was used, as the main one of a document with acronyms only): the indexer is not run
  // on it, and the list it stands for is written as emptyListText, so that nothing of it, not
  // even its heading, is typeset. True for the glossaries package's lists (those that use the
  // job's own style file).
  [[nodiscard]] bool leavesAnInputWithoutEntriesEmpty() const { return usesLocalStylesheet(); }
  [[nodiscard]] static bool inputHoldsNoEntries(void const* bytes, size_t size);
  [[nodiscard]] static hxc::String emptyListText() { return hxc::String("\\null\n"); }
  // The step's log line for such a file, by its name.
  [[nodiscard]] static hxc::String inputWithoutEntriesNote(hxc::String const& fileName);
  // The name, without folder and extension, of the file the LaTeX passes write this run's
  // entries to, given its indexBaseName: a named index's own file ("s"), else the job's, from
  // which the step splits the parts of a combined index.
  [[nodiscard]] hxc::String writtenBaseName(hxc::String const& jobname, hxc::String const& baseName) const;
  // The lines of a combined index file that name an index ("\indexentry[names]{...}"), each
  // without its name, by name; lines that name none are in no part. Names are plain names
  // (letters, digits, "_" and "-"): anything else is no named entry. Lines joined by "\n",
  // without a final one.
  [[nodiscard]] static std::map<hxc::String, hxc::String> splitNamedIndexEntries(hxc::String const& text);

  [[nodiscard]] std::shared_ptr<hxc::JSONObject> jsonRepresentation() const { return autogenJSONRepresentation(); }
  [[nodiscard]] std::shared_ptr<hxc::JSONObject> autogenJSONRepresentation() const;
  // A null "sub_index_identifier" reads as the empty text.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> autogenInitWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json);

private:
  hxc::String _label;
  hxc::String _logExtension;
  hxc::String _infileExtension;
  hxc::String _outfileExtension;
  hxc::String _subIndexIdentifier;
  hxc::String _stylesheet;
};

} // namespace zd
