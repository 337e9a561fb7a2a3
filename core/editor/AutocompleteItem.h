// zd::AutocompleteItem: one entry the editor can offer while the user types (a command of the
// command list, an argument of a two-stage command, a citation key, a label, a symbol, a command
// or environment the user defined), with its styled description zd::AutocompleteDescription, the
// citation item zd::AutocompleteCiteItem, the two shared insert generators and the prefix search
// over a key-sorted list of items.
//
// Always held by shared pointer. An item is filled by its maker before anyone else sees it and is
// not changed afterwards: queries that need another title, stage or generator change a copy
// (copySharingPriority). The one shared, changing value is the usage priority, an atomic cell
// that such copies share with their original, so any thread may read and raise it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "common/core/Range.h"
#include "common/core/String.h"

namespace zd {

class DocumentModelLocation;
class Image;

struct AutocompleteDescriptionSegment {
  enum Style : int {
    Plain = 0,      // labels and headings
    Bold = 1,       // values and descriptive text
    LargeGlyph = 2, // a description of one character, shown centred in a large font
  };
  Style style = Plain;
  hxc::String text;
};

class AutocompleteDescription {
public:
  void appendAsSegment(hxc::String const& text, AutocompleteDescriptionSegment::Style style);
  [[nodiscard]] std::vector<AutocompleteDescriptionSegment> const& segments() const { return _segments; }
  [[nodiscard]] std::vector<AutocompleteDescriptionSegment>& segments() { return _segments; }
  // All segments' texts one after another.
  [[nodiscard]] hxc::String plainText() const;

private:
  std::vector<AutocompleteDescriptionSegment> _segments;
};

class AutocompleteItem : public std::enable_shared_from_this<AutocompleteItem> {
public:
  enum Type : int { Cite = 0, Ref = 1, Command = 2 };
  enum Stage : int { FirstStage = 0, SecondStage = 1 };

  // The text to insert over the typed partial, the preferential-delete range within it (or
  // kNotFound) and the caret offset within it (-1: after it).
  using InsertResult = std::tuple<hxc::String, hxc::Range, int64_t>;
  // Called with the text before the caret, the text after it and the item.
  using InsertGenerator = std::function<InsertResult(hxc::String const& textBeforeCaret,
                                                     hxc::String const& textAfterCaret,
                                                     std::shared_ptr<AutocompleteItem> const& item)>;

  AutocompleteItem();
  virtual ~AutocompleteItem() = default;

  // Clears the unfinished-second-stage mark, sets the first stage, priority 0 and an empty
  // template; other fields keep their values.
  virtual void safeInit();
  // A new item of the same class with copyInDetails applied: title, key, type, template,
  // replacement override, stage, unfinished mark, priority (its own cell) and description; not
  // the lookup key, model location, generator or thumbnail.
  [[nodiscard]] virtual std::shared_ptr<AutocompleteItem> copy() const;
  void copyInDetails(std::shared_ptr<AutocompleteItem> const& target) const;
  // Every field, with the priority cell shared: raising the copy's priority raises this item's.
  [[nodiscard]] std::shared_ptr<AutocompleteItem> copySharingPriority() const;

  [[nodiscard]] Type type() const { return _type; }
  void setType(Type type) { _type = type; }
  [[nodiscard]] Stage stage() const { return _stage; }
  void setStage(Stage stage) { _stage = stage; }
  [[nodiscard]] hxc::String title() const { return _title; }
  void setTitle(hxc::String const& title) { _title = title; }
  [[nodiscard]] hxc::String key() const { return _key; }
  void setKey(hxc::String const& key) { _key = key; }
  [[nodiscard]] hxc::String templateInsert() const { return _templateInsert; }
  void setTemplateInsert(hxc::String const& text) { _templateInsert = text; }
  [[nodiscard]] hxc::String lookupKey() const { return _lookupKey; }
  void setLookupKey(hxc::String const& key) { _lookupKey = key; }
  [[nodiscard]] hxc::String replacementOverrideText() const { return _replacementOverrideText; }
  void setReplacementOverrideText(hxc::String const& text) { _replacementOverrideText = text; }
  // The description; one given as its maker is made at the first of these calls, on whichever
  // thread asks (a database of a hundred thousand entries describes only the citations shown).
  [[nodiscard]] AutocompleteDescription const& displayedDescription() const {
    _makeDescription();
    return _displayedDescription;
  }
  [[nodiscard]] AutocompleteDescription& displayedDescription() {
    _makeDescription();
    return _displayedDescription;
  }
  void setDisplayedDescription(AutocompleteDescription const& description);
  // The description as made when first asked for; it must give at least one segment.
  void setDisplayedDescriptionMaker(std::function<AutocompleteDescription()> maker);
  [[nodiscard]] int64_t priority() const { return _priority->load(std::memory_order_relaxed); }
  void setPriority(int64_t priority) { _priority->store(priority, std::memory_order_relaxed); }
  // Adds one to the priority (atomically) and returns the new value.
  int64_t incrementPriority() { return _priority->fetch_add(1, std::memory_order_relaxed) + 1; }
  [[nodiscard]] bool unfinishedSecondStage() const { return _unfinishedSecondStage; }
  void setUnfinishedSecondStage(bool unfinished) { _unfinishedSecondStage = unfinished; }
  [[nodiscard]] std::shared_ptr<DocumentModelLocation> modelLocation() const { return _modelLocation; }
  void setModelLocation(std::shared_ptr<DocumentModelLocation> location) { _modelLocation = std::move(location); }
  [[nodiscard]] InsertGenerator insertGenerator() const { return _insertGenerator; }
  void setInsertGenerator(InsertGenerator generator) { _insertGenerator = std::move(generator); }
  [[nodiscard]] std::shared_ptr<Image> thumbnailImage() const { return _thumbnailImage; }
  void setThumbnailImage(std::shared_ptr<Image> image) { _thumbnailImage = std::move(image); }

