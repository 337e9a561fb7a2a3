// zd::BibliographyOperation, zd::BibtexOperation, zd::Bibtex8Operation, zd::BiberOperation.
#include "core/texdist/BibliographyOperation.h"

#include "common/core/CharacterSet.h"
#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/typeset/LocalTypesetJob.h"
#include "core/typeset/TypesetRuns.h"

namespace zd {

TexdistTextFile readTexdistTextFile(hxc::String const& path) {
  TexdistTextFile file;
  for (hxc::Encoding const encoding : {hxc::Encoding::UTF8, hxc::Encoding::MacRoman}) {
    auto [text, read] = hxc::stringFromPathWithEncoding(path, encoding);
    if (read) {
      file.text = text;
      file.encoding = encoding;
      file.read = true;
      break;
    }
  }
  return file;
}

bool writeTexdistTextFile(hxc::String const& path, hxc::String const& text, hxc::Encoding encoding) {
  auto const data = text.dataWithEncoding(encoding);
  return data && !hxc::writeAtomicallyToPath(data, path);
}

namespace {

// "&", "<", ">", '"' and "'" as XML entities, and back.
hxc::String bibliographyXMLEscaped(hxc::String const& text) {
  return text.stringByReplacingAllOccurences(hxc::String("&"), hxc::String("&amp;"))
      .stringByReplacingAllOccurences(hxc::String("<"), hxc::String("&lt;"))
      .stringByReplacingAllOccurences(hxc::String(">"), hxc::String("&gt;"))
      .stringByReplacingAllOccurences(hxc::String("\""), hxc::String("&quot;"))
      .stringByReplacingAllOccurences(hxc::String("'"), hxc::String("&apos;"));
}

hxc::String bibliographyXMLUnescaped(hxc::String const& text) {
  return text.stringByReplacingAllOccurences(hxc::String("&lt;"), hxc::String("<"))
      .stringByReplacingAllOccurences(hxc::String("&gt;"), hxc::String(">"))
      .stringByReplacingAllOccurences(hxc::String("&quot;"), hxc::String("\""))
      .stringByReplacingAllOccurences(hxc::String("&apos;"), hxc::String("'"))
      .stringByReplacingAllOccurences(hxc::String("&amp;"), hxc::String("&"));
}

// The first match of "\<command>{...}" with its names pointed at the project folder where a
// file of that name (with the extension added when missing) is there.
hxc::String bibliographyRewriteNames(hxc::String const& text, char const* command, char const* extension,
                                     hxc::String const& home) {
  std::vector<hxc::Range> const ranges =
      text.findRangesOfRegex(hxc::String("\\\\") + hxc::String(command) + hxc::String("\\{([^}]*)\\}"));
  if (ranges.size() < 2) {
    return text;
  }
  std::vector<hxc::String> items;
  hxc::String const list = text.substringFromRange(ranges[1]);
  // Split on every comma, empty pieces kept, so that the list keeps its shape.
  uint64_t start = 0;
  for (uint64_t index = 0; index <= list.length(); ++index) {
    if (index == list.length() || list.at(index) == U',') {
      items.push_back(list.substring(start, index - start));
      start = index + 1;
    }
  }
  std::vector<hxc::String> mapped;
  for (hxc::String const& item : items) {
    hxc::String const trimmed = item.stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
    hxc::String candidate = home.stringByAppendingPathComponent(trimmed);
    if (candidate.pathExtension().lowercase() != hxc::String(extension)) {
      candidate = candidate.stringByAppendingPathExtension(hxc::String(extension));
    }
    bool const local = trimmed.length() > 0 && !trimmed.pathIsAbsolute() && hxc::fileExistsAtPath(candidate);
    mapped.push_back(local ? hxc::String("../") + trimmed : trimmed);
  }
  hxc::String joined;
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    joined = i == 0 ? mapped[i] : joined + hxc::String(",") + mapped[i];
  }
  return text.stringByReplacingRange(ranges[1], joined);
}

} // namespace

// ---- BibliographyOperation ----

void BibliographyOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job,
                                     std::shared_ptr<BibliographyRun> const& run) {
  TexFamilyOperation::safeInit(job);
  setPurpose(TypesetOperationPurposeBibliography);
  _baseJobPath = hxc::String();
  setBibliographyRun(run);
}

hxc::String BibliographyOperation::baseJobPath() {
  if (_baseJobPath.length() > 0) {
    return _baseJobPath;
  }
  auto const job = typesetJob();
  if (!job) {
    return hxc::String();
  }
  hxc::String const name = _run ? _run->bibliographyName() : hxc::String();
  _baseJobPath = job->outputDirectory().stringByAppendingPathComponent(name.length() > 0 ? name : job->jobname());
  return _baseJobPath;
}

hxc::String BibliographyOperation::auxFile() { return baseJobPath().stringByAppendingPathExtension(hxc::String("aux")); }
hxc::String BibliographyOperation::operandFile() { return baseJobPath(); }
hxc::String BibliographyOperation::outputFile() { return baseJobPath().stringByAppendingPathExtension(hxc::String("bbl")); }
hxc::String BibliographyOperation::logFile() { return baseJobPath().stringByAppendingPathExtension(hxc::String("blg")); }
hxc::String BibliographyOperation::biblatexIntermediateBIBFile() { return baseJobPath() + hxc::String("-blx.bib"); }
hxc::String BibliographyOperation::biblatexIntermediateXMLFile() { return baseJobPath() + hxc::String(".run.xml"); }

std::set<hxc::String> BibliographyOperation::intermediatePaths() {
  std::set<hxc::String> paths = TexFamilyOperation::intermediatePaths();
  auto const job = typesetJob();
  if (job && !job->outputDirectoryDiffersFromHome()) {
    paths.insert(auxFile());
    paths.insert(outputFile());
    paths.insert(logFile());
    paths.insert(biblatexIntermediateBIBFile());
    paths.insert(biblatexIntermediateXMLFile());
  }
  return paths;
}

// ---- BibtexOperation ----

void BibtexOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) {
  BibliographyOperation::safeInit(job, run);
  setTool(TexToolBibtex);
}

std::vector<hxc::String> BibtexOperation::arguments() {
  // Relative to the working folder, the output folder (see the header).
  return {safeOperandName(operandFile().lastPathComponent())};
}

bool BibtexOperation::preprocess() {
  if (!TexFamilyOperation::preprocess()) {
    return false;
  }
  fixAuxFilesForZendriTempDirectory();
  return true;
}

hxc::String BibtexOperation::auxTextForTempDirectory(hxc::String const& text, hxc::String const& homeDirectory) {
  return bibliographyRewriteNames(bibliographyRewriteNames(text, "bibdata", "bib", homeDirectory), "bibstyle", "bst",
                                  homeDirectory);
}

void BibtexOperation::fixAuxFilesForZendriTempDirectory() {
  auto const job = typesetJob();
  if (!job || !job->outputDirectoryDiffersFromHome()) {
    return;
  }
  std::vector<hxc::String> auxFiles;
  if (_run && _run->bibliographyName().length() > 0) {
    auxFiles.push_back(auxFile());
  } else {
    for (auto const& document : job->allLatexDocumentCommons()) {
      hxc::String const path = document->filePath();
      if (path.pathExtension().lowercase() == hxc::String("tex")) {
        hxc::String const aux = job->auxPathFromTexPath(path);
        if (aux.length() > 0) {
          auxFiles.push_back(aux);
        }
      }
    }
  }
  for (hxc::String const& aux : auxFiles) {
    TexdistTextFile const file = readTexdistTextFile(aux);
    if (!file.read) {
      continue;
    }
    hxc::String const rewritten = auxTextForTempDirectory(file.text, job->homeDirectory());
    if (rewritten != file.text) {
      (void)writeTexdistTextFile(aux, rewritten, file.encoding);
    }
  }
}

void BibtexOperation::typeset() {
  TexFamilyOperation::typeset();
  if (_terminationCode == 2) {
    outcome()->setStatus(TypesetOperationOutcomeStatusSucceeded);
    outcome()->setBibliographyCompiledCleanly(false);
  }
}

