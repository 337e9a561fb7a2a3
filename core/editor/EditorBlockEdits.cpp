// zd::EditorController: comments and indents over blocks of lines, snippets, file references and
// the completion queries at the caret.
#include <algorithm>

#include "common/core/CharacterSet.h"
#include "common/core/Streams.h"
#include "core/analysis/DocumentModelExtensions.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/editor/AutocompleteManager.h"
#include "core/editor/AutocompletePartial.h"
#include "core/editor/EditorController.h"
#include "core/libraries/Snippet.h"
#include "core/settings/Settings.h"

namespace zd {

namespace {

// Carries out editor commands that change whole blocks of lines, insert snippets or file
// references, or ask for completions at the caret. The block commands share one pattern: read the
// selection and the text, collect the places to change, let go of the text, edit from the last
// place to the first, then set the selection and refresh the highlighting. Working backwards keeps
// the collected positions valid, since an edit shifts only what follows it. Completion runs from
// the selection through currentPartial to the manager, and the sorted answer is returned with its
// partial.
bool editorBlockIsLineBreak(char32_t c) { return c == U'\n' || c == U'\r'; }

// The selection moved back to the start of its first line.
hxc::Range editorBlockExtendToLineStart(hxc::String const& text, hxc::Range selection) {
  int64_t location = selection.location;
  uint64_t length = selection.length;
  // The end stays where it was, because the length grows as the location falls. A caret at 7 in a
  // line that starts at 4 becomes the range (4, 3).
  while (location > 0 && !hxc::CharacterSet::newlineSet().isMember(text.at(static_cast<uint64_t>(location - 1)))) {
    --location;
    ++length;
  }
  return hxc::Range(location, length);
}

// The characters LaTeX reads as something else than part of a file name.
bool editorPathHasUnsafeCharacter(hxc::String const& path) {
  for (uint64_t i = 0; i < path.length(); ++i) {
    switch (path.at(i)) {
    case U'%':
    case U'#':
    case U'{':
    case U'}':
    case U'\\':
    case U'~':
      return true;
    default:
      break;
    }
  }
  return false;
}

} // namespace

// The working copy is the folder directly below the marker: for the document
// "/x/temporary_files/p1/main.tex" it is "/x/temporary_files/p1/". The path must lie below that
// folder; the folder itself does not count.
bool editorPathIsInCloudWorkingCopy(std::string const& path, std::string const& document) {
  std::string const marker = "/temporary_files/";
  size_t const at = document.find(marker);
  if (at == std::string::npos) {
    return false;
  }
  size_t const end = document.find('/', at + marker.size());
  if (end == std::string::npos) {
    return false;
  }
  // The trailing slash stays in the prefix, so files of a folder "p10" do not match the copy "p1".
  std::string const copy = document.substr(0, end + 1);
  // A path with "/../" in it is refused even when its prefix matches, as it could lead out of the
  // folder again.
  return path.size() > copy.size() && path.compare(0, copy.size(), copy) == 0 && path.find("/../") == std::string::npos;
}

// ---- Comments and indents ----

void EditorController::toggleBlockComment() {
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model) {
    return;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  if (selection == hxc::Range::kNotFound) {
    return;
  }
  hxc::String text = model->contents();
  int64_t const textLength = static_cast<int64_t>(text.length());
  int64_t const selectionEnd = selection.location + static_cast<int64_t>(selection.length);
  std::vector<hxc::Range> lines;
  // The location is cut to the text length, so a caret at or past the end still yields a line.
  hxc::Range line = text.lineRangeAround(hxc::Range(std::min(selection.location, textLength), 0));
  lines.push_back(line);
  while (true) {
    int64_t const lineEnd = line.location + static_cast<int64_t>(line.length);
    // A selection that ends exactly at the start of a line leaves that line out: in "ab\ncd\n" the
    // selection (0, 3) covers only the first line.
    if (lineEnd >= selectionEnd || lineEnd >= textLength) {
      break;
    }
    line = text.lineRangeAround(hxc::Range(lineEnd, 0));
    lines.push_back(line);
  }
  bool allCommented = true;
  for (hxc::Range const& each : lines) {
    // One line without a leading "%" makes the command comment them all: "%a\nb" becomes
    // "%%a\n%b", and a second toggle brings the first text back. An empty line counts as not
    // commented.
    if (each.length == 0 || text.at(static_cast<uint64_t>(each.location)) != U'%') {
      allCommented = false;
      break;
    }
  }
  text = hxc::String(); // hold no piece of the model's text while it is edited
  uint64_t total = 0;
  // Line by line, but (in hard-wrap mode) without breaking the lines it comments.
  suppressRebreaksDuringBlock([&] {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      total += it->length;
      if (allCommented) {
        enterCharactersInRange(hxc::String(), hxc::Range(it->location, 1));
      } else {
        enterCharactersInRange(hxc::String("%"), hxc::Range(it->location, 0));
      }
    }
  });
  refreshHighlight();
  uint64_t const count = lines.size();
  // The subtraction cannot go below zero, since lines are uncommented only when each holds at
  // least its "%". Commenting "a\nb" selects 3 + 2 = 5 characters.
  uint64_t const length = allCommented ? total - count : total + count;
  _editorDisplay->setSelectedRange(hxc::Range(lines.front().location, length));
}