  // Takes the other item's priority when it is higher.
  void mergeInItem(std::shared_ptr<AutocompleteItem> const& other);
  // A description with at least one segment, or a thumbnail.
  [[nodiscard]] bool canDisplay() const;
  // The replacement override when not empty, else the title.
  [[nodiscard]] hxc::String staticReplacementText() const;
  // The static replacement text without a generator; otherwise the generator's answer. The
  // item must be owned by a shared pointer (std::bad_weak_ptr otherwise).
  [[nodiscard]] InsertResult finalisedInsertText(hxc::String const& textAfterCaret,
                                                 hxc::String const& textBeforeCaret);

  // "second" alone when first is empty, else "first:second".
  [[nodiscard]] static hxc::String lookupKeyForFirstStageSecondStage(hxc::String const& first,
                                                                      hxc::String const& second);
  [[nodiscard]] static Stage nextStageFromStage(Stage stage);
  // Drops the item's closing brace when the text after the caret already starts with one.
  [[nodiscard]] static InsertGenerator closingParenGenerator();
  // Inserts a whole \begin and \end pair with the caret on the indented inner line (and an
  // \item line for list environments), unless an \end of the environment follows the caret
  // before any \begin of it.
  [[nodiscard]] static InsertGenerator closingEndGenerator();
  // Regular-expression texts matching \begin{name} (\end{name}) and the rest of the line, with
  // every metacharacter of the name escaped.
  [[nodiscard]] static hxc::String beginRegexPattern(hxc::String const& name);
  [[nodiscard]] static hxc::String endRegexPattern(hxc::String const& name);
  // Where "\begin" ("\end"), optional white space and "{name}" first occur in the text, matched
  // literally; -1 when nowhere.
  [[nodiscard]] static int64_t findEnvironmentCommand(hxc::String const& text, hxc::String const& command,
                                                      hxc::String const& name);
  // The run of a key-sorted list whose keys begin with the prefix (a key that is a leading part
  // of the prefix counts too); kNotFound when there is none.
  [[nodiscard]] static hxc::Range rangeWithPrefix(std::vector<std::shared_ptr<AutocompleteItem>> const& items,
                                                  hxc::String const& prefix);

protected:
  void _copyAllFieldsInto(AutocompleteItem& target) const;

private:
  // Runs the description's maker, once, when there is one.
  void _makeDescription() const;
  // The description, or its maker when it is not made yet.
  void _copyDescriptionInto(AutocompleteItem& target) const;

  Type _type = Cite;
  Stage _stage = FirstStage;
  hxc::String _title;
  hxc::String _key;
  hxc::String _templateInsert;
  hxc::String _lookupKey;
  hxc::String _replacementOverrideText;
  mutable AutocompleteDescription _displayedDescription;
  // Set while a description is to be made (guarded by a process-wide mutex; the flag is read
  // without it).
  mutable std::function<AutocompleteDescription()> _descriptionMaker;
  mutable std::atomic<bool> _descriptionPending{false};
  std::shared_ptr<std::atomic<int64_t>> _priority;
  bool _unfinishedSecondStage = false;
  std::shared_ptr<DocumentModelLocation> _modelLocation;
  InsertGenerator _insertGenerator;
  std::shared_ptr<Image> _thumbnailImage;
};

// The environments whose pair gets an "\item " line: description, itemize, enumerate, list.
extern std::set<hxc::String> const kAutocompleteItemItemizeEnvironments;

// The text after the last newline character of the text (the whole text without one), and the
// leading run of spaces and tabs of a line.
[[nodiscard]] hxc::String lastLine(hxc::String const& text);
[[nodiscard]] hxc::String leadingWhitespace(hxc::String const& line);

class AutocompleteCiteItem : public AutocompleteItem {
public:
  using AutocompleteItem::safeInit;
  // A citation item of a BibTeX entry: key, type Cite, the location, and a description of the
  // key, the entry type, then title, author and journal (whatever their case), then the other
  // fields in code-point order (those of 100 code points or more left out).
  void safeInit(hxc::String const& citeKey, hxc::String const& entryType,
                std::shared_ptr<DocumentModelLocation> const& location,
                std::map<hxc::String, hxc::String> const& fields);
  // The same, the fields read (and the description made) only when the description is first
  // asked for.
  void safeInitReadingFields(hxc::String const& citeKey, hxc::String const& entryType,
                             std::shared_ptr<DocumentModelLocation> const& location,
                             std::function<std::map<hxc::String, hxc::String>()> fields);
  // The description of such an entry.
  [[nodiscard]] static AutocompleteDescription description(hxc::String const& citeKey, hxc::String const& entryType,
                                                           std::map<hxc::String, hxc::String> const& fields);
  [[nodiscard]] std::shared_ptr<AutocompleteItem> copy() const override;

  // The fields that lead a citation's description: (field name, label).
  [[nodiscard]] static std::vector<std::pair<hxc::String, hxc::String>> const& fieldOrder();
};

// An entry of a database that makes its citation item when first asked: a container files such
// entries in place of their items until its citations are listed, so that a database of a
// hundred thousand entries that no completion looks at makes no item.
class AutocompleteCiteEntry {
public:
  virtual ~AutocompleteCiteEntry() = default;
  [[nodiscard]] virtual hxc::String const& citeKey() const = 0;
  [[nodiscard]] virtual std::shared_ptr<DocumentModelLocation> citeLocation() const = 0;
  // Made on the first call, on whichever thread makes it, then the same item.
  [[nodiscard]] virtual std::shared_ptr<AutocompleteItem> citeItem() = 0;
};

} // namespace zd
