/*
 * Represents text edits linked into a history by numbered revisions, and applies, inverts,
 * compares and stores them. A CommitNumber is written either as 17 bytes or as dashed text: Commit
 * uses the bytes in its binary form and the text in its JSON form, and CommitSet wraps the JSON
 * form in an array. The binary form has no field names, so reader and writer must keep exactly the
 * same order. It also leaves out the date, which JSON carries. Byte-level failures come back as
 * errors that the callers pass on or wrap with their own context.
 */
#include "collab/Commit.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "common/core/Serialise.h"

namespace zdc {

namespace {

std::shared_ptr<hxc::BaseError<>> commitNumberWriteByte(hxc::Writer& writer, uint8_t byte,
                                                        char const* message) {
  if (!writer.writeByte(byte)) {
    return hxc::makeError(message, hxc::makeError("Unable to write to writer"));
  }
  return nullptr;
}

// Writes the lowest byte first whatever the machine's own byte order: the 32-bit value 0x01020304
// goes out as 04 03 02 01. A failure part way leaves the earlier bytes written.
template <typename T>
std::shared_ptr<hxc::BaseError<>> commitNumberWriteField(hxc::Writer& writer, T value,
                                                         char const* message) {
  for (size_t i = 0; i < sizeof(T); ++i) {
    if (auto error = commitNumberWriteByte(writer, static_cast<uint8_t>(value >> (8 * i)), message)) {
      return error;
    }
  }
  return nullptr;
}

// Counterpart of commitNumberWriteField. The result is gathered in a local, so value stays
// untouched when the input ends early.
template <typename T>
std::shared_ptr<hxc::BaseError<>> commitNumberReadField(hxc::Reader& reader, T& value,
                                                        char const* message) {
  T result = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    if (reader.eof()) {
      return hxc::makeError(message, hxc::makeError("Insufficient bytes left to read"));
    }
    // The byte is widened to T before the shift; otherwise the upper bytes of a 64-bit field would
    // be shifted beyond the width of an int.
    result |= static_cast<T>(static_cast<T>(reader.readByte()) << (8 * i));
  }
  value = result;
  return nullptr;
}

// Leading white space skipped, digits up to the first non-digit, saturating at 64 bits.
uint64_t commitNumberParseUnsigned(std::string const& text) {
  size_t i = 0;
  // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
  // have.
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
    ++i;
  }
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t const digit = static_cast<uint64_t>(text[i] - '0');
    // Tests for overflow before it happens. With value 1844674407370955161, a digit 5 passes and
    // gives exactly the 64-bit maximum, while a digit 6 lowers the limit to 1844674407370955160
    // and saturates.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      return std::numeric_limits<uint64_t>::max();
    }
    value = value * 10 + digit;
  }
  return value;
}

// Reads a JSON number as an integer. Fractions are cut toward zero, so -3.7 becomes -3.
int64_t commitJSONInteger(hxc::JSONNumber const& number) {
  if (number.numberType == hxc::JSONNumber::NumberType::Integer) {
    return number.integerValue;
  }
  double const value = std::trunc(number.doubleValue);
  // The bounds lie just inside the int64_t range, because converting a double outside it is
  // undefined. The test is negated so that NaN, which fails both comparisons, also yields 0.
  if (!(value > -9.2e18 && value < 9.2e18)) {
    return 0;
  }
  return static_cast<int64_t>(value);
}

} // namespace

// The text puts the commit hash before the document hash, the reverse of the four-argument
// constructor and the binary form. "5-17-99p" gives revision 5, commitHash 17, docHash 99 and
// provisional true. Bad input raises no error: an empty text or a wrong number of parts leaves
// revision at 0, so empty() tells the caller.
CommitNumber::CommitNumber(std::string const& text) {
  if (text.empty()) {
    return;
  }
  std::string rest = text;
  provisional = rest.back() == 'p';
  if (provisional) {
    rest.pop_back();
  }
  std::vector<std::string> parts;
  std::string current;
  // Says whether a last part is still to be stored after the loop. It is cleared by a dash, so a
  // trailing dash adds no empty part: "1-2-3-" still has three parts, whereas "1-2-" has two and
  // is rejected.
  bool pending = true;
  for (char c : rest) {
    if (c == '-') {
      parts.push_back(current);
      current.clear();
      pending = false;
    } else {
      current.push_back(c);
      pending = true;
    }
  }
  if (pending) {
    parts.push_back(current);
  }
  // The provisional flag has already been set from the suffix by now, so a rejected text ending in
  // "p" yields an empty number that still differs from a default one under ==.
  if (parts.size() != 3) {
    return;
  }
  revision = commitNumberParseUnsigned(parts[0]);
  // The hashes keep the low 32 bits of what was parsed, so 4294967297 becomes 1.
  commitHash = static_cast<uint32_t>(commitNumberParseUnsigned(parts[1]));
  docHash = static_cast<uint32_t>(commitNumberParseUnsigned(parts[2]));
}

