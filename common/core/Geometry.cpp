// hxc::Point, hxc::Size and hxc::Rect: arithmetic, binary and JSON forms, fitting helpers and
// the reader of the platform's text form of a rectangle. Stateless; any thread.
#include "common/core/Geometry.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"

namespace hxc {

namespace {

// A double as IEEE 754 binary64, little-endian, whatever the host's byte order.
bool writeDouble(Writer& writer, double value) {
  uint8_t bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) {
    std::reverse(bytes, bytes + sizeof bytes);
  }
  return writer.writeData(bytes, sizeof bytes);
}

bool geometryReadDouble(Reader& reader, double& value) {
  uint8_t bytes[8];
  if (!reader.readData(bytes, sizeof bytes)) {
    return false;
  }
  if constexpr (std::endian::native == std::endian::big) {
    std::reverse(bytes, bytes + sizeof bytes);
  }
  std::memcpy(&value, bytes, sizeof bytes);
  return true;
}

std::shared_ptr<BaseError<>> writePair(Writer& writer, double first, double second, char const* prefix,
                                       char const* firstName, char const* secondName) {
  if (!writeDouble(writer, first)) {
    return makeError(String(std::string(prefix) + "unable to write " + firstName));
  }
  if (!writeDouble(writer, second)) {
    return makeError(String(std::string(prefix) + "unable to write " + secondName));
  }
  return nullptr;
}

std::shared_ptr<BaseError<>> readPair(Reader& reader, double& first, double& second, char const* prefix,
                                      char const* firstName, char const* secondName) {
  if (!geometryReadDouble(reader, first)) {
    return makeError(String(std::string(prefix) + "unable to read " + firstName));
  }
  if (!geometryReadDouble(reader, second)) {
    return makeError(String(std::string(prefix) + "unable to read " + secondName));
  }
  return nullptr;
}

std::shared_ptr<JSONObject> dictionaryOfDoubles(std::initializer_list<std::pair<char const*, double>> fields) {
  JSONDictionary::Members members;
  for (auto const& [key, value] : fields) {
    members.emplace(String(key), std::make_shared<JSONNumber>(value));
  }
  return std::make_shared<JSONDictionary>(std::move(members));
}

std::shared_ptr<BaseError<>> deserialiseError(char const* prefix, char const* field, std::shared_ptr<BaseError<>> cause) {
  return makeError(String(std::string(prefix) + "failed to deserialise " + field), std::move(cause));
}

// What strtod gives for a number too large or too small for a double: infinity or zero, signed.
double outOfRangeValue(char const* start, char const* end) {
  std::string_view number(start, static_cast<size_t>(end - start));
  auto exponent = number.find_first_of("eE");
  bool underflow = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
  double magnitude = underflow ? 0.0 : HUGE_VAL;
  return number.front() == '-' ? -magnitude : magnitude;
}

bool canStartNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

} // namespace

double Point::distanceTo(Point const& other) const {
  double dx = other.x - x;
  double dy = other.y - y;
  return std::sqrt(dx * dx + dy * dy);
}

std::shared_ptr<BaseError<>> Point::serialiseTo(Writer& writer) const {
  return writePair(writer, x, y, "Point::serialiseTo: ", "x", "y");
}

std::shared_ptr<BaseError<>> Point::initWithReader(Reader& reader) {
  return readPair(reader, x, y, "Point::initWithReader: ", "x", "y");
}

std::shared_ptr<JSONObject> Point::jsonRepresentation() const { return dictionaryOfDoubles({{"x", x}, {"y", y}}); }

std::shared_ptr<BaseError<>> Point::initWithJSONRepresentation(std::shared_ptr<JSONObject> const& json) {
  static constexpr char kPrefix[] = "Point::initWithJSONRepresentation: ";
  std::shared_ptr<BaseError<>> error;
  x = JSONSerialisable::doubleForKey(json, String("x"), error);
  if (error) {
    return deserialiseError(kPrefix, "x", error);
  }
  y = JSONSerialisable::doubleForKey(json, String("y"), error);
  if (error) {
    return deserialiseError(kPrefix, "y", error);
  }
  return nullptr;
}

std::shared_ptr<BaseError<>> Size::serialiseTo(Writer& writer) const {
  return writePair(writer, width, height, "Size::serialiseTo: ", "width", "height");
}

std::shared_ptr<BaseError<>> Size::initWithReader(Reader& reader) {
  return readPair(reader, width, height, "Size::initWithReader: ", "width", "height");
}

