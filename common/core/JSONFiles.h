// JSON files: reading a file into a JSON tree (hxc::parseJsonFromPath) and writing a record's
// JSON to a file in the background on the process-wide JSON writer queue
// (hxc::serialiseToPathInBackground).
//
// The writer queue is one serial queue for the whole process, made on first use (safely when
// several threads arrive together) and kept until the process ends; all background writes run
// on it one at a time, in the order requested, so two writes to one path land in that order
// and a file never mixes two writes. In the test build mode the write runs at once on the
// calling thread instead. Failures of a background write reach nobody but hxc::cerr.
#pragma once

#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class JSONObject;
class JSONSerialisable;
class Queue;

// The tree of the JSON file and null, or null and one of: "deserialiseFromPath: error reading
// from path: ", "deserialiseFromPath: failed to decode utf from path: " or
// "deserialiseFromPath: failed to parse json from path: ", each followed by the path. An empty
// file fails to parse.
[[nodiscard]] std::pair<std::shared_ptr<JSONObject>, std::shared_ptr<BaseError<>>>
parseJsonFromPath(String const& path);

// Takes the record's tree now, on the calling thread (later changes of the record do not reach
// this write), then writes it as writeJSONTreeToPath does: at once in the test build mode,
// otherwise on the JSON writer queue. Stands in for the member of the same name that records
// call on themselves.
void serialiseToPathInBackground(JSONSerialisable& record, String const& path);

enum class JSONWriteTiming {
  AtOnce,        // on the calling thread, before returning
  OnWriterQueue, // later, on jsonWriterQueue(); dropped once the queues are killed at shut-down
};

// Prints the tree in the stored-file style, makes the path's folder and replaces the file
// atomically with the UTF-8 text. Each failure is one line on hxc::cerr beginning
// "JSONSerialisable::serialiseToPathInBackground: ".
void writeJSONTreeToPath(std::shared_ptr<JSONObject> tree, String const& path, JSONWriteTiming timing);

// The process-wide serial queue of background JSON writes.
[[nodiscard]] std::shared_ptr<Queue> jsonWriterQueue();

} // namespace hxc