void Bibtex8Operation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) {
  BibtexOperation::safeInit(job, run);
  setTool(TexToolBibtex8);
}

std::vector<hxc::String> Bibtex8Operation::arguments() {
  auto const job = typesetJob();
  hxc::String const operand = job ? job->operandFileForTexTool(TexToolBibtex8).lastPathComponent() : hxc::String();
  return {hxc::String("--wolfgang"), safeOperandName(operand)};
}

// ---- BiberOperation ----

void BiberOperation::safeInit(std::shared_ptr<LocalTypesetJob> const& job, std::shared_ptr<BibliographyRun> const& run) {
  BibliographyOperation::safeInit(job, run);
  setTool(TexToolBiber);
}

hxc::String BiberOperation::operandFile() {
  return baseJobPath().stringByAppendingPathExtension(hxc::String("bcf"));
}

std::vector<hxc::String> BiberOperation::arguments() {
  auto const job = typesetJob();
  hxc::String const operand = job ? job->operandFileForTexTool(TexToolBiber).lastPathComponent() : hxc::String();
  return {safeOperandName(operand)};
}

std::set<hxc::String> BiberOperation::intermediatePaths() {
  std::set<hxc::String> paths = BibliographyOperation::intermediatePaths();
  auto const job = typesetJob();
  if (job && !job->outputDirectoryDiffersFromHome()) {
    paths.insert(operandFile());
    paths.insert(baseJobPath().stringByAppendingPathExtension(hxc::String("rng")));
  }
  return paths;
}

bool BiberOperation::preprocess() {
  if (!TexFamilyOperation::preprocess()) {
    return false;
  }
  if (isBiberCacheCorrupted()) {
    deleteBiberCache();
  }
  fixBCFFileForZendriTempDirectory();
  return true;
}

bool BiberOperation::isBiberCacheCorrupted() {
  hxc::String const cache = TexliveDistributionManager::biberCachePath();
  if (cache.length() == 0) {
    return true;
  }
  return !hxc::fileExistsAtPath(cache.stringByAppendingPathComponent(hxc::String("inc/lib/Biber/LaTeX/recode_data.xml")));
}

void BiberOperation::deleteBiberCache() {
  hxc::String const cache = TexliveDistributionManager::biberCachePath(); // only a checked cache folder
  if (cache.length() > 0 && hxc::folderExistsAtPath(cache)) {
    (void)hxc::deletePath(cache);
  }
}

hxc::String BiberOperation::bcfTextForTempDirectory(hxc::String const& text, hxc::String const& homeDirectory) {
  // Newer biblatex writes more attributes after "datatype"; the name is matched without greed.
  auto const matches = text.findAllRangesOfRegexInRange(
      hxc::String("<bcf:datasource\\s+type=\"file\"\\s+datatype=\"bib\\w*tex\\w*\"[^>]*>(.+?)</bcf:datasource>"),
      hxc::Range{0, text.length()});
  hxc::String rewritten = text;
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    if (match->size() < 2 || (*match)[1].length == 0) {
      continue;
    }
    hxc::String const name = bibliographyXMLUnescaped(text.substringFromRange((*match)[1]));
    hxc::String const candidate = homeDirectory.stringByAppendingPathComponent(name);
    if (!name.pathIsAbsolute() && hxc::fileExistsAtPath(candidate)) {
      rewritten = rewritten.stringByReplacingRange((*match)[1], bibliographyXMLEscaped(candidate));
    }
  }
  return rewritten;
}

void BiberOperation::fixBCFFileForZendriTempDirectory() {
  auto const job = typesetJob();
  if (!job || !job->outputDirectoryDiffersFromHome()) {
    return;
  }
  hxc::String const bcf = job->bcfPath();
  TexdistTextFile const file = readTexdistTextFile(bcf);
  if (!file.read) {
    return;
  }
  hxc::String const rewritten = bcfTextForTempDirectory(file.text, job->homeDirectory());
  if (rewritten != file.text) {
    (void)writeTexdistTextFile(bcf, rewritten, file.encoding);
  }
}

} // namespace zd