// Leaves both hashes as they are. The result equals initialCommitNumber() only if they were 0,
// since == compares every field.
void CommitNumber::makeInitial() {
  revision = 1;
  provisional = false;
}

CommitNumber initialCommitNumber() {
  return CommitNumber(1, 0, 0, false);
}

// Layout: 8 bytes of revision, 4 of docHash, 4 of commitHash and 1 flag byte, 17 in all. Changing
// the order or a width breaks deserialiseFrom and any data already stored.
std::shared_ptr<hxc::BaseError<>> CommitNumber::serialiseTo(hxc::Writer& writer) const {
  if (auto error = commitNumberWriteField(writer, revision,
                                          "CommitNumber::serialiseTo: unable to write revision number")) {
    return error;
  }
  if (auto error = commitNumberWriteField(writer, docHash,
                                          "CommitNumber::serialiseTo: unable to write doc hash")) {
    return error;
  }
  if (auto error = commitNumberWriteField(writer, commitHash,
                                          "CommitNumber::serialiseTo: unable to write commit hash")) {
    return error;
  }
  return commitNumberWriteByte(writer, provisional ? 1 : 0,
                               "CommitNumber::serialiseTo: unable to write provisional flag");
}

// Fields are assigned as they are read, so an error part way leaves a mix of new and old values.
// Discard the object when this fails.
std::shared_ptr<hxc::BaseError<>> CommitNumber::deserialiseFrom(hxc::Reader& reader) {
  if (auto error = commitNumberReadField(
          reader, revision, "CommitNumber::deserialiseFrom: unable to read revision number")) {
    return error;
  }
  if (auto error = commitNumberReadField(reader, docHash,
                                         "CommitNumber::deserialiseFrom: unable to read doc hash")) {
    return error;
  }
  if (auto error = commitNumberReadField(
          reader, commitHash, "CommitNumber::deserialiseFrom: unable to read commit hash")) {
    return error;
  }
  uint8_t flag = 0;
  if (auto error = commitNumberReadField(
          reader, flag, "CommitNumber::deserialiseFrom: unable to read provisional flag")) {
    return error;
  }
  // Any byte but 0 marks a provisional number.
  provisional = flag != 0;
  return nullptr;
}

// Inverse of the text constructor: parsing the result gives back an equal number, provided the
// hash order and the "p" suffix stay in step with it.
std::string CommitNumber::stringRepresentation() const {
  std::string text = std::to_string(revision) + "-" + std::to_string(commitHash) + "-" +
                     std::to_string(docHash);
  if (provisional) {
    text += "p";
  }
  return text;
}

// A form for people to read, such as <<5,17,99 (p)>>; the text constructor cannot parse it.
hxc::String CommitNumber::description() const {
  std::string text = "<<" + std::to_string(revision) + "," + std::to_string(commitHash) + "," +
                     std::to_string(docHash);
  if (provisional) {
    text += " (p)";
  }
  text += ">>";
  return hxc::String(text);
}

uint32_t documentHash(hxc::String const& text) {
  return text.fnvHash();
}

// The provisional parent is tried against both of the other commit's numbers, the firm parent
// against its firm number alone. The match covers hashes and the provisional flag as well as the
// revision. The empty checks are essential: without them two commits with unset numbers would
// compare equal and look related.
bool Commit::isChildOf(Commit const& other) const {
  if (!provisionalParentRevision.empty() && (provisionalParentRevision == other.provisionalRevision ||
                                             provisionalParentRevision == other.firmRevision)) {
    return true;
  }
  return !firmParentRevision.empty() && firmParentRevision == other.firmRevision;
}

// Replaces by position and length; it doesn't check that the text found there equals
// replacedString. A null commit would put back what it removes, so it is skipped.
void Commit::applyToString(hxc::String& text) const {
  if (nullCommit()) {
    return;
  }
  // A commit from a peer may name a range outside the text; it is clamped rather than trusted.
  uint64_t const length = text.length();
  // The index must be clamped before the count, or the unsigned length - index could wrap around.
  // In a text of length 10, index 12 becomes 10 with count 0, so the replacement is appended;
  // index 8 with 5 replaced characters removes just the last 2.
  uint64_t const index =
      replacementIndex < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(replacementIndex), length);
  uint64_t const count = std::min<uint64_t>(replacedString.length(), length - index);
  text.replace(index, count, replacementString);
}

