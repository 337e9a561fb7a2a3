// zdui::appkit::Document: the document architecture's document over Qt, which has none: a file
// path (empty while untitled), the edited state as generations of changes, atomic saves and
// autosaves on the shared write queue, and closing that never loses text.
//
// Titled documents autosave in place (into their own file); untitled ones autosave into the
// autosave folder, from which the controller restores them at the next launch. A write takes a
// snapshot of the bytes on the main thread and writes it on the write queue; its completion comes
// back on the main thread with the error of a failed write, which leaves the document edited; the
// controller hears of every write's end (it tells the user of a failure). Closing an edited
// document first saves it (titled) or autosaves it (untitled) and closes only once that write
// succeeded; a failed write answers false and the document stays open. The first write of an
// untitled document to a file gives it that path (takePathAfterWrite).
//
// Another program's version of the file is never overwritten without the user's word: a save in
// place replaces the file only while it still holds the version the document last read or wrote
// (compared just before the replacement, see writeFileAtomicallyOver). Refused, the write fails,
// the text stays unsaved and the concrete document hears of the change (presentedItemDidChange),
// which asks; saveDocumentOverwriting writes over it once the user chose the editor's text. A
// notice of a change that comes while a write is under way is kept until the writes have ended,
// when the file shows whose change it was.
//
// Threads: the main thread, except the write itself. Ownership: shared; the controller lists the
// open documents; completions hold the document strongly until they have run.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/BaseError.h"
#include "common/system/FileStamp.h"
#include "platform/appkit/AtomicFileWriter.h"
#include "platform/appkit/FileVersion.h"

namespace zdui::appkit {

class DocumentController;

class Document : public std::enable_shared_from_this<Document> {
public:
  using Error = std::shared_ptr<hxc::BaseError<>>;
  using WriteCompletion = std::function<void(Error)>;
  enum class ChangeKind { done, undone, cleared };

  Document() = default;
  virtual ~Document() = default;
  Document(Document const&) = delete;
  Document& operator=(Document const&) = delete;

  // ---- What a concrete document supplies ----
  // The bytes to write, or the error that prevents writing (nothing is written then).
  [[nodiscard]] virtual Error dataOfType(QByteArray& bytes) = 0;
  // Takes the bytes read from the file.
  [[nodiscard]] virtual Error readFromData(QByteArray const& bytes) = 0;
  // After a successful write of the file itself (not of an untitled autosave).
  virtual void documentDidWriteToDisk() {}
  // Before a write of the document's own file is queued (a save or an autosave in place): the
  // file still holds what it held, for a document that reads from it what it keeps only there.
  virtual void willWriteFile() {}
  // The file changed on disk (maybe by us); the concrete document compares.
  virtual void presentedItemDidChange() {}
  // A write to a path other than the document's succeeded: the document takes the path.
  virtual void takePathAfterWrite(QString const& path) { setFilePathDirect(path); }
  // A number that grows with every change of the content made elsewhere (the text model's
  // revision); 0 when the document counts its changes through updateChangeCount only.
  [[nodiscard]] virtual uint64_t contentRevision() const { return 0; }
  // Whether the document's bytes may be written at all.
  [[nodiscard]] virtual bool viewable() const { return true; }

  // ---- File ----
  [[nodiscard]] QString filePath() const { return _filePath; }
  [[nodiscard]] bool isUntitled() const { return _filePath.isEmpty(); }
  // The file's name; for an untitled document "Untitled", "Untitled 2", ... by the number its
  // controller gave it (the lowest that no other open untitled document has).
  [[nodiscard]] QString displayName() const;
  [[nodiscard]] int untitledNumber() const { return _untitledNumber; }
  // Reads the file at the path and takes it as the document's path.
  [[nodiscard]] Error readFromPath(QString const& path);
  // The platform's own setting of the path (no checks).
  void setFilePathDirect(QString const& path);
  // Where an untitled document autosaves (empty for a titled one or before the first autosave).
  [[nodiscard]] QString autosavedContentsPath() const { return _autosavePath; }
  // Makes the file the document's autosave (a restored text's own file), so that one text never
  // comes back twice: an autosave the document has already written elsewhere is kept and this
  // file goes; one still being written goes as it lands, and the text is written to this file
  // at the next autosave. A document closed or let go meanwhile takes the file away with it.
  void setAutosavedContentsPath(QString const& path);
  // Removes the autosave file of an untitled document whose text the user let go.
  void discardAutosave();

