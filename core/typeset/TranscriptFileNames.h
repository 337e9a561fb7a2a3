// zd::forEachTranscriptFileName, zd::forEachRecordedInput and zd::forEachBibliographyInput: the
// files a TeX run or a bibliography run says it opened, as the run named them: in a TeX run's
// transcript every "(" that opens a file and every "<" of an image or font ("<use " too); in its
// recorder file every "INPUT" line; in a bibliography run's transcript its style and databases.
// Smart typesetting takes the project's inputs from the transcript when the run left no recorder
// file, and the distribution's runs are checked by them against the read rule
// (TexFamilyOperation).
//
// Free functions; they read a transcript a block at a time (a document may make it gigabytes).
#pragma once

#include <functional>
#include <string_view>

#include "common/core/String.h"

namespace zd {

// Calls `visit` with each name (decoded as UTF-8, Latin-1 where the bytes are not). A name ends
// at a blank, a bracket, a brace, a comma, a quote or a line end; with `throughBlanks` each
// longer reading of it through the blanks that follow (up to a hard end, at most 8 blanks:
// "./Übung 1.tex") is visited too, for a caller that must miss no file a name with blanks
// named. False when the transcript cannot be read.
[[nodiscard]] bool
forEachTranscriptFileName(hxc::String const& transcriptPath,
                          std::function<void(hxc::String const& name)> const& visit,
                          bool throughBlanks);

// Calls `visit` with the name of each file a recorder file (a TeX run's "-recorder" output)
// says the run opened for reading ("INPUT <name>"), as the run named it (relative to its folder,
// or absolute). False when the file cannot be read.
[[nodiscard]] bool forEachRecordedInput(hxc::String const& recorderPath,
                                        std::function<void(hxc::String const& name)> const& visit);

// Calls `visit` with the name of each file a bibliography run's transcript says it read, as the
// run named it (relative to its folder, or absolute): bibtex's style and database files ("The
// style file: ", "Database file #N: "), biber's data sources ("Found BibTeX data source '...'",
// addresses of the web aside). False when the transcript cannot be read.
[[nodiscard]] bool forEachBibliographyInput(hxc::String const& transcriptPath,
                                            std::function<void(hxc::String const& name)> const& visit);

} // namespace zd
