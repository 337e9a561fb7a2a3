// hxc::Serialiser: loading an object from its JSON file and rewriting the file on every change.
#include "common/core/Serialiser.h"

#include <ostream>

#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Reader.h"
#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/FileUtilities.h"

namespace hxc {

namespace {

// Attempts at a free name for a moved-aside file within one second.
constexpr int kMaxAsideAttempts = 100;

String readerError(String const& path) {
  return "Could not create a reader for serialised path (" + path + String(").");
}

// Moves the unreadable file to "<path>.corrupt-<time>", never replacing an earlier one; null on
// success.
std::shared_ptr<BaseError<>> moveAside(String const& path) {
  String const stem = path + String(".corrupt-") + String(static_cast<unsigned long long>(currentTimestamp()));
  std::shared_ptr<BaseError<>> error;
  for (int attempt = 0; attempt < kMaxAsideAttempts; ++attempt) {
    String const aside = attempt == 0 ? stem : stem + String("-") + String(attempt);
    if (itemExistsAtPath(aside)) {
      continue;
    }
    error = movePath(path, aside, false);
    if (!error) {
      cerr << "Serialiser::init: the file at " << path
           << " is empty or not JSON; it was moved aside to " << aside << "\n" << std::flush;
      return nullptr;
    }
  }
  return makeError("Could not move aside the unreadable file at serialised path (" + path +
                       String(")"),
                   error ? error : makeError("no free name"));
}

} // namespace

std::shared_ptr<BaseError<>> Serialiser::init(String const& path,
                                              std::shared_ptr<JSONSerialisable> object,
                                              std::shared_ptr<BaseObservable<>> observable,
                                              Behaviour behaviour) {
  _path = path;
  _object = std::move(object);
  if (std::shared_ptr<BaseError<>> error = _loadFromFile(behaviour)) {
    return error;
  }
  if (observable) {
    _observe(observable);
  }
  return nullptr;
}

std::shared_ptr<BaseError<>> Serialiser::_loadFromFile(Behaviour behaviour) {
  // A folder opens for reading but yields no bytes; it must not pass for an empty file.
  std::shared_ptr<FileReader> reader = folderExistsAtPath(_path) ? nullptr : readerFromPath(_path);
  if (!reader) {
    // Something there that cannot be read would be replaced by the first write.
    if (behaviour != MayCreateMissingFile || fileExistsAtPath(_path)) {
      return makeError(readerError(_path));
    }
    return nullptr;
  }
  std::shared_ptr<JSONObject> const tree = parseJSONObjectFromReader(*reader);
  reader.reset();
  if (!tree) {
    // Empty or not JSON: the object keeps its defaults, and the file goes out of the way of the
    // next write instead of being lost to it.
    return moveAside(_path);
  }
  if (!_object) {
    return nullptr;
  }
  if (std::shared_ptr<BaseError<>> error = _object->initWithJSONRepresentation(tree)) {
    return makeError("Failed to init the object from its JSON (" + error->message + String(")."));
  }
  return nullptr;
}

void Serialiser::_observe(std::shared_ptr<BaseObservable<>> const& observable) {
  std::weak_ptr<Serialiser> weakSelf = shared_from_this();
  _observerToken = observable->addObserverBlock([weakSelf]() {
    if (std::shared_ptr<Serialiser> self = weakSelf.lock()) {
      self->serialise();
    }
  });
}

void Serialiser::serialise() {
  if (!_object) {
    return;
  }
  std::lock_guard<std::mutex> lock(_writeMutex);
  String const text = _object->jsonString();
  if (text.length() == 0) {
    cerr << "Serialiser::serialise: nothing written to " << _path
         << ": the object's JSON could not be printed\n" << std::flush;
    return;
  }
  if (std::shared_ptr<BaseError<>> error = writeStringAtomicallyToPath(text, _path)) {
    cerr << "Serialiser::serialise: failed to write " << _path << " (it is written again at the "
         << "next change): " << error << "\n" << std::flush;
  }
}

String Serialiser::BehaviourString(Behaviour behaviour) {
  return behaviour == MayCreateMissingFile ? String("May Create Missing File")
                                           : String("Require Existing File");
}

} // namespace hxc
