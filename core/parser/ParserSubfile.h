// zd::ParserSubfile: one file that include commands name, once the name has been resolved to a
// file-system item. One subfile is shared by everything that refers to the file: the process-wide
// subfile pool that made it, the subfile cache of every project that includes the file, and every
// include scope (zd::ParserSubfileScope) in the parse trees of the including documents.
//
// It carries the include file type, the resolved item, the folder against which imports inside
// the file resolve, the file's document once loaded, the include scopes that own it (held weakly,
// so the include hierarchy can be walked upwards) and an observable fired when the document is
// loaded and whenever its parse data change. It merges the child document's parse results into
// those of the including document.
//
// Ownership: always through shared pointers (std::make_shared, then safeInit). The pool, the
// caches and the scopes hold it strongly; it holds its owner scopes weakly and its document
// strongly; the document refers back to it weakly (zd::DocumentCommon::parserSubfile).
//
// Threads: the owner list has its own mutex; the child document and its observer token are
// guarded by another, because the application queue stores them while parses on the reparse
// queue read them. Neither lock is held while an observable fires or while owners are walked.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "core/documents/DocumentLinks.h"
#include "core/workspace/SearchPaths.h"

namespace zd {

class DocumentCommon;
class DocumentModel;
class FileSystemItem;
class ParseResults;
class ParserScope;

// The include scopes that own one subfile, in order of addition; each is remembered by its
// address (its identity for removal) and a weak reference.
class ParserSubfileParents {
public:
  // Adds the scope unless it already is an owner; null is ignored.
  void addOwner(std::shared_ptr<ParserScope> const& scope);
  // Removes the entry of that address (after dropping the entries of owners that are gone).
  void removeOwner(ParserScope const* scope);
  // The live owners, in entry order; dead entries are not removed here.
  [[nodiscard]] std::vector<std::shared_ptr<ParserScope>> allOwners() const;
  // Whether any entry is held, dead ones included.
  [[nodiscard]] bool hasEntries() const;

private:
  struct Entry {
    ParserScope const* address = nullptr;
    std::weak_ptr<ParserScope> scope;
  };
  // The caller holds the mutex.
  void _flushDead();

  mutable std::mutex _mutex;
  std::vector<Entry> _entries;
};

class ParserSubfile : public DocumentSubfileLink, public std::enable_shared_from_this<ParserSubfile> {
public:
  ParserSubfile() = default;
  ParserSubfile(ParserSubfile const&) = delete;
  ParserSubfile& operator=(ParserSubfile const&) = delete;

  // Called once by the pool right after creation; cannot fail.
  void safeInit(std::shared_ptr<FileSystemItem> item, EZDDocumentIncludeFileType type,
                std::shared_ptr<FileSystemItem> supplementaryPathRoot);

  [[nodiscard]] int32_t type() const override { return static_cast<int32_t>(_type); }
  [[nodiscard]] EZDDocumentIncludeFileType includeFileType() const { return _type; }
  [[nodiscard]] std::shared_ptr<FileSystemItem> const& resolvedSearchPathItem() const { return _resolvedItem; }
  [[nodiscard]] std::shared_ptr<FileSystemItem> const& supplementaryPathRootItem() const {
    return _supplementaryPathRoot;
  }
  // Null until a load has finished, and after a failed one.
  [[nodiscard]] std::shared_ptr<DocumentCommon> childDocument() const override;
  [[nodiscard]] std::shared_ptr<DocumentModel> childModel() const;
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> const& subfileChangedObservable() const {
    return _subfileChangedObservable;
  }

  // The pool, on the application queue, when a load has ended (null after a failure): stores the
  // document, fires the observable once, and from then on fires it whenever the document's
  // parse data change. A later call replaces the document and its observation.
  void loadCompleteWithResultingDocument(std::shared_ptr<DocumentCommon> const& document);
  // Merges the child's last results into the including document's: its traits when the child
  // contributes typeset data, its markers and the rest (without completion items or traits) when
  // it contributes outline data. Nothing without a child model or its results. Returns the
  // results it read (null when there were none).
  std::shared_ptr<ParseResults> mutateParseResults(std::shared_ptr<ParseResults> const& results) const;

  void addOwner(std::shared_ptr<ParserScope> const& scope) { _parents.addOwner(scope); }
  void removeOwner(ParserScope const* scope) { _parents.removeOwner(scope); }
  // True while the owner list holds an entry.
  [[nodiscard]] bool subfileReferenced() const { return _parents.hasEntries(); }
  [[nodiscard]] std::vector<std::shared_ptr<ParserScope>> allOwners() const { return _parents.allOwners(); }
  // The subfiles through which the documents that include this file were themselves included
  // (each including model once); no meaningful order.
  [[nodiscard]] std::vector<std::shared_ptr<ParserSubfile>> directSubfileParents() const;
  // Whether the target is this subfile or lies above it in the include hierarchy. Each subfile
  // is visited once, so the answer is exact however large or cyclic the hierarchy is.
  [[nodiscard]] bool containsSubfileInHierarchy(std::shared_ptr<ParserSubfile> const& target) const;

private:
  std::shared_ptr<FileSystemItem> _resolvedItem;
  std::shared_ptr<FileSystemItem> _supplementaryPathRoot;
  EZDDocumentIncludeFileType _type = EZDDocumentIncludeFileTypeTex;
  mutable std::mutex _documentMutex; // guards the document and the token
  std::shared_ptr<DocumentCommon> _childDocument;
  std::shared_ptr<hxc::Deferred> _parseDataObserverToken;
  ParserSubfileParents _parents;
  std::shared_ptr<hxc::BaseObservable<>> _subfileChangedObservable;
};

} // namespace zd