  // ---- Edited state ----
  void updateChangeCount(ChangeKind kind);
  [[nodiscard]] bool isDocumentEdited() const { return generation() != _savedGeneration; }
  [[nodiscard]] bool hasUnautosavedChanges() const {
    return generation() != _savedGeneration && generation() != _autosavedGeneration;
  }
  // The changes counted here plus the concrete document's own revision of its content.
  [[nodiscard]] uint64_t generation() const { return _generation + contentRevision(); }
  // Called whenever the edited state may have changed.
  void setEditedStateHandler(std::function<void(bool)> handler) { _editedHandler = std::move(handler); }

  // ---- Writing ----
  // Writes the document to its file (it must have one), unless the file holds another version
  // than the one last read or written; the completion runs on the main thread.
  void saveDocument(WriteCompletion completion);
  // Writes the document to its file whatever version the file holds (the user chose the text of
  // the editor over the one on disk).
  void saveDocumentOverwriting(WriteCompletion completion);
  // Writes to the path and takes it as the document's path once written (the first save of an
  // untitled document, or Save To): refuses an existing file unless overwrite.
  void saveToPath(QString const& path, bool overwrite, WriteCompletion completion);
  // Titled: saves in place when edited. Untitled: writes the autosave file when there are
  // unautosaved changes (an empty text removes it instead). Nothing to do: the completion runs at
  // once with no error.
  void autosave(WriteCompletion completion);
  [[nodiscard]] int writesInFlight() const { return _writesInFlight; }
  // Whether the document's file holds the bytes the document last read from it or wrote to it:
  // a change of the file that leaves them is the document's own write, not one made elsewhere.
  // When it does, the version read is taken as the document's own from now on.
  [[nodiscard]] bool fileHoldsOwnBytes();
  // The version of its file the document last read or wrote (or found holding its own bytes).
  [[nodiscard]] hxc::FileStamp stampOnDisk() const { return _version->held().stamp; }
  // That version as the document keeps it (its stamp, length and digest).
  [[nodiscard]] FileVersion::Held versionOnDisk() const { return _version->held(); }
  // The bytes of the regular file at the path, read whole into a buffer of their size; ok is
  // false (and nothing is answered) when it cannot be read.
  [[nodiscard]] static QByteArray readWholeFile(QString const& path, bool* ok);
  // True while readFromData is given the bytes just read from the document's file.
  [[nodiscard]] bool readingItsFile() const { return _readingItsFile; }
  // A notice that the file changed, heard while a write is under way: presentedItemDidChange is
  // called once the writes have ended, at once when none is under way.
  void fileChangeNoticed();
  // Waits (running the loop) until no write of the document is under way, at most the time
  // given; false when one still is. A move of the file waits first, so that no write lands on
  // the old path after it.
  bool waitForWrites(int milliseconds);
  // The error of the last write to the document's own file or autosave; null once one succeeded.
  [[nodiscard]] Error lastWriteError() const { return _lastWriteError; }

  // ---- Closing ----
  // Saves or autosaves what is unsaved, then closes; the completion says whether it closed.
  void closeSavingChanges(std::function<void(bool closed, Error error)> completion);
  // Closes now, without writing (after the user chose to discard, or once written).
  virtual void close();
  [[nodiscard]] bool isClosed() const { return _closed; }

protected:
  void setController(std::weak_ptr<DocumentController> controller) { _controller = std::move(controller); }
  [[nodiscard]] std::shared_ptr<DocumentController> controller() const { return _controller.lock(); }
  friend class DocumentController;

private:
  enum class WriteKind { inPlace, inPlaceOverAnything, autosave, newPath };
  void _write(QString const& path, bool overwrite, WriteKind kind, WriteCompletion completion);
  void _writeEnded(QString const& path, uint64_t written, uint64_t discards, WriteKind kind,
                   AtomicWriteOutcome const& outcome, WriteCompletion const& completion);
  void _notifyEdited();
  void _removeAutosaveFile();

  QString _filePath;
  QString _autosavePath;
  int _untitledNumber = 1;
  uint64_t _generation = 0;
  uint64_t _savedGeneration = 0;
  uint64_t _autosavedGeneration = 0;
  int _writesInFlight = 0;
  uint64_t _autosaveDiscards = 0; // how often the autosave was let go
  // What the document's file holds, as last read or written (the write thread records each
  // write of it as it lands).
  std::shared_ptr<FileVersion> _version = std::make_shared<FileVersion>();
  bool _changeNoticeWaiting = false; // a change was noticed while a write was under way
  bool _readingItsFile = false;
  Error _lastWriteError;
  bool _closed = false;
  std::function<void(bool)> _editedHandler;
  std::weak_ptr<DocumentController> _controller;
};

} // namespace zdui::appkit
