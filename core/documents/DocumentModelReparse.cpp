// The background reparse of a model: a copy of the text is parsed on the one reparse queue and
// its results are adopted on the application queue only while the text and the parsing context
// have not moved on; and the highlight cache, which re-highlights after edits only what they can
// have changed.
#include <algorithm>
#include <set>

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentLinks.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "core/editor/HighlightStepper.h"
#include "core/parser/ParseResults.h"
#include "core/parser/Parser.h"
#include "core/parser/ParserScope.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/settings/ExpiryTimer.h"
#include "core/settings/IdleMemoryReturn.h"
#include "core/settings/PowerMonitor.h"

namespace zd {

namespace {

// What the approver of included files needs, gathered on the application queue when the task is
// made, so that the reparse queue never reads the document's links.
struct DocumentModelReparseApproval {
  std::shared_ptr<DocumentCommon> document;
  std::shared_ptr<DocumentSubfileLink> parserSubfile;
  std::vector<std::shared_ptr<DocumentCommon>> rootDocuments;

  // A file is never followed into itself, nor into the root document of a project it belongs to.
  [[nodiscard]] bool approves(std::shared_ptr<DocumentSubfileLink> const& subfile) const {
    if (subfile && parserSubfile && subfile == parserSubfile) {
      return false;
    }
    std::shared_ptr<DocumentCommon> const child = subfile ? subfile->childDocument() : nullptr;
    for (auto const& root : rootDocuments) {
      if (child && root == child) {
        return false;
      }
    }
    return !(child && child == document);
  }
};

} // namespace

void DocumentModel::fireFullReparseInBackground(bool normal) {
  if (_parserCopy || !_firstLoadNotified || !shouldParse()) {
    return;
  }
  std::shared_ptr<DocumentCommon> const document = documentCommon();
  if (normal && (!document || document->associatedWorkspaceControllers().empty())) {
    return; // with normal mode only documents of an open project are parsed
  }
  if (_reparsesInFlight != 0) {
    // The parse in flight stands for this request, or its adoption starts a new one (when the
    // text or the context moved, or an included document's results changed after it read them).
    return;
  }
  ++_reparsesInFlight;
  unconditionalFireFullReparseInBackground(reparseKey(), normal);
}

std::shared_ptr<DocumentModel> DocumentModel::createParserCopy() {
  DocumentModelRecord const* kind = record();
  std::shared_ptr<DocumentModel> copy = kind && kind->make ? kind->make() : std::make_shared<DocumentModel>();
  copy->markAsParserCopy(fileDisplayName(), originatingSubfile());
  copy->safeInit();
  copy->pullFromModel(shared_from_this());
  copy->_copiedSubfileProviders = subfileProviders();
  return copy;
}

std::vector<std::shared_ptr<DocumentWorkspaceLink>> DocumentModel::subfileProviders() const {
  if (_parserCopy) {
    return _copiedSubfileProviders;
  }
  std::shared_ptr<DocumentCommon> const document = documentCommon();
  return document ? document->subfileProviders() : std::vector<std::shared_ptr<DocumentWorkspaceLink>>();
}

void DocumentModel::unconditionalFireFullReparseInBackground(uint64_t key, bool normal) {
  std::shared_ptr<DocumentModel> const model = shared_from_this();
  std::shared_ptr<DocumentModel> const copy = createParserCopy();
  ++_parsesStarted;

  auto approval = std::make_shared<DocumentModelReparseApproval>();
  std::set<hxc::Range> avoided;
  if (std::shared_ptr<DocumentCommon> const document = documentCommon()) {
    approval->document = document;
    approval->parserSubfile = document->parserSubfile();
    // The carets of every project window that shows this document: an include command being
    // typed there is not followed yet.
    for (auto const& controller : document->associatedWorkspaceControllers()) {
      if (!controller) {
        continue;
      }
      approval->rootDocuments.push_back(controller->rootDocumentCommon());
      if (std::shared_ptr<DocumentModelLocation> const caret = controller->currentLocation()) {
        if (caret->model().get() == this && caret->range() != hxc::Range::kNotFound) {
          avoided.insert(caret->range());
        }
      }
    }
    if (auto const editor = this->editor()) {
      hxc::Range const caret = editor->selectedRange();
      if (caret != hxc::Range::kNotFound) {
        avoided.insert(caret);
      }
    }
  }

  using Includes = std::vector<std::shared_ptr<ParserSubfileScope>>;
  auto adopt = [model, copy, key, normal](std::shared_ptr<Parser> const& parser,
                                          std::shared_ptr<ParserScope> const& root,
                                          std::shared_ptr<ParseResults> const& results, Includes const& includes) {
    --model->_reparsesInFlight;
    // The parse's working memory is free now, and the results it replaces soon.
    IdleMemoryReturn::shared().noteActivity();
    if (!parser) {
      // This kind makes no parser: it never parses, and its first parse counts as complete.
      model->_firstParseComplete = true;
      ++model->_reparsesInFlight;
      return;
    }
    // Whatever becomes of this result, the included files' traits join the model's results,
    // before anyone hears of new results. The results are published only through the parse data
    // mutex: the parses of the files that include this one read them on the reparse queue.
    bool const current = model->reparseKey() == key;
    // An included document whose results changed after this parse read them: its notice may have
    // come while this parse was in flight (which stood for it), or to a tree not adopted yet, and
    // no other parse would follow. These results are adopted all the same, and parsed again.
    bool const readOutOfDate = std::any_of(includes.begin(), includes.end(), [](auto const& include) {
      return include->resultsChangedSinceRead();
    });
    bool const firstParseComplete = !parser->subfileProviders().empty() || !model->dependantOnOtherFiles();
    if (parser->completeParse()) {
      if (!current) {
        // The text or the context moved after the copy was made: drop it all and parse again.
        model->mergeInSubModelTraits();
        model->fireFullReparseInBackground(normal);
        return;
      }
      model->takeLocationsFrom(copy);
      model->_firstParseComplete = firstParseComplete;
      model->publishParseData(root, results);
      model->mergeInSubModelTraits();
      ++model->_parsesAdopted;
      model->fireParseDataChanged();
      if (readOutOfDate) {
        model->fireFullReparseInBackground(normal);
      }
      return;
    }
    // An incomplete parse only fills a model that has no results yet; its locations move with
    // its results, so that no marker is left on the released copy.
    model->_firstParseComplete = firstParseComplete;
    if (!model->parseResults()) {
      model->takeLocationsFrom(copy);
      model->publishParseData(nullptr, results);
      model->mergeInSubModelTraits();
      model->fireParseDataChanged();
    } else {
      model->mergeInSubModelTraits();
    }
    if (!current || readOutOfDate) {
      model->fireFullReparseInBackground(normal);
    }
  };

  auto task = [model, copy, avoided, approval, normal, adopt] {
    std::shared_ptr<Parser> const parser = model->createParser(copy);
    if (!parser) {
      if (normal) {
        hxc::QueueManager::applicationQueue()->dispatch([adopt] { adopt(nullptr, nullptr, nullptr, {}); });
      } else {
        adopt(nullptr, nullptr, nullptr, {});
      }
      return;
    }
    parser->setTolerant(true);
    parser->setSubfileApprover(
        [approval](std::shared_ptr<DocumentSubfileLink> const& subfile) { return approval->approves(subfile); });
    for (hxc::Range const& range : avoided) {
      parser->avoidFileInclusionFromRange(range);
    }
    std::shared_ptr<ParserScope> const root = parser->parseResult();
    auto results = std::make_shared<ParseResults>();
    results->safeInit();
    parser->actOnParseResults(results);
    model->mutateParseResults(results);
    (void)parser->completeParse();
    Includes includes;
    ParserSubfileScope::addIncludeScopesOf(root, includes);
    if (normal) {
      hxc::QueueManager::applicationQueue()->dispatch(
          [adopt, parser, root, results, includes] { adopt(parser, root, results, includes); });
    } else {
      adopt(parser, root, results, includes);
    }
  };
  if (normal) {
    reparseQueue()->dispatch(task);
  } else {
    task();
  }
}

void DocumentModel::fireParseDataChanged() {
  if (std::shared_ptr<DocumentCommon> const document = documentCommon()) {
    if (auto const& observable = document->documentParseDataChangedObservable()) {
      observable->notify();
    }
  }
}

// ---- Highlight cache ----

void DocumentModel::updateHighlight() {
  if (_parserCopy) {
    return;
  }
  int64_t const length = contentsLength();
  hxc::Range dirty;
  if (_highlightDirtyState == kHighlightClean) {
    return;
  }
  if (_highlightDirtyState == kHighlightDirtyWhole) {
    dirty = hxc::Range(0, static_cast<uint64_t>(length));
  } else {
    if (_dirtyRange.rangeEnd() >= length) {
      int64_t const start = std::min(_dirtyRange.location, length);
      _dirtyRange = hxc::Range(start, static_cast<uint64_t>(length - start));
    }
    dirty = _dirtyRange;
  }
  if (!editor() && _highlightStates.uniform()) {
    // No editor shows the text, and none has: its states are made when one does (a project holds
    // every file it includes, a database of megabytes among them, and shows few). The text stays
    // dirty. It is still parsed again now that it may be linked to a project: the files that
    // include it hear of its results when that parse ends, after they have begun to listen (a
    // notice given at the link came before the root had read its configuration file, and the
    // route was sensed without the options that file passes).
  } else {
    ZDHighlighterFileContext context{};
    context.recogniseKnitrChunks = (highlighterContext() & 1) != 0;
    HighlightPassResult const pass =
        updateHighlightStates(*this, _highlightStates, dirty, static_cast<uint8_t>(basisHighlight()), context);
    pushHighlightToEditor(pass.stepped);
    _highlightDirtyState = kHighlightClean;
  }
  if (_reparseTimer) {
    // A long text is parsed again once typing pauses, as every text is in power-save mode: each
    // parse shares the text (so the next key copies all of it) and hands its results to the
    // main thread, which on a text of megabytes cost more than the key itself.
    _reparseTimer->setTimeoutDisabled(length < kReparseAfterPauseLength && !PowerSaveOn());
    _reparseTimer->eventHappened();
  }
}

void DocumentModel::pushHighlightToEditor(hxc::Range range) {
  std::shared_ptr<EditorDisplayProtocol> const display = editor();
  if (!display) {
    return;
  }
  display->willRehighlight();
  enumerateCachedHighlightCallback(range, [&display](hxc::Range run, DocumentSyntaxClass syntaxClass) {
    display->highlightRangeAs(run, syntaxClass);
  });
  display->didRehighlight();
}

void DocumentModel::pushHighlightToEditorFullFile() {
  pushHighlightToEditor(hxc::Range(0, static_cast<uint64_t>(contentsLength())));
}

void DocumentModel::enumerateCachedHighlightCallback(
    hxc::Range range, std::function<void(hxc::Range, DocumentSyntaxClass)> const& callback) {
  if (!editor() || _parserCopy) {
    return;
  }
  int64_t const end = std::min<int64_t>(range.rangeEnd(), static_cast<int64_t>(_highlightStates.size()));
  if (range.location < 0 || range.location >= end) {
    return;
  }
  // Each state is read once: the class of the next one is the current one of the step after.
  int64_t runStart = range.location;
  DocumentSyntaxClass current = documentHighlightSyntaxClass(_highlightStates[static_cast<size_t>(runStart)]);
  for (int64_t index = range.location; index < end; ++index) {
    bool const last = index + 1 == end;
    DocumentSyntaxClass const next =
        last ? current : documentHighlightSyntaxClass(_highlightStates[static_cast<size_t>(index + 1)]);
    if (last || next != current) {
      callback(hxc::Range(runStart, static_cast<uint64_t>(index + 1 - runStart)), current);
      runStart = index + 1;
      current = next;
    }
  }
}

int32_t DocumentModel::autocompleteTypeAtIndex(int64_t index) const {
  if (_parserCopy) {
    return 0;
  }
  return latexCompletionTypeAtIndex(_highlightStates, index, static_cast<uint8_t>(basisHighlight()));
}

} // namespace zd
