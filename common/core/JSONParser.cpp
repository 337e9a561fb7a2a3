// parseJSONObjectFromString and parseJSONObjectFromReader: JSON text to a JSON tree.
//
// nlohmann-json's SAX parser tokenises and checks the text (strict RFC 8259, UTF-8 validated,
// iterative, so its own stack use does not grow with nesting); the handler below builds our
// tree directly, without the library's DOM, which would keep the last of duplicate keys where
// we keep the first. No state outlives a call; any thread.
#include "common/core/JSONObject.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>
#include <unordered_map>

#include "common/core/Reader.h"
#include "common/core/Streams.h"

namespace hxc {

namespace {

using LibraryJSON = nlohmann::json;

// Builds the tree from the parser's events. Open containers live in frames that are reused
// across siblings, so a document costs one allocation per value, not per frame.
class TreeBuilder {
public:
  bool null() { return add(std::make_shared<JSONNull>()); }
  bool boolean(bool value) { return add(std::make_shared<JSONBoolean>(value)); }
  bool number_integer(LibraryJSON::number_integer_t value) {
    return add(std::make_shared<JSONNumber>(static_cast<int64_t>(value)));
  }
  // Keeps the 64 bits, so values above 2^63-1 read back negative: the tree has one integer type.
  bool number_unsigned(LibraryJSON::number_unsigned_t value) {
    return add(std::make_shared<JSONNumber>(static_cast<int64_t>(value)));
  }
  bool number_float(LibraryJSON::number_float_t value, LibraryJSON::string_t const&) {
    return add(std::make_shared<JSONNumber>(static_cast<double>(value)));
  }
  bool string(LibraryJSON::string_t& value) { return add(std::make_shared<JSONString>(String(value))); }
  // Only the library's binary formats produce these; JSON text never does.
  bool binary(LibraryJSON::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true); }
  bool key(LibraryJSON::string_t& key) {
    _frames[_depth - 1].key = internedKey(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, std::string const&, nlohmann::detail::exception const& exception) {
    _failure = exception.what();
    _failurePosition = position;
    return false;
  }

  [[nodiscard]] std::shared_ptr<JSONObject> root() const { return _root; }
  [[nodiscard]] bool tooDeep() const { return _tooDeep; }
  [[nodiscard]] std::string const& failure() const { return _failure; }
  [[nodiscard]] std::size_t failurePosition() const { return _failurePosition; }

private:
  struct Frame {
    bool isDictionary = false;
    String key; // the key whose value comes next
    JSONDictionary::Members members;
    JSONArray::Elements elements;
  };

  // Documents repeat the same keys in every record; sharing one String storage per distinct key
  // saves two allocations and a UTF-8 check per member. Sharing is safe because a String never
  // writes to a storage that another String holds. The table is capped so that a text of only
  // distinct keys costs no more than building the Strings.
  String internedKey(std::string const& key) {
    auto found = _keys.find(key);
    if (found != _keys.end()) {
      return found->second;
    }
    String made(key);
    if (_keys.size() < kMaxInternedKeys) {
      _keys.emplace(key, made);
    }
    return made;
  }

  bool open(bool isDictionary) {
    if (_depth == static_cast<std::size_t>(kMaxJSONNestingDepth)) {
      _tooDeep = true;
      return false;
    }
    if (_frames.size() == _depth) {
      _frames.emplace_back();
    }
    _frames[_depth++].isDictionary = isDictionary;
    return true;
  }

  bool close() {
    Frame& frame = _frames[--_depth];
    std::shared_ptr<JSONObject> container;
    if (frame.isDictionary) {
      container = std::make_shared<JSONDictionary>(std::move(frame.members));
      frame.members.clear();
    } else {
      container = std::make_shared<JSONArray>(std::move(frame.elements));
      frame.elements.clear();
    }
    return add(std::move(container));
  }

  bool add(std::shared_ptr<JSONObject> value) {
    if (_depth == 0) {
      _root = std::move(value);
      return true;
    }
    Frame& frame = _frames[_depth - 1];
    if (frame.isDictionary) {
      // The first occurrence of a key wins; try_emplace leaves both arguments alone otherwise.
      frame.members.try_emplace(std::move(frame.key), std::move(value));
    } else {
      frame.elements.push_back(std::move(value));
    }
    return true;
  }

  static constexpr std::size_t kMaxInternedKeys = 4096;

  std::unordered_map<std::string, String> _keys;
  std::vector<Frame> _frames;
  std::size_t _depth = 0;
  std::shared_ptr<JSONObject> _root;
  bool _tooDeep = false;
  std::string _failure;
  std::size_t _failurePosition = 0;
};

// The library's message without the text it quotes from the input ("last read: '...'", the
// token of a number overflow), which may be a password or a token.
std::string withoutQuotedInput(std::string message) {
  if (auto cut = message.find("; last read"); cut != std::string::npos) {
    message.resize(cut);
  }
  if (message.find(".out_of_range.") != std::string::npos) {
    if (auto cut = message.find(" '"); cut != std::string::npos) {
      message.resize(cut);
    }
  }
  return message;
}

// Byte offset of the opening bracket that goes one level deeper than the limit, for the log.
std::size_t offsetOfExcessNesting(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJSONNestingDepth) {
        return i;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

void logFailure(std::string_view reason, std::size_t textLength, std::size_t errorOffset) {
  cerr << "parseJSONObjectFromString(): exception when parsing json: " << reason << " (text of "
       << textLength << " bytes, error near byte offset " << errorOffset << ")\n"
       << std::flush;
}

std::shared_ptr<JSONObject> parseUTF8(std::string_view text) {
  // The library takes a NUL byte outside a string for the end of the input and would accept
  // "[1]" followed by a NUL and anything at all; a NUL is never valid JSON text.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    logFailure("NUL byte in the text", text.size(), nul);
    return nullptr;
  }
  TreeBuilder builder;
  bool parsed = false;
  std::string exceptionText;
  try {
    // The library skips one leading UTF-8 byte-order mark itself.
    parsed = LibraryJSON::sax_parse(text.data(), text.data() + text.size(), &builder);
  } catch (std::exception const& exception) {
    exceptionText = withoutQuotedInput(exception.what());
  }
  if (parsed && builder.root()) {
    return builder.root();
  }
  if (builder.tooDeep()) {
    logFailure("nesting depth exceeds " + std::to_string(kMaxJSONNestingDepth), text.size(),
               offsetOfExcessNesting(text));
  } else if (!builder.failure().empty()) {
    // The library counts bytes read, the offending one included.
    std::size_t position = builder.failurePosition();
    logFailure(withoutQuotedInput(builder.failure()), text.size(),
               std::min(position == 0 ? 0 : position - 1, text.size()));
  } else {
    logFailure(exceptionText.empty() ? "parser stopped" : exceptionText, text.size(), text.size());
  }
  return nullptr;
}

} // namespace

std::shared_ptr<JSONObject> parseJSONObjectFromString(String const& text) {
  if (text.length() == 0) {
    return parseUTF8(std::string_view());
  }
  // Parsed in place when the text is already UTF-8, as text read from files is.
  std::shared_ptr<UTF8StringStorage> storage = text.getU8Storage();
  return parseUTF8(std::string_view(storage->ptr(), storage->storageSize()));
}

// The bytes are parsed as they are, not through a String: a String made from ill-formed UTF-8
// logs every byte, and the text may hold credentials.
std::shared_ptr<JSONObject> parseJSONObjectFromReader(Reader& reader) {
  std::string bytes;
  while (!reader.eof()) {
    bytes.push_back(static_cast<char>(reader.readByte()));
  }
  if (bytes.empty()) {
    return nullptr;
  }
  return parseUTF8(bytes);
}

} // namespace hxc
