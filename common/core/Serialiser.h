// hxc::Serialiser: binds one JSON-serialisable object to one JSON file: loads the object from the
// file when set up, then rewrites the whole file each time the object's change observable fires.
//
// Always owned by shared pointers: the observer closure holds only a weak reference, so a
// notification racing with the serialiser's destruction finds nothing and does nothing.
// Destroying the serialiser unregisters it and writes nothing.
//
// Threads: init once, right after creation, on any thread. serialise() runs on the thread that
// fires the observable (or calls it); writes are serialised by a mutex of the serialiser, so
// when several threads fire at once the file ends with the text of the last write, and every
// write replaces the file atomically. The object's jsonRepresentation runs under that mutex and
// must not fire the observable itself.
//
// Files that cannot be read as JSON are never overwritten: at init a store file that is empty
// or not JSON (it may hold a queue of offline changes) is moved aside to
// "<name>.corrupt-<seconds since 1970>" and the move is logged; an item that exists but cannot
// be opened (a folder) fails init.
#pragma once

#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/Observable.h"
#include "common/core/String.h"

namespace hxc {

class JSONSerialisable;

class Serialiser : public std::enable_shared_from_this<Serialiser> {
public:
  // What a missing file means at init.
  enum Behaviour : int {
    MayCreateMissingFile = 0, // no error; the first write creates the file
    RequireExistingFile = 1,  // init fails
  };

  Serialiser() = default;
  Serialiser(Serialiser const&) = delete;
  Serialiser& operator=(Serialiser const&) = delete;

  // Stores path and object, loads the object from the file when there is one, and follows the
  // observable (may be null). Errors, after which no observer is registered:
  // "Could not create a reader for serialised path (<path>)." for a missing file under
  // RequireExistingFile, or an item there that cannot be opened as a file;
  // "Failed to init the object from its JSON (<message>)." when the object refuses the tree;
  // "Could not move aside the unreadable file at serialised path (<path>): <cause>" when a file
  // that is empty or not JSON cannot be moved out of the way.
  [[nodiscard]] std::shared_ptr<BaseError<>> init(String const& path,
                                                  std::shared_ptr<JSONSerialisable> object,
                                                  std::shared_ptr<BaseObservable<>> observable,
                                                  Behaviour behaviour);

  // Writes the object's JSON text to the path now. An object whose tree cannot be printed
  // writes nothing; a failed write leaves the old file and is logged on hxc::cerr, and the
  // next change writes the whole text again.
  void serialise();

  // "May Create Missing File" for MayCreateMissingFile; "Require Existing File" for any other
  // value.
  [[nodiscard]] static String BehaviourString(Behaviour behaviour);

  [[nodiscard]] String const& path() const { return _path; }
  [[nodiscard]] std::shared_ptr<JSONSerialisable> const& object() const { return _object; }

private:
  [[nodiscard]] std::shared_ptr<BaseError<>> _loadFromFile(Behaviour behaviour);
  void _observe(std::shared_ptr<BaseObservable<>> const& observable);

  String _path;                                // empty until init
  std::shared_ptr<JSONSerialisable> _object;   // null until init
  std::mutex _writeMutex;                      // one write at a time
  std::shared_ptr<Deferred> _observerToken;    // last: unregisters first on destruction
};

} // namespace hxc