// Undoes this commit when applied right after it, provided that the range lay inside the text and
// held replacedString. Clamping in applyToString loses that guarantee. The inverse has no
// revisions, parents or date, so validCommit() is false for it until the caller numbers it.
Commit Commit::inverseCommit() const {
  Commit inverse;
  inverse.replacementIndex = replacementIndex;
  inverse.replacedString = replacementString;
  inverse.replacementString = replacedString;
  return inverse;
}

// The date is not compared: two commits that differ in nothing else count as equal.
bool Commit::operator!=(Commit const& other) const {
  return replacementIndex != other.replacementIndex || !(replacedString == other.replacedString) ||
         !(firmParentRevision == other.firmParentRevision) ||
         !(firmRevision == other.firmRevision) ||
         !(replacementString == other.replacementString) ||
         !(provisionalRevision == other.provisionalRevision) ||
         !(provisionalParentRevision == other.provisionalParentRevision);
}

// Writes the four numbers, 68 bytes together, then the index and the two strings with their length
// prefixes. The replaced string comes before the replacement. A failure leaves a partial record in
// the writer.
std::shared_ptr<hxc::BaseError<>> Commit::serialiseTo(hxc::Writer& writer) const {
  if (auto error = firmRevision.serialiseTo(writer)) {
    return hxc::makeError("Commit::serialiseTo: unable to serialise revision number", error);
  }
  if (auto error = firmParentRevision.serialiseTo(writer)) {
    return hxc::makeError("Commit::serialiseTo: unable to serialise parent revision number", error);
  }
  if (auto error = provisionalRevision.serialiseTo(writer)) {
    return hxc::makeError("Commit::serialiseTo: unable to serialise provisional revision number",
                          error);
  }
  if (auto error = provisionalParentRevision.serialiseTo(writer)) {
    return hxc::makeError(
        "Commit::serialiseTo: unable to serialise provisional parent revision number", error);
  }
  if (auto error = hxc::writeBinary<int64_t>(replacementIndex, writer)) {
    return hxc::makeError("Commit::serialiseTo: unable to serialise replacement index",
                          hxc::makeError("Unable to write to writer"));
  }
  if (auto error = hxc::writePrefixedString(replacedString, writer)) {
    return hxc::makeError("Commit::serialiseTo: unable to serialise replaced string", error);
  }
  if (auto error = hxc::writePrefixedString(replacementString, writer)) {
    return hxc::makeError("Commit::serialiseTo: unable to serialise replacement string", error);
  }
  return nullptr;
}

// Mirrors serialiseTo field by field. The date keeps its previous value, as the binary form has
// none, and a failure leaves the fields read so far overwritten.
std::shared_ptr<hxc::BaseError<>> Commit::deserialiseFrom(hxc::Reader& reader) {
  if (auto error = firmRevision.deserialiseFrom(reader)) {
    return hxc::makeError("Commit::deserialiseFrom: unable to deserialise revision number", error);
  }
  if (auto error = firmParentRevision.deserialiseFrom(reader)) {
    return hxc::makeError("Commit::deserialiseFrom: unable to deserialise parent revision number",
                          error);
  }
  if (auto error = provisionalRevision.deserialiseFrom(reader)) {
    return hxc::makeError(
        "Commit::deserialiseFrom: unable to deserialise provisional revision number", error);
  }
  if (auto error = provisionalParentRevision.deserialiseFrom(reader)) {
    return hxc::makeError(
        "Commit::deserialiseFrom: unable to deserialise provisional parent revision number", error);
  }
  auto [index, indexError] = hxc::readBinary<int64_t>(reader);
  if (indexError) {
    return hxc::makeError("Commit::deserialiseFrom: unable to deserialise replacement index",
                          hxc::makeError("Insufficient bytes left to read"));
  }
  // Accepted as it comes, even if negative or past the end of a text; applyToString does the
  // clamping.
  replacementIndex = index;
  auto [replaced, replacedError] = hxc::readPrefixedString(reader);
  if (replacedError) {
    return hxc::makeError("Commit::deserialiseFrom: unable to deserialise replaced string",
                          replacedError);
  }
  replacedString = replaced;
  auto [replacement, replacementError] = hxc::readPrefixedString(reader);
  if (replacementError) {
    return hxc::makeError("Commit::deserialiseFrom: unable to deserialise replacement string",
                          replacementError);
  }
  replacementString = replacement;
  return nullptr;
}

hxc::String Commit::description() const {
  return hxc::String("(pr = ") + provisionalRevision.description() + ", pp = " +
         provisionalParentRevision.description() + ", fr = " + firmRevision.description() +
         ", fp = " + firmParentRevision.description() + " | " + hxc::String(replacementIndex) +
         ", \"" + replacedString + "\" -> \"" + replacementString + "\")";
}