double Rect::minx() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxx() const { return std::max(origin.x, origin.x + size.width); }
double Rect::miny() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxy() const { return std::max(origin.y, origin.y + size.height); }

Point Rect::centre() const { return Point(origin.x + size.width * 0.5, origin.y + size.height * 0.5); }

bool Rect::containsPoint(Point const& point) const {
  return minx() <= point.x && point.x <= maxx() && miny() <= point.y && point.y <= maxy();
}

Rect Rect::scaled(double factor) const {
  return Rect(origin.x * factor, origin.y * factor, size.width * factor, size.height * factor);
}

bool Rect::operator==(Rect const& other) const { return origin == other.origin && size == other.size; }

std::shared_ptr<BaseError<>> Rect::serialiseTo(Writer& writer) const {
  if (auto error = size.serialiseTo(writer)) {
    return makeError(String("Rect::serialiseTo: unable to write size"), error);
  }
  if (auto error = origin.serialiseTo(writer)) {
    return makeError(String("Rect::serialiseTo: unable to write point"), error);
  }
  return nullptr;
}

std::shared_ptr<BaseError<>> Rect::initWithReader(Reader& reader) {
  if (auto error = size.initWithReader(reader)) {
    return makeError(String("Rect::initWithReader: unable to read size"), error);
  }
  if (auto error = origin.initWithReader(reader)) {
    return makeError(String("Rect::initWithReader: unable to read point"), error);
  }
  return nullptr;
}

std::shared_ptr<JSONObject> Rect::jsonRepresentation() const {
  return dictionaryOfDoubles({{"x", origin.x}, {"y", origin.y}, {"w", size.width}, {"h", size.height}});
}

std::shared_ptr<BaseError<>> Rect::initWithJSONRepresentation(std::shared_ptr<JSONObject> const& json) {
  static constexpr char kPrefix[] = "Rect::initWithJSONRepresentation: ";
  std::shared_ptr<BaseError<>> error;
  double x = JSONSerialisable::doubleForKey(json, String("x"), error);
  if (error) {
    return deserialiseError(kPrefix, "x", error);
  }
  double y = JSONSerialisable::doubleForKey(json, String("y"), error);
  if (error) {
    return deserialiseError(kPrefix, "y", error);
  }
  origin = Point(x, y);
  double width = JSONSerialisable::doubleForKey(json, String("w"), error);
  if (error) {
    return deserialiseError(kPrefix, "w", error);
  }
  double height = JSONSerialisable::doubleForKey(json, String("h"), error);
  if (error) {
    return deserialiseError(kPrefix, "h", error);
  }
  size = Size(width, height);
  return nullptr;
}

// Products before divisions, in the order written, so results match the platform code this
// replaces to the last bit.
Size SizeForProportionalScalingInto(Size const& size, Size const& bounds) {
  if (size.width > bounds.width) {
    double height = size.height * bounds.width / size.width;
    if (height <= bounds.height) {
      return Size(bounds.width, height);
    }
    return Size(bounds.width * bounds.height / height, bounds.height);
  }
  if (size.height > bounds.height) {
    return Size(size.width * bounds.height / size.height, bounds.height);
  }
  return size;
}

Rect CentredRectWithinRect(Size const& size, Rect const& rect) {
  return Rect(rect.origin.x + (rect.size.width - size.width) * 0.5,
              rect.origin.y + (rect.size.height - size.height) * 0.5, size.width, size.height);
}

// Everything that cannot start a number is skipped, so "{{1, 2}, {3, 4}}", "1 2 3 4" and
// "{1,2}" all read; numbers are C-locale decimals with an optional exponent.
Rect RectFromString(String const& text) {
  std::string bytes = text.getStdString();
  double values[4] = {0.0, 0.0, 0.0, 0.0};
  int found = 0;
  char const* cursor = bytes.data();
  char const* end = bytes.data() + bytes.size();
  while (cursor < end && found < 4) {
    if (!canStartNumber(*cursor)) {
      ++cursor;
      continue;
    }
    // std::from_chars takes a minus sign but not a plus sign.
    char const* start = *cursor == '+' ? cursor + 1 : cursor;
    double value = 0.0;
    auto result = std::from_chars(start, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
      value = outOfRangeValue(start, result.ptr);
    }
    if (result.ptr != start && (result.ec == std::errc() || result.ec == std::errc::result_out_of_range)) {
      values[found++] = value;
      cursor = result.ptr;
    } else {
      ++cursor;
    }
  }
  return Rect(values[0], values[1], values[2], values[3]);
}

} // namespace hxc