// Adds a "%" even to lines that have one, where toggleBlockComment would first look at the whole
// block.
void EditorController::blockComment() { blockInsert(ZDBlockChangeSpecMake(u'%', 1)); }

void EditorController::blockUncomment() { blockRemove({ZDBlockChangeSpecMake(u'%', 1)}); }

void EditorController::blockIndent() { blockInsert(indentSpecPrimary(true)); }

// Both kinds of indent are passed, so a line indented with tabs is unindented as well when the
// settings say spaces, and the other way round.
void EditorController::blockUnindent() { blockRemove({indentSpecPrimary(true), indentSpecPrimary(false)}); }

// With an indent size of 4 the primary indent is four spaces and the other one a tab. With a size
// of 0 or less the primary is a tab and the other one the tab's display width in spaces.
ZDBlockChangeSpec EditorController::indentSpecPrimary(bool primary) {
  auto settings = Settings::sharedSettings();
  int64_t const size = settings->editorIndentSize();
  if (size > 0) {
    return primary ? ZDBlockChangeSpecMake(u' ', static_cast<uint64_t>(size)) : ZDBlockChangeSpecMake(u'\t', 1);
  }
  return primary ? ZDBlockChangeSpecMake(u'\t', 1)
                 : ZDBlockChangeSpecMake(u' ', static_cast<uint64_t>(settings->tabDisplayWidthInSpaces()));
}

void EditorController::blockInsert(ZDBlockChangeSpec spec) {
  // The block captures this pointer by value and so keeps the controller alive for as long as the
  // block exists.
  std::shared_ptr<EditorController> self = shared_from_this();
  // Block edits change the starts of lines; in hard-wrap mode they break no line.
  suppressRebreaksDuringBlock([self, spec] {
    self->_preferentialDeleteRange = hxc::Range::kNotFound;
    auto model = self->currentDocumentModel();
    auto display = self->_editorDisplay;
    if (!display || !model) {
      return;
    }
    hxc::Range const selection = display->selectedRange();
    if (selection == hxc::Range::kNotFound) {
      return;
    }
    hxc::String text = model->contents();
    // A selection reaching past the text is dropped here, because the loop below reads characters
    // up to its end.
    if (selection.location + static_cast<int64_t>(selection.length) > static_cast<int64_t>(text.length())) {
      return;
    }
    hxc::Range const extended = editorBlockExtendToLineStart(text, selection);
    std::vector<int64_t> starts{extended.location};
    int64_t const end = extended.location + static_cast<int64_t>(extended.length);
    // A break that is the last selected character opens no further line. For "ab\ncd\n" selected
    // whole, the starts are 0 and 3, and position 6 is left alone.
    for (int64_t i = extended.location; i + 1 < end; ++i) {
      char32_t const c = text.at(static_cast<uint64_t>(i));
      if (c == U'\r' && text.at(static_cast<uint64_t>(i + 1)) == U'\n') {
        continue; // the pair ends the line at its line feed
      }
      if (editorBlockIsLineBreak(c)) {
        starts.push_back(i + 1);
      }
    }
    text = hxc::String(); // hold no piece of the model's text while it is edited
    hxc::String copies;
    for (uint64_t k = 0; k < spec.count; ++k) {
      copies = copies + hxc::String(static_cast<char32_t>(spec.character));
    }
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
      self->enterCharactersInRange(copies, hxc::Range(*it, 0));
    }
    // The selection grows by one insertion for each line: 6 characters over two lines with four
    // spaces each become 14.
    display->setSelectedRange(hxc::Range(extended.location, extended.length + starts.size() * spec.count));
    self->refreshHighlight();
  });
}