// Revisions go out in their text form, which keeps all 64 bits of the revision whatever number
// precision a JSON reader has.
std::shared_ptr<hxc::JSONObject> Commit::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  auto& members = dictionary->members;
  members["date"] = std::make_shared<hxc::JSONNumber>(date);
  members["replacement_index"] = std::make_shared<hxc::JSONNumber>(replacementIndex);
  members["replacement_string"] = std::make_shared<hxc::JSONString>(replacementString);
  members["replaced_string"] = std::make_shared<hxc::JSONString>(replacedString);
  members["firm_revision"] = std::make_shared<hxc::JSONString>(firmRevision.stringRepresentation());
  members["firm_parent_revision"] =
      std::make_shared<hxc::JSONString>(firmParentRevision.stringRepresentation());
  members["provisional_revision"] =
      std::make_shared<hxc::JSONString>(provisionalRevision.stringRepresentation());
  members["provisional_parent_revision"] =
      std::make_shared<hxc::JSONString>(provisionalParentRevision.stringRepresentation());
  return dictionary;
}

// Every required member is checked before the first assignment, so a failed call leaves the commit
// unchanged. The content of the revision strings is not checked: a malformed one becomes an empty
// number without an error.
std::shared_ptr<hxc::BaseError<>> Commit::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  auto dictionary = std::dynamic_pointer_cast<hxc::JSONDictionary>(json);
  if (!dictionary) {
    return hxc::makeError("JSON data does not contain valid commit dictionary.");
  }
  auto const& members = dictionary->members;
  // Yields null for an absent key. The casts below turn a member of the wrong type into null too,
  // so both cases are rejected in the same way.
  auto find = [&](char const* key) -> std::shared_ptr<hxc::JSONObject> {
    auto it = members.find(hxc::String(key));
    return it == members.end() ? nullptr : it->second;
  };
  auto index = std::dynamic_pointer_cast<hxc::JSONNumber>(find("replacement_index"));
  // The order here fixes the positions used in the assignments below: 0 is the replacement string,
  // 1 the replaced string, 2 to 5 the revisions. Reorder the two together.
  char const* stringKeys[] = {"replacement_string",   "replaced_string",
                              "firm_revision",        "firm_parent_revision",
                              "provisional_revision", "provisional_parent_revision"};
  std::shared_ptr<hxc::JSONString> strings[6];
  bool valid = index != nullptr;
  for (int i = 0; i < 6; ++i) {
    strings[i] = std::dynamic_pointer_cast<hxc::JSONString>(find(stringKeys[i]));
    valid = valid && strings[i] != nullptr;
  }
  if (!valid) {
    return hxc::makeError("JSON data does not contain valid date.");
  }
  auto dateNumber = std::dynamic_pointer_cast<hxc::JSONNumber>(find("date"));
  // The one optional member: absent or not a number, it becomes 0.
  date = dateNumber ? commitJSONInteger(*dateNumber) : 0;
  replacedString = strings[1]->value;
  replacementString = strings[0]->value;
  firmRevision = CommitNumber(strings[2]->value.getStdString());
  firmParentRevision = CommitNumber(strings[3]->value.getStdString());
  provisionalRevision = CommitNumber(strings[4]->value.getStdString());
  provisionalParentRevision = CommitNumber(strings[5]->value.getStdString());
  replacementIndex = commitJSONInteger(*index);
  return nullptr;
}

// Keeps the order of the commits, and initWithJSONRepresentation restores them in that order.
std::shared_ptr<hxc::JSONObject> CommitSet::jsonRepresentation() {
  auto array = std::make_shared<hxc::JSONArray>();
  for (auto& commit : commits) {
    array->elements.push_back(commit.jsonRepresentation());
  }
  return array;
}

std::shared_ptr<hxc::BaseError<>> CommitSet::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  // The old commits are gone even if the JSON proves invalid. An empty array is valid and gives an
  // empty set.
  commits.clear();
  if (!json || json->type() != hxc::JSONObject::Type::Array) {
    return hxc::makeError("JSON data of the commit set does not contain valid array.");
  }
  auto array = std::dynamic_pointer_cast<hxc::JSONArray>(json);
  if (!array) {
    return hxc::makeError("Failed to parse commit set object as an array.");
  }
  for (auto const& element : array->elements) {
    Commit commit;
    if (auto error = commit.initWithJSONRepresentation(element)) {
      // Stops at the first bad element and keeps those read before it: if the third of five fails,
      // two commits remain. Callers must look at the error, not at whether the set is empty.
      return error;
    }
    commits.push_back(commit);
  }
  return nullptr;
}

} // namespace zdc
