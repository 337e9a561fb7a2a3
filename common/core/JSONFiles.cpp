// Reading JSON files into trees, and the background writer of records' JSON files.
#include "common/core/JSONFiles.h"

#include <ostream>

#include "common/core/Data.h"
#include "common/core/Encoding.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Streams.h"
#include "common/system/BuildMode.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace hxc {

namespace {

void logWriteFailure(char const* what, String const& detail) {
  cerr << "JSONSerialisable::serialiseToPathInBackground: " << what << detail << "\n" << std::flush;
}

void writeTreeNow(std::shared_ptr<JSONObject> const& tree, String const& path) {
  auto [text, printError] = jsonObjectToString(tree);
  if (printError) {
    logWriteFailure("failed to convert json to string: ", printError->message);
    return;
  }
  std::shared_ptr<Data> const bytes = text.utf8Data();
  // A bare file name lives in the current folder, which exists: there is no folder to make.
  String const folder = path.stringByDeletingLastPathComponent();
  if (folder.length() > 0 && ensureFolderExists(folder)) {
    logWriteFailure("failed to create parent folder: ", folder);
    return;
  }
  if (std::shared_ptr<BaseError<>> error = writeAtomicallyToPath(bytes, path)) {
    logWriteFailure("failed to write atomically to path: ", error->message);
  }
}

} // namespace

std::pair<std::shared_ptr<JSONObject>, std::shared_ptr<BaseError<>>>
parseJsonFromPath(String const& path) {
  std::shared_ptr<Data> const data = readFromPath(path);
  if (!data) {
    return {nullptr, makeError("deserialiseFromPath: error reading from path: " + path)};
  }
  auto [text, decoded] = String::stringFromDataWithEncoding(data, Encoding::UTF8);
  if (!decoded) {
    return {nullptr, makeError("deserialiseFromPath: failed to decode utf from path: " + path)};
  }
  std::shared_ptr<JSONObject> tree = parseJSONObjectFromString(text);
  if (!tree) {
    return {nullptr, makeError("deserialiseFromPath: failed to parse json from path: " + path)};
  }
  return {tree, nullptr};
}

void JSONSerialisable::serialiseToPathInBackground(String const& path) {
  hxc::serialiseToPathInBackground(*this, path);
}

void serialiseToPathInBackground(JSONSerialisable& record, String const& path) {
  JSONWriteTiming const timing = currentAppBuildMode() == kBuildModeTest
                                     ? JSONWriteTiming::AtOnce
                                     : JSONWriteTiming::OnWriterQueue;
  writeJSONTreeToPath(record.jsonRepresentation(), path, timing);
}

void writeJSONTreeToPath(std::shared_ptr<JSONObject> tree, String const& path, JSONWriteTiming timing) {
  if (timing == JSONWriteTiming::AtOnce) {
    writeTreeNow(tree, path);
    return;
  }
  jsonWriterQueue()->dispatch([tree = std::move(tree), path]() { writeTreeNow(tree, path); });
}

std::shared_ptr<Queue> jsonWriterQueue() {
  // Made once even when threads arrive together, and never destroyed: a write may still be
  // requested while the process's static objects are being torn down.
  static std::shared_ptr<Queue> const* const queue =
      new std::shared_ptr<Queue>(QueueManager::createQueue());
  return *queue;
}

} // namespace hxc