void EditorController::blockRemove(std::vector<ZDBlockChangeSpec> const& specs) {
  std::shared_ptr<EditorController> self = shared_from_this();
  suppressRebreaksDuringBlock([self, specs] {
    self->_preferentialDeleteRange = hxc::Range::kNotFound;
    auto model = self->currentDocumentModel();
    auto display = self->_editorDisplay;
    if (!display || !model) {
      return;
    }
    hxc::Range const selection = display->selectedRange();
    if (selection == hxc::Range::kNotFound) {
      return;
    }
    hxc::String text = model->contents();
    int64_t const textLength = static_cast<int64_t>(text.length());
    if (static_cast<int64_t>(selection.length) > textLength ||
        selection.location + static_cast<int64_t>(selection.length) > textLength) {
      hxc::cerr << "[ZDEditorController blockRemove:number: crazy range bug caught\n";
      return;
    }
    hxc::Range const extended = editorBlockExtendToLineStart(text, selection);
    // Finds the first spec whose character matches. As the specs differ in their character, this
    // settles which kind of indent a line has.
    auto specFor = [&specs](char32_t c) -> ZDBlockChangeSpec const* {
      for (ZDBlockChangeSpec const& spec : specs) {
        if ((c & 0xFFFF) == static_cast<char32_t>(spec.character)) {
          return &spec;
        }
      }
      return nullptr;
    };
    std::vector<std::pair<int64_t, ZDBlockChangeSpec>> points;
    // A caret at the very start of a line has no range to scan, so the one character after it is
    // tested, if the text has one there.
    if (extended.length == 0) {
      if (extended.location < textLength) {
        if (auto const* spec = specFor(text.at(static_cast<uint64_t>(extended.location)))) {
          points.emplace_back(extended.location, *spec);
        }
      }
    } else {
      bool lineStart = true;
      int64_t const end = extended.location + static_cast<int64_t>(extended.length);
      for (int64_t i = extended.location; i < end; ++i) {
        char32_t const c = text.at(static_cast<uint64_t>(i));
        if (editorBlockIsLineBreak(c)) {
          lineStart = true;
          continue;
        }
        if (!lineStart) {
          continue;
        }
        if (auto const* spec = specFor(c)) {
          points.emplace_back(i, *spec);
          lineStart = false;
        } else if (c != U' ' && c != U'\t') {
          lineStart = false;
        }
      }
    }
    text = hxc::String(); // hold no piece of the model's text while it is edited
    uint64_t length = extended.length;
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
      // Each removal pulls the next character to the same position, so the model is read again
      // before every step. A line with two leading spaces loses just those two when the spec asks
      // for four.
      for (uint64_t k = 0; k < it->second.count; ++k) {
        auto current = self->currentDocumentModel();
        if (!current || (current->characterAtIndex(it->first) & 0xFFFF) != static_cast<char32_t>(it->second.character) ||
            it->first >= current->contentsLength()) {
          break;
        }
        self->enterCharactersInRange(hxc::String(), hxc::Range(it->first, 1));
        // The length stops at zero because a caret at a line start removes characters that were
        // not part of the selection.
        length = length > 0 ? length - 1 : 0;
      }
    }
    // With nothing to remove, the user's selection stays as it was, not widened to the line start.
    if (!points.empty()) {
      display->setSelectedRange(hxc::Range(extended.location, length));
      self->refreshHighlight();
    }
  });
}

