// hxc::JSONSerialisable: the interface of every record stored or sent as JSON, with the
// snake_case key convention, typed member accessors and the record's JSON text.
//
// The interface holds no data. Implementers are owned through shared pointers of their own
// class, so it has no virtual destructor. jsonRepresentation runs on the thread that asks for
// the text, and the record must be consistent there; the static helpers keep no state and run
// on any thread.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <tuple>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/JSONObject.h"
#include "common/core/String.h"

namespace hxc {

class JSONSerialisable {
public:
  // A key function for mutateKeys: the new key and true, or anything and false to keep the key.
  using KeyFunction = std::function<std::tuple<String, bool>(String const&)>;

  // As a rule a JSONDictionary whose keys are snake_case.
  virtual std::shared_ptr<JSONObject> jsonRepresentation() = 0;
  // Fills the record from a tree; null on success.
  [[nodiscard]] virtual std::shared_ptr<BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<JSONObject> const& json) = 0;
  // Writes jsonRepresentation() to the path on the process-wide JSON writer queue, or at once in
  // the test build mode (JSONFiles.cpp); failures become one line on hxc::cerr.
  void serialiseToPathInBackground(String const& path);

  // Every ASCII capital becomes "_" and its lower-case letter ("lastEditorPDFScrollLockOn" gives
  // "last_editor_p_d_f_scroll_lock_on"), without "_" at the very start. (key, true) when the
  // key held a capital, (empty, false) otherwise: the caller keeps its key.
  static std::pair<String, bool> camelCaseToSnakeCase(String const& key);
  // The tree with every dictionary key, at every depth, replaced where the function says so.
  // Unchanged subtrees are shared, and an unchanged tree comes back as the same object. When
  // two keys land on one, the later in map order wins. Levels beyond kMaxJSONNestingDepth are
  // kept as they are.
  static std::shared_ptr<JSONObject> mutateKeys(std::shared_ptr<JSONObject> const& tree,
                                                KeyFunction const& function);
  // mutateKeys with camelCaseToSnakeCase.
  static std::shared_ptr<JSONObject> snakeCaseTheKeys(std::shared_ptr<JSONObject> const& tree);
  // True when a key of the dictionary itself (not of nested ones) holds an ASCII capital. A null
  // dictionary gives false.
  static bool needsSnakeCasing(std::shared_ptr<JSONDictionary> const& dictionary);

  // Typed reads of one member of a dictionary. On success the error is set to null; on failure
  // to "Failed to parse object as a dictionary.", "JSON data does not contain key '<key>'." or
  // "Could not parse value for <key> into a <kind>.", and the zero value is returned.
  static bool boolForKey(std::shared_ptr<JSONObject> const& tree, String const& key,
                         std::shared_ptr<BaseError<>>& error);
  // A Double member is truncated toward zero; one outside the signed 64-bit range is clamped
  // to it and NaN gives 0.
  static int64_t integerForKey(std::shared_ptr<JSONObject> const& tree, String const& key,
                               std::shared_ptr<BaseError<>>& error);
  static double doubleForKey(std::shared_ptr<JSONObject> const& tree, String const& key,
                             std::shared_ptr<BaseError<>>& error);
  static String stringForKey(std::shared_ptr<JSONObject> const& tree, String const& key,
                             std::shared_ptr<BaseError<>>& error);
  // Any member value, a null pointer included.
  static std::shared_ptr<JSONObject> objectForKey(std::shared_ptr<JSONObject> const& tree,
                                                  String const& key,
                                                  std::shared_ptr<BaseError<>>& error);

  // The text of jsonRepresentation() as jsonObjectToString prints it; empty when the tree cannot
  // be printed.
  String jsonString();

protected:
  JSONSerialisable() = default;
  JSONSerialisable(JSONSerialisable const&) = default;
  JSONSerialisable& operator=(JSONSerialisable const&) = default;
  // Virtual, so that a record derived from another is destroyed whole, whichever type holds it.
  virtual ~JSONSerialisable() = default;
};

// The value of a JSONString; otherwise an empty String and "Could not parse value into a string.".
String stringFromJSONObject(std::shared_ptr<JSONObject> const& value, std::shared_ptr<BaseError<>>& error);
// The value of a JSONNumber as a double; otherwise 0.0 and "Could not parse value into a number.".
double doubleFromJSONObject(std::shared_ptr<JSONObject> const& value, std::shared_ptr<BaseError<>>& error);

// Writes the record's jsonString() as UTF-8.
std::ostream& operator<<(std::ostream& stream, JSONSerialisable& serialisable);

} // namespace hxc