// ---- Snippets ----

std::optional<hxc::String> EditorController::selectedText() const {
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model) {
    return std::nullopt;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  // No value means there is no place to edit, while an empty string means a plain caret;
  // executeSnippet depends on the difference and still inserts at a caret.
  if (selection == hxc::Range::kNotFound) {
    return std::nullopt;
  }
  return detachedString(model->substringWithRange(selection));
}

void EditorController::executeSnippet(std::shared_ptr<Snippet> const& snippet) {
  // Done before the insertion, so that the snippet does not join the undo step of the typing
  // before it.
  if (_editorDisplay) {
    _editorDisplay->breakUndoCoalescing();
  }
  std::shared_ptr<EditorController> self = shared_from_this();
  suppressReeditsDuringBlock([self, snippet] {
    std::optional<hxc::String> const selected = self->selectedText();
    // A value from selectedText also proves that the display and a selection exist, so both are
    // used below without another check.
    if (!selected || !snippet) {
      return;
    }
    hxc::Range const selection = self->_editorDisplay->selectedRange();
    hxc::String const body = snippet->insert();
    if (body.length() == 0) {
      return;
    }
    hxc::String const placeholder("<SELECTION>");
    int64_t const at = body.findSubstring(placeholder);
    hxc::String result = body;
    int64_t offset = static_cast<int64_t>(body.length());
    if (at >= 0) {
      // Only the first placeholder is replaced. With "\textbf{<SELECTION>}" and "abc" selected at
      // 10, the placeholder is at 8, so the text becomes "\textbf{abc}" and the selection (18, 3)
      // covers "abc" again.
      result = body.stringByReplacingRange(hxc::Range(at, placeholder.length()), *selected);
      offset = at;
    }
    self->enterCharactersInRange(result, selection);
    if (at >= 0) {
      self->_editorDisplay->setSelectedRange(hxc::Range(selection.location + offset, selection.length));
    } else {
      // A body without a placeholder overwrites the selected text, and the caret goes behind what
      // was inserted.
      self->_editorDisplay->setSelectedRange(hxc::Range(selection.location + static_cast<int64_t>(result.length()), 0));
    }
    self->refreshHighlight();
  });
}

// ---- File references ----

std::shared_ptr<hxc::BaseError<>> EditorController::insertFilepathAtIndex(hxc::String const& path, int64_t index) {
  auto model = currentDocumentModel();
  // An index equal to the length is accepted and appends. Every refusal in this method comes
  // before the single edit at its end, so an error leaves the text untouched; null means success.
  if (index < 0 || !model || index > model->contentsLength()) {
    return hxc::makeError("There is no place in the text to insert the file reference.");
  }
  hxc::String const name = path.lastPathComponent();
  // The extension is taken before the reference loses it, and in lower case, so that "TEX" and
  // "tex" choose the same command.
  hxc::String const extension = name.pathExtension().lowercase();
  hxc::String reference;
  // The root document comes first because LaTeX resolves relative paths from the main file's
  // folder, not from the included file's. Without a saved document the bare file name has to do.
  if (_rootDocument && _rootDocument->filePath().length() > 0) {
    reference = _rootDocument->pathRelativeToMyDirectory(path);
  } else if (_shownDocument && _shownDocument->filePath().length() > 0) {
    reference = _shownDocument->pathRelativeToMyDirectory(path);
  } else {
    reference = name;
  }
  // A cloud project's files are its working copy's: a file outside it is neither in the cloud
  // nor on the collaborators' machines, and a path to it would lead out of the hidden copy.
  std::shared_ptr<DocumentCommon> const base = _rootDocument ? _rootDocument : _shownDocument;
  if (base && base->isVanethDocument() && !editorPathIsInCloudWorkingCopy(path.getStdString(), base->filePath().getStdString())) {
    return hxc::makeError(hxc::String("“") + name +
                          hxc::String("” is not part of this cloud project. Add it to the project's files first, "
                                      "then insert it from there."));
  }
  reference = reference.stringByDeletingPathExtension();
  // The whole reference is checked and not just the name, since a folder's name ends up inside the
  // braces too.
  if (editorPathHasUnsafeCharacter(reference)) {
    return hxc::makeError(hxc::String("The file name “") + name +
                          hxc::String("” or its folder holds a character that LaTeX reads as a command "
                                      "(%, #, {, }, \\ or ~). Rename it before including it."));
  }
  hxc::String command;
  if (imageExtensions().count(extension) > 0) {
    command = hxc::String("\\includegraphics{");
  } else if (extension == hxc::String("tex")) {
    command = hxc::String("\\include{");
  } else if (extension == hxc::String("sty")) {
    command = hxc::String("\\usepackage{");
  } else if (ZDDocumentModelBibtexExtensions().count(extension) > 0) {
    command = hxc::String("\\bibliography{");
  } else {
    return hxc::makeError(hxc::String("Files of the type “") + extension +
                          hxc::String("” cannot be included in a LaTeX document."));
  }
  // For a root document in "/p" and the file "/p/ch/one.tex" the inserted text is
  // "\include{ch/one}".
  hxc::String const inserted = command + reference + hxc::String("}");
  suppressRebreaksDuringBlock([&] { enterCharactersInRange(inserted, hxc::Range(index, 0)); });
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> EditorController::insertFilepathAtCurrentLocation(hxc::String const& path) {
  if (!_editorDisplay) {
    return hxc::makeError("There is no place in the text to insert the file reference.");
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  if (selection == hxc::Range::kNotFound) {
    return hxc::makeError("There is no place in the text to insert the file reference.");
  }
  // Only the start of the selection is used: selected text is kept and the reference goes in front
  // of it.
  return insertFilepathAtIndex(path, selection.location);
}

// ---- Completion at the caret ----

std::shared_ptr<AutocompletePartial> EditorController::currentPartial() const {
  auto model = currentDocumentModel();
  if (!_editorDisplay || !model) {
    return nullptr;
  }
  hxc::Range const selection = _editorDisplay->selectedRange();
  if (selection == hxc::Range::kNotFound) {
    return nullptr;
  }
  if (autocompleteTypeAtIndex(selection.location) != 1) {
    return nullptr;
  }
  // The model is read through the text source interface, so the partial is cut without first
  // fetching the whole contents as a string.
  CodepointTextSource const& source = *model;
  auto partial = AutocompletePartial::createAutocompletePartial(selection.location, source);
  // A length of 1 is a bare backslash, which would match every command, so nothing is offered
  // until a character follows it.
  if (!partial || partial->partialRange().length <= 1 || !partial->clearAfterPartial()) {
    return nullptr;
  }
  return partial;
}

std::shared_ptr<AutocompleteSuggestions> EditorController::completionsForCurrentSelectionAtStage(
    AutocompleteItem::Stage stage) const {
  auto partial = currentPartial();
  // Null means there is nothing to complete here or no manager to ask; a partial without any match
  // gives an object with an empty list instead.
  if (!partial || !_completionManager) {
    return nullptr;
  }
  auto items = _completionManager->suggestionsForPartialAtStage(partial, stage);
  // The sort is stable, so command names with equal titles keep the manager's order, the base's
  // items before the documents'.
  std::stable_sort(items.begin(), items.end(), [](auto const& a, auto const& b) {
    return hxc::String::orderedAlphabetically(a->title(), b->title());
  });
  auto suggestions = std::make_shared<AutocompleteSuggestions>();
  suggestions->safeInit(partial, items);
  return suggestions;
}

} // namespace zd
